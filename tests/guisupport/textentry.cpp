// SPDX-License-Identifier: MIT
#include "tests/guisupport/textentry.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>

namespace {

// Where a drop at the end of the field's text lands, in the coordinates of
// the widget that takes the drop.
QPoint endOfText(QWidget* field, QWidget** target)
{
    if (auto* edit = qobject_cast<QPlainTextEdit*>(field)) {
        *target = edit->viewport();
        QTextCursor end(edit->document());
        end.movePosition(QTextCursor::End);
        return edit->cursorRect(end).center();
    }
    // A line edit ends its text at the right unless the text is wider.
    *target = field;
    return QPoint(field->width() - 3, field->height() / 2);
}

}  // namespace

void enterText(QWidget* field, TextEntry entry, const QString& text)
{
    switch (entry) {
    case TextEntry::Typed:
        // A key gives one character, an emoji's two UTF-16 units together;
        // QTest::keyClicks types Latin-1 alone.
        for (const uint point : text.toUcs4()) {
            if (point <= 0xFF)
                QTest::keyClick(field, char(point));
            else
                QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown,
                                    QStringView(QChar::fromUcs4(char32_t(point))).toString(), Qt::NoModifier);
        }
        return;
    case TextEntry::Pasted:
        QGuiApplication::clipboard()->setText(text);
        QTest::keySequence(field, QKeySequence::Paste);
        return;
    case TextEntry::Dropped: {
        QMimeData data;
        data.setText(text);
        QWidget* target = nullptr;
        const QPoint at = endOfText(field, &target);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        return;
    }
    case TextEntry::Composed: {
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(field, &event);
        return;
    }
    }
}
