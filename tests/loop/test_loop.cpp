// SPDX-License-Identifier: MIT
#include "loop/looptexts.h"
#include "loop/looptimer.h"
#include "tests/support/tickgrid.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

using namespace loop;

// Checks the loop's fixed texts, the reading of a typed rate, and when LoopTimer ticks. The timer
// tests count its Timer signals and decide themselves when the event loop runs: msleep lets ticks
// fall due unhandled, while processEvents, qWait and the QTRY macros let them through. The timer
// ticks only while it is enabled with an interval above zero, and the two may be set in either
// order. Stopping it or giving it a new interval drops a tick that is already due.
class TestLoop : public QObject {
    Q_OBJECT

private slots:
    void loopDefaultTextStartsLine2WithItsFourthGroup();
    void fillTextIsTheDigitsEightTimes();
    void convertRate_data();
    void convertRate();
    void timerAtIntervalZeroNeverTicks();
    void timerTicksOnlyWhileEnabled();
    void timerRefusesIntervalsOutOfRange();
    void missedTicksAreNotCaughtUp();
    void ticksKeepTheirGrid_data();
    void ticksKeepTheirGrid();
    void dueTickIsForgottenBySettingTheTimer_data();
    void dueTickIsForgottenBySettingTheTimer();
};

void TestLoop::loopDefaultTextStartsLine2WithItsFourthGroup()
{
    const QString group = "8-8-8= Teste";
    // A group has 12 characters, so three with single blanks between them make 38; two blanks more
    // start the fourth group at 40, and 38 + 2 + 38 is 78.
    QCOMPARE(kLoopDefaultText.size(), 78);
    QCOMPARE(kLoopDefaultText.count(group), 6);
    QCOMPARE(kLoopDefaultText.mid(38, 2), QString("  "));
    QCOMPARE(kLoopDefaultText.mid(40, 12), group);
    QCOMPARE(kLoopDefaultText,
             QStringList({group, group, group}).join(' ') + "  " + QStringList({group, group, group}).join(' '));
}

void TestLoop::fillTextIsTheDigitsEightTimes()
{
    QCOMPARE(kFillText, QString("0123456789").repeated(8));
}

void TestLoop::convertRate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("rate");  // -1: refused

    QTest::newRow("default") << "100" << 100;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("largest") << "65535" << 65535;
    QTest::newRow("leading zeros") << "0010" << 10;
    QTest::newRow("many leading zeros") << "0000000100" << 100;
    QTest::newRow("blanks around") << " 50 " << 50;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("blanks only") << "   " << -1;
    QTest::newRow("letters") << "abc" << -1;
    QTest::newRow("digits then letters") << "10ms" << -1;
    QTest::newRow("negative") << "-5" << -1;
    QTest::newRow("plus sign") << "+5" << -1;
    QTest::newRow("too large") << "65536" << -1;
    QTest::newRow("far too large") << "70000" << -1;
    QTest::newRow("fraction") << "1.5" << -1;
    QTest::newRow("blank inside") << "1 0" << -1;
    // U+0661 counts as a digit in Unicode, but only 0 to 9 are read.
    QTest::newRow("arabic-indic digit") << QString(QChar(0x0661)) << -1;
}

void TestLoop::convertRate()
{
    QFETCH(QString, text);
    QFETCH(int, rate);
    // Qualified because the test slot of the same name hides the function.
    const std::optional<int> converted = loop::convertRate(text);
    QCOMPARE(converted.value_or(-1), rate);
}

void TestLoop::timerAtIntervalZeroNeverTicks()
{
    LoopTimer timer;
    QSignalSpy ticks(&timer, &LoopTimer::Timer);
    timer.SetInterval(0);
    timer.SetEnabled(true);
    // Enabled reports the setting, isTicking whether ticks will come; at interval 0 they differ.
    QVERIFY(timer.Enabled());
    QVERIFY(!timer.isTicking());
    // A QTimer at 0 would fire on every one of these passes.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 50)
        QCoreApplication::processEvents();
    QCOMPARE(ticks.count(), 0);
}

void TestLoop::timerTicksOnlyWhileEnabled()
{
    LoopTimer timer;
    QSignalSpy ticks(&timer, &LoopTimer::Timer);
    timer.SetEnabled(true);
    // Enabled while the interval was still 0, the timer starts here.
    timer.SetInterval(5);
    QVERIFY(timer.isTicking());
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 3, 5000);

    timer.SetEnabled(false);
    QVERIFY(!timer.isTicking());
    const int seen = ticks.count();
    QTest::qWait(30);
    QCOMPARE(ticks.count(), seen);
    QCOMPARE(timer.Interval(), 5);
}

void TestLoop::timerRefusesIntervalsOutOfRange()
{
    LoopTimer timer;
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, timer.SetInterval(-1));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, timer.SetInterval(65536));
    // A refused interval leaves the earlier one in place.
    QCOMPARE(timer.Interval(), 0);
}

void TestLoop::missedTicksAreNotCaughtUp()
{
    LoopTimer timer;
    QSignalSpy ticks(&timer, &LoopTimer::Timer);
    timer.SetInterval(5);
    timer.SetEnabled(true);
    for (int round = 1; round <= 3; ++round) {
        // Held up for many intervals without handling events.
        QThread::msleep(60);
        // Twelve intervals passed during the sleep, yet one tick comes out of it.
        QCoreApplication::processEvents();
        QCOMPARE(ticks.count(), round);
    }
}

void TestLoop::ticksKeepTheirGrid_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("handlerMs");  // how long each tick's handler keeps the thread
    QTest::addColumn<int>("ticks");
    QTest::addColumn<int>("driftMs");  // how much later a tick may come than the one before, as a rule

    // A timer that counted from each tick's end would drift by the handler's time.
    QTest::newRow("20 ms, a slow handler") << 20 << 8 << 20 << 4;
    // In both rows the allowed drift is half the handler's time, so a timer that slips by the
    // whole of it fails.
    QTest::newRow("the loop's 100 ms, a slow handler") << 100 << 30 << 10 << 15;
}

void TestLoop::ticksKeepTheirGrid()
{
    QFETCH(int, interval);
    QFETCH(int, handlerMs);
    QFETCH(int, ticks);
    QFETCH(int, driftMs);

    LoopTimer timer;
    QElapsedTimer clock;
    QList<qint64> at;
    connect(&timer, &LoopTimer::Timer, this, [&] {
        // Noted before the sleep, so the handler's own time is not counted in.
        at << clock.nsecsElapsed() / 1000000;
        QThread::msleep(handlerMs);
    });
    timer.SetInterval(interval);
    // Started before the timer, so that no tick can look earlier than it was.
    clock.start();
    timer.SetEnabled(true);
    // Five times the ideal run plus 5 s: 7 s for 20 ticks of 20 ms, which should take 0.4 s.
    QTRY_VERIFY_WITH_TIMEOUT(at.size() >= ticks, 5 * ticks * interval + 5000);
    timer.SetEnabled(false);
    // Tick k is due k intervals after the start, never before; one the test
    // was stalled past stays missed, and the next is on the grid again.
    const TickGrid grid = fitToGrid(at, interval);
    // Medians let a few stalled or missed ticks pass but not a steady slip.
    QVERIFY2(grid.inOrder && grid.medianStep == 1 && grid.medianDriftMs <= driftMs, qPrintable(grid.ticks));
}

void TestLoop::dueTickIsForgottenBySettingTheTimer_data()
{
    QTest::addColumn<bool>("stop");
    QTest::newRow("switched off") << true;
    QTest::newRow("new interval") << false;
}

void TestLoop::dueTickIsForgottenBySettingTheTimer()
{
    QFETCH(bool, stop);
    LoopTimer timer;
    QSignalSpy ticks(&timer, &LoopTimer::Timer);
    timer.SetInterval(5);
    timer.SetEnabled(true);
    // A tick falls due while no event is handled ...
    QThread::msleep(30);
    // ... and is dropped by what comes before the event loop sees it.
    if (stop)
        timer.SetEnabled(false);
    else
        timer.SetInterval(60000);
    // Several passes, so that a tick still queued would be delivered; the 60 s interval is too
    // long to add one of its own.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(ticks.count(), 0);
    QCOMPARE(timer.isTicking(), !stop);
}

QTEST_GUILESS_MAIN(TestLoop)
#include "test_loop.moc"
