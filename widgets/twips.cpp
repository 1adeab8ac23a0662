// SPDX-License-Identifier: MIT
#include "widgets/twips.h"

#include <QWidget>
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace widgets {

namespace {

// Lays out a window from a table of rows: each row's control is looked up by name below root, then
// given its geometry in pixels or linked into the tab chain. A name that is not found throws, and
// the rows handled before it stay applied.
QWidget* namedControl(QWidget* root, const ControlPlace& place)
{
    auto* control = root->findChild<QWidget*>(QString::fromLatin1(place.name));
    if (!control)
        throw std::invalid_argument(std::string("no control named ") + place.name);
    return control;
}

QRect pixelRect(const ControlPlace& place)
{
    // Each value is truncated by itself: left 100 and width 100 give 6 and 6, though 200 twips
    // make 13 pixels.
    return QRect(pixels(place.left), pixels(place.top), pixels(place.width), pixels(place.height));
}

}  // namespace

QFont designFont(QFont desktop)
{
    desktop.setPixelSize(11);
    desktop.setStretch(80);
    return desktop;
}

void applyPlaces(QWidget* root, std::span<const ControlPlace> rows)
{
    for (const ControlPlace& place : rows) {
        QWidget* control = namedControl(root, place);
        control->setGeometry(pixelRect(place));
        if (place.sizing == Sizing::ToCaption)
            control->adjustSize();
    }
}

void applyTabOrder(QWidget* root, std::span<const ControlPlace> rows)
{
    std::vector<const ControlPlace*> ordered;
    for (const ControlPlace& place : rows)
        ordered.push_back(&place);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const ControlPlace* a, const ControlPlace* b) { return a->tab < b->tab; });
    QWidget* previous = nullptr;
    for (const ControlPlace* place : ordered) {
        QWidget* control = namedControl(root, *place);
        // A skipped control does not become previous, so its neighbours are linked directly: if
        // tab 1 is a label, 0 leads to 2.
        if (control->focusPolicy() == Qt::NoFocus)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, control);
        previous = control;
    }
}

}  // namespace widgets
