// SPDX-License-Identifier: MIT
#include "widgets/screenpace.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace widgets {

ScreenPace::ScreenPace(QWidget* window) : QObject(window), window_(window)
{
    deferred_.setSingleShot(true);
    deferred_.setTimerType(Qt::PreciseTimer);
    connect(&deferred_, &QTimer::timeout, this, &ScreenPace::PaintNow);
    window_->installEventFilter(this);
}

void ScreenPace::Request()
{
    if (requested_)
        return;
    requested_ = true;
    QCoreApplication::postEvent(window_, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

bool ScreenPace::eventFilter(QObject* watched, QEvent* event)
{
    Q_UNUSED(watched);
    if (event->type() != QEvent::UpdateRequest)
        return false;
    const qint64 interval = kInterval.count();
    if (releasing_ || !sincePaint_.isValid() || sincePaint_.elapsed() >= interval) {
        releasing_ = false;
        requested_ = false;
        sincePaint_.start();
        emit aboutToPaint();
        return false;
    }
    if (!deferred_.isActive())
        deferred_.start(int(interval - sincePaint_.elapsed()));
    return true;
}

void ScreenPace::PaintNow()
{
    releasing_ = true;
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(window_, &request);
}

}  // namespace widgets
