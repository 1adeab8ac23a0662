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

constexpr int kLoopRate = 100;
constexpr int kLoopTicks = 10;

// Who holds port 1 when visor starts: another console (its lock file and
// exclusive use), or a program that opens the device itself.
enum class Holder { Console, Plain, FileLock, ExclusiveUse };

GuestDevice Other(GuestDevice device)
{
    return device == GuestDevice::Uart ? GuestDevice::Adapter : GuestDevice::Uart;
}

}  // namespace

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
    void Link(GuestDevice device);
    template <typename Window>
    void Show();
    // visor1 on its start screen, then port 1 started from there.
    void StartVisor1(GuestDevice device);
    QString Log(const char* name) const { return Find<widgets::LogView>(name)->text(); }
    QString Counter(const char* name) const
    {
        WaitUntilShown(*window_);
        return Find<QLineEdit>(name)->text();
    }

    std::unique_ptr<HostEnd> host_;
    std::unique_ptr<MessageCatcher> catcher_;
};

void TestRealWindows::initTestCase()
{
    const QString why = WhyNoGuest();
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QVERIFY(!ModemLines::preloaded());
    QVERIFY(MakeAliases());
}

void TestRealWindows::cleanup()
{
    CloseWindow();
    if (catcher_) {
        for (const CaughtMessage& message : catcher_->messages())
            qWarning("message box: %s %s", qPrintable(message.text), qPrintable(message.informativeText));
    }
    catcher_.reset();
    host_.reset();
}

void TestRealWindows::Link(GuestDevice device)
{
    QVERIFY(aliases_->link(1, DevicePath(device)));
    QVERIFY(aliases_->link(2, DevicePath(Other(device))));
    host_ = std::make_unique<HostEnd>(device);
    QVERIFY2(host_->error().isEmpty(), qPrintable(host_->error()));
    catcher_ = std::make_unique<MessageCatcher>();
}

template <typename Window>
void TestRealWindows::Show()
{
    MakeWindow<Window>();
    const QString failure = ShowWindow(Wait::Exposed, kPatience);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestRealWindows::StartVisor1(GuestDevice device)
{
    Link(device);
    Show<FrmPainel>();
    Start(QStringLiteral("1"));
    QCOMPARE(catcher_->count(), 0);
    QVERIFY(Find<QGroupBox>("Inicia")->isHidden());
    QVERIFY(Comm().PortOpen());
}

void TestRealWindows::visor1StartsWithLinesOff_data()
{
    AddDeviceColumn();
    AddDeviceRows("start");
}

void TestRealWindows::visor1StartsWithLinesOff()
{
    QFETCH(GuestDevice, device);
    StartVisor1(device);
    const std::optional<int> bits = DriverModemBits(Comm());
    QVERIFY(bits);
    QCOMPARE(*bits & (TIOCM_DTR | TIOCM_RTS), 0);
    const std::optional<linekit::ModemState> host = host_->modemState();
    QVERIFY2(host, qPrintable(host_->error()));
    QVERIFY(!host->dtr && !host->rts);
}

void TestRealWindows::visor1SendsEachButtonsFrame_data()
{
    AddDeviceColumn();
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<bool>("wrongLength");
    QTest::addColumn<QByteArray>("frame");

    const QByteArray text = ToByteText(QStringLiteral(" TECLADO RM 52 ç "));
    AddDeviceRows("write", QByteArray("Command3"), false, BuildTextFrame(text, false));
    AddDeviceRows("write, wrong length", QByteArray("Command3"), true, BuildTextFrame(text, true));
    AddDeviceRows("clear", QByteArray("Command4"), false, BuildInstructionFrame(DisplayInstruction::Clear));
    AddDeviceRows("line 1", QByteArray("Command5"), false, BuildInstructionFrame(DisplayInstruction::Line1));
    AddDeviceRows("line 2", QByteArray("Command6"), false, BuildInstructionFrame(DisplayInstruction::Line2));
}

void TestRealWindows::visor1SendsEachButtonsFrame()
{
    QFETCH(GuestDevice, device);
    QFETCH(QByteArray, button);
    QFETCH(bool, wrongLength);
    QFETCH(QByteArray, frame);

    StartVisor1(device);
    Find<widgets::DisplayTextEdit>("Text1")->setText(QStringLiteral(" TECLADO RM 52 ç "));
    Find<QCheckBox>("Check1")->setChecked(wrongLength);
    Press(button.constData());
    QCOMPARE(host_->read(frame.size()).toHex(' '), frame.toHex(' '));
    QCOMPARE(host_->read(1, std::chrono::milliseconds(300)), QByteArray());
    QCOMPARE(catcher_->count(), 0);
}

void TestRealWindows::visor1LogsAndCountsWhatComes_data()
{
    AddDeviceColumn();
    QTest::addColumn<QByteArray>("arrival");
    QTest::addColumn<QString>("text3");
    QTest::addColumn<QString>("nacks");
    QTest::addColumn<QString>("errors");

    AddDeviceRows("an ACK", Hex("06"), QStringLiteral(" 6"), QStringLiteral("0"), QStringLiteral("0"));
    AddDeviceRows("a NAK", Hex("15"), QStringLiteral(" 15"), QStringLiteral("1"), QStringLiteral("0"));
    AddDeviceRows("ACK, NAK, keys", Hex("061541FF00"), QStringLiteral(" 6 15 41 FF 0"), QStringLiteral("1"),
                  QStringLiteral("3"));
}

void TestRealWindows::visor1LogsAndCountsWhatComes()
{
    QFETCH(GuestDevice, device);
    QFETCH(QByteArray, arrival);
    QFETCH(QString, text3);
    QFETCH(QString, nacks);
    QFETCH(QString, errors);

    StartVisor1(device);
    QVERIFY2(host_->write(arrival), qPrintable(host_->error()));
    QTRY_COMPARE_WITH_TIMEOUT(Log("Text3"), text3, kPatience);
    // However the driver cut the bytes into chunks, the text log holds them all in order.
    QCOMPARE(Log("Text2").remove(u' '), LogText(arrival));
    QCOMPARE(Counter("Text6"), nacks);
    QCOMPARE(Counter("Text7"), errors);
}

void TestRealWindows::visor1EchoesKeysInByteOrder_data()
{
    AddDeviceColumn();
    AddDeviceRows("echo");
}

void TestRealWindows::visor1EchoesKeysInByteOrder()
{
    QFETCH(GuestDevice, device);
    StartVisor1(device);
    Find<QCheckBox>("eco")->setChecked(true);
    const QByteArray keys = "0123456789ABCDEFGHIJ";
    QVERIFY(host_->write(Hex("06") + keys.left(10) + Hex("15") + keys.mid(10)));
    QByteArray echoes;
    for (const char key : keys)
        echoes += BuildTextFrame(QByteArray(1, key), false);
    QCOMPARE(host_->read(echoes.size()).toHex(' '), echoes.toHex(' '));
    QCOMPARE(host_->read(1, std::chrono::milliseconds(300)), QByteArray());
    QCOMPARE(Counter("Text6"), QStringLiteral("1"));
    QCOMPARE(Counter("Text7"), QString::number(keys.size()));
    QCOMPARE(catcher_->count(), 0);
}

void TestRealWindows::visor1LoopRunsAtItsRate_data()
{
    AddDeviceColumn();
    AddDeviceRows("loop");
}

void TestRealWindows::visor1LoopRunsAtItsRate()
{
    QFETCH(GuestDevice, device);
    StartVisor1(device);
    auto* timer = Find<loop::LoopTimer>("Timer1");
    QList<qint64> ticks;
    QElapsedTimer clock;
    connect(timer, &loop::LoopTimer::Timer, this, [&] { ticks << clock.elapsed(); });
    const QString text = QStringLiteral("LOOP");
    Find<widgets::DisplayTextEdit>("Text1")->setText(text);
    Find<QLineEdit>("Text4")->setText(QString::number(kLoopRate));
    clock.start();
    Press("Command7");
    QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= kLoopTicks, kPatience);
    Press("Command7");
    QVERIFY(!timer->isTicking());
    const qsizetype cycles = ticks.size();

    // Every cycle's two frames reached the host end whole and in order.
    const QByteArray cycle = BuildInstructionFrame(DisplayInstruction::Line1) + BuildTextFrame(ToByteText(text), false);
    QCOMPARE(host_->read(cycle.size() * cycles).toHex(' '), cycle.repeated(cycles).toHex(' '));
    QCOMPARE(host_->read(1, std::chrono::milliseconds(300)), QByteArray());
    // At its rate, on a grid from the press: cycle k never comes before k
    // intervals have passed (a late one moves no later cycle earlier); the
    // bound above leaves room for an emulated machine that is shared.
    for (qsizetype k = 0; k < kLoopTicks; ++k)
        QVERIFY2(ticks.at(k) >= (k + 1) * kLoopRate,
                 qPrintable(QStringLiteral("cycle %1 at %2 ms").arg(k + 1).arg(ticks.at(k))));
    QVERIFY2(ticks.at(kLoopTicks - 1) <= kLoopTicks * kLoopRate + 1000,
             qPrintable(QStringLiteral("%1 cycles in %2 ms").arg(kLoopTicks).arg(ticks.at(kLoopTicks - 1))));
    QCOMPARE(catcher_->count(), 0);
}

void TestRealWindows::visor1RestartsAndStartsAgain_data()
{
    AddDeviceColumn();
    AddDeviceRows("restart");
}

void TestRealWindows::visor1RestartsAndStartsAgain()
{
    QFETCH(GuestDevice, device);
    StartVisor1(device);
    QVERIFY(host_->write(Hex("15")));
    QTRY_COMPARE_WITH_TIMEOUT(Log("Text3"), QStringLiteral(" 15"), kPatience);
    Press("Command8");
    QVERIFY(!Find<QGroupBox>("Inicia")->isHidden());
    QVERIFY(!Comm().PortOpen());
    QCOMPARE(Log("Text3"), QString());
    // The device is let go of: another program may have it now.
    {
        const HeldPort other(1);
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
    }
    Start(QStringLiteral("1"));
    QVERIFY(Find<QGroupBox>("Inicia")->isHidden());
    Press("Command4");
    QCOMPARE(host_->read(2), BuildInstructionFrame(DisplayInstruction::Clear));
    QCOMPARE(Counter("Text6"), QStringLiteral("1"));
    QCOMPARE(catcher_->count(), 0);
}

void TestRealWindows::visor1TooltipNamesOnlyRealPorts()
{
    // No aliases: the field's tooltip lists the machine's ports, numbered
    // without the devices that have no UART behind them.
    const RuntimeAliases none;
    QVERIFY(none.isValid());
    Show<FrmPainel>();
    const QString tip = Find<QLineEdit>("Text5")->toolTip();
    QCOMPARE(tip, QStringLiteral("Portas seriais agora:\n1 = /dev/ttyS0\n2 = /dev/ttyS1\n3 = /dev/ttyUSB0"));
}

void TestRealWindows::visor1RefusesAPortWithoutUart()
{
    QVERIFY(aliases_->link(1, kPortWithoutUart));
    catcher_ = std::make_unique<MessageCatcher>();
    Show<FrmPainel>();
    Start(QStringLiteral("1"));
    QTRY_COMPARE_WITH_TIMEOUT(catcher_->count(), 1, kPatience);
    const CaughtMessage& box = catcher_->messages().first();
    QCOMPARE(box.text, QStringLiteral("Não Foi possivel iniciar a Porta Serial Numero 1."));
    QVERIFY2(box.informativeText.startsWith(QStringLiteral("Porta serial inexistente: ") + kPortWithoutUart),
             qPrintable(box.informativeText));
    QVERIFY(!Find<QGroupBox>("Inicia")->isHidden());
    QVERIFY(!Comm().PortOpen());
    catcher_.reset();
}

void TestRealWindows::visorOpensPortOneWithLinesOn_data()
{
    AddDeviceColumn();
    AddDeviceRows("port 1");
}

void TestRealWindows::visorOpensPortOneWithLinesOn()
{
    QFETCH(GuestDevice, device);
    Link(device);
    Show<BasicPanel>();
    QCOMPARE(catcher_->count(), 0);
    QVERIFY(Comm().PortOpen());
    QCOMPARE(Comm().CommPort(), 1);
    const std::optional<int> bits = DriverModemBits(Comm());
    QVERIFY(bits);
    QCOMPARE(*bits & (TIOCM_DTR | TIOCM_RTS), TIOCM_DTR | TIOCM_RTS);
    // As the host end saw them: raised at the opening, never dropped on the
    // way up. The UART's driver writes its modem control register a few
    // times as it starts, and QEMU passes each write on, so a line may be
    // told "off" again before it first goes on.
    const QStringList changes = host_->modemChanges();
    for (const char* line : {"DTR", "RTS"}) {
        const qsizetype raised = changes.indexOf(QLatin1String(line) + QStringLiteral(" on"));
        QVERIFY2(raised >= 0 && !changes.mid(raised).contains(QLatin1String(line) + QStringLiteral(" off")),
                 qPrintable(changes.join(u", ")));
    }
    const std::optional<linekit::ModemState> host = host_->modemState();
    QVERIFY(host && host->dtr && host->rts);

    Press("Command3");
    const QByteArray frame = BuildTextFrame(ToByteText(Find<widgets::DisplayTextEdit>("Text1")->text()), false);
    QCOMPARE(host_->read(frame.size()).toHex(' '), frame.toHex(' '));
    QVERIFY(host_->write(Hex("06") + "A"));
    QTRY_VERIFY_WITH_TIMEOUT(Log("Text2").remove(u' ') == QStringLiteral("\u2406A"), kPatience);
}

void TestRealWindows::visorFallsBackToPortTwoWhenPortOneIsHeld_data()
{
    AddDeviceColumn();
    QTest::addColumn<Holder>("holder");
    AddDeviceRows("by another console", Holder::Console);
    AddDeviceRows("by a program without lock", Holder::Plain);
    AddDeviceRows("by a program's flock", Holder::FileLock);
    AddDeviceRows("by a program's TIOCEXCL", Holder::ExclusiveUse);
}

void TestRealWindows::visorFallsBackToPortTwoWhenPortOneIsHeld()
{
    QFETCH(GuestDevice, device);
    QFETCH(Holder, holder);
    Link(device);
    HostEnd second(Other(device));
    std::optional<HeldPort> console;
    std::optional<HoldingProcess> program;
    if (holder == Holder::Console) {
        console.emplace(1);
        QVERIFY2(console->error().isEmpty(), qPrintable(console->error()));
    } else {
        const auto hold = holder == Holder::Plain ? HoldingProcess::Hold::Plain
            : holder == Holder::FileLock          ? HoldingProcess::Hold::FileLock
                                                  : HoldingProcess::Hold::ExclusiveUse;
        program.emplace(DevicePath(device), hold);
        QVERIFY2(program->isHolding(), qPrintable(program->error()));
    }
    Show<BasicPanel>();
    QCOMPARE(catcher_->count(), 0);
    QVERIFY(Comm().PortOpen());
    QCOMPARE(Comm().CommPort(), 2);
    const std::optional<int> bits = DriverModemBits(Comm());
    QVERIFY(bits);
    QCOMPARE(*bits & (TIOCM_DTR | TIOCM_RTS), TIOCM_DTR | TIOCM_RTS);
    Press("Command5");
    QCOMPARE(second.read(2), BuildInstructionFrame(DisplayInstruction::Line1));
    QCOMPARE(host_->read(1, std::chrono::milliseconds(300)), QByteArray());
}

int main(int argc, char* argv[])
{
    if (const std::optional<int> held = HoldPortPart(argc, argv))
        return *held;
    QApplication app(argc, argv);
    TestRealWindows test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_realwindows.moc"
