// SPDX-License-Identifier: MIT
#include "loop/looptimer.h"
#include "panel/frmpainel.h"
#include "serial/mscomm.h"
#include "tests/guisupport/findcontrol.h"
#include "tests/guisupport/messagecatcher.h"
#include "tests/guisupport/windowfixture.h"
#include "tests/support/patience.h"
#include "widgets/clickablelabel.h"
#include "widgets/displaytextedit.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

// Drives the panel window's send loop through its controls and checks the bytes that come out of
// the far end of a serial line. Each test gets a new window with its port open, sets the text and
// the rate, presses Command7 to start or stop the loop, then reads the line. Expected bytes are
// built by loopCycle, and tests that stop the loop first let queued cycles drain and then require
// silence. State is checked in three places that can differ: the window's active flag, the timer's
// Enabled and whether it really ticks.
constexpr int kPort = 4;

// Written out here rather than taken from the loop's own constants.
const QByteArray kDefaultText = "8-8-8= Teste 8-8-8= Teste 8-8-8= Teste  8-8-8= Teste 8-8-8= Teste 8-8-8= Teste";
// 80 characters, so its right length byte is 0x50.
const QByteArray kFillText = QByteArray("0123456789").repeated(8);

// One cycle on the line: the line-1 instruction, then the write-text frame.
QByteArray loopCycle(const QByteArray& text, int lengthByte)
{
    // The length byte is passed in, not computed, so a test can ask for a wrong one. For "ab" and
    // 2 the result is A0 80 A5 02 61 62, four bytes more than the text.
    return QByteArray::fromHex("A080A5") + char(lengthByte) + text;
}

// Whether bytes are whole cycles, the last one possibly cut after its
// instruction frame (a send that failed between the two frames).
bool wholeCycles(QByteArray bytes, const QByteArray& cycle)
{
    // A cycle is never empty, so each pass shortens bytes and the loop ends.
    while (bytes.startsWith(cycle))
        bytes.remove(0, cycle.size());
    // Only a cut after the two instruction bytes A0 80 is accepted; a frame broken in its middle
    // fails. No bytes at all also pass, so this alone does not show that anything was sent.
    return bytes.isEmpty() || bytes == cycle.left(2);
}

}  // namespace

// Qt Test runs the private slots as tests and pairs each one with the _data slot of the same name.
// The fixture base supplies the window, the far end of the line (line_) and the control lookup.
class TestPanelLoop : public QObject, private WindowFixture<FrmPainel> {
    Q_OBJECT

private slots:
    void initTestCase();
    // init and cleanup run around every data row, so no row inherits text, rate or loop state from
    // another.
    void init();
    void cleanup();

    void cyclesSendTheText_data();
    void cyclesSendTheText();
    void emptyingTheTextWhileRunning_data();
    void emptyingTheTextWhileRunning();
    void twoPressesWithinAnIntervalSendNothing();
    void rateZeroRunsInNameOnly();
    void restartStopsTheLoop();
    void refusedRates_data();
    void refusedRates();
    void sendFailureStopsTheLoop_data();
    void sendFailureStopsTheLoop();

private:
    // Looked up at every call, so no reference is kept past the window that cleanup closes.
    loop::LoopTimer& timer1() const { return *find<loop::LoopTimer>("Timer1"); }
    widgets::DisplayTextEdit& text1() const { return *find<widgets::DisplayTextEdit>("Text1"); }
    void openPort();
    // The same button starts and stops, so what a press does depends on the presses before it.
    void pressLoop() { press("Command7"); }
    void setRate(int milliseconds) { find<QLineEdit>("Text4")->setText(QString::number(milliseconds)); }
    // Waits several intervals (at least 300 ms) and gives back all that came.
    QByteArray quiet(int interval)
    {
        // The byte limit is far above what a loop can send in that time, so the wait ends by time
        // and not by count. An interval of 10 gives max(300, 100) = 300 ms; one of 40 would give
        // 400 ms.
        return line_->read(1 << 20, std::chrono::milliseconds(std::max(300, 10 * interval)));
    }
    // Takes whole cycles of before until after comes, then count cycles of after.
    void expectSwitch(const QByteArray& before, const QByteArray& after, int count);
};

void TestPanelLoop::initTestCase()
{
    QVERIFY(makeAliases());
}

void TestPanelLoop::init()
{
    // openWindow reports failure as text, and an empty string means success. A failure here keeps
    // the test itself from running.
    const QString failure = openWindow(kPort, Wait::Active, 5000);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    openPort();
}

void TestPanelLoop::cleanup()
{
    closeWindow();
}

void TestPanelLoop::openPort()
{
    // Also used after a restart, on the same window. A failed check returns only from this helper,
    // not from the test that called it.
    start(QString::number(kPort));
    QVERIFY(find<QGroupBox>("Inicia")->isHidden());
    QVERIFY(comm().PortOpen());
}

void TestPanelLoop::expectSwitch(const QByteArray& before, const QByteArray& after, int count)
{
    QByteArray received;
    // Reading up to the longer of the two makes either one recognisable in full. With "abc" being
    // emptied, before has 7 bytes and after has 4, and they first differ in the fourth, the length
    // byte.
    const qsizetype longer = std::max(before.size(), after.size());
    while (!received.startsWith(after)) {
        received += line_->read(longer - received.size(), kWait);
        QVERIFY2(received.size() >= longer, "the loop stopped sending");
        // Cycles queued before the change are still legitimate, so they are dropped whole.
        // Anything that is neither a before nor an after cycle fails with its bytes in hex.
        if (received.startsWith(before))
            received.remove(0, before.size());
        else
            QVERIFY2(received.startsWith(after), received.toHex(' ').constData());
    }
    // Part of the wanted bytes may already be here: 7 received of 3 * 4 = 12 leaves 5 to read. The
    // count must make wanted at least as large as what was received, or the read size would go
    // negative.
    const qsizetype wanted = after.size() * count;
    received += line_->read(wanted - received.size(), kWait);
    QCOMPARE(received.left(wanted), after.repeated(count));
}

void TestPanelLoop::cyclesSendTheText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fill");
    QTest::addColumn<bool>("wrongLength");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<int>("lengthByte");

    // The default text has 78 characters, 0x4E; the wrong-length rows expect one more than the
    // real length, here 0x4F.
    QTest::newRow("empty gets the default text") << "" << false << false << kDefaultText << 0x4E;
    QTest::newRow("empty gets the default text, wrong length") << "" << false << true << kDefaultText << 0x4F;
    // Only a truly empty box gets the default; three spaces count as text of length 3.
    QTest::newRow("spaces only stay") << "   " << false << false << QByteArray("   ") << 0x03;
    QTest::newRow("fill label") << "abc" << true << false << kFillText << 0x50;
    QTest::newRow("fill label, wrong length") << "abc" << true << true << kFillText << 0x51;
}

void TestPanelLoop::cyclesSendTheText()
{
    QFETCH(QString, text);
    QFETCH(bool, fill);
    QFETCH(bool, wrongLength);
    QFETCH(QByteArray, sent);
    QFETCH(int, lengthByte);

    text1().setText(text);
    if (fill) {
        // The click replaces "abc" instead of adding to it, so the length is 80 and not 83.
        QTest::mouseClick(find<widgets::ClickableLabel>("Label5"), Qt::LeftButton);
        QCOMPARE(text1().length(), 80);
    }
    find<QCheckBox>("Check1")->setChecked(wrongLength);
    setRate(10);
    pressLoop();
    // The press itself writes the default text into the box, before any tick.
    QCOMPARE(text1().text(), QString::fromLatin1(sent));
    QVERIFY(window_->isLoopAtivo());
    QCOMPARE(timer1().Interval(), 10);
    QVERIFY(timer1().isTicking());
    // The start itself hands nothing to the port.
    QCOMPARE(comm().OutBufferCount(), 0);

    const QByteArray expected = loopCycle(sent, lengthByte);
    QCOMPARE(line_->read(3 * expected.size(), kWait), expected.repeated(3));

    pressLoop();
    QVERIFY(!window_->isLoopAtivo());
    QVERIFY(!timer1().Enabled());
    // What was queued before the stop may still come, but no new cycle.
    QVERIFY(wholeCycles(quiet(10), expected));
    // The first quiet period takes up the leftovers, so a byte in this second one could only come
    // from a loop still running.
    QCOMPARE(quiet(10), QByteArray());
    QCOMPARE(text1().text(), QString::fromLatin1(sent));
}

void TestPanelLoop::emptyingTheTextWhileRunning_data()
{
    QTest::addColumn<bool>("wrongLength");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("right length") << false << QByteArray::fromHex("A500");
    QTest::newRow("wrong length") << true << QByteArray::fromHex("A501");
}

void TestPanelLoop::emptyingTheTextWhileRunning()
{
    QFETCH(bool, wrongLength);
    QFETCH(QByteArray, frame);

    find<QCheckBox>("Check1")->setChecked(wrongLength);
    text1().setText(QStringLiteral("abc"));
    setRate(10);
    pressLoop();
    // "abc" has length 3; the wrong-length row carries 4.
    const QByteArray before = loopCycle("abc", wrongLength ? 4 : 3);
    QCOMPARE(line_->read(before.size(), kWait), before);

    text1().setText(QString());
    // An empty text still sends both frames, with length 0, or 1 when the length is wrong. The
    // default is filled in at the start only, so the box must stay empty as well.
    expectSwitch(before, QByteArray::fromHex("A080") + frame, 3);
    QCOMPARE(text1().text(), QString());
}

void TestPanelLoop::twoPressesWithinAnIntervalSendNothing()
{
    setRate(20);
    // No event is handled between the two presses, so no tick can come.
    pressLoop();
    pressLoop();
    QVERIFY(!window_->isLoopAtivo());
    QVERIFY(!timer1().Enabled());
    QCOMPARE(quiet(20), QByteArray());
}

void TestPanelLoop::rateZeroRunsInNameOnly()
{
    setRate(0);
    pressLoop();
    QVERIFY(window_->isLoopAtivo());
    QVERIFY(timer1().Enabled());
    // Zero is accepted as a rate: the loop counts as active and the timer as enabled, yet no tick
    // comes.
    QCOMPARE(timer1().Interval(), 0);
    QVERIFY(!timer1().isTicking());
    QCOMPARE(quiet(0), QByteArray());
    QVERIFY(window_->isLoopAtivo());

    // The press must stop the loop although the timer never ticked, so the toggle cannot depend on
    // ticking.
    pressLoop();
    QVERIFY(!window_->isLoopAtivo());
    QVERIFY(!timer1().Enabled());
}

void TestPanelLoop::restartStopsTheLoop()
{
    text1().setText(QStringLiteral("ab"));
    setRate(10);
    pressLoop();
    const QByteArray first = loopCycle("ab", 2);
    QCOMPARE(line_->read(2 * first.size(), kWait), first.repeated(2));

    QTest::mouseClick(find<QPushButton>("Command8"), Qt::LeftButton);
    QVERIFY(!find<QGroupBox>("Inicia")->isHidden());
    QVERIFY(!window_->isLoopAtivo());
    QVERIFY(!timer1().Enabled());
    // Draining here also matters for the second half: a leftover "ab" cycle would come ahead of
    // the first "xyz" one and break that comparison.
    QVERIFY(wholeCycles(quiet(10), first));
    QCOMPARE(quiet(10), QByteArray());

    // The next press starts anew and reads both fields again.
    openPort();
    text1().setText(QStringLiteral("xyz"));
    setRate(15);
    pressLoop();
    QVERIFY(window_->isLoopAtivo());
    QCOMPARE(timer1().Interval(), 15);
    const QByteArray second = loopCycle("xyz", 3);
    QCOMPARE(line_->read(2 * second.size(), kWait), second.repeated(2));
}

void TestPanelLoop::refusedRates_data()
{
    QTest::addColumn<QString>("rate");
    QTest::newRow("empty") << "";
    QTest::newRow("letters") << "abc";
    QTest::newRow("negative") << "-5";
    // One above the highest accepted rate, 65535.
    QTest::newRow("too large") << "65536";
    QTest::newRow("fraction") << "2.5";
}

void TestPanelLoop::refusedRates()
{
    QFETCH(QString, rate);

    text1().setText(QString());
    // Written directly because setRate takes an int and could not enter values such as "abc" or
    // "2.5".
    find<QLineEdit>("Text4")->setText(rate);
    // Must exist before the press, since the box comes up during it and is counted right after.
    MessageCatcher catcher;
    pressLoop();
    QCOMPARE(catcher.count(), 1);
    const CaughtMessage& box = catcher.messages().first();
    QCOMPARE(box.text,
             QStringLiteral("Taxa inválida: \"%1\". Digite um número inteiro de 0 a 65535 milissegundos.").arg(rate));
    QCOMPARE(box.title, QStringLiteral("visor1"));
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.informativeText, QString());

    // The default text came first; the loop did not start.
    QCOMPARE(text1().text(), QString::fromLatin1(kDefaultText));
    QVERIFY(!window_->isLoopAtivo());
    QVERIFY(!timer1().isTicking());
    QCOMPARE(quiet(10), QByteArray());

    // A good rate afterwards starts it.
    setRate(10);
    pressLoop();
    QVERIFY(window_->isLoopAtivo());
    // The box still holds the default text from the refused press, hence 78 bytes and 0x4E.
    const QByteArray cycle = loopCycle(kDefaultText, 0x4E);
    QCOMPARE(line_->read(cycle.size(), kWait), cycle);
    // Still the one box from the refused press; the good rate raised none.
    QCOMPARE(catcher.count(), 1);
}

void TestPanelLoop::sendFailureStopsTheLoop_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QStringList>("messages");  // the box shows one of these
    QTest::newRow("transmit buffer full") << "full" << QStringList{"Erro 8008: Buffer de transmissão cheio"};
    QTest::newRow("port closed") << "closed" << QStringList{"Erro 8007: A porta não está aberta"};
    // Whether the control notices the hang-up itself or a cycle meets it
    // first, it is the device that went away.
    QTest::newRow("device gone") << "gone" << QStringList{"Erro 8009: Dispositivo desconectado"};
}

void TestPanelLoop::sendFailureStopsTheLoop()
{
    QFETCH(QString, cause);
    QFETCH(QStringList, messages);

    MessageCatcher catcher;
    // Long cycles fill the line in fewer of them.
    text1().setText(QString::fromLatin1(kFillText));
    setRate(5);
    pressLoop();
    const QByteArray cycle = loopCycle(kFillText, 0x50);
    // Proves that the loop was sending before the failure is brought about. The "full" row needs
    // no further step: the test just stops reading.
    QCOMPARE(line_->read(cycle.size(), kWait), cycle);

    // With the far end no longer reading, the line fills up.
    if (cause == u"closed")
        comm().SetPortOpen(false);
    else if (cause == u"gone")
        line_->hangUp();

    // The wait handles events, so ticks go on until one of them, or the control itself, raises the
    // box.
    QTRY_COMPARE_WITH_TIMEOUT(catcher.count(), 1, kPatience);
    QVERIFY2(messages.contains(catcher.messages().first().text), qPrintable(catcher.messages().first().text));
    QCOMPARE(catcher.messages().first().title, QStringLiteral("visor1"));
    QVERIFY(!window_->isLoopAtivo());
    QVERIFY(!timer1().Enabled());

    // Nothing goes on failing or sending behind the box.
    if (cause == u"gone") {
        // After the hang-up the line is not read any more, so this only lets time pass: 300 ms is
        // 60 intervals of 5 ms, enough for a running timer to raise a second box.
        QTest::qWait(300);
    } else {
        // A full buffer may have taken the instruction frame and refused the text frame, which
        // leaves A0 80 at the end.
        QVERIFY(wholeCycles(quiet(5), cycle));
        QCOMPARE(quiet(5), QByteArray());
    }
    QCOMPARE(catcher.count(), 1);
    QVERIFY(!window_->isLoopAtivo());
}

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // The tests compare box titles with this same name.
    QApplication::setApplicationName(QStringLiteral("visor1"));
    TestPanelLoop test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_panelloop.moc"
