// SPDX-License-Identifier: MIT
// A long run of the display test loop: the real visor1 window offscreen, its
// loop at the default 100 ms, against the rm52sim simulator on a
// pseudo-terminal behind the alias com7 in a temporary XDG_RUNTIME_DIR.
// Every 10 s it prints the cycles sent, the ACKs the hex log showed, the
// counters and resident memory; at the end the totals of both sides.
//
//   long_run [duration, default 10m; a number with s, m or h: 90s, 10m, 8h]
//
// Exit status 0 when every frame came back as one ACK, no NAK came, no error
// was reported and the logs followed their rules; 1 otherwise.

#include "bench/benchsupport.h"
#include "linekit/runtimealiases.h"
#include "loop/looptimer.h"
#include "panel/frmpainel.h"
#include "tests/guisupport/findcontrol.h"
#include "tests/guisupport/logfollower.h"
#include "tests/guisupport/messagecatcher.h"
#include "widgets/counterfield.h"
#include "widgets/displaytextedit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

// Passed to the simulator and typed into the window's port field, so both ends must use this one
// value to meet.
constexpr int kPort = 7;
constexpr int kSampleMs = 10'000;
// Time for the last replies to come back once the loop stops.
constexpr int kSettleMs = 5'000;

// Turns a whole number and one unit letter into milliseconds: "90s" gives 90 * 1000 = 90,000 and
// "8h" gives 8 * 3,600,000 = 28,800,000. Text without a unit, with a sign or with a fraction gives
// nullopt, which main reports as a usage error.
std::optional<qint64> durationMs(const QString& text)
{
    static const QRegularExpression kForm(QStringLiteral("^([0-9]+)([smh])$"));
    const QRegularExpressionMatch match = kForm.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const qint64 unit = match.captured(2) == u"s" ? 1000 : match.captured(2) == u"m" ? 60'000 : 3'600'000;
    const qint64 amount = match.captured(1).toLongLong();
    // Refuses zero, and also a digit string too long for 64 bits, because toLongLong returns 0
    // when the conversion fails.
    if (amount < 1)
        return std::nullopt;
    return amount * unit;
}

// Returns the exit status so that main can report and leave in one statement.
int fail(const char* what)
{
    std::fprintf(stderr, "long_run: %s\n", what);
    return 1;
}

double miB(long kib)
{
    return kib / 1024.0;
}

// What the simulator says on its standard output, counted line by line.
struct SimulatorTally {
    // The unfinished last line. Output arrives in arbitrary pieces, so "reply AC" stays here until
    // a later piece brings the rest and its newline.
    QByteArray pending;
    bool started = false;
    qint64 acks = 0;
    qint64 naks = 0;
    qint64 dropped = 0;

    // Adds a piece of output and counts the lines it completes by their prefix; lines with other
    // prefixes are discarded. Main calls it from the ready-read signal and once more after the
    // simulator has ended.
    void take(const QByteArray& output)
    {
        pending += output;
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (line.startsWith("port "))
                started = true;
            else if (line.startsWith("reply ACK "))
                ++acks;
            else if (line.startsWith("reply NAK "))
                ++naks;
            else if (line.startsWith("dropped "))
                ++dropped;
        }
    }
};

}  // namespace

// Goes through setup, run, settling and verdict in that order. A setup step that fails ends the
// program at once with status 1, before any figures are printed.
int main(int argc, char* argv[])
{
    // Has to come before the QApplication, which picks its platform plugin while it is being
    // constructed.
    bench::preferOffscreen();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("visor1"));
    const std::optional<qint64> duration =
        durationMs(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("10m"));
    if (!duration)
        return fail("the duration is a whole number followed by s, m or h, such as 10m");
    if (!QFileInfo(QStringLiteral(RM52SIM_PATH)).isExecutable())
        return fail("the simulator " RM52SIM_PATH " is not built");

    // Declared ahead of the simulator and the window, so it is destroyed after both of them.
    linekit::RuntimeAliases aliases;
    if (!aliases.isValid())
        return fail("no temporary runtime directory");
    QProcess simulator;
    SimulatorTally sim;
    QObject::connect(&simulator, &QProcess::readyReadStandardOutput,
                     [&] { sim.take(simulator.readAllStandardOutput()); });
    // Sends the simulator's errors straight to this program's standard error, leaving only its
    // standard output for the tally to parse.
    simulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    simulator.start(QStringLiteral(RM52SIM_PATH),
                    {QStringLiteral("--port"), QString::number(kPort), QStringLiteral("--print")});
    if (!simulator.waitForStarted(30'000))
        return fail("the simulator did not start");
    QElapsedTimer waited;
    waited.start();
    // No event loop runs yet, but waitForReadyRead emits the ready-read signal itself, and that is
    // how the tally gets to set started. The loop also ends if the simulator exits or 30 s pass.
    while (!sim.started && simulator.state() == QProcess::Running && waited.elapsed() < 30'000)
        simulator.waitForReadyRead(1000);
    if (!sim.started)
        return fail("the simulator published no port");

    MessageCatcher catcher;
    FrmPainel window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return fail("the window did not show");
    findControl<QLineEdit>(window, "Text5")->setText(QString::number(kPort));
    QTest::mouseClick(findControl<QPushButton>(window, "CMDInicializar"), Qt::LeftButton);
    // The click is handled before mouseClick returns, so the result can be checked here: a hidden
    // Inicia box and no caught message count as an open port.
    if (!findControl<QGroupBox>(window, "Inicia")->isHidden() || catcher.count() != 0)
        return fail("the window did not open the simulator's port");
    LogFollower follower(window);
    auto* text6 = findControl<widgets::CounterField>(window, "Text6");
    auto* text7 = findControl<widgets::CounterField>(window, "Text7");
    qint64 cycles = 0;
    // Connected before the loop is started, so the first tick is counted too. Each tick stands for
    // two frames, hence the 2 * cycles further down.
    QObject::connect(findControl<loop::LoopTimer>(window, "Timer1"), &loop::LoopTimer::Timer, [&] { ++cycles; });

    // An empty display text: the loop sends its own 78-character text.
    findControl<widgets::DisplayTextEdit>(window, "Text1")->setText(QString());
    const QString rate = findControl<QLineEdit>(window, "Text4")->text();
    // The same button starts the loop here and stops it after the run.
    QTest::mouseClick(findControl<QPushButton>(window, "Command7"), Qt::LeftButton);
    if (!window.isLoopAtivo())
        return fail("the loop did not start");

    const long residentStart = residentKiB();
    long residentLowest = residentStart;
    long residentHighest = residentStart;
    // Stays at -1 when no sample falls at 60 s or later, and the summary then leaves the figure
    // out.
    long residentAtMinute = -1;
    std::printf("loop at %s ms for %.0f s against rm52sim; resident memory at the start %.1f MiB\n", qPrintable(rate),
                *duration / 1000.0, miB(residentStart));
    std::printf("%8s %9s %9s %9s %6s %6s %10s\n", "time s", "cycles", "frames", "ACKs", "Nack", "Erro", "RSS MiB");
    QElapsedTimer clock;
    clock.start();
    QTimer sample;
    // Runs from the event loop inside qWait, on the same thread as the tick counter, so cycles
    // needs no lock. The ACKs in a row may trail the frames, as the latest replies can still be on
    // their way.
    QObject::connect(&sample, &QTimer::timeout, [&] {
        const long resident = residentKiB();
        residentLowest = std::min(residentLowest, resident);
        residentHighest = std::max(residentHighest, resident);
        // Keeps the first sample at or past a minute: usually the sixth, or the seventh if the
        // timer fires slightly early.
        if (residentAtMinute < 0 && clock.elapsed() >= 60'000)
            residentAtMinute = resident;
        std::printf("%8.0f %9lld %9lld %9lld %6s %6s %10.1f\n", clock.elapsed() / 1000.0,
                    static_cast<long long>(cycles), static_cast<long long>(2 * cycles),
                    static_cast<long long>(follower.count(0x06)), qPrintable(text6->text()), qPrintable(text7->text()),
                    miB(resident));
        // Standard output is block-buffered when it goes to a file or pipe; without the flush the
        // rows would show up late.
        std::fflush(stdout);
    });
    sample.start(kSampleMs);
    // Processes events while it waits, which is what lets the loop, the replies and the sampling
    // proceed.
    QTest::qWait(int(*duration));
    sample.stop();

    QTest::mouseClick(findControl<QPushButton>(window, "Command7"), Qt::LeftButton);
    // Read before the settling wait, so that those idle seconds don't lower the cycles-a-second
    // figure.
    const double seconds = clock.elapsed() / 1000.0;
    const long residentEnd = residentKiB();
    // Counts NAKs as replies too, so a refused frame shows up as a NAK and not as a timeout. The
    // wait ends as soon as the count is reached.
    const bool settled =
        QTest::qWaitFor([&] { return follower.count(0x06) + follower.count(0x15) >= 2 * cycles; }, kSettleMs);
    // Anything beyond one reply a frame would come now.
    QTest::qWait(200);
    simulator.terminate();
    if (!simulator.waitForFinished(30'000))
        return fail("the simulator did not end");
    // Picks up output still unread when the process ended, so that the last replies enter the
    // tally.
    sim.take(simulator.readAllStandardOutput());

    const qint64 frames = 2 * cycles;
    const qint64 acks = follower.count(0x06);
    const qint64 naks = follower.count(0x15);
    // Whatever the hex log showed besides 0x06 (ACK) and 0x15 (NAK); a single such byte fails the
    // run.
    const qint64 others = follower.bytes() - acks - naks;
    std::printf("\n%.0f s: %lld cycles (%.2f a second, rate %s ms), %lld frames sent\n", seconds,
                static_cast<long long>(cycles), cycles / seconds, qPrintable(rate), static_cast<long long>(frames));
    std::printf("simulator: %lld ACKs, %lld NAKs sent back, %lld replies dropped\n", static_cast<long long>(sim.acks),
                static_cast<long long>(sim.naks), static_cast<long long>(sim.dropped));
    std::printf("window: %lld ACKs, %lld NAKs, %lld other bytes in the hex log over %lld notifications, "
                "logs emptied %lld times; Nack %s, Erro %s; %lld error messages\n",
                static_cast<long long>(acks), static_cast<long long>(naks), static_cast<long long>(others),
                static_cast<long long>(follower.notifications()), static_cast<long long>(follower.trims()),
                qPrintable(text6->text()), qPrintable(text7->text()), static_cast<long long>(catcher.count()));
    std::printf("resident memory: %.1f MiB at the start, ", miB(residentStart));
    if (residentAtMinute >= 0)
        std::printf("%.1f MiB after a minute, ", miB(residentAtMinute));
    std::printf("%.1f MiB at the end, %.1f to %.1f MiB over the run\n", miB(residentEnd), miB(residentLowest),
                miB(residentHighest));
    for (const CaughtMessage& message : catcher.messages())
        std::printf("message: %s\n", qPrintable(message.text));
    if (!follower.fault().isEmpty())
        std::printf("logs: %s\n", qPrintable(follower.fault()));

    if (!settled)
        std::printf("replies still missing %d ms after the loop stopped\n", kSettleMs);
    // Both sides must match the frame count exactly. With 6,000 cycles, 12,000 ACKs are expected
    // from the simulator and in the window: 11,999 means one was lost, 12,001 that one came twice.
    // Comparing both tallies also catches a reply that was sent but never logged.
    const bool whole = settled && acks == frames && sim.acks == frames && naks == 0 && others == 0 && sim.naks == 0
        && sim.dropped == 0 && catcher.count() == 0 && follower.fault().isEmpty() && text6->text() == u"0"
        && text7->text() == u"0";
    std::printf("%s\n", whole ? "every frame acknowledged once, no NAK" : "MISMATCH");
    return whole ? 0 : 1;
}
