// SPDX-License-Identifier: MIT
#include "tests/support/processcpu.h"

#include <windows.h>

namespace {

// Kernel and user time, in units of 100 ns.
double seconds(const FILETIME& kernel, const FILETIME& user)
{
    const auto count = [](const FILETIME& time) {
        // The two 32-bit halves form one count of 100 ns units, and 1e7 of them make a second:
        // high 0 and low 25000000 give 2.5.
        return double((ULONGLONG(time.dwHighDateTime) << 32) | time.dwLowDateTime) / 1e7;
    };
    return count(kernel) + count(user);
}

}  // namespace

double processCpuSeconds()
{
    // The call fills in all four times; the creation and exit times go unused.
    FILETIME created{}, ended{}, kernel{}, user{};
    if (!::GetProcessTimes(::GetCurrentProcess(), &created, &ended, &kernel, &user))
        return 0;
    return seconds(kernel, user);
}

double threadCpuSeconds()
{
    FILETIME created{}, ended{}, kernel{}, user{};
    // A failed query counts as 0 seconds.
    if (!::GetThreadTimes(::GetCurrentThread(), &created, &ended, &kernel, &user))
        return 0;
    return seconds(kernel, user);
}
