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
    connect(&deferred_, &QTimer::timeout, this, &ScreenPace::paintNow);
    window_->installEventFilter(this);
}

void ScreenPace::request()
{
    // Held back and the interval passed: the repaint goes after this arrival
    // rather than at the deadline. A request still in the queue absorbs
    // another one.
    const bool due = deferred_.isActive() && sincePaint_.elapsed() >= kInterval.count();
    if (requested_ && !due)
        return;
    requested_ = true;
    QCoreApplication::postEvent(window_, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

bool ScreenPace::eventFilter(QObject* watched, QEvent* event)
{
    Q_UNUSED(watched);
    if (event->type() != QEvent::UpdateRequest)
        return false;
    if (releasing_ || !sincePaint_.isValid() || sincePaint_.elapsed() >= kInterval.count()) {
        releasing_ = false;
        requested_ = false;
        deferred_.stop();
        sincePaint_.start();
        emit aboutToPaint();
        // The fields' own update requests, posted as they took their text,
        // are this repaint's: left in the queue, each would hold a repaint
        // back and wake the program for it a whole interval later.
        QCoreApplication::removePostedEvents(window_, QEvent::UpdateRequest);
        return false;
    }
    // The deadline counts from the first repaint held back, which came no
    // sooner than the last repaint.
    if (!deferred_.isActive())
        deferred_.start(kInterval);
    return true;
}

bool ScreenPace::meetsHeldText(const QEvent& event)
{
    switch (event.type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

void ScreenPace::paintNow()
{
    releasing_ = true;
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(window_, &request);
}

}  // namespace widgets
