// SPDX-License-Identifier: MIT
#include "loop/looptimer.h"

#include "loop/looptexts.h"

#include <stdexcept>

namespace loop {

// Stores the interval or the enabled flag and then calls apply(); an interval out of range throws
// first, leaving the old one in place.
void LoopTimer::SetInterval(int milliseconds)
{
    if (milliseconds < 0 || milliseconds > kMaxRate)
        throw std::out_of_range("timer interval outside 0..65535 ms");
    interval_ = milliseconds;
    apply();
}

void LoopTimer::SetEnabled(bool enabled)
{
    enabled_ = enabled;
    apply();
}

}  // namespace loop
