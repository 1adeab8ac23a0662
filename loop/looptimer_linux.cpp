// SPDX-License-Identifier: MIT
#include "loop/looptimer.h"

#include <QSocketNotifier>
#include <cerrno>
#include <cstdint>
#include <sys/timerfd.h>
#include <system_error>
#include <unistd.h>

namespace loop {

// A timerfd, read when the event loop sees it readable.
class LoopTimer::Clock {
public:
    int fd = -1;
    QSocketNotifier* notifier = nullptr;
};

LoopTimer::LoopTimer(QObject* parent) : QObject(parent), clock_(std::make_unique<Clock>())
{
    clock_->fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (clock_->fd < 0)
        throw std::system_error(errno, std::generic_category(), "timerfd_create");
    clock_->notifier = new QSocketNotifier(clock_->fd, QSocketNotifier::Read, this);
    connect(clock_->notifier, &QSocketNotifier::activated, this, &LoopTimer::expired);
}

LoopTimer::~LoopTimer()
{
    delete clock_->notifier;
    ::close(clock_->fd);
}

void LoopTimer::apply()
{
    // Setting the timer also forgets expirations not yet read, so no tick
    // that was due before a stop or a new interval comes after it. An
    // all-zero setting disarms.
    itimerspec setting{};
    if (isTicking()) {
        setting.it_interval.tv_sec = interval_ / 1000;
        setting.it_interval.tv_nsec = long(interval_ % 1000) * 1000000L;
        setting.it_value = setting.it_interval;
    }
    if (::timerfd_settime(clock_->fd, 0, &setting, nullptr) != 0)
        throw std::system_error(errno, std::generic_category(), "timerfd_settime");
}

void LoopTimer::expired()
{
    // The count of intervals gone by; more than one means ticks were missed,
    // and they stay missed: one tick, and the grid goes on.
    std::uint64_t expirations = 0;
    const ssize_t got = ::read(clock_->fd, &expirations, sizeof expirations);
    if (got == sizeof expirations) {
        emit Timer();
        return;
    }
    // Readable but nothing to read: the timer was set again after the event
    // loop saw it expire, so that expiration no longer counts.
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    // Nothing can be thrown through the event loop, and a timer that cannot
    // be read would leave the loop running in name only.
    qFatal("loop timer unreadable: %s", got < 0 ? qPrintable(qt_error_string(errno)) : "short read");
}

}  // namespace loop
