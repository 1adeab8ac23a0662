#include "widgets/logview.h"

#include <QScrollBar>
#include <QTextCursor>

namespace widgets {

LogView::LogView(QWidget* parent) : PlainField(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Every arrival would otherwise stay in the undo history for good.
    setUndoRedoEnabled(false);
}

void LogView::appendText(const QString& text)
{
    if (text.isEmpty())
        return;
    QScrollBar* bar = verticalScrollBar();
    const bool following = bar->value() == bar->maximum();
    const int scrolled = bar->value();
    const QTextCursor own = textCursor();
    const int position = own.position();
    const int anchor = own.anchor();

    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);

    // A cursor standing at the end would be carried along by the insertion.
    if (textCursor().position() != position || textCursor().anchor() != anchor) {
        QTextCursor restored(document());
        restored.setPosition(anchor);
        restored.setPosition(position, QTextCursor::KeepAnchor);
        setTextCursor(restored);
    }
    bar->setValue(following ? bar->maximum() : scrolled);
}

}  // namespace widgets
