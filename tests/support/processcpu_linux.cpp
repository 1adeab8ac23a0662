// SPDX-License-Identifier: MIT
#include "tests/support/processcpu.h"

#include <sys/resource.h>

namespace {

// Adds the user and system time that getrusage reports, for the whole process or the calling
// thread, turning seconds and microseconds into one double.
double cpuSeconds(int who)
{
    rusage usage{};
    ::getrusage(who, &usage);
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

double processCpuSeconds()
{
    return cpuSeconds(RUSAGE_SELF);
}

double threadCpuSeconds()
{
    return cpuSeconds(RUSAGE_THREAD);
}
