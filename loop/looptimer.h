#pragma once

#include <QObject>
#include <QTimer>

namespace loop {

// The window's millisecond timer: switched on or off, with an interval from
// 0 to 65535 ms. Unlike QTimer, interval 0 means no ticks at all (a QTimer
// at 0 fires on every pass of the event loop). Precise timing, because a
// technician reads the rate as the truth.
class LoopTimer : public QObject {
    Q_OBJECT

public:
    explicit LoopTimer(QObject* parent = nullptr);

    // Throws std::out_of_range outside 0..65535; callers convert first.
    void SetInterval(int milliseconds);
    int Interval() const { return interval_; }

    void SetEnabled(bool enabled);
    bool Enabled() const { return enabled_; }

    // True while ticks are actually being delivered.
    bool Ticking() const { return timer_.isActive(); }

signals:
    void Timer();

private:
    void Apply();

    QTimer timer_;
    int interval_ = 0;
    bool enabled_ = false;
};

}  // namespace loop
