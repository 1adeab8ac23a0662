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

StripedScrollBar::StripedScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

bool StripedScrollBar::ownWays() const
{
    return style()->name() == u"fusion";
}

bool StripedScrollBar::event(QEvent* event)
{
    const bool handled = QScrollBar::event(event);
    // A scroll bar paints all it covers and says so itself, but Fusion
    // clears the attribute as it polishes one, and the log's frame and the
    // window would be painted beneath the bar at every repaint of the bar.
    if ((event->type() == QEvent::Polish || event->type() == QEvent::StyleChange) && ownWays())
        setAttribute(Qt::WA_OpaquePaintEvent);
    return handled;
}

StripedScrollBar::Look StripedScrollBar::currentLook() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
            value() == minimum(), value() == maximum()};
}

void StripedScrollBar::setLookHeld(bool held)
{
    lookHeld_ = held;
    if (!held && ownWays())
        updateLook();
}

void StripedScrollBar::sliderChange(SliderChange change)
{
    if (change == SliderOrientationChange || !ownWays())
        QScrollBar::sliderChange(change);
    else if (!lookHeld_)
        updateLook();
}

void StripedScrollBar::updateLook()
{
    const Look now = currentLook();
    if (now == painted_)
        return;
    // Only across where the slider was and is, and the whole bar if the
    // arrows' ends changed: the groove elsewhere looks the same.
    const QRect slider = painted_.slider | now.slider;
    if (now.atMinimum != painted_.atMinimum || now.atMaximum != painted_.atMaximum || painted_.slider.isNull())
        update();
    else if (orientation() == Qt::Vertical)
        update(0, slider.top() - kSliderEdge, width(), slider.height() + 2 * kSliderEdge);
    else
        update(slider.left() - kSliderEdge, 0, slider.width() + 2 * kSliderEdge, height());
}

namespace {

// Whether a bar drawn for one option looks like one drawn for the other
// once its slider is left out.
bool sameGroove(const QStyleOptionSlider& a, const QStyleOptionSlider& b)
{
    // The ends' look may change where there is nothing to scroll, or at
    // either end (a style may grey an arrow out).
    return a.rect == b.rect && a.state == b.state && a.direction == b.direction
        && a.palette.cacheKey() == b.palette.cacheKey() && a.orientation == b.orientation
        && a.activeSubControls == b.activeSubControls && (a.sliderValue == a.minimum) == (b.sliderValue == b.minimum)
        && (a.sliderValue == a.maximum) == (b.sliderValue == b.maximum) && a.upsideDown == b.upsideDown;
}

// Draws option's sub-controls of the bar onto image, whose top-left corner
// lies at origin in the bar.
void drawBar(const QStyle& style, const QStyleOptionSlider& option, QImage& image, QPoint origin, const QWidget* bar)
{
    QPainter painter(&image);
    painter.translate(-origin);
    style.drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, bar);
}

// With nothing to scroll the slider does not move, so it is drawn with the
// groove once and for all.
bool sliderMoves(const QStyleOptionSlider& option)
{
    return option.minimum != option.maximum;
}

}  // namespace

QImage StripedScrollBar::drawInBands(const QStyleOptionSlider& option, qreal ratio) const
{
    QImage image(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    QPainter into(&image);
    into.setCompositionMode(QPainter::CompositionMode_Source);
    for (int top = 0; top < height(); top += kBandRows) {
        QImage band(QSize(width(), std::min(kBandRows, height() - top)) * ratio, QImage::Format_ARGB32_Premultiplied);
        band.setDevicePixelRatio(ratio);
        band.fill(Qt::transparent);
        drawBar(*style(), option, band, QPoint(0, top), this);
        into.drawImage(QPoint(0, top), band);
    }
    return image;
}

const StripedScrollBar::DrawnGroove& StripedScrollBar::keptGroove(const QStyleOptionSlider& option, qreal ratio)
{
    for (const DrawnGroove& kept : grooves_) {
        if (kept.whole.devicePixelRatio() == ratio && sameGroove(option, kept.option))
            return kept;
    }
    // A log's bar goes back and forth between two looks, with something to
    // scroll and without: both are kept.
    if (grooves_.size() == kGroovesKept)
        grooves_.pop_back();
    QStyleOptionSlider whole = option;
    QStyleOptionSlider bare = option;
    if (sliderMoves(option)) {
        whole.subControls &= ~QStyle::SubControls(QStyle::SC_ScrollBarSlider);
        bare.subControls &= ~(QStyle::SC_ScrollBarSlider | QStyle::SC_ScrollBarAddLine | QStyle::SC_ScrollBarSubLine);
    }
    grooves_.insert(grooves_.begin(), {option, drawInBands(whole, ratio), drawInBands(bare, ratio)});
    return grooves_.front();
}

void StripedScrollBar::paintEvent(QPaintEvent* event)
{
    painted_ = currentLook();
    // At a fractional scale a band's edge can fall inside a device pixel, and
    // its image could not be put back exactly.
    const qreal ratio = devicePixelRatioF();
    if (!ownWays() || underMouse() || QGuiApplication::mouseButtons() != Qt::NoButton || ratio != std::floor(ratio)) {
        QScrollBar::paintEvent(event);
        return;
    }
    // Neither hovered nor held: the option a plain bar paints with then.
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_All;
    const DrawnGroove& groove = keptGroove(option, ratio);
    const QRect sliderArea = painted_.slider.adjusted(-kSliderEdge, -kSliderEdge, kSliderEdge, kSliderEdge);
    // The style draws the arrows after the slider, over it where they meet.
    QStyleOptionSlider slider = option;
    slider.subControls = QStyle::SC_ScrollBarSlider | QStyle::SC_ScrollBarAddLine | QStyle::SC_ScrollBarSubLine;

    // Bands away from the slider come from the groove as drawn. The style
    // sets clips of its own, so a band with a part of the slider is drawn on
    // an image of its own height, over the bare groove, and then put in place.
    const QRect area = event->rect();
    QPainter onScreen(this);
    for (int top = area.top(); top <= area.bottom(); top += kBandRows) {
        const QRect band(0, top, width(), std::min(kBandRows, area.bottom() - top + 1));
        const QRect source(band.topLeft() * ratio, band.size() * ratio);
        if (!sliderMoves(option) || !band.intersects(sliderArea)) {
            onScreen.drawImage(band, groove.whole, source);
            continue;
        }
        QImage image = groove.bare.copy(source);
        image.setDevicePixelRatio(ratio);
        drawBar(*style(), slider, image, band.topLeft(), this);
        onScreen.drawImage(band.topLeft(), image);
    }
}

}  // namespace widgets
