// SPDX-License-Identifier: MIT
#include "serial/portlock.h"

namespace serial {

// Windows gives a COM port to one program at a time by itself; no lock file
// claims it.
std::optional<LockRefusal> probeLockRefusal(const QString&)
{
    return std::nullopt;
}

}  // namespace serial
