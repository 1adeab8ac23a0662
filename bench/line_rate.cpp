// SPDX-License-Identifier: MIT
// What each edition costs on a line that runs at its rate, as a technician
// leaves it all shift: 960 bytes a second of printable text with a line break
// every 40 bytes. The real windows of visor1 (panel started) and visor run on
// a pseudo-terminal behind the alias com1, once on a real X server (an Xvfb
// this program starts and stops) and once offscreen. Beside them, in the same
// run, two floors: the same line read by a bare poll + read loop, and by the
// least a Qt window can do to show it at the same pace (a socket notifier, a
// read, and a repaint of one line of a log-sized area).
//
// This machine's figures swing from one run to the next: for some seconds it
// runs slow, and everything costs more then. So every row runs in several
// rounds, interleaved with the others; the best round stands for the row,
// the median beside it.
//
// For each platform, edition and pace (one byte per write, as a plain UART
// delivers; 16-byte bursts, as a USB adapter does):
//  - CPU of the program process, all its threads, less the far end's;
//  - CPU of the X server meanwhile;
//  - with "Eco" ticked (visor1), the time from the far end's write of a key to
//    the arrival of its echo frame;
//  - under X, the time from the far end's write of a byte to the change of the
//    text log's pixels on the screen, grabbed from the X server: for a byte on
//    a quiet line, and for a byte that follows one just shown.
//
//   line_rate [seconds per row, default 6] [rounds, default 5] [only the rows whose name holds this]

#include "bench/benchsupport.h"
#include "bench/editionwindow.h"
#include "linekit/runtimealiases.h"
#include "protocol/bytetext.h"
#include "serial/mscomm.h"
#include "tests/guisupport/findcontrol.h"
#include "tests/support/processcpu.h"
#include "widgets/counterfield.h"
#include "widgets/logview.h"
#include "widgets/screenpace.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QPaintEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

extern char** environ;

namespace {

using bench::fail;
using bench::nowNs;

constexpr int kPort = 1;
constexpr int kLineBytesPerSecond = 960;
constexpr int kBurstBytes = 16;
constexpr qint64 kSettleNs = 300'000'000;
constexpr int kLatencyPairs = 20;
constexpr int kDefaultSeconds = 6;
constexpr int kDefaultRounds = 5;

QByteArray stream(qint64 bytes)
{
    QByteArray stream(bytes, Qt::Uninitialized);
    for (qint64 i = 0; i < bytes; ++i)
        stream[i] = bench::streamByte(i);
    return stream;
}

struct Stats {
    double mean = 0;
    double p99 = 0;
    double max = 0;
    qsizetype count = 0;
};

Stats summarise(std::vector<double> values)
{
    Stats stats;
    stats.count = qsizetype(values.size());
    if (values.empty())
        return stats;
    std::sort(values.begin(), values.end());
    double sum = 0;
    for (const double v : values)
        sum += v;
    stats.mean = sum / double(values.size());
    stats.p99 = values[std::min(values.size() - 1, values.size() * 99 / 100)];
    stats.max = values.back();
    return stats;
}

// The far end: a thread writing the stream at the line's rate, one byte or
// one burst per write, and with the echo a thread reading the echo frames
// and timing each against the write of its key.
class FarEnd {
public:
    FarEnd(int fd, qint64 bytes, int perWrite, bool echo, std::function<void()> done)
        : fd_(fd), bytes_(bytes), perWrite_(perWrite), written_(size_t(bytes)), done_(std::move(done)),
          threads_(
              fd, [this] { write(); },
              echo ? bench::FarEndThreads::Reader([this](const char*, qsizetype got) { timeEchoes(got); }) : nullptr)
    {
    }

    void stop() { threads_.stop(); }
    double cpuSeconds() const { return threads_.cpuSeconds(); }
    // Milliseconds from each key's write to the arrival of its echo.
    const std::vector<double>& echoLatencies() const { return echoLatencies_; }

private:
    void write()
    {
        const qint64 start = nowNs();
        char block[kBurstBytes];
        for (qint64 sent = 0; sent < bytes_;) {
            const qint64 size = std::min<qint64>(perWrite_, bytes_ - sent);
            // Each write goes when the line would have carried its last byte.
            bench::sleepUntilNs(start + (sent + size) * 1'000'000'000 / kLineBytesPerSecond);
            for (qint64 i = 0; i < size; ++i)
                block[i] = bench::streamByte(sent + i);
            const qint64 now = nowNs();
            for (qint64 i = 0; i < size; ++i)
                written_[size_t(sent + i)] = now;
            writtenReady_.store(sent + size, std::memory_order_release);
            bench::writeAll(fd_, block, size);
            sent += size;
        }
        bench::sleepUntilNs(nowNs() + kSettleNs);
        done_();
    }

    // Each echo frame is three bytes, one frame per key in order.
    void timeEchoes(qsizetype got)
    {
        const qint64 now = nowNs();
        const qint64 before = received_ / 3;
        received_ += got;
        const qint64 ready = writtenReady_.load(std::memory_order_acquire);
        for (qint64 key = before; key < received_ / 3 && key < ready; ++key)
            echoLatencies_.push_back((now - written_[size_t(key)]) / 1e6);
    }

    int fd_;
    qint64 bytes_;
    int perWrite_;
    std::vector<qint64> written_;
    std::atomic<qint64> writtenReady_{0};
    std::function<void()> done_;
    qint64 received_ = 0;
    std::vector<double> echoLatencies_;
    // Last: its threads use all of the above.
    bench::FarEndThreads threads_;
};

struct Figures {
    double seconds = 0;
    double processCpu = 0;
    double xServerCpu = 0;
    // Milliseconds from each key's write to its echo frame.
    std::vector<double> echoes;
};

// Wall time and CPU over one run: the process's less what the far end's
// threads spent, and the X server's.
class RunClock {
public:
    explicit RunClock(qint64 xServer)
        : xServer_(xServer), processBefore_(processCpuSeconds()), xBefore_(xServerCpu()), start_(nowNs())
    {
    }

    Figures stop(FarEnd& far)
    {
        Figures figures;
        figures.seconds = (nowNs() - start_) / 1e9;
        const double processSpent = processCpuSeconds() - processBefore_;
        figures.xServerCpu = xServerCpu() - xBefore_;
        far.stop();
        figures.processCpu = processSpent - far.cpuSeconds();
        figures.echoes = far.echoLatencies();
        return figures;
    }

private:
    double xServerCpu() const { return xServer_ > 0 ? bench::otherProcessCpuSeconds(xServer_) : 0; }

    qint64 xServer_;
    double processBefore_;
    double xBefore_;
    qint64 start_;
};

// The floor: the device end read by poll and read alone.
Figures floor(qint64 bytes, int perWrite, qint64 xServer)
{
    bench::Line line;
    const int fd = bench::openRaw(line.devicePath());

    RunClock clock(xServer);
    std::atomic<bool> done{false};
    FarEnd far(line.farEnd(), bytes, perWrite, false, [&done] { done = true; });
    char chunk[serial::MSComm::kReceiveBufferSize];
    qint64 received = 0;
    while (received < bytes || !done) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 20) <= 0)
            continue;
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got > 0)
            received += got;
    }
    const Figures figures = clock.stop(far);
    ::close(fd);
    return figures;
}

// What any Qt window pays to show the line at the pace the editions keep:
// a notification and a read per arrival, and at each of the pace's due()
// one line of a log-sized area drawn anew.
class TailArea : public QWidget {
public:
    TailArea(QWidget* parent, widgets::ScreenPace* pace) : QWidget(parent), pace_(pace)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        connect(pace, &widgets::ScreenPace::due, this, [this] { update(0, height() - kLine, width(), kLine); });
    }

    void take(const char* bytes, qsizetype size)
    {
        tail_ = (tail_ + QString::fromLatin1(bytes, size)).right(24);
        pace_->request();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), palette().base());
        painter.drawText(QRect(0, height() - kLine, width(), kLine), Qt::AlignLeft | Qt::AlignVCenter, tail_);
    }

private:
    static constexpr int kLine = 14;
    widgets::ScreenPace* pace_;
    QString tail_;
};

Figures qtFloor(qint64 bytes, int perWrite, qint64 xServer)
{
    bench::Line line;
    const int fd = bench::openRaw(line.devicePath());

    QWidget window;
    window.setFixedSize(439, 381);
    auto* area = new TailArea(&window, new widgets::ScreenPace(&window));
    area->setGeometry(8, 32, 177, 223);
    window.show();
    QEventLoop settle;
    QTimer::singleShot(300, &settle, &QEventLoop::quit);
    settle.exec();

    QSocketNotifier notifier(fd, QSocketNotifier::Read);
    char chunk[serial::MSComm::kReceiveBufferSize];
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got > 0)
            area->take(chunk, got);
    });
    QEventLoop loop;
    RunClock clock(xServer);
    FarEnd far(line.farEnd(), bytes, perWrite, false,
               [&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
    loop.exec();
    const Figures figures = clock.stop(far);
    ::close(fd);
    return figures;
}

// One edition's real window on port 1.
class Edition {
public:
    using Kind = bench::EditionKind;

    Edition(Kind kind, linekit::RuntimeAliases& aliases) : kind_(kind)
    {
        if (!aliases.link(kPort, line_.devicePath()))
            fail("no alias");
        window_ = bench::openEdition(kind, kPort);
        text2_ = findControl<widgets::LogView>(*window_, "Text2");
        text3_ = findControl<widgets::LogView>(*window_, "Text3");
        waitForPaint();
    }

    const char* name() const { return bench::editionName(kind_); }
    QWidget& window() { return *window_; }
    widgets::LogView& textLog() { return *text2_; }

    // Logs empty and counters at 0, then the stream through the window until
    // the far end has written it all and the line has settled.
    Figures run(qint64 bytes, int perWrite, bool eco, qint64 xServer)
    {
        reset(eco);
        QEventLoop loop;
        // A box (an echo that did not fit, say) would hold the run: a failure.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] { fail("a run took too long, or an error box opened"); });
        watchdog.start(int(bytes * 1000 / kLineBytesPerSecond + 30'000));
        RunClock clock(xServer);
        FarEnd far(line_.farEnd(), bytes, perWrite, eco,
                   [&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
        loop.exec();
        const Figures figures = clock.stop(far);
        check(bytes, eco);
        return figures;
    }

    int farEndFd() const { return line_.farEnd(); }

    // Long enough for the window to repaint and to show all it holds.
    void waitForPaint()
    {
        QEventLoop wait;
        QTimer::singleShot(300, &wait, &QEventLoop::quit);
        wait.exec();
    }

    void reset(bool eco)
    {
        text2_->clear();
        text3_->clear();
        if (kind_ == Kind::Visor1) {
            findControl<widgets::CounterField>(*window_, "Text6")->setText(QStringLiteral("0"));
            findControl<widgets::CounterField>(*window_, "Text7")->setText(QStringLiteral("0"));
            findControl<QCheckBox>(*window_, "eco")->setChecked(eco);
        }
        waitForPaint();
    }

private:
    // Nothing lost or changed on the way: visor1 counted every byte and no
    // NAK; visor's text log holds the whole stream after its blanks.
    void check(qint64 bytes, bool eco)
    {
        waitForPaint();
        if (kind_ == Kind::Visor1) {
            if (findControl<widgets::CounterField>(*window_, "Text7")->text() != QString::number(bytes)
                || findControl<widgets::CounterField>(*window_, "Text6")->text() != QStringLiteral("0"))
                fail("visor1's counters do not show the stream");
            if (eco)
                findControl<QCheckBox>(*window_, "eco")->setChecked(false);
        } else if (text2_->text().remove(u' ') != protocol::logText(stream(bytes))) {
            fail("visor's text log does not hold the stream");
        }
    }

    Kind kind_;
    bench::Line line_;
    std::unique_ptr<QWidget> window_;
    widgets::LogView* text2_ = nullptr;
    widgets::LogView* text3_ = nullptr;
};

// Grabs one area of a window from the X server, on a connection of its own.
class Grabber {
public:
    Grabber(xcb_window_t window, QRect area) : window_(window), area_(area)
    {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_))
            fail("no connection to the X server for grabbing");
    }
    ~Grabber() { xcb_disconnect(connection_); }

    QByteArray grab()
    {
        xcb_get_image_cookie_t cookie =
            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, int16_t(area_.x()), int16_t(area_.y()),
                          uint16_t(area_.width()), uint16_t(area_.height()), ~0u);
        xcb_get_image_reply_t* reply = xcb_get_image_reply(connection_, cookie, nullptr);
        if (!reply)
            fail("the X server gave no image of the window");
        QByteArray pixels(reinterpret_cast<const char*>(xcb_get_image_data(reply)), xcb_get_image_data_length(reply));
        std::free(reply);
        return pixels;
    }

    // Milliseconds from since until the area differs from before.
    double waitForChange(const QByteArray& before, qint64 since, QByteArray* after)
    {
        for (;;) {
            QByteArray now = grab();
            if (now != before) {
                const double ms = (nowNs() - since) / 1e6;
                *after = std::move(now);
                return ms;
            }
            if (nowNs() - since > 2'000'000'000)
                fail("the text log did not change within 2 s of a byte");
            ::usleep(200);
        }
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t window_;
    QRect area_;
};

struct Latency {
    Stats quiet;
    Stats following;
};

// Pairs of bytes: one on a quiet line, then one at a random moment up to 40 ms
// after the first has shown, timed from the write to the text log's change.
Latency screenLatency(Edition& edition)
{
    edition.reset(false);
    widgets::LogView& log = edition.textLog();
    const QRect area(log.viewport()->mapTo(&edition.window(), QPoint(0, 0)), log.viewport()->size());
    std::vector<double> quiet;
    std::vector<double> following;
    std::atomic<bool> finished{false};
    std::thread far([&] {
        Grabber grabber(xcb_window_t(edition.window().winId()), area);
        QRandomGenerator random(52);
        char byte = 'a';
        for (int pair = 0; pair < kLatencyPairs; ++pair) {
            bench::sleepUntilNs(nowNs() + qint64(random.bounded(150, 300)) * 1'000'000);
            QByteArray before = grabber.grab();
            qint64 at = nowNs();
            bench::writeAll(edition.farEndFd(), &byte, 1);
            QByteArray shown;
            quiet.push_back(grabber.waitForChange(before, at, &shown));
            byte = byte == 'z' ? 'a' : char(byte + 1);
            bench::sleepUntilNs(nowNs() + qint64(random.bounded(0, 40'000)) * 1000);
            at = nowNs();
            bench::writeAll(edition.farEndFd(), &byte, 1);
            following.push_back(grabber.waitForChange(shown, at, &before));
            byte = byte == 'z' ? 'a' : char(byte + 1);
        }
        finished = true;
    });
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    far.join();
    return {summarise(quiet), summarise(following)};
}

// A row's rounds: the best share of a core stands for the row, as a slow
// spell of the machine only ever adds to it; the median beside it.
struct Row {
    std::vector<double> shares;
    std::vector<double> xShares;
    // Each round's echoes, when the echo was on.
    std::vector<Stats> echoes;

    void add(const Figures& f)
    {
        shares.push_back(100.0 * f.processCpu / f.seconds);
        xShares.push_back(100.0 * f.xServerCpu / f.seconds);
        if (!f.echoes.empty())
            echoes.push_back(summarise(f.echoes));
    }
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void printHeader(const char* platform, int seconds, int rounds)
{
    std::printf("\n%s, %d bytes/s, printable text with a line break every %d bytes; %d s a row, best of %d rounds\n",
                platform, kLineBytesPerSecond, bench::kStreamLineLength, seconds, rounds);
    std::printf("%-34s %10s %8s %8s %9s %9s   %s\n", "", "CPU share", "median", "x floor", "x Qt flr", "X server",
                "echo, write to frame read: mean / p99 (median p99) / max ms");
}

double best(const std::vector<double>& values)
{
    return *std::min_element(values.begin(), values.end());
}

void printRow(const QByteArray& what, const Row& row, const Row* floor, const Row* qtFloor)
{
    const double share = best(row.shares);
    const auto ratio = [share](const Row* base) {
        char text[16] = "";
        if (base)
            std::snprintf(text, sizeof text, "%.1f", share / best(base->shares));
        return std::string(text);
    };
    std::printf("%-34s %9.2f%% %7.2f%% %8s %9s %8.2f%%", what.constData(), share, median(row.shares),
                ratio(floor).c_str(), ratio(qtFloor).c_str(), median(row.xShares));
    if (!row.echoes.empty()) {
        std::vector<double> means;
        std::vector<double> p99s;
        double max = 0;
        for (const Stats& round : row.echoes) {
            means.push_back(round.mean);
            p99s.push_back(round.p99);
            max = std::max(max, round.max);
        }
        std::printf("   %.2f / %.2f (%.2f) / %.2f", best(means), best(p99s), median(p99s), max);
    }
    std::printf("\n");
}

// only: run just the rows whose name holds it, and the screen latency only
// when it is "latency" (for profiling one case).
int runPlatform(int argc, char* argv[], const char* platform, int seconds, int rounds, const QByteArray& only)
{
    qputenv("QT_QPA_PLATFORM", platform);
    QApplication application(argc, argv);
    const bool onScreen = qstrcmp(platform, "offscreen") != 0;
    const qint64 xServer = onScreen ? qEnvironmentVariableIntValue("XVFB_PID") : 0;
    const qint64 bytes = qint64(seconds) * kLineBytesPerSecond;
    linekit::RuntimeAliases aliases;
    if (!aliases.isValid())
        fail("no runtime directory for the alias");

    std::printf("\nload average at start: %s\n", qPrintable(bench::loadAverage()));
    std::fflush(stdout);
    // Rows by pace, in the order they are printed.
    std::vector<std::pair<QByteArray, Row>> rows;
    const auto find = [&rows](const QByteArray& name) -> Row* {
        for (auto& [kept, figures] : rows) {
            if (kept == name)
                return &figures;
        }
        return nullptr;
    };
    const auto row = [&rows, &find](const QByteArray& name) -> Row& {
        Row* kept = find(name);
        return kept ? *kept : rows.emplace_back(name, Row{}).second;
    };
    for (int round = 0; round < rounds; ++round) {
        for (const int perWrite : {1, kBurstBytes}) {
            const QByteArray pace = perWrite == 1 ? ", 1 byte per write" : ", 16-byte bursts";
            row("floor" + pace).add(floor(bytes, perWrite, xServer));
            row("Qt window floor" + pace).add(qtFloor(bytes, perWrite, xServer));
            for (const Edition::Kind kind : {Edition::Kind::Visor1, Edition::Kind::Visor}) {
                Edition edition(kind, aliases);
                const QByteArray name = edition.name() + pace;
                if (name.contains(only))
                    row(name).add(edition.run(bytes, perWrite, false, xServer));
                if (kind == Edition::Kind::Visor1 && (name + ", eco").contains(only))
                    row(name + ", eco").add(edition.run(bytes, perWrite, true, xServer));
            }
        }
        std::fprintf(stderr, "round %d of %d done\n", round + 1, rounds);
    }
    printHeader(onScreen ? "under Xvfb" : "offscreen", seconds, rounds);
    for (const auto& [name, figures] : rows) {
        // ", 1 byte per write" of "visor1, 1 byte per write, eco".
        const qsizetype from = name.indexOf(',');
        const QByteArray pace = name.mid(from, name.indexOf(',', from + 1) - from);
        const bool isFloor = name.startsWith("floor") || name.startsWith("Qt window floor");
        printRow(name, figures, name.startsWith("floor") ? nullptr : find("floor" + pace),
                 isFloor ? nullptr : find("Qt window floor" + pace));
    }
    std::fflush(stdout);
    if (onScreen && (only.isEmpty() || only == "latency")) {
        std::printf("\nfrom a byte's write to the text log's change on the screen, ms: mean / max (%d each)\n",
                    kLatencyPairs);
        for (const Edition::Kind kind : {Edition::Kind::Visor1, Edition::Kind::Visor}) {
            Edition edition(kind, aliases);
            const Latency latency = screenLatency(edition);
            std::printf("%-8s a byte on a quiet line %6.1f / %6.1f    a byte after one just shown %6.1f / %6.1f\n",
                        edition.name(), latency.quiet.mean, latency.quiet.max, latency.following.mean,
                        latency.following.max);
        }
    }
    std::printf("load average at end: %s\n", qPrintable(bench::loadAverage()));
    std::fflush(stdout);
    return 0;
}

pid_t spawn(const std::vector<const char*>& command)
{
    std::vector<char*> args;
    for (const char* a : command)
        args.push_back(const_cast<char*>(a));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return -1;
    return pid;
}

int wait(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc >= 3 && qstrcmp(argv[1], "--platform") == 0)
        return runPlatform(argc, argv, argv[2], argc > 3 ? std::max(1, std::atoi(argv[3])) : kDefaultSeconds,
                           argc > 4 ? std::max(1, std::atoi(argv[4])) : kDefaultRounds,
                           argc > 5 ? QByteArray(argv[5]) : QByteArray());

    const QByteArray seconds = QByteArray::number(argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultSeconds);
    const QByteArray rounds = QByteArray::number(argc > 2 ? std::max(1, std::atoi(argv[2])) : kDefaultRounds);
    const char* only = argc > 3 ? argv[3] : "";
    // Under an Xvfb of its own, which the script stops when the rows are done;
    // by this program's own path, as /proc/self/exe would name the script's shell.
    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        fail("cannot read /proc/self/exe");
    const int onScreen =
        wait(spawn({VISOR_XVFB_SCRIPT, self, "--platform", "xcb", seconds.constData(), rounds.constData(), only}));
    const int offscreen =
        wait(spawn({"/proc/self/exe", "--platform", "offscreen", seconds.constData(), rounds.constData(), only}));
    return onScreen != 0 ? onScreen : offscreen;
}
