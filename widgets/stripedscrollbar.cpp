#include "widgets/stripedscrollbar.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <algorithm>
#include <cmath>

namespace widgets {

void StripedScrollBar::paintEvent(QPaintEvent* event)
{
    // At a fractional scale a band's edge can fall inside a device pixel, and
    // its image could not be put back exactly; such a bar is painted whole.
    const qreal ratio = devicePixelRatioF();
    if (inBand_ || ratio != std::floor(ratio)) {
        QScrollBar::paintEvent(event);
        return;
    }
    // The bar paints itself, pressed or hovered parts and all, once per band
    // onto an image of the band's height (the style sets clips of its own,
    // so a clip alone would not keep it to the band), which is then put in
    // place.
    const QRect area = event->rect();
    QPainter onScreen(this);
    for (int top = area.top(); top <= area.bottom(); top += kBandRows) {
        const QRect band(0, top, width(), std::min(kBandRows, area.bottom() - top + 1));
        QImage image(band.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        {
            const QScopedValueRollback guard(inBand_, true);
            render(&image, QPoint(), QRegion(band), {});
        }
        onScreen.drawImage(band.topLeft(), image);
    }
}

}  // namespace widgets
