// SPDX-License-Identifier: MIT
#include "widgets/paintpacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace widgets {

// Filters the window's UpdateRequest events: one that comes too early is swallowed and a
// single-shot timer set, whose PaintNow sends a fresh one back through the same filter.
PaintPacer::PaintPacer(QWidget* window) : QObject(window), window_(window)
{
    deferred_.setSingleShot(true);
    deferred_.setTimerType(Qt::PreciseTimer);
    connect(&deferred_, &QTimer::timeout, this, &PaintPacer::PaintNow);
    window_->installEventFilter(this);
}

bool PaintPacer::eventFilter(QObject* watched, QEvent* event)
{
    Q_UNUSED(watched);
    if (event->type() != QEvent::UpdateRequest)
        return false;
    const qint64 interval = kInterval.count();
    if (releasing_ || !sincePaint_.isValid() || sincePaint_.elapsed() >= interval) {
        releasing_ = false;
        sincePaint_.start();
        return false;
    }
    // With 5 ms gone the timer runs for 11; requests until then are swallowed without restarting
    // it, so a steady stream cannot put off the repaint.
    if (!deferred_.isActive())
        deferred_.start(int(interval - sincePaint_.elapsed()));
    return true;
}

void PaintPacer::PaintNow()
{
    releasing_ = true;
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(window_, &request);
}

}  // namespace widgets
