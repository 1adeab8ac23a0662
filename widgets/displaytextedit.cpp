// SPDX-License-Identifier: MIT
#include "widgets/displaytextedit.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>

namespace widgets {

namespace {

// Characters a key press would insert, as the text control decides it.
qsizetype typedLength(const QKeyEvent* event)
{
    if (event->matches(QKeySequence::InsertParagraphSeparator) || event->matches(QKeySequence::InsertLineSeparator))
        return 1;
    const QString text = event->text();
    if (!text.isEmpty() && (text.front().isPrint() || text.front() == u'\t'))
        return text.size();
    return 0;
}

// The first characters of text that fit in room, without splitting a
// surrogate pair.
QString fit(const QString& text, qsizetype room)
{
    if (text.size() <= room)
        return text;
    qsizetype end = std::max<qsizetype>(room, 0);
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

}  // namespace

DisplayTextEdit::DisplayTextEdit(int maxLength, QWidget* parent) : PlainField(parent), maxLength_(maxLength)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

qsizetype DisplayTextEdit::room() const
{
    const QTextCursor cursor = textCursor();
    return maxLength_ - (length() - (cursor.selectionEnd() - cursor.selectionStart()));
}

void DisplayTextEdit::keyPressEvent(QKeyEvent* event)
{
    const qsizetype typed = typedLength(event);
    if (typed > 0 && typed > room()) {
        event->accept();
        QApplication::beep();
        return;
    }
    PlainField::keyPressEvent(event);
}

void DisplayTextEdit::inputMethodEvent(QInputMethodEvent* event)
{
    commitInstead(event, fit(event->commitString(), room()));
}

void DisplayTextEdit::insertFromMimeData(const QMimeData* source)
{
    if (!source || !source->hasText()) {
        PlainField::insertFromMimeData(source);
        return;
    }
    // Counted as the document will hold it: a CR LF pair or a lone CR becomes
    // one line break.
    QString text = source->text();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    QMimeData fitted;
    fitted.setText(fit(text, room()));
    PlainField::insertFromMimeData(&fitted);
}

}  // namespace widgets
