// SPDX-License-Identifier: MIT
// Both windows on real drivers, in the guest, on the 16550A and on the FTDI
// adapter: visor1's start, its four send buttons, what comes in, echo, the
// loop, restart and a new start, its lines off; visor on port 1 with its
// lines on and none dropped on the way, and on port 2 when another program
// holds port 1; the port number's tooltip and a port with no UART.

#include "basic/basicpanel.h"
#include "linekit/modemlines.h"
#include "loop/looptimer.h"
#include "panel/frmpainel.h"
#include "protocol/bytetext.h"
#include "protocol/frames.h"
#include "tests/guisupport/messagecatcher.h"
#include "tests/guisupport/shown.h"
#include "tests/guisupport/windowfixture.h"
#include "tests/realdrivers/devicerows.h"
#include "tests/realdrivers/driverline.h"
#include "tests/realdrivers/heldport.h"
#include "tests/realdrivers/hostend.h"
#include "tests/support/hex.h"
#include "tests/support/holdingprocess.h"
#include "tests/support/patience.h"
#include "widgets/displaytextedit.h"
#include "widgets/logview.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QTest>
#include <memory>
#include <optional>
#include <sys/ioctl.h>

using namespace protocol;

namespace {

// Milliseconds between cycles, as typed into Text4.
constexpr int kLoopRate = 100;
// Cycles to wait for before stopping. At 100 ms each, the tenth is due 1000 ms after the press.
constexpr int kLoopTicks = 10;

// Who holds port 1 when visor starts: another console (its lock file and
// exclusive use), or a program that opens the device itself.
enum class Holder { Console, Plain, FileLock, ExclusiveUse };

// Gives the device for port 2 once port 1 has its own: Uart gives Adapter, and Adapter gives Uart.
GuestDevice other(GuestDevice device)
{
    return device == GuestDevice::Uart ? GuestDevice::Adapter : GuestDevice::Uart;
}

}  // namespace

// Lets Holder travel through addColumn() and QFETCH. The macro specialises a Qt template, so it
// has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Holder)

class TestRealWindows : public QObject, private WindowFixture<QWidget> {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void visor1StartsWithLinesOff_data();
    void visor1StartsWithLinesOff();
    void visor1SendsEachButtonsFrame_data();
    void visor1SendsEachButtonsFrame();
    void visor1LogsAndCountsWhatComes_data();
    void visor1LogsAndCountsWhatComes();
    void visor1EchoesKeysInByteOrder_data();
    void visor1EchoesKeysInByteOrder();
    void visor1LoopRunsAtItsRate_data();
    void visor1LoopRunsAtItsRate();
    void visor1RestartsAndStartsAgain_data();
    void visor1RestartsAndStartsAgain();
    void visor1TooltipNamesOnlyRealPorts();
    void visor1RefusesAPortWithoutUart();
    void visorOpensPortOneWithLinesOn_data();
    void visorOpensPortOneWithLinesOn();
    void visorFallsBackToPortTwoWhenPortOneIsHeld_data();
    void visorFallsBackToPortTwoWhenPortOneIsHeld();

private:
    // Port 1 names device, port 2 the other one; host_ is device's host end.
    void link(GuestDevice device);
    template <typename Window>
    void show();
    // visor1 on its start screen, then port 1 started from there.
    void startVisor1(GuestDevice device);
    QString log(const char* name) const { return find<widgets::LogView>(name)->text(); }
    // Unlike log(), this calls waitUntilShown() on the window before it reads the field.
    QString counter(const char* name) const
    {
        waitUntilShown(*window_);
        return find<QLineEdit>(name)->text();
    }

    // Made by link(), so it stays null in the tests that never call it, such as the tooltip one.
    std::unique_ptr<HostEnd> host_;
    std::unique_ptr<MessageCatcher> catcher_;
};

// Only what holds for all rows is checked here. The ports are linked in each test, because the
// device behind port 1 changes from row to row. If a check fails, Qt Test runs none of the tests.
void TestRealWindows::initTestCase()
{
    const QString why = whyNoGuest();
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QVERIFY(!linekit::PtyModemLines::preloaded());
    QVERIFY(makeAliases());
}

// Runs after each data row, also after a failed one, and leaves no window, catcher or host end for
// the next row. The window closes first, while the catcher can still take a box and the host end
// is still open.
void TestRealWindows::cleanup()
{
    closeWindow();
    // Null when a test made no catcher, or has already reset its own.
    if (catcher_) {
        for (const CaughtMessage& message : catcher_->messages())
            qWarning("message box: %s %s", qPrintable(message.text), qPrintable(message.informativeText));
    }
    catcher_.reset();
    host_.reset();
}

// Everything a window meets when it opens its port has to be ready before show(), since BasicPanel
// opens without being asked. For Uart, port 1 leads to the 16550A and port 2 to the FTDI adapter;
// for Adapter it is the other way round.
void TestRealWindows::link(GuestDevice device)
{
    QVERIFY(aliases_->link(1, devicePath(device)));
    QVERIFY(aliases_->link(2, devicePath(other(device))));
    // Opened before the window, so that the line changes made while the port opens are there for
    // modemChanges().
    host_ = std::make_unique<HostEnd>(device);
    QVERIFY2(host_->error().isEmpty(), qPrintable(host_->error()));
    catcher_ = std::make_unique<MessageCatcher>();
}

template <typename Window>
void TestRealWindows::show()
{
    makeWindow<Window>();
    const QString failure = showWindow(Wait::Exposed, kPatience);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

// The common way into the visor1 tests, which also checks the start itself: no message box, the
// start group hidden, the port open. A test that goes on from here can take the panel and host_ as
// ready.
void TestRealWindows::startVisor1(GuestDevice device)
{
    link(device);
    show<FrmPainel>();
    start(QStringLiteral("1"));
    QCOMPARE(catcher_->count(), 0);
    QVERIFY(find<QGroupBox>("Inicia")->isHidden());
    QVERIFY(comm().PortOpen());
}

void TestRealWindows::visor1StartsWithLinesOff_data()
{
    addDeviceColumn();
    addDeviceRows("start");
}

void TestRealWindows::visor1StartsWithLinesOff()
{
    QFETCH(GuestDevice, device);
    startVisor1(device);
    const std::optional<int> bits = driverModemBits(comm());
    QVERIFY(bits);
    // The mask keeps only the two outputs that the console drives. Input bits in the same word,
    // such as CTS or DSR, depend on the other end and must not decide the result.
    QCOMPARE(*bits & (TIOCM_DTR | TIOCM_RTS), 0);
    // The same two lines once more, now as the far end sees them. The driver's own bits only tell
    // what it believes it has set.
    const std::optional<linekit::ModemState> host = host_->modemState();
    QVERIFY2(host, qPrintable(host_->error()));
    QVERIFY(!host->dtr && !host->rts);
}

void TestRealWindows::visor1SendsEachButtonsFrame_data()
{
    addDeviceColumn();
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<bool>("wrongLength");
    QTest::addColumn<QByteArray>("frame");

    // The ç lies outside ASCII, so these rows also cover the conversion to the display's bytes.
    // The expected frames come from the protocol builders: the rows check what each button sends,
    // not the layout that the builders give a frame.
    const QByteArray text = toByteText(QStringLiteral(" TECLADO RM 52 ç "));
    addDeviceRows("write", QByteArray("Command3"), false, BuildTextFrame(text, false));
    addDeviceRows("write, wrong length", QByteArray("Command3"), true, BuildTextFrame(text, true));
    addDeviceRows("clear", QByteArray("Command4"), false, BuildInstructionFrame(DisplayInstruction::Clear));
    addDeviceRows("line 1", QByteArray("Command5"), false, BuildInstructionFrame(DisplayInstruction::Line1));
    addDeviceRows("line 2", QByteArray("Command6"), false, BuildInstructionFrame(DisplayInstruction::Line2));
}

void TestRealWindows::visor1SendsEachButtonsFrame()
{
    QFETCH(GuestDevice, device);
    QFETCH(QByteArray, button);
    QFETCH(bool, wrongLength);
    QFETCH(QByteArray, frame);

    startVisor1(device);
    find<widgets::DisplayTextEdit>("Text1")->setText(QStringLiteral(" TECLADO RM 52 ç "));
    // Set in both directions for every row, so that no row depends on how the box starts out. The
    // same flag went into BuildTextFrame() for the expected frame.
    find<QCheckBox>("Check1")->setChecked(wrongLength);
    press(button.constData());
    QCOMPARE(host_->read(frame.size()).toHex(' '), frame.toHex(' '));
    // One more byte is asked for and none may come within 300 ms. Without this, a button that sent
    // its frame twice would pass, since the read above takes only the expected length.
    QCOMPARE(host_->read(1, std::chrono::milliseconds(300)), QByteArray());
    QCOMPARE(catcher_->count(), 0);
}

void TestRealWindows::visor1LogsAndCountsWhatComes_data()
{
    addDeviceColumn();
    QTest::addColumn<QByteArray>("arrival");
    QTest::addColumn<QString>("text3");
    QTest::addColumn<QString>("nacks");
    QTest::addColumn<QString>("errors");

    addDeviceRows("an ACK", hex("06"), QStringLiteral(" 6"), QStringLiteral("0"), QStringLiteral("0"));
    addDeviceRows("a NAK", hex("15"), QStringLiteral(" 15"), QStringLiteral("1"), QStringLiteral("0"));
    // Text3 shows each byte in hex without a leading zero, so 06 gives " 6" and 00 gives " 0". Of
    // the five bytes, the ACK counts nowhere, the NAK makes the one nack, and 41, FF and 00 make
    // the three errors.
    addDeviceRows("ACK, NAK, keys", hex("061541FF00"), QStringLiteral(" 6 15 41 FF 0"), QStringLiteral("1"),
                  QStringLiteral("3"));
}

void TestRealWindows::visor1LogsAndCountsWhatComes()
{
    QFETCH(GuestDevice, device);
    QFETCH(QByteArray, arrival);
    QFETCH(QString, text3);
    QFETCH(QString, nacks);
    QFETCH(QString, errors);

    startVisor1(device);
    QVERIFY2(host_->write(arrival), qPrintable(host_->error()));
    // Once the whole text is there, every byte has arrived, so the checks below need no waiting
    // for the line.
    QTRY_COMPARE_WITH_TIMEOUT(log("Text3"), text3, kPatience);
    // However the driver cut the bytes into chunks, the text log holds them all in order.
    QCOMPARE(log("Text2").remove(u' '), logText(arrival));
    QCOMPARE(counter("Text6"), nacks);
    QCOMPARE(counter("Text7"), errors);
}

void TestRealWindows::visor1EchoesKeysInByteOrder_data()
{
    addDeviceColumn();
    addDeviceRows("echo");
}

// An ACK and a NAK are mixed in with the keys. Only the keys may be echoed, each in a text frame
// of its own and in the order they came.
void TestRealWindows::visor1EchoesKeysInByteOrder()
{
    QFETCH(GuestDevice, device);
    startVisor1(device);
    find<QCheckBox>("eco")->setChecked(true);
    const QByteArray keys = "0123456789ABCDEFGHIJ";
    // 22 bytes go out: 06, ten keys, 15, ten keys. Echoes are expected for the 20 keys alone, the
    // NAK raises Text6 to 1, and Text7 ends at 20.
    QVERIFY(host_->write(hex("06") + keys.left(10) + hex("15") + keys.mid(10)));
    QByteArray echoes;
    for (const char key : keys)
        echoes += BuildTextFrame(QByteArray(1, key), false);
    QCOMPARE(host_->read(echoes.size()).toHex(' '), echoes.toHex(' '));
    QCOMPARE(host_->read(1, std::chrono::milliseconds(300)), QByteArray());
    QCOMPARE(counter("Text6"), QStringLiteral("1"));
    QCOMPARE(counter("Text7"), QString::number(keys.size()));
    QCOMPARE(catcher_->count(), 0);
}

void TestRealWindows::visor1LoopRunsAtItsRate_data()
{
    addDeviceColumn();
    addDeviceRows("loop");
}

void TestRealWindows::visor1LoopRunsAtItsRate()
{
    QFETCH(GuestDevice, device);
    startVisor1(device);
    auto* timer = find<loop::LoopTimer>("Timer1");
    QList<qint64> ticks;
    QElapsedTimer clock;
    connect(timer, &loop::LoopTimer::Timer, this, [&] { ticks << clock.elapsed(); });
    const QString text = QStringLiteral("LOOP");
    find<widgets::DisplayTextEdit>("Text1")->setText(text);
    find<QLineEdit>("Text4")->setText(QString::number(kLoopRate));
    // Started just before the press, so a reading can only be longer than the time since the
    // press. Started after it, the clock could show less than 100 ms for a punctual first cycle.
    clock.start();
    press("Command7");
    QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= kLoopTicks, kPatience);
    // The same button stops the loop.
    press("Command7");
    QVERIFY(!timer->isTicking());
    // Counted only after the stop, because more than ten cycles may have run by then. The host end
    // has to receive the frames of all of them.
    const qsizetype cycles = ticks.size();

    // Every cycle's two frames reached the host end whole and in order.
    const QByteArray cycle = BuildInstructionFrame(DisplayInstruction::Line1) + BuildTextFrame(toByteText(text), false);
    QCOMPARE(host_->read(cycle.size() * cycles).toHex(' '), cycle.repeated(cycles).toHex(' '));
    QCOMPARE(host_->read(1, std::chrono::milliseconds(300)), QByteArray());
    // At its rate, on a grid from the press: cycle k never comes before k
    // intervals have passed (a late one moves no later cycle earlier); the
    // bound above leaves room for an emulated machine that is shared.
    for (qsizetype k = 0; k < kLoopTicks; ++k)
        QVERIFY2(ticks.at(k) >= (k + 1) * kLoopRate,
                 qPrintable(QStringLiteral("cycle %1 at %2 ms").arg(k + 1).arg(ticks.at(k))));
    // The last of the ten cycles may come 1000 ms late at most, so by 2000 ms after the clock
    // started.
    QVERIFY2(ticks.at(kLoopTicks - 1) <= kLoopTicks * kLoopRate + 1000,
             qPrintable(QStringLiteral("%1 cycles in %2 ms").arg(kLoopTicks).arg(ticks.at(kLoopTicks - 1))));
    QCOMPARE(catcher_->count(), 0);
}

void TestRealWindows::visor1RestartsAndStartsAgain_data()
{
    addDeviceColumn();
    addDeviceRows("restart");
}

void TestRealWindows::visor1RestartsAndStartsAgain()
{
    QFETCH(GuestDevice, device);
    startVisor1(device);
    // Leaves a trace in both the log and the NAK counter, to tell what a restart clears: Text3 is
    // empty afterwards, while Text6 still shows 1 at the end.
    QVERIFY(host_->write(hex("15")));
    QTRY_COMPARE_WITH_TIMEOUT(log("Text3"), QStringLiteral(" 15"), kPatience);
    press("Command8");
    QVERIFY(!find<QGroupBox>("Inicia")->isHidden());
    QVERIFY(!comm().PortOpen());
    QCOMPARE(log("Text3"), QString());
    // The device is let go of: another program may have it now.
    {
        // Lives only in this block. Its hold on port 1 has to end before start() opens the port
        // again.
        const HeldPort other(1);
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
    }
    start(QStringLiteral("1"));
    QVERIFY(find<QGroupBox>("Inicia")->isHidden());
    press("Command4");
    // host_ stays open across the restart, so this frame shows the reopened port reaching the same
    // host end.
    QCOMPARE(host_->read(2), BuildInstructionFrame(DisplayInstruction::Clear));
    QCOMPARE(counter("Text6"), QStringLiteral("1"));
    QCOMPARE(catcher_->count(), 0);
}

void TestRealWindows::visor1TooltipNamesOnlyRealPorts()
{
    // No aliases: the field's tooltip lists the machine's ports, numbered
    // without the devices that have no UART behind them.
    const linekit::RuntimeAliases none;
    QVERIFY(none.isValid());
    show<FrmPainel>();
    const QString tip = find<QLineEdit>("Text5")->toolTip();
    // The whole text is compared, so a port too many, one missing or another order fails.
    QCOMPARE(tip, QStringLiteral("Portas seriais agora:\n1 = /dev/ttyS0\n2 = /dev/ttyS1\n3 = /dev/ttyUSB0"));
}

void TestRealWindows::visor1RefusesAPortWithoutUart()
{
    // Points port 1 at a device that cannot serve, which is one reason link() sets both ports
    // afresh for each test. There is no host end here, as nothing should be sent.
    QVERIFY(aliases_->link(1, kPortWithoutUart));
    catcher_ = std::make_unique<MessageCatcher>();
    show<FrmPainel>();
    start(QStringLiteral("1"));
    QTRY_COMPARE_WITH_TIMEOUT(catcher_->count(), 1, kPatience);
    const CaughtMessage& box = catcher_->messages().first();
    QCOMPARE(box.text, QStringLiteral("Não Foi possivel iniciar a Porta Serial Numero 1."));
    // Only the beginning is fixed. What follows the path is left open and printed if the check
    // fails.
    QVERIFY2(box.informativeText.startsWith(QStringLiteral("Porta serial inexistente: ") + kPortWithoutUart),
             qPrintable(box.informativeText));
    // A refused start leaves the operator on the start screen with the port closed, ready to enter
    // another number.
    QVERIFY(!find<QGroupBox>("Inicia")->isHidden());
    QVERIFY(!comm().PortOpen());
    // The box was expected. Dropping the catcher here keeps cleanup() from printing it as a
    // warning.
    catcher_.reset();
}

void TestRealWindows::visorOpensPortOneWithLinesOn_data()
{
    addDeviceColumn();
    addDeviceRows("port 1");
}

void TestRealWindows::visorOpensPortOneWithLinesOn()
{
    QFETCH(GuestDevice, device);
    link(device);
    show<BasicPanel>();
    QCOMPARE(catcher_->count(), 0);
    QVERIFY(comm().PortOpen());
    QCOMPARE(comm().CommPort(), 1);
    const std::optional<int> bits = driverModemBits(comm());
    QVERIFY(bits);
    QCOMPARE(*bits & (TIOCM_DTR | TIOCM_RTS), TIOCM_DTR | TIOCM_RTS);
    // As the host end saw them: raised at the opening, never dropped on the
    // way up. The UART's driver writes its modem control register a few
    // times as it starts, and QEMU passes each write on, so a line may be
    // told "off" again before it first goes on.
    const QStringList changes = host_->modemChanges();
    // For each line the search begins at its first "on", and any later "off" fails. "DTR off, DTR
    // on" passes, while "DTR on, DTR off, DTR on" does not. The test for raised >= 0 comes first,
    // because a line that never went on gives -1.
    for (const char* line : {"DTR", "RTS"}) {
        const qsizetype raised = changes.indexOf(QLatin1String(line) + QStringLiteral(" on"));
        QVERIFY2(raised >= 0 && !changes.mid(raised).contains(QLatin1String(line) + QStringLiteral(" off")),
                 qPrintable(changes.join(u", ")));
    }
    const std::optional<linekit::ModemState> host = host_->modemState();
    QVERIFY(host && host->dtr && host->rts);

    press("Command3");
    // Text1 is not set in this test, so the expected frame is built from the text the window came
    // up with.
    const QByteArray frame = BuildTextFrame(toByteText(find<widgets::DisplayTextEdit>("Text1")->text()), false);
    QCOMPARE(host_->read(frame.size()).toHex(' '), frame.toHex(' '));
    // Now the other direction: an ACK and a key in one write, which Text2 has to show as the ACK
    // symbol followed by the letter.
    QVERIFY(host_->write(hex("06") + "A"));
    QTRY_VERIFY_WITH_TIMEOUT(log("Text2").remove(u' ') == QStringLiteral("\u2406A"), kPatience);
}

void TestRealWindows::visorFallsBackToPortTwoWhenPortOneIsHeld_data()
{
    addDeviceColumn();
    QTest::addColumn<Holder>("holder");
    addDeviceRows("by another console", Holder::Console);
    addDeviceRows("by a program without lock", Holder::Plain);
    addDeviceRows("by a program's flock", Holder::FileLock);
    addDeviceRows("by a program's TIOCEXCL", Holder::ExclusiveUse);
}

// Port 1 is taken before the window appears, in one of four ways, and visor has to move to port 2
// without a message box. Both host ends are open: second sees what goes out on port 2, and host_
// shows that the held device gets nothing.
void TestRealWindows::visorFallsBackToPortTwoWhenPortOneIsHeld()
{
    QFETCH(GuestDevice, device);
    QFETCH(Holder, holder);
    link(device);
    HostEnd second(other(device));
    // Both are declared outside the branches so that the one that gets filled keeps its hold until
    // the test ends. Inside a branch, port 1 would be free again before show().
    std::optional<HeldPort> console;
    std::optional<HoldingProcess> program;
    if (holder == Holder::Console) {
        console.emplace(1);
        QVERIFY2(console->error().isEmpty(), qPrintable(console->error()));
    } else {
        // Console was dealt with above, so the last case can only be ExclusiveUse.
        const auto hold = holder == Holder::Plain ? HoldingProcess::Hold::Plain
            : holder == Holder::FileLock          ? HoldingProcess::Hold::FileLock
                                                  : HoldingProcess::Hold::ExclusiveUse;
        program.emplace(devicePath(device), hold);
        QVERIFY2(program->isHolding(), qPrintable(program->error()));
    }
    show<BasicPanel>();
    QCOMPARE(catcher_->count(), 0);
    QVERIFY(comm().PortOpen());
    QCOMPARE(comm().CommPort(), 2);
    const std::optional<int> bits = driverModemBits(comm());
    QVERIFY(bits);
    // The lines have to be on here as well, just as when visor gets port 1.
    QCOMPARE(*bits & (TIOCM_DTR | TIOCM_RTS), TIOCM_DTR | TIOCM_RTS);
    press("Command5");
    QCOMPARE(second.read(2), BuildInstructionFrame(DisplayInstruction::Line1));
    // A byte arriving here would mean that the window had written to the device held by someone
    // else.
    QCOMPARE(host_->read(1, std::chrono::milliseconds(300)), QByteArray());
}

int main(int argc, char* argv[])
{
    // When holdPortPart() returns a value, the process ends with it as its exit code, before a
    // QApplication or any test exists.
    if (const std::optional<int> held = holdPortPart(argc, argv))
        return *held;
    QApplication app(argc, argv);
    TestRealWindows test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_realwindows.moc"
