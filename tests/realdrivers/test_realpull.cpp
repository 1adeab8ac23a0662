// SPDX-License-Identifier: MIT
// The FTDI adapter pulled out of the guest under each window: with visor1
// idle on its panel, during its loop, during echo with keys arriving, and
// under visor. One report that says the device is gone and names it, no
// second box, no spin, the program alive; the device let go of at once, so
// that the adapter plugged back comes back under the same name, where a
// restart and a new start work.

#include "basic/basicpanel.h"
#include "linekit/modemlines.h"
#include "loop/looptimer.h"
#include "panel/frmpainel.h"
#include "protocol/frames.h"
#include "serial/commerror.h"
#include "tests/guisupport/messagecatcher.h"
#include "tests/guisupport/windowfixture.h"
#include "tests/realdrivers/hostend.h"
#include "tests/support/patience.h"
#include "tests/support/processcpu.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QTest>
#include <cerrno>
#include <memory>

using namespace protocol;

namespace {

enum class Situation { Idle, Loop, Echo };

}  // namespace

Q_DECLARE_METATYPE(Situation)

class TestRealPull : public QObject, private WindowFixture<QWidget> {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void visor1ReportsThePulledAdapterOnce_data();
    void visor1ReportsThePulledAdapterOnce();
    void visorReportsThePulledAdapterOnce();

private:
    template <typename Window>
    void show();
    // Pulls the adapter out and checks the one report and what follows it;
    // then plugs it back, checking that it comes back under its name.
    void pullAndPlugBack();

    std::unique_ptr<HostEnd> host_;
    std::unique_ptr<MessageCatcher> catcher_;
    bool plugged_ = true;
};

void TestRealPull::initTestCase()
{
    const QString why = whyNoGuest();
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QVERIFY(!linekit::PtyModemLines::preloaded());
    QVERIFY(makeAliases());
    QVERIFY(aliases_->link(1, devicePath(GuestDevice::Adapter)));
}

void TestRealPull::init()
{
    host_ = std::make_unique<HostEnd>(GuestDevice::Adapter);
    QVERIFY2(host_->error().isEmpty(), qPrintable(host_->error()));
    catcher_ = std::make_unique<MessageCatcher>();
}

void TestRealPull::cleanup()
{
    closeWindow();
    for (const CaughtMessage& message : catcher_->messages())
        qWarning("message box: %s %s", qPrintable(message.text), qPrintable(message.informativeText));
    catcher_.reset();
    host_.reset();
    // A failed test leaves the adapter out; the next one needs it in.
    if (!plugged_) {
        const QString failure = HostEnd::plugAdapter();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        plugged_ = true;
    }
}

template <typename Window>
void TestRealPull::show()
{
    makeWindow<Window>();
    const QString failure = showWindow(Wait::Exposed, kPatience);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestRealPull::pullAndPlugBack()
{
    const QString device = devicePath(GuestDevice::Adapter);
    const QString pulled = HostEnd::pullAdapter();
    QVERIFY2(pulled.isEmpty(), qPrintable(pulled));
    plugged_ = false;
    QTRY_COMPARE_WITH_TIMEOUT(catcher_->count(), 1, kPatience);
    const CaughtMessage box = catcher_->messages().first();
    QCOMPARE(box.text, QStringLiteral("Erro 8009: Dispositivo desconectado"));
    // The device, and the cause as it stands once the adapter is out: its
    // node is gone. Not the errno an earlier call left (EAGAIN here).
    QCOMPARE(box.informativeText, device + u'\n' + serial::systemErrorText(ENOENT));

    const double cpuBefore = processCpuSeconds();
    QTest::qWait(1000);
    // A spin on the dead device would burn the whole second; this bound only catches that.
    const double cpuSpent = processCpuSeconds() - cpuBefore;
    QVERIFY2(cpuSpent < 0.5, qPrintable(QStringLiteral("%1 s of CPU after the pull").arg(cpuSpent)));
    QCOMPARE(catcher_->count(), 1);
    QVERIFY(window_->isVisible());
    QVERIFY(comm().PortOpen());

    // The console let go of the device: the adapter comes back as itself,
    // not as a second /dev/ttyUSB1 beside a node still held.
    const QString plugged = HostEnd::plugAdapter();
    QVERIFY2(plugged.isEmpty(), qPrintable(plugged));
    plugged_ = true;
    QVERIFY(QFile::exists(device));
    QVERIFY(!QFile::exists(QStringLiteral("/dev/ttyUSB1")));
    QCOMPARE(catcher_->count(), 1);
}

void TestRealPull::visor1ReportsThePulledAdapterOnce_data()
{
    QTest::addColumn<Situation>("situation");
    QTest::newRow("idle on its panel") << Situation::Idle;
    QTest::newRow("during the loop") << Situation::Loop;
    QTest::newRow("during echo, keys arriving") << Situation::Echo;
}

void TestRealPull::visor1ReportsThePulledAdapterOnce()
{
    QFETCH(Situation, situation);
    show<FrmPainel>();
    start(QStringLiteral("1"));
    QVERIFY(find<QGroupBox>("Inicia")->isHidden());
    auto* timer = find<loop::LoopTimer>("Timer1");
    switch (situation) {
    case Situation::Idle:
        break;
    case Situation::Loop:
        find<QLineEdit>("Text4")->setText(QStringLiteral("100"));
        press("Command7");
        QVERIFY(host_->read(8).size() == 8);
        break;
    case Situation::Echo:
        // Keys in bursts the echo keeps up with; the last one still coming
        // in and being echoed when the adapter goes.
        find<QCheckBox>("eco")->setChecked(true);
        QVERIFY(host_->write("0123456789"));
        QCOMPARE(host_->read(30).size(), 30);
        QVERIFY(host_->write("ABCDEFGHIJ"));
        break;
    }
    pullAndPlugBack();
    QVERIFY(!timer->isTicking());

    // The operator's way back: restart, then a new start on the same number.
    press("Command8");
    QVERIFY(!find<QGroupBox>("Inicia")->isHidden());
    QVERIFY(!comm().PortOpen());
    HostEnd fresh(GuestDevice::Adapter);
    start(QStringLiteral("1"));
    QCOMPARE(catcher_->count(), 1);
    QVERIFY(find<QGroupBox>("Inicia")->isHidden());
    press("Command4");
    QCOMPARE(fresh.read(2), BuildInstructionFrame(DisplayInstruction::Clear));
}

void TestRealPull::visorReportsThePulledAdapterOnce()
{
    show<BasicPanel>();
    QCOMPARE(catcher_->count(), 0);
    QCOMPARE(comm().CommPort(), 1);
    press("Command4");
    QCOMPARE(host_->read(2), BuildInstructionFrame(DisplayInstruction::Clear));
    pullAndPlugBack();
}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    TestRealPull test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_realpull.moc"
