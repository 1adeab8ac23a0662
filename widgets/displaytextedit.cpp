// SPDX-License-Identifier: MIT
#include "widgets/displaytextedit.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>

namespace widgets {

namespace {

// Characters (code points) in text: a character outside the Basic
// Multilingual Plane, an emoji, is one, though it takes two UTF-16 units.
qsizetype characters(QStringView text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

// Characters a key press would insert, as the text control decides it.
qsizetype typedLength(const QKeyEvent* event)
{
    if (event->matches(QKeySequence::InsertParagraphSeparator) || event->matches(QKeySequence::InsertLineSeparator))
        return 1;
    const QString text = event->text();
    if (!text.isEmpty() && (text.front().isPrint() || text.front().isSurrogate() || text.front() == u'\t'))
        return characters(text);
    return 0;
}

// The first characters of text that fit in room, without splitting a
// surrogate pair.
QString fit(const QString& text, qsizetype room)
{
    qsizetype end = 0;
    for (qsizetype taken = 0; end < text.size() && taken < room; ++taken) {
        const bool pair = text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate();
        end += pair ? 2 : 1;
    }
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
    const QString held = text();
    // The cursor counts UTF-16 units; a line break is one in both.
    const qsizetype start = cursor.selectionStart();
    const qsizetype end = cursor.selectionEnd();
    return maxLength_ - characters(QStringView(held).left(start)) - characters(QStringView(held).mid(end));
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
