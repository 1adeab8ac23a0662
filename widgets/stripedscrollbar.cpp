#include "widgets/stripedscrollbar.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionSlider>

namespace widgets {

void StripedScrollBar::paintEvent(QPaintEvent* event)
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_All;
    // The style sets clips of its own, so each band is drawn on an image of
    // its own height and then put in place.
    const QRect area = event->rect();
    const qreal ratio = devicePixelRatioF();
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
