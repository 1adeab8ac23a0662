// SPDX-License-Identifier: MIT
// How closely the display test loop keeps its rate, and what it does when the
// rate is shorter than the line needs. The real visor1 window (offscreen)
// runs the loop into a pseudo-terminal; a reader thread on the far end stamps
// the first byte (A0) of every cycle with CLOCK_MONOTONIC, so the window's
// event loop is left alone; a bare timerfd at each rate gives the machine's
// own wake-up jitter for comparison. Figures go to standard output.
//
//   loop_timing [seconds per rate, default 10]

#include "bench/benchsupport.h"
#include "linekit/pseudoterminal.h"
#include "linekit/runtimealiases.h"
#include "loop/looptimer.h"
#include "panel/frmpainel.h"
#include "tests/guisupport/findcontrol.h"
#include "tests/guisupport/messagecatcher.h"
#include "widgets/clickablelabel.h"
#include "widgets/displaytextedit.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/timerfd.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPort = 1;
constexpr int kTimedRates[] = {100, 50, 20, 10};
// What 9600 baud, 8N1, carries: 960 bytes a second.
constexpr int kLineBytesPerSecond = 960;
constexpr char kInstructionHeader = char(0xA0);

double nowMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Runs the window's event loop for a while.
void spin(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// The terminal's side of the line, read on its own thread: at once, or no
// faster than a 9600-baud line would carry the bytes away.
class FarEnd {
public:
    explicit FarEnd(int fd) : fd_(fd) {}
    ~FarEnd() { stop(); }

    void start(bool lineSpeed)
    {
        stop();
        stop_ = false;
        bytes_ = 0;
        starts_.clear();
        thread_ = std::thread([this, lineSpeed] { run(lineSpeed); });
    }

    void stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }

    std::vector<double> starts()
    {
        const std::lock_guard lock(mutex_);
        return starts_;
    }
    long long bytes() const { return bytes_; }

    // Reads whatever is still waiting, without stamping it.
    void drain()
    {
        char chunk[4096];
        while (::read(fd_, chunk, sizeof chunk) > 0) {}
    }

private:
    void run(bool lineSpeed)
    {
        // At line speed: one read of at most a tenth of a second's bytes every 100 ms.
        const int slice = kLineBytesPerSecond / 10;
        double next = nowMs();
        char chunk[4096];
        while (!stop_) {
            if (!linekit::PseudoTerminal::waitForFarEnd(fd_, POLLIN, 20))
                continue;
            if (lineSpeed) {
                const double early = next - nowMs();
                if (early > 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(qint64(early * 1000)));
                next += 100;
            }
            const ssize_t got = ::read(fd_, chunk, lineSpeed ? slice : int(sizeof chunk));
            const double at = nowMs();
            if (got <= 0)
                continue;
            bytes_ += got;
            const std::lock_guard lock(mutex_);
            for (ssize_t i = 0; i < got; ++i) {
                if (chunk[i] == kInstructionHeader)
                    starts_.push_back(at);
            }
        }
    }

    int fd_;
    std::atomic<bool> stop_{true};
    std::atomic<long long> bytes_{0};
    std::mutex mutex_;
    std::vector<double> starts_;
    std::thread thread_;
};

struct Panel {
    FrmPainel window;
    MessageCatcher boxes;

    template <typename Control>
    Control* find(const char* name)
    {
        return findControl<Control>(window, name);
    }
    void pressLoop() { find<QPushButton>("Command7")->click(); }
    void setRate(int milliseconds) { find<QLineEdit>("Text4")->setText(QString::number(milliseconds)); }
    // The fill label's click: 80 characters, 84-byte cycles.
    void fill() { emit find<widgets::ClickableLabel>("Label5")->clicked(); }
};

struct Figures {
    int cycles = 0;
    long long missed = 0;
    double mean = 0;
    double meanError = 0;
    double worstStep = 0;
    double firstLate = 0;
    double drift = 0;
    double byCount = 0;
};

// Places each cycle on the grid start + k * rate, k from 1. A cycle is never
// early, only late, so its place is at most the last one it is not before
// (0.5 ms allows for the timer being set just after start was taken), and
// below the next cycle's place; the latest such place is taken, from the end.
Figures measure(const std::vector<double>& times, double start, int rate)
{
    Figures figures;
    const int n = int(times.size());
    figures.cycles = n;
    if (n < 2)
        return figures;
    std::vector<long long> slot(n);
    for (int i = n - 1; i >= 0; --i) {
        const auto place = static_cast<long long>(std::floor((times[i] - start + 0.5) / rate));
        slot[i] = i == n - 1 ? place : std::min(place, slot[i + 1] - 1);
    }
    figures.missed = slot.back() - n;
    figures.mean = (times.back() - times.front()) / double(slot.back() - slot.front());
    figures.meanError = 100.0 * (figures.mean - rate) / rate;
    for (int i = 1; i < n; ++i)
        figures.worstStep =
            std::max(figures.worstStep, std::abs(times[i] - times[i - 1] - double(slot[i] - slot[i - 1]) * rate));
    figures.firstLate = times.front() - (start + double(slot.front()) * rate);
    figures.drift = times.back() - (start + double(slot.back()) * rate);
    figures.byCount = times.back() - (start + double(n) * rate);
    return figures;
}

bool report(const char* where, int rate, const Figures& figures)
{
    if (figures.cycles < 2) {
        std::printf("%6d ms  %-9s only %d cycles\n", rate, where, figures.cycles);
        return false;
    }
    QStringList misses;
    if (std::abs(figures.meanError) > 0.1)
        misses << QStringLiteral("mean");
    if (figures.worstStep > 2.0)
        misses << QStringLiteral("worst");
    if (std::abs(figures.drift - figures.firstLate) > 2.0 || figures.missed != 0)
        misses << QStringLiteral("drift");
    std::printf("%6d ms  %-9s %6d  %6lld  %10.4f  %+8.4f %%  %8.3f  %+8.3f  %+8.3f  %+9.3f   %s\n", rate, where,
                figures.cycles, figures.missed, figures.mean, figures.meanError, figures.worstStep, figures.firstLate,
                figures.drift, figures.byCount,
                misses.isEmpty() ? "met" : qPrintable(QStringLiteral("MISSED: ") + misses.join(u',')));
    return misses.isEmpty();
}

// The floor: a bare timerfd at the rate, waited for with poll on this thread
// with no event loop around it, each wake-up stamped. What it shows beyond
// the rate is the machine's own wake-up jitter, which no timer can beat.
std::vector<double> bareTimerTicks(int rate, int seconds, double& start)
{
    std::vector<double> ticks;
    const int fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0)
        return ticks;
    const long long ns = rate * 1'000'000LL;
    const timespec interval{time_t(ns / 1'000'000'000LL), long(ns % 1'000'000'000LL)};
    const itimerspec setting{interval, interval};
    start = nowMs();
    ::timerfd_settime(fd, 0, &setting, nullptr);
    const double end = start + seconds * 1000.0 + rate / 2.0;
    while (nowMs() < end) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, rate * 2) <= 0)
            continue;
        quint64 expirations = 0;
        if (::read(fd, &expirations, sizeof expirations) == ssize_t(sizeof expirations))
            ticks.push_back(nowMs());
    }
    ::close(fd);
    return ticks;
}

// The loop at one rate: cycles stamped on the far end (first byte seen) and
// in the window (tick handled), the first being what the targets are about.
bool timedRun(Panel& panel, FarEnd& far, int rate, int seconds)
{
    const int cycles = seconds * 1000 / rate;
    std::vector<double> handled;
    handled.reserve(cycles + 16);
    const QMetaObject::Connection stamp =
        QObject::connect(panel.find<loop::LoopTimer>("Timer1"), &loop::LoopTimer::Timer,
                         [&handled] { handled.push_back(nowMs()); });
    far.start(false);
    panel.setRate(rate);
    const double start = nowMs();
    panel.pressLoop();
    spin(cycles * rate + rate / 2);
    panel.pressLoop();
    QObject::disconnect(stamp);
    spin(200);
    far.stop();
    far.drain();

    const bool met = report("far end", rate, measure(far.starts(), start, rate));
    report("window", rate, measure(handled, start, rate));
    double bareStart = 0;
    const std::vector<double> bare = bareTimerTicks(rate, seconds, bareStart);
    report("bare", rate, measure(bare, bareStart, rate));
    return met;
}

// Rate 1 ms, 84-byte cycles, far end reading at once: the pseudo-terminal
// takes everything, so nothing is refused and memory should stay put.
void tooFastDraining(Panel& panel, FarEnd& far, int seconds)
{
    panel.fill();
    panel.setRate(1);
    far.start(false);
    const qsizetype boxesBefore = panel.boxes.count();
    const double before = residentMiB();
    double highest = before;
    panel.pressLoop();
    for (int i = 0; i < seconds; ++i) {
        spin(1000);
        highest = std::max(highest, residentMiB());
    }
    const bool running = panel.window.isLoopAtivo();
    panel.pressLoop();
    spin(200);
    far.stop();
    far.drain();
    const double after = residentMiB();
    std::printf("rate 1 ms, far end reading at once, %d s: %zu cycles (%.1f per ms asked 1), %lld bytes, "
                "loop %s, %lld error boxes\n",
                seconds, far.starts().size(), double(far.starts().size()) / (seconds * 1000.0), far.bytes(),
                running ? "still running at the end" : "STOPPED", (long long)(panel.boxes.count() - boxesBefore));
    std::printf("  resident memory: %.2f MiB before, %.2f MiB highest, %.2f MiB after\n", before, highest, after);
}

// The far end takes bytes no faster than the line would: the queue grows
// until the transmit buffer refuses a frame, which must stop the loop.
void tooFastAtLineSpeed(Panel& panel, FarEnd& far, int rate, int limitSeconds)
{
    panel.fill();
    panel.setRate(rate);
    far.start(true);
    const qsizetype boxesBefore = panel.boxes.count();
    const double before = residentMiB();
    double highest = before;
    const double start = nowMs();
    panel.pressLoop();
    int waited = 0;
    while (panel.window.isLoopAtivo() && waited < limitSeconds * 10) {
        spin(100);
        ++waited;
        highest = std::max(highest, residentMiB());
    }
    const double stoppedAfter = (nowMs() - start) / 1000.0;
    const bool stopped = !panel.window.isLoopAtivo();
    if (!stopped)
        panel.pressLoop();
    // Further ticks would show up as more boxes or more bytes queued.
    spin(3 * rate + 500);
    const qsizetype boxes = panel.boxes.count() - boxesBefore;
    const QString text = boxes > 0 ? panel.boxes.messages().last().text : QStringLiteral("none");
    far.stop();
    far.drain();
    std::printf("rate %d ms, far end at %d bytes/s: loop %s after %.1f s; %lld error box(es): %s\n", rate,
                kLineBytesPerSecond, stopped ? "stopped" : "DID NOT STOP", stoppedAfter, (long long)boxes,
                qPrintable(text));
    std::printf("  far end had taken %lld bytes; resident memory %.2f MiB before, %.2f MiB highest\n", far.bytes(),
                before, highest);
}

}  // namespace

int main(int argc, char* argv[])
{
    bench::preferOffscreen();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("visor1"));
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

    linekit::RuntimeAliases aliases;
    linekit::PseudoTerminal line;
    if (!aliases.isValid() || !line.isOpen() || !aliases.link(kPort, line.devicePath())) {
        std::fprintf(stderr, "no pseudo-terminal or alias\n");
        return 2;
    }

    Panel panel;
    panel.window.show();
    panel.find<QLineEdit>("Text5")->setText(QString::number(kPort));
    panel.find<QPushButton>("CMDInicializar")->click();
    if (!panel.find<QWidget>("Inicia")->isHidden()) {
        std::fprintf(stderr, "the port did not open\n");
        return 2;
    }
    // An empty text: the loop puts its default text in (82-byte cycles).
    panel.find<widgets::DisplayTextEdit>("Text1")->setText(QString());

    std::printf("load average at start: %s\n", qPrintable(bench::loadAverage()));
    std::printf("%d s per rate, default text (82-byte cycles), far end reading at once\n", seconds);
    std::printf("  rate   stamped   cycles  missed   mean (ms)    mean err   worst Δ  1st late     drift   by count   "
                "target\n");
    FarEnd reader(line.farEnd());
    bool allMet = true;
    for (const int rate : kTimedRates)
        allMet = timedRun(panel, reader, rate, seconds) && allMet;
    std::printf("(all in ms but the error; stamped: first byte read on the far end, or tick handled in the\n"
                " window, or a bare timerfd woken by poll with no window or event loop: the machine's floor;\n"
                " each cycle is placed on the grid start + k * rate, k = 1, 2, ...:\n"
                " missed: grid places without a cycle; mean: period per grid step, first to last cycle;\n"
                " worst Δ: largest |time between two cycles - their grid steps * rate|; 1st late: first cycle\n"
                " against its grid place; drift: last cycle against its grid place; by count: last cycle\n"
                " against start + n * rate, n the number of cycles seen)\n");

    tooFastDraining(panel, reader, seconds);
    tooFastAtLineSpeed(panel, reader, 10, 60);
    tooFastAtLineSpeed(panel, reader, 50, 120);
    std::printf("load average at end: %s\n", qPrintable(bench::loadAverage()));
    return allMet ? 0 : 1;
}
