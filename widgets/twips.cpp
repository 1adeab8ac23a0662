// SPDX-License-Identifier: MIT
#include "widgets/twips.h"

#include <QWidget>
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace widgets {

namespace {

QWidget* Control(QWidget* root, const ControlPlace& place)
{
    auto* control = root->findChild<QWidget*>(QString::fromLatin1(place.name));
    if (!control)
        throw std::invalid_argument(std::string("no control named ") + place.name);
    return control;
}

QRect PixelRect(const ControlPlace& place)
{
    return QRect(Pixels(place.left), Pixels(place.top), Pixels(place.width), Pixels(place.height));
}

}  // namespace

QFont DesignFont(QFont desktop)
{
    desktop.setPixelSize(11);
    desktop.setStretch(80);
    return desktop;
}

void ApplyPlaces(QWidget* root, std::span<const ControlPlace> rows)
{
    for (const ControlPlace& place : rows) {
        QWidget* control = Control(root, place);
        control->setGeometry(PixelRect(place));
        if (place.sizing == Sizing::ToCaption)
            control->adjustSize();
    }
}

void ApplyTabOrder(QWidget* root, std::span<const ControlPlace> rows)
{
    std::vector<const ControlPlace*> ordered;
    for (const ControlPlace& place : rows)
        ordered.push_back(&place);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const ControlPlace* a, const ControlPlace* b) { return a->tab < b->tab; });
    QWidget* previous = nullptr;
    for (const ControlPlace* place : ordered) {
        QWidget* control = Control(root, *place);
        if (control->focusPolicy() == Qt::NoFocus)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, control);
        previous = control;
    }
}

}  // namespace widgets
