#pragma once

#include <QRect>
#include <span>

class QWidget;

namespace widgets {

// Places and sizes of the window designs are in twips; 15 twips make one
// device-independent pixel.
inline constexpr int kTwipsPerPixel = 15;

constexpr int Pixels(int twips)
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

QRect PixelRect(const ControlPlace& place);

// Gives every row's control (a descendant of root) its place and size.
// Throws std::invalid_argument when a row names no control.
void ApplyPlaces(QWidget* root, std::span<const ControlPlace> rows);

// Chains the controls that take the focus in the order of their tab places;
// those that never take it (labels, frames) keep their places by leaving gaps.
void ApplyTabOrder(QWidget* root, std::span<const ControlPlace> rows);

}  // namespace widgets
