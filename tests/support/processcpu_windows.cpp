// SPDX-License-Identifier: MIT
#include "tests/support/processcpu.h"

#include <windows.h>

double processCpuSeconds()
{
    FILETIME created{}, ended{}, kernel{}, user{};
    if (!::GetProcessTimes(::GetCurrentProcess(), &created, &ended, &kernel, &user))
        return 0;
    // In units of 100 ns.
    const auto seconds = [](const FILETIME& time) {
        return double((ULONGLONG(time.dwHighDateTime) << 32) | time.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}
