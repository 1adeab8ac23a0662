// SPDX-License-Identifier: MIT
#include "widgets/screenpace.h"

#include <QEvent>
#include <algorithm>

namespace widgets {

ScreenPace::ScreenPace(QObject* parent) : QObject(parent)
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &ScreenPace::release);
}

void ScreenPace::request()
{
    if (timer_.isActive())
        return;
    // A zero interval still waits for the event loop: every field the
    // handler writes goes in with the first.
    const qint64 waited = sinceDue_.isValid() ? sinceDue_.elapsed() : kInterval.count();
    timer_.start(std::chrono::milliseconds(std::max<qint64>(kInterval.count() - waited, 0)));
}

void ScreenPace::release()
{
    sinceDue_.start();
    emit due();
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
