// SPDX-License-Identifier: MIT
#include "widgets/plainfield.h"

#include <QInputMethodEvent>
#include <QTextDocument>

namespace widgets {

// A plain text edit whose text() is the raw document with its separators turned into '\n', and
// whose commitInstead lets a subclass alter what an input method commits.
PlainField::PlainField(QWidget* parent) : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}

QString PlainField::text() const
{
    QString text = document()->toRawText();
    for (QChar& c : text) {
        // One character replaces one character, so the result keeps the length that length()
        // reports: "ab\nc" counts 5 in the document, less 1 is 4.
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = u'\n';
    }
    return text;
}

void PlainField::setText(const QString& text)
{
    setPlainText(text);
}

qsizetype PlainField::length() const
{
    // The document counts the paragraph separator it always ends with.
    return document()->characterCount() - 1;
}

void PlainField::commitInstead(QInputMethodEvent* event, const QString& commit)
{
    if (commit == event->commitString()) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    // The replacement range is carried over, so the new string still replaces the same characters
    // around the cursor.
    QInputMethodEvent changed(event->preeditString(), event->attributes());
    changed.setCommitString(commit, event->replacementStart(), event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&changed);
}

}  // namespace widgets
