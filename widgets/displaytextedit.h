// SPDX-License-Identifier: MIT
#pragma once

#include "widgets/plainfield.h"

namespace widgets {

// The display text field: multi-line with word wrap and no scroll bar, and
// at most maxLength characters from the operator, whether typed, pasted,
// dropped or composed by an input method. A character is a code point, as
// the display text's bytes count them (protocol/bytetext.h): an emoji is one,
// though it takes two UTF-16 units. Text set by code is not cut.
class DisplayTextEdit : public PlainField {
    Q_OBJECT

public:
    DisplayTextEdit(int maxLength, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // Characters that may still come in place of the selection.
    qsizetype room() const;

    int maxLength_;
};

}  // namespace widgets
