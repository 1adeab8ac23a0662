// SPDX-License-Identifier: MIT
#include "widgets/stripedscrollbar.h"

#include <QGuiApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionSlider>
#include <algorithm>
#include <cmath>

namespace widgets {

StripedScrollBar::StripedScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

StripedScrollBar::Look StripedScrollBar::CurrentLook() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
            value() == minimum(), value() == maximum()};
}

void StripedScrollBar::setLookHeld(bool held)
{
    lookHeld_ = held;
    if (!held)
        UpdateLook();
}

void StripedScrollBar::sliderChange(SliderChange change)
{
    if (change == SliderOrientationChange)
        QScrollBar::sliderChange(change);
    else if (!lookHeld_)
        UpdateLook();
}

void StripedScrollBar::UpdateLook()
{
    const Look now = CurrentLook();
    if (now == painted_)
        return;
    // Only across where the slider was and is, and the whole bar if the
    // arrows' ends changed: the groove elsewhere looks the same. The style
    // draws the slider's edges a little beyond its rectangle.
    constexpr int kEdge = 2;
    const QRect slider = painted_.slider | now.slider;
    if (now.atMinimum != painted_.atMinimum || now.atMaximum != painted_.atMaximum || painted_.slider.isNull())
        update();
    else if (orientation() == Qt::Vertical)
        update(0, slider.top() - kEdge, width(), slider.height() + 2 * kEdge);
    else
        update(slider.left() - kEdge, 0, slider.width() + 2 * kEdge, height());
}

void StripedScrollBar::paintEvent(QPaintEvent* event)
{
    painted_ = CurrentLook();
    // At a fractional scale a band's edge can fall inside a device pixel, and
    // its image could not be put back exactly.
    const qreal ratio = devicePixelRatioF();
    if (underMouse() || QGuiApplication::mouseButtons() != Qt::NoButton || ratio != std::floor(ratio)) {
        QScrollBar::paintEvent(event);
        return;
    }
    // Neither hovered nor held: the option a plain bar paints with then.
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_All;
    // The style sets clips of its own, so each band is drawn on an image of
    // its own height and then put in place.
    const QRect area = event->rect();
    QPainter onScreen(this);
    for (int top = area.top(); top <= area.bottom(); top += kBandRows) {
        const QRect band(0, top, width(), std::min(kBandRows, area.bottom() - top + 1));
        QImage image(band.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.translate(-band.topLeft());
            style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
        }
        onScreen.drawImage(band.topLeft(), image);
    }
}

}  // namespace widgets
