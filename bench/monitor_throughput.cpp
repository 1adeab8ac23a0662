// SPDX-License-Identifier: MIT
// What the receive monitor of visor1 costs per received byte. The real window
// runs offscreen on a pseudo-terminal behind the alias com1; a thread on the
// far end writes the bytes, and with the echo on another one reads the echo
// frames back. The same kind of pseudo-terminal read by a bare poll/read loop
// is the floor. CPU time is given twice: the thread that reads (the
// window's thread, or the floor's), from getrusage(RUSAGE_THREAD); and the
// whole process less the far end's threads, which adds the threads Qt
// paints on.
//
// As fast as the far end can write: megabytes of every byte value in turn,
// echo off; then echo on, with the far end keeping no more than kEchoWindow
// unechoed key bytes in flight so that the echo frames of the bytes in
// flight always fit the 512-byte transmit buffer. (What the line's own rate
// costs is line_rate's measure.)
//
//   monitor_throughput [megabytes, default 10]

#include "bench/benchsupport.h"
#include "linekit/runtimealiases.h"
#include "panel/frmpainel.h"
#include "serial/mscomm.h"
#include "tests/guisupport/findcontrol.h"
#include "tests/support/processcpu.h"
#include "widgets/counterfield.h"
#include "widgets/logview.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kPort = 1;
// Key bytes whose echo has not come back yet, at most: 3 bytes of echo each,
// 480 in all, below the 512-byte transmit buffer.
constexpr qint64 kEchoWindow = 160;
constexpr int kReadSize = serial::MSComm::kReceiveBufferSize;

using bench::fail;
using bench::Line;
using bench::loadAverage;
using bench::writeAll;

bool isKey(quint8 byte)
{
    return byte != 0x06 && byte != 0x15;
}

// Byte i of what the far end sends: every value in turn.
quint8 patternByte(qint64 i)
{
    return quint8(i & 0xFF);
}

struct Totals {
    qint64 naks = 0;
    qint64 keys = 0;
};

Totals count(qint64 bytes)
{
    Totals totals;
    for (qint64 i = 0; i < bytes; ++i) {
        const quint8 byte = patternByte(i);
        totals.naks += byte == 0x15;
        totals.keys += isKey(byte);
    }
    return totals;
}

// The far end: a writer thread, and with the echo a reader of the frames.
class FarEnd {
public:
    enum class Pace { Flood, EchoWindow };

    // onEcho runs on the reader's thread after each read of echo bytes.
    FarEnd(int fd, qint64 bytes, Pace pace, std::function<void()> onEcho = {})
        : fd_(fd), bytes_(bytes), pace_(pace), onEcho_(std::move(onEcho)),
          threads_(
              fd, [this] { write(); },
              onEcho_ ? bench::FarEndThreads::Reader([this](const char*, qsizetype got) { countEchoes(got); })
                      : nullptr)
    {
    }

    // Ends the far end's threads; afterwards cpuSeconds is what they spent.
    void stop() { threads_.stop(); }

    qint64 echoBytes() const { return echoBytes_; }
    double cpuSeconds() const { return threads_.cpuSeconds(); }

private:
    void write()
    {
        char block[4096];
        qint64 sent = 0;
        qint64 keysSent = 0;
        while (sent < bytes_) {
            qint64 size = std::min<qint64>(sizeof block, bytes_ - sent);
            qint64 keys = 0;
            if (pace_ == Pace::EchoWindow) {
                const qint64 echoed = echoBytes_.load();
                const qint64 room = kEchoWindow - (keysSent - echoed / 3);
                if (room <= 0) {
                    echoBytes_.wait(echoed);
                    continue;
                }
                qint64 take = 0;
                while (take < size && keys + isKey(patternByte(sent + take)) <= room)
                    keys += isKey(patternByte(sent + take++));
                size = take;
            }
            for (qint64 i = 0; i < size; ++i)
                block[i] = char(patternByte(sent + i));
            writeAll(fd_, block, size);
            sent += size;
            keysSent += keys;
        }
    }

    void countEchoes(qsizetype got)
    {
        echoBytes_ += got;
        echoBytes_.notify_all();
        onEcho_();
    }

    int fd_;
    qint64 bytes_;
    Pace pace_;
    std::function<void()> onEcho_;
    std::atomic<qint64> echoBytes_{0};
    // Last: its threads use all of the above.
    bench::FarEndThreads threads_;
};

struct Figures {
    qint64 bytes = 0;
    double seconds = 0;
    // The reading thread alone.
    double cpuSeconds = 0;
    // The whole process but the far end: the reading thread and Qt's own
    // threads (the raster engine fills tall areas on a thread pool).
    double processCpuSeconds = 0;
    qint64 reads = 0;
};

// Wall time and CPU over one run, taken on the reading thread: that
// thread's own CPU, and the process's less what the far end's threads spent.
class RunClock {
public:
    RunClock() : threadBefore_(threadCpuSeconds()), processBefore_(processCpuSeconds()) { wall_.start(); }

    // Stops the far end's threads to learn what they spent.
    void stop(FarEnd& far, Figures& figures)
    {
        figures.cpuSeconds = threadCpuSeconds() - threadBefore_;
        figures.seconds = wall_.nsecsElapsed() / 1e9;
        const double processSpent = processCpuSeconds() - processBefore_;
        far.stop();
        figures.processCpuSeconds = processSpent - far.cpuSeconds();
    }

private:
    QElapsedTimer wall_;
    double threadBefore_;
    double processBefore_;
};

void printRate(const char* what, const Figures& f)
{
    std::printf("%-44s %10lld %8.2f %12.0f %10.3f %10.3f %9lld %7.1f\n", what, (long long)f.bytes, f.seconds,
                f.bytes / f.seconds, f.cpuSeconds / (f.bytes / 1e6), f.processCpuSeconds / (f.bytes / 1e6),
                (long long)f.reads, double(f.bytes) / f.reads);
}

// The floor: the device end read by poll and read alone, and with the echo
// each key byte written back as a three-byte frame.
Figures floor(qint64 bytes, FarEnd::Pace pace, bool echo)
{
    Line line;
    const int fd = ::open(QFile::encodeName(line.devicePath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        fail("the floor could not open its device");
    termios raw{};
    ::tcgetattr(fd, &raw);
    ::cfmakeraw(&raw);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(fd, TCSANOW, &raw);

    Figures figures;
    figures.bytes = bytes;
    RunClock clock;
    {
        FarEnd far(line.farEnd(), bytes, pace, echo ? std::function<void()>([] {}) : nullptr);
        char chunk[kReadSize];
        QByteArray frames;
        qint64 received = 0;
        while (received < bytes) {
            pollfd entry{fd, POLLIN, 0};
            if (::poll(&entry, 1, -1) <= 0)
                continue;
            const ssize_t got = ::read(fd, chunk, sizeof chunk);
            if (got <= 0)
                continue;
            ++figures.reads;
            if (echo) {
                frames.clear();
                for (ssize_t i = 0; i < got; ++i) {
                    if (isKey(quint8(chunk[i])))
                        frames += QByteArray("\xA5\x01", 2) + chunk[i];
                }
                for (qsizetype done = 0; done < frames.size();) {
                    const ssize_t written = ::write(fd, frames.constData() + done, size_t(frames.size() - done));
                    if (written > 0)
                        done += written;
                }
            }
            received += got;
        }
        const qint64 echoBytes = echo ? 3 * count(bytes).keys : 0;
        while (far.echoBytes() < echoBytes)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        clock.stop(far, figures);
    }
    ::close(fd);
    return figures;
}

class Window {
public:
    Window(linekit::RuntimeAliases& aliases)
    {
        if (!aliases.link(kPort, line_.devicePath()))
            fail("no alias");
        window_.show();
        find<QLineEdit>("Text5")->setText(QString::number(kPort));
        window_.CMDInicializar_Click();
        if (!find<QGroupBox>("Inicia")->isHidden())
            fail("the window did not open the port");
        text6_ = find<widgets::CounterField>("Text6");
        text7_ = find<widgets::CounterField>("Text7");
        QObject::connect(find<serial::MSComm>("MSComm1"), &serial::MSComm::OnComm, [this] {
            ++notifications_;
            check();
        });
    }

    // Runs one stream through the window: logs emptied, counters at 0,
    // until the counters show every byte and every echo came back.
    Figures run(qint64 bytes, FarEnd::Pace pace, bool eco)
    {
        window_.Command1_Click();
        text6_->setText(QStringLiteral("0"));
        text7_->setText(QStringLiteral("0"));
        find<QCheckBox>("eco")->setChecked(eco);
        const Totals totals = count(bytes);
        naks_ = QString::number(totals.naks);
        keys_ = QString::number(totals.keys);
        echoBytes_ = eco ? 3 * totals.keys : 0;
        notifications_ = 0;
        // A box (an echo that did not fit) would hold the run; it is a failure.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] { fail("a run took too long, or an error box opened"); });
        watchdog.start(int(60'000 + bytes / 20));

        Figures figures;
        figures.bytes = bytes;
        RunClock clock;
        {
            const auto onEcho = [this] {
                const auto checkLater = [this] { check(); };
                QMetaObject::invokeMethod(&loop_, checkLater, Qt::QueuedConnection);
            };
            FarEnd far(line_.farEnd(), bytes, pace, eco ? std::function<void()>(onEcho) : nullptr);
            far_ = &far;
            loop_.exec();
            far_ = nullptr;
            clock.stop(far, figures);
        }
        figures.reads = notifications_;
        return figures;
    }

    qsizetype hexLogLength() { return find<widgets::LogView>("Text3")->length(); }

private:
    template <typename Control>
    Control* find(const char* name)
    {
        return findControl<Control>(window_, name);
    }

    void check()
    {
        if (far_ && far_->echoBytes() >= echoBytes_ && text7_->text() == keys_ && text6_->text() == naks_)
            loop_.quit();
    }

    Line line_;
    FrmPainel window_;
    widgets::CounterField* text6_ = nullptr;
    widgets::CounterField* text7_ = nullptr;
    QEventLoop loop_;
    FarEnd* far_ = nullptr;
    QString naks_;
    QString keys_;
    qint64 echoBytes_ = 0;
    qint64 notifications_ = 0;
};

}  // namespace

int main(int argc, char* argv[])
{
    bench::preferOffscreen();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("visor1"));
    const qint64 megabytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const qint64 bytes = megabytes * 1'000'000;

    linekit::RuntimeAliases aliases;
    if (!aliases.isValid())
        fail("no runtime directory for the alias");
    Window window(aliases);

    std::printf("load average at start: %s\n", qPrintable(loadAverage()));
    std::printf("%-44s %10s %8s %12s %10s %10s %9s %7s\n", "as fast as the far end writes", "bytes", "seconds",
                "bytes/s", "CPU s/MB", "+Qt thr.", "reads", "bytes/read");
    printRate("floor: poll + read", floor(bytes, FarEnd::Pace::Flood, false));
    printRate("window, eco off", window.run(bytes, FarEnd::Pace::Flood, false));
    printRate("floor: poll + read + echo, 160 in flight", floor(bytes, FarEnd::Pace::EchoWindow, true));
    printRate("window, eco on, 160 in flight", window.run(bytes, FarEnd::Pace::EchoWindow, true));

    std::printf("hex log at the end: %lld characters\n", (long long)window.hexLogLength());
    std::printf("load average at end: %s\n", qPrintable(loadAverage()));
    return 0;
}
