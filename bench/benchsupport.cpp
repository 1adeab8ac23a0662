// SPDX-License-Identifier: MIT
#include "bench/benchsupport.h"

#include "tests/support/processcpu.h"

#include <QFile>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace bench {

// Gives benchmarks their clocks, raw device ends and far-end threads, with one way to give up:
// fail() prints the reason and exits with status 2, so its callers need no error returns. Figures
// read from /proc are softer and fall back to 0 or "?". FarEndThreads starts its threads on
// construction, and its CPU figures are complete only after stop() has joined them.
void fail(const char* what)
{
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what);
    std::exit(2);
}

double otherProcessCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // The command name may hold blanks; the fields after it are plain.
    const QByteArray line = stat.readAll();
    // Field 3 of the line becomes index 0, so field 14 is index 11. The last parenthesis is sought
    // because the name may contain one itself.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // utime and stime, fields 14 and 15 of the whole line.
    constexpr int kUtime = 11;
    if (fields.size() <= kUtime + 1)
        return 0;
    // Both counts are clock ticks: at 100 ticks a second, 250 and 50 make 3 seconds.
    return (fields[kUtime].toDouble() + fields[kUtime + 1].toDouble()) / double(::sysconf(_SC_CLK_TCK));
}

qint64 nowNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void sleepUntilNs(qint64 due)
{
    // The deadline is absolute, so resuming after a signal does not lengthen the sleep, and a time
    // already past returns at once.
    const timespec at{time_t(due / 1'000'000'000), long(due % 1'000'000'000)};
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {}
}

QString loadAverage()
{
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    if (!loadavg.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(loadavg.readAll().split(' ').mid(0, 3).join(' '));
}

Line::Line()
{
    if (!isOpen() || ::fcntl(farEnd(), F_SETFL, ::fcntl(farEnd(), F_GETFL) & ~O_NONBLOCK) < 0)
        fail("no pseudo-terminal");
}

char streamByte(qint64 index)
{
    static constexpr char kText[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abc";
    // The 39 characters and the terminating zero make 40. Index 39 gives the line break in place
    // of that zero, and index 40 starts again at A.
    static_assert(sizeof kText == kStreamLineLength);
    return index % kStreamLineLength == kStreamLineLength - 1 ? '\n' : kText[index % kStreamLineLength];
}

int openRaw(const QString& path)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        fail("a device end could not be opened");
    termios raw{};
    ::tcgetattr(fd, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(fd, TCSANOW, &raw);
    return fd;
}

void writeAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        // A write may take only part of the data; the loop goes on from there.
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            fail("the far end could not write");
        data += written;
        size -= written;
    }
}

void preferOffscreen()
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

FarEndThreads::FarEndThreads(int fd, std::function<void()> write, Reader read)
    : fd_(fd), write_(std::move(write)), read_(std::move(read))
{
    if (read_)
        reader_ = std::thread([this] { readUntilStopped(); });
    writer_ = std::thread([this] {
        write_();
        writerCpu_ = threadCpuSeconds();
    });
}

FarEndThreads::~FarEndThreads()
{
    stop();
}

void FarEndThreads::stop()
{
    // The writer is joined before the flag is set, so the reader keeps serving while it writes. A
    // second call finds nothing joinable.
    if (writer_.joinable())
        writer_.join();
    stop_ = true;
    if (reader_.joinable())
        reader_.join();
}

void FarEndThreads::readUntilStopped()
{
    char chunk[4096];
    while (!stop_) {
        // The 50 ms limit bounds how long a quiet line can delay noticing the stop flag.
        if (!linekit::PseudoTerminal::waitForFarEnd(fd_, POLLIN, 50))
            continue;
        const ssize_t got = ::read(fd_, chunk, sizeof chunk);
        if (got > 0)
            read_(chunk, got);
    }
    readerCpu_ = threadCpuSeconds();
}

}  // namespace bench
