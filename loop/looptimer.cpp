#include "loop/looptimer.h"

#include "loop/looptexts.h"

#include <stdexcept>

namespace loop {

LoopTimer::LoopTimer(QObject* parent)
    : QObject(parent)
{
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &LoopTimer::Timer);
}

void LoopTimer::SetInterval(int milliseconds)
{
    if (milliseconds < 0 || milliseconds > kMaxRate)
        throw std::out_of_range("timer interval outside 0..65535 ms");
    interval_ = milliseconds;
    Apply();
}

void LoopTimer::SetEnabled(bool enabled)
{
    enabled_ = enabled;
    Apply();
}

void LoopTimer::Apply()
{
    if (enabled_ && interval_ > 0)
        timer_.start(interval_);
    else
        timer_.stop();
}

}  // namespace loop
