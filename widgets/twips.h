// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QRect>
#include <span>

class QWidget;

namespace widgets {

// Places and sizes of the window designs are in twips; 15 twips make one
// device-independent pixel.
inline constexpr int kTwipsPerPixel = 15;

constexpr int pixels(int twips)
{
    return twips / kTwipsPerPixel;
}

enum class Sizing {
    Fixed,      // keeps the given size
    ToCaption,  // a label that takes the size of its caption, keeping left and top
};

// One control of a window design, found by its objectName.
struct ControlPlace {
    const char* name;
    int left;  // twips, from the top-left corner of the parent's client area
    int top;
    int width;
    int height;
    int tab;  // place in the keyboard order, 0 first
    Sizing sizing = Sizing::Fixed;
};

// Gives every row's control (a descendant of root) its place and size.
// Throws std::invalid_argument when a row names no control.
void applyPlaces(QWidget* root, std::span<const ControlPlace> rows);

// The font the places are measured for: the designs assume the system font
// of their day, 8 points at 96 dpi (11 pixels) and narrower than a desktop
// font of now. The desktop's family at 11 pixels, condensed to 80 %, keeps
// every caption inside its place.
QFont designFont(QFont desktop);

// Chains the controls that take the focus in the order of their tab places;
// those that never take it (labels, frames) keep their places by leaving gaps.
void applyTabOrder(QWidget* root, std::span<const ControlPlace> rows);

}  // namespace widgets
