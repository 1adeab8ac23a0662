// SPDX-License-Identifier: MIT
// Both windows on real lines, the same on Linux and on Windows: visor1 starts
// on port 1 and sends each button's frame, logs and counts what the far end
// answers, echoes keys, and runs its loop on the 100 ms grid; visor opens
// port 1, or port 2 when port 1 is held, and logs what comes; each edition
// leaves the modem lines as it should. On Windows the lines are COM1 and COM2
// of the Wine prefix tests/windows/test.sh makes.

#include "basic/basicpanel.h"
#include "loop/looptimer.h"
#include "panel/frmpainel.h"
#include "protocol/bytetext.h"
#include "protocol/frames.h"
#include "serial/mscomm.h"
#include "tests/guisupport/findcontrol.h"
#include "tests/guisupport/messagecatcher.h"
#include "tests/guisupport/shown.h"
#include "tests/support/hex.h"
#include "tests/support/patience.h"
#include "tests/support/portline.h"
#include "tests/support/tickgrid.h"
#include "widgets/displaytextedit.h"
#include "widgets/logview.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

using namespace protocol;

namespace {

constexpr int kLoopRate = 100;
constexpr int kLoopTicks = 10;

}  // namespace

class TestSmoke : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void visor1SendsEachButtonsFrame_data();
    void visor1SendsEachButtonsFrame();
    void visor1LogsAndCountsWhatComes_data();
    void visor1LogsAndCountsWhatComes();
    void visor1EchoesKeysInByteOrder();
    void visor1LoopKeepsItsCadence();
    void visorOpensPortOne();
    void visorLogsWhatComes();
    void visorFallsBackToPortTwoWhenPortOneIsHeld();
    void modemLinesPerEdition_data();
    void modemLinesPerEdition();

private:
    template <typename Control = QWidget>
    Control* find(const char* name) const
    {
        return findControl<Control>(*window_, name);
    }
    serial::MSComm& comm() const { return *find<serial::MSComm>("MSComm1"); }
    void click(const char* name) const { QTest::mouseClick(find<QPushButton>(name), Qt::LeftButton); }
    QString log(const char* name) const { return find<widgets::LogView>(name)->text(); }
    // What the counter shows once the window has shown all it holds.
    QString counter(const char* name) const
    {
        waitUntilShown(*window_);
        return find<QLineEdit>(name)->text();
    }
    // Shows the window; visor opens its port as it loads.
    template <typename Window>
    void show();
    // visor1 on the start screen, then port 1 opened from there.
    void startVisor1();

    std::unique_ptr<PortLine> line1_;
    std::unique_ptr<PortLine> line2_;
    std::unique_ptr<MessageCatcher> catcher_;
    std::unique_ptr<QWidget> window_;
};

void TestSmoke::init()
{
    // Both numbers name a line of the test's own, never a real port.
    line1_ = std::make_unique<PortLine>(1);
    line2_ = std::make_unique<PortLine>(2);
    QVERIFY2(line1_->isOpen() && line2_->isOpen(), qPrintable(line1_->error() + line2_->error()));
    catcher_ = std::make_unique<MessageCatcher>();
}

void TestSmoke::cleanup()
{
    window_.reset();
    for (const CaughtMessage& message : catcher_->messages())
        qWarning("message box: %s %s", qPrintable(message.text), qPrintable(message.informativeText));
    catcher_.reset();
    line1_.reset();
    line2_.reset();
}

template <typename Window>
void TestSmoke::show()
{
    window_ = std::make_unique<Window>();
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get(), kPatience));
}

void TestSmoke::startVisor1()
{
    show<FrmPainel>();
    find<QLineEdit>("Text5")->setText(QStringLiteral("1"));
    click("CMDInicializar");
    QVERIFY(find<QGroupBox>("Inicia")->isHidden());
    QVERIFY(comm().PortOpen());
    QCOMPARE(comm().CommPort(), 1);
}

void TestSmoke::visor1SendsEachButtonsFrame_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<bool>("wrongLength");
    QTest::addColumn<QByteArray>("frame");

    const QString text = QStringLiteral(" TECLADO RM 52 ç ");
    QTest::newRow("write") << QByteArray("Command3") << false << BuildTextFrame(toByteText(text), false);
    QTest::newRow("write, wrong length") << QByteArray("Command3") << true << BuildTextFrame(toByteText(text), true);
    QTest::newRow("clear") << QByteArray("Command4") << false << BuildInstructionFrame(DisplayInstruction::Clear);
    QTest::newRow("line 1") << QByteArray("Command5") << false << BuildInstructionFrame(DisplayInstruction::Line1);
    QTest::newRow("line 2") << QByteArray("Command6") << false << BuildInstructionFrame(DisplayInstruction::Line2);
}

void TestSmoke::visor1SendsEachButtonsFrame()
{
    QFETCH(QByteArray, button);
    QFETCH(bool, wrongLength);
    QFETCH(QByteArray, frame);

    startVisor1();
    find<widgets::DisplayTextEdit>("Text1")->setText(QStringLiteral(" TECLADO RM 52 ç "));
    find<QCheckBox>("Check1")->setChecked(wrongLength);
    click(button.constData());
    QCOMPARE(line1_->read(frame.size()).toHex(' '), frame.toHex(' '));
    QCOMPARE(line1_->read(1, std::chrono::milliseconds(200)), QByteArray());
    QCOMPARE(catcher_->count(), 0);
}

void TestSmoke::visor1LogsAndCountsWhatComes_data()
{
    QTest::addColumn<QByteArrayList>("arrivals");
    QTest::addColumn<QString>("text2");
    QTest::addColumn<QString>("text3");
    QTest::addColumn<QString>("nacks");
    QTest::addColumn<QString>("errors");

    QTest::newRow("an ACK, then a key") << QByteArrayList{hex("06"), QByteArray("A")} << QStringLiteral(" \u2406 A")
                                        << " 6 41"
                                        << "0"
                                        << "1";
    QTest::newRow("a NAK") << QByteArrayList{hex("15")} << QStringLiteral(" \u2415") << " 15"
                           << "1"
                           << "0";
}

void TestSmoke::visor1LogsAndCountsWhatComes()
{
    QFETCH(QByteArrayList, arrivals);
    QFETCH(QString, text2);
    QFETCH(QString, text3);
    QFETCH(QString, nacks);
    QFETCH(QString, errors);
    if (const QString why = PortLine::whyNothingComesIn(); !why.isEmpty())
        QSKIP(qPrintable(why));

    startVisor1();
    QString expected3;
    for (const QByteArray& arrival : arrivals) {
        QVERIFY(line1_->write(arrival));
        expected3 += u' ' + hexText(quint8(arrival.at(0)));
        QTRY_COMPARE_WITH_TIMEOUT(log("Text3"), expected3, kPatience);
    }
    QCOMPARE(log("Text3"), text3);
    QCOMPARE(log("Text2"), text2);
    QCOMPARE(counter("Text6"), nacks);
    QCOMPARE(counter("Text7"), errors);
}

void TestSmoke::visor1EchoesKeysInByteOrder()
{
    if (const QString why = PortLine::whyNothingComesIn(); !why.isEmpty())
        QSKIP(qPrintable(why));

    startVisor1();
    find<QCheckBox>("eco")->setChecked(true);
    // Replies are not echoed; every other byte is, one frame each, in order.
    QVERIFY(line1_->write(hex("06") + "AB" + hex("15") + "C"));
    const QByteArray echoes = BuildTextFrame("A", false) + BuildTextFrame("B", false) + BuildTextFrame("C", false);
    QCOMPARE(line1_->read(echoes.size()).toHex(' '), echoes.toHex(' '));
    QCOMPARE(line1_->read(1, std::chrono::milliseconds(200)), QByteArray());
    QCOMPARE(counter("Text6"), QStringLiteral("1"));
    QCOMPARE(counter("Text7"), QStringLiteral("3"));
    QCOMPARE(catcher_->count(), 0);
}

void TestSmoke::visor1LoopKeepsItsCadence()
{
    startVisor1();
    auto* timer = find<loop::LoopTimer>("Timer1");
    QList<qint64> ticks;
    QElapsedTimer clock;
    connect(timer, &loop::LoopTimer::Timer, this, [&] { ticks << clock.elapsed(); });
    find<QLineEdit>("Text4")->setText(QString::number(kLoopRate));
    clock.start();
    click("Command7");
    QVERIFY(timer->isTicking());
    QCOMPARE(timer->Interval(), kLoopRate);
    QTRY_VERIFY_WITH_TIMEOUT(ticks.size() > kLoopTicks, kPatience);
    click("Command7");
    QVERIFY(!timer->isTicking());

    // Late ticks come back to the grid of the rate from the click: a tick an
    // interval, none later in its own than the one before, as a rule.
    const TickGrid grid = fitToGrid(ticks, kLoopRate);
    QVERIFY2(grid.inOrder && grid.medianStep == 1 && qAbs(grid.medianDriftMs) <= 5, qPrintable(grid.ticks));
    // What each tick sent reached the far end: text frames and instructions.
    const QByteArray sent = line1_->read(kLoopTicks * 3);
    QCOMPARE(sent.size(), kLoopTicks * 3);
    const quint8 first = quint8(sent.at(0));
    QVERIFY(first == kTextFrameHeader || first == kInstructionFrameHeader);
    QCOMPARE(catcher_->count(), 0);
}

void TestSmoke::visorOpensPortOne()
{
    show<BasicPanel>();
    QCOMPARE(catcher_->count(), 0);
    QVERIFY(comm().PortOpen());
    QCOMPARE(comm().CommPort(), 1);
    click("Command4");
    QCOMPARE(line1_->read(2), hex("A001"));
}

void TestSmoke::visorLogsWhatComes()
{
    if (const QString why = PortLine::whyNothingComesIn(); !why.isEmpty())
        QSKIP(qPrintable(why));

    show<BasicPanel>();
    QVERIFY(line1_->write("A"));
    QTRY_COMPARE_WITH_TIMEOUT(log("Text3"), QStringLiteral(" 41"), kPatience);
    QVERIFY(line1_->write(hex("06")));
    QTRY_COMPARE_WITH_TIMEOUT(log("Text3"), QStringLiteral(" 41 6"), kPatience);
    QCOMPARE(log("Text2"), QStringLiteral(" A \u2406"));
    QCOMPARE(catcher_->count(), 0);
}

void TestSmoke::visorFallsBackToPortTwoWhenPortOneIsHeld()
{
    if (const QString why = PortLine::whyHeldPortsOpen(); !why.isEmpty())
        QSKIP(qPrintable(why));
    serial::MSComm holder;
    holder.SetCommPort(1);
    holder.SetPortOpen(true);

    show<BasicPanel>();
    QCOMPARE(catcher_->count(), 0);
    QVERIFY(comm().PortOpen());
    QCOMPARE(comm().CommPort(), 2);
    click("Command5");
    QCOMPARE(line2_->read(2), hex("A080"));
    QCOMPARE(line1_->read(1, std::chrono::milliseconds(200)), QByteArray());
    QVERIFY(holder.PortOpen());
}

void TestSmoke::modemLinesPerEdition_data()
{
    QTest::addColumn<bool>("full");
    QTest::addColumn<bool>("on");

    QTest::newRow("visor1 holds both off") << true << false;
    QTest::newRow("visor switches both on") << false << true;
}

void TestSmoke::modemLinesPerEdition()
{
    QFETCH(bool, full);
    QFETCH(bool, on);
    const QString why = PortLine::whyNoModemLines();
    QVERIFY2(why.isEmpty(), qPrintable(why));

    if (full)
        startVisor1();
    else
        show<BasicPanel>();
    QCOMPARE(catcher_->count(), 0);
    const std::optional<linekit::ModemState> state = line1_->modemState();
    QVERIFY(state);
    QCOMPARE(state->dtr, on);
    QCOMPARE(state->rts, on);
    const QStringList changes = line1_->modemChanges();
    QVERIFY2(!changes.isEmpty() && changes.first() == u"open", qPrintable(changes.join(u", ")));
    if (!on)
        return;
    // Switched on, a line goes off on its way up only where Qt takes it off.
    QStringList drops = changes.filter(QStringLiteral(" off"));
    drops.removeDuplicates();
#ifdef Q_OS_WIN
    // Qt SerialPort 6.4.2 opens a Windows port with RTS_CONTROL_DISABLE in its
    // DCB (qserialport_win.cpp, qt_set_common_props) and puts that DCB back
    // at every line setting until RTS is set: RTS is off from the opening,
    // before the control's first step. Seen under Wine 10; this fails once
    // Qt leaves RTS alone.
    const QStringList qtDrops{QStringLiteral("RTS off")};
#else
    const QStringList qtDrops;
#endif
    QVERIFY2(drops == qtDrops, qPrintable(changes.join(u", ")));
}

QTEST_MAIN(TestSmoke)
#include "test_smoke.moc"
