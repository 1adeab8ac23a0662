// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <memory>

namespace loop {

// The window's millisecond timer: switched on or off, with an interval from
// 0 to 65535 ms. Unlike QTimer, interval 0 means no ticks at all (a QTimer
// at 0 fires on every pass of the event loop).
//
// A technician reads the rate as the truth, so the ticks keep to the grid
// laid down when the timer was switched on or given its interval: tick k is
// due k intervals after that moment, whatever happened before it. When the
// program is held up past one or more ticks, those ticks are dropped and
// the next one comes on the grid again, rather than being caught up in a
// burst or shifting every later tick (as a QTimer, even a precise one, does
// once it is a whole interval late). Built on what each system has for it
// (looptimer_linux.cpp: a timerfd; looptimer_windows.cpp: a high-resolution
// waitable timer).
class LoopTimer : public QObject {
    Q_OBJECT

public:
    explicit LoopTimer(QObject* parent = nullptr);
    ~LoopTimer() override;

    // Throws std::out_of_range outside 0..65535; callers convert first.
    void SetInterval(int milliseconds);
    int Interval() const { return interval_; }

    void SetEnabled(bool enabled);
    bool Enabled() const { return enabled_; }

    // True while ticks are actually being delivered.
    bool isTicking() const { return enabled_ && interval_ > 0; }

signals:
    void Timer();

private:
    // The system's timer; one definition per system.
    class Clock;

    void apply();
    void expired();

    std::unique_ptr<Clock> clock_;
    int interval_ = 0;
    bool enabled_ = false;
};

}  // namespace loop
