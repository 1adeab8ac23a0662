// SPDX-License-Identifier: MIT
#pragma once

#include <QPushButton>

namespace widgets {

// A push button that draws its caption word-wrapped and centred, so that a
// long caption on a narrow button shows whole. text() stays the caption as
// given: only the drawing wraps.
class WrapButton : public QPushButton {
    Q_OBJECT

public:
    explicit WrapButton(const QString& caption, QWidget* parent = nullptr);

    // Where the caption is drawn, in the button's own coordinates.
    QRect captionArea() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Flags the caption is laid out with inside captionArea().
inline constexpr int kWrapButtonTextFlags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;

}  // namespace widgets
