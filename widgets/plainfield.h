// SPDX-License-Identifier: MIT
#pragma once

#include <QPlainTextEdit>

namespace widgets {

// A multi-line text field whose text is read and written as the panel holds
// it: line breaks as '\n', every other character as typed, U+00A0 included.
// (QTextDocument::toPlainText would turn U+00A0 into a blank.) Tab moves the
// focus on, as in every other field.
class PlainField : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit PlainField(QWidget* parent = nullptr);

    virtual QString text() const;
    virtual void setText(const QString& text);
    // Characters in text(), without building it.
    virtual qsizetype length() const;

protected:
    // Hands an input method's event on with commit in place of its commit string.
    void commitInstead(QInputMethodEvent* event, const QString& commit);
};

}  // namespace widgets
