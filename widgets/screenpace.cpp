// SPDX-License-Identifier: MIT
#include "widgets/screenpace.h"

#include <QCoreApplication>
#include <QEvent>

namespace widgets {

ScreenPace::ScreenPace(QObject* parent) : QObject(parent)
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &ScreenPace::release);
}

void ScreenPace::request()
{
    // The interval has passed: due at once, with this arrival, rather than
    // at a wake-up of its own. A zero interval still waits for the event
    // loop, so every field the handler writes goes in with the first.
    const bool quiet = !sinceDue_.isValid() || sinceDue_.elapsed() >= kInterval.count();
    if (quiet) {
        if (!timer_.isActive() || timer_.remainingTime() > 0)
            timer_.start(0);
        return;
    }
    // Otherwise at the latest kInterval after the first text held.
    if (!timer_.isActive())
        timer_.start(kInterval);
}

void ScreenPace::release()
{
    sinceDue_.start();
    emit due();
    // The fields' update() calls posted their window's repaint: it goes now,
    // in this turn of the event loop, not in one more of its own. Relies on
    // Qt 6.4.2's widgets posting update() as an UpdateRequest to the window
    // (test_qtbehaviour updatePostsARequestThatPaints).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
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

}  // namespace widgets
