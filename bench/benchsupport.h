// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// What the benchmarks share: CPU clocks, the machine's load, and raw
// pseudo-terminal pairs whose far end a benchmark writes and reads itself.
namespace bench {

[[noreturn]] void Fail(const char* what);

double ThreadCpuSeconds();
double ProcessCpuSeconds();
// CPU seconds another process has spent so far (user and system), from /proc.
double ProcessCpuSeconds(qint64 pid);
// Nanoseconds on the monotonic clock.
qint64 NowNs();
void SleepUntilNs(qint64 due);
QString LoadAverage();

// A raw pseudo-terminal pair; the device end is opened by path, as the
// serial control does.
struct Line {
    int far = -1;
    int device = -1;
    QString path;

    Line();
    ~Line();
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;
};

// Writes everything, or fails the benchmark.
void WriteAll(int fd, const char* data, qint64 size);

}  // namespace bench
