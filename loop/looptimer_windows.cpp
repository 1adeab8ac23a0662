// SPDX-License-Identifier: MIT
#include "loop/looptimer.h"

#include <QWinEventNotifier>
#include <algorithm>
#include <chrono>
#include <system_error>
#include <windows.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace loop {

namespace {

using SteadyClock = std::chrono::steady_clock;

}  // namespace

// A one-shot waitable timer, set anew for each tick at its place on the
// grid, so that neither a late handler nor the timer's own rounding shifts
// the ticks after it. A timer that fired, a cancelled one included, stays
// signalled until the event loop sees it; the tick count tells such stale
// signals apart.
class LoopTimer::Clock {
public:
    HANDLE timer = nullptr;
    QWinEventNotifier* notifier = nullptr;
    SteadyClock::time_point gridStart;
    // Ticks of the present grid delivered or dropped.
    qint64 ticksGone = 0;

    // False when the system refused the setting; GetLastError says why.
    bool Arm(int intervalMs)
    {
        const auto due = gridStart + std::chrono::milliseconds(intervalMs) * (ticksGone + 1);
        const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(due - SteadyClock::now());
        LARGE_INTEGER relative{};
        // Negative: relative to now, in units of 100 ns, at least one unit.
        relative.QuadPart = -std::max<long long>(1, wait.count() / 100);
        return ::SetWaitableTimer(timer, &relative, 0, nullptr, nullptr, FALSE);
    }

    // From the event loop, where nothing can be thrown: a timer that cannot
    // be set would leave the loop running in name only.
    void Rearm(int intervalMs)
    {
        if (!Arm(intervalMs))
            qFatal("loop timer cannot be set: %s", qPrintable(qt_error_string(int(::GetLastError()))));
    }
};

LoopTimer::LoopTimer(QObject* parent) : QObject(parent), clock_(std::make_unique<Clock>())
{
    // A high-resolution timer where the system has one (Windows 10 1803 on);
    // otherwise a plain one keeps the same grid, at the system's coarser tick.
    clock_->timer = ::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (!clock_->timer)
        clock_->timer = ::CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    if (!clock_->timer)
        throw std::system_error(int(::GetLastError()), std::system_category(), "CreateWaitableTimerEx");
    clock_->notifier = new QWinEventNotifier(clock_->timer, this);
    connect(clock_->notifier, &QWinEventNotifier::activated, this, &LoopTimer::expired);
}

LoopTimer::~LoopTimer()
{
    delete clock_->notifier;
    ::CloseHandle(clock_->timer);
}

void LoopTimer::apply()
{
    // A new grid from now; a signal already given belongs to the old one.
    clock_->gridStart = SteadyClock::now();
    clock_->ticksGone = 0;
    if (isTicking()) {
        if (!clock_->Arm(interval_))
            throw std::system_error(int(::GetLastError()), std::system_category(), "SetWaitableTimer");
    } else {
        ::CancelWaitableTimer(clock_->timer);
    }
}

void LoopTimer::expired()
{
    if (!isTicking())
        return;
    const auto interval = std::chrono::milliseconds(interval_);
    // The timer may end a little before the tick as the steady clock sees
    // it; a quarter interval early still counts as that tick.
    const qint64 reached = (SteadyClock::now() - clock_->gridStart + interval / 4) / interval;
    if (reached <= clock_->ticksGone) {
        clock_->Rearm(interval_);
        return;
    }
    // Ticks missed while the program was held up stay missed.
    clock_->ticksGone = reached;
    clock_->Rearm(interval_);
    emit Timer();
}

}  // namespace loop
