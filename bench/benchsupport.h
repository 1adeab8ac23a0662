// SPDX-License-Identifier: MIT
#pragma once

#include "linekit/pseudoterminal.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <functional>
#include <thread>

// What the benchmarks share: CPU clocks, the machine's load, raw
// pseudo-terminal pairs whose far end a benchmark writes and reads itself,
// and the threads that serve such a far end.
namespace bench {

[[noreturn]] void fail(const char* what);

// CPU seconds another process has spent so far (user and system), from /proc;
// this process's and thread's own: tests/support/processcpu.h.
double otherProcessCpuSeconds(qint64 pid);
// Nanoseconds on the monotonic clock.
qint64 nowNs();
void sleepUntilNs(qint64 due);
QString loadAverage();

// A line whose far end the benchmark's threads write and read blocking; the
// device end is opened by path, as the serial control does.
class Line : public linekit::PseudoTerminal {
public:
    Line();  // fails the benchmark when no pair can be had
};

// The text the far end of the line benchmarks sends, byte by byte: lines of
// kStreamLineLength bytes, printable characters and a line break.
constexpr int kStreamLineLength = 40;
char streamByte(qint64 index);

// Opens the device end at path raw and non-blocking, as a bare reader would,
// or fails the benchmark.
int openRaw(const QString& path);

// Writes everything, or fails the benchmark.
void writeAll(int fd, const char* data, qint64 size);

// Benchmarks run offscreen unless the caller chose a platform; call before
// the application is made.
void preferOffscreen();

// A far end's threads: a writer, and if a reader is given, a thread that
// reads what the program sends back and hands each chunk to it. Stop waits
// for the writer to finish, then ends the reader; cpuSeconds is then what
// both spent.
class FarEndThreads {
public:
    using Reader = std::function<void(const char* data, qsizetype size)>;

    FarEndThreads(int fd, std::function<void()> write, Reader read);
    ~FarEndThreads();
    FarEndThreads(const FarEndThreads&) = delete;
    FarEndThreads& operator=(const FarEndThreads&) = delete;

    void stop();
    double cpuSeconds() const { return writerCpu_ + readerCpu_; }

private:
    void readUntilStopped();

    int fd_;
    std::function<void()> write_;
    Reader read_;
    std::atomic<bool> stop_{false};
    double writerCpu_ = 0;
    double readerCpu_ = 0;
    std::thread reader_;
    std::thread writer_;
};

}  // namespace bench
