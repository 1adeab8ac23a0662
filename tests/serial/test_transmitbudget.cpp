// SPDX-License-Identifier: MIT
#include "serial/transmitbudget.h"

#include <QList>
#include <QTest>
#include <stdexcept>
#include <utility>

namespace {

// A driver whose queue the test sets, counting how often it is asked.
struct FakeDriver {
    // Stays as set until the test changes it, since asking takes nothing out of the queue.
    qint64 queued = 0;
    bool fails = false;
    int asked = 0;
    serial::TransmitBudget::AskDriver asker()
    {
        // Captures the driver by pointer, so the driver must outlive the returned callable. The
        // count goes up before the throw, so a failed question counts as asked too.
        return [this] {
            ++asked;
            if (fails)
                throw std::runtime_error("gone");
            return queued;
        };
    }
};

using Count = serial::TransmitBudget::DriverCount;

// One call on the budget in a scenario.
struct Step {
    // HeldFails makes the same call as Held, but with a driver that throws; its step checks the
    // exception instead of an answer.
    enum class Call { Held, HeldFails, Wrote, PassedOn, Forget };
    Call call;
    qint64 qtQueued = 0;  // Held: Qt's queue now; Wrote, passedOn: Qt's queue before
    Count count = Count::Remembered;
    qint64 driverQueued = 0;  // Held: the driver's queue, should it be asked
    qint64 held = 0;          // Held: the answer
    // A running total over the whole row, not per step, and it includes questions that failed.
    int asked = 0;            // Held: the driver's questions so far
    qint64 written = 0;       // Wrote
    qint64 queuedAfter = 0;   // Wrote, passedOn: Qt's queue after
};
using Call = Step::Call;

}  // namespace

// Stands outside the unnamed namespace because the macro specializes a Qt template, which has to
// happen at global scope.
Q_DECLARE_METATYPE(QList<Step>)

class TestTransmitBudget : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a test with its rows by the _data suffix, so rename both together.
    void fits_data();
    void fits();
    void driverCount_data();
    void driverCount();
};

void TestTransmitBudget::fits_data()
{
    QTest::addColumn<qsizetype>("bytes");
    QTest::addColumn<qint64>("held");
    QTest::addColumn<bool>("fits");

    // The casts matter: a streamed value must have exactly its column's type. The rows pin the
    // limit at 512 bytes, with bytes and held added up: 12 + 500 fits, 13 + 500 does not.
    QTest::newRow("a whole buffer into an empty one") << qsizetype(512) << qint64(0) << true;
    QTest::newRow("one byte over") << qsizetype(513) << qint64(0) << false;
    QTest::newRow("exactly what is free") << qsizetype(12) << qint64(500) << true;
    QTest::newRow("one more than free") << qsizetype(13) << qint64(500) << false;
    QTest::newRow("nothing into a full one") << qsizetype(0) << qint64(512) << true;
}

void TestTransmitBudget::fits()
{
    QFETCH(qsizetype, bytes);
    QFETCH(qint64, held);
    QFETCH(bool, fits);
    QCOMPARE(serial::TransmitBudget::fits(bytes, held), fits);
}

void TestTransmitBudget::driverCount_data()
{
    QTest::addColumn<QList<Step>>("steps");

    // The write takes Qt's queue from 0 to 10, all 10 bytes still there, so the count stays
    // usable: 10 + 40 = 50 without a second question.
    QTest::newRow("remembered while Qt's queue only grows by writes") << QList<Step>{
        {.call = Call::Held, .driverQueued = 40, .held = 40, .asked = 1},
        {.call = Call::Wrote, .qtQueued = 0, .written = 10, .queuedAfter = 10},
        // Drained meanwhile: the remembered 40 still bounds it.
        {.call = Call::Held, .qtQueued = 10, .driverQueued = 5, .held = 50, .asked = 1},
    };
    // After writing 10 bytes Qt's queue holds 4, not 10, so 6 went to the driver. The next answer
    // needs a new question: 4 + 46 = 50.
    QTest::newRow("asked again when Qt passed bytes on") << QList<Step>{
        {.call = Call::Held, .driverQueued = 40, .held = 40, .asked = 1},
        // Qt took some of the new bytes to the driver during the write.
        {.call = Call::Wrote, .qtQueued = 0, .written = 10, .queuedAfter = 4},
        {.call = Call::Held, .qtQueued = 4, .driverQueued = 46, .held = 50, .asked = 2},
        // Qt's queue changed since the question.
        {.call = Call::Held, .qtQueued = 0, .driverQueued = 46, .held = 46, .asked = 3},
    };
    // Passing on moves bytes between the two queues and leaves the sum alone: 40 + 10 = 50 with
    // Qt's queue empty. Then 4 of the next 10 move, giving 54 + 6 = 60.
    QTest::newRow("bytes passed on count into the remembered driver's") << QList<Step>{
        {.call = Call::Held, .driverQueued = 40, .held = 40, .asked = 1},
        {.call = Call::Wrote, .qtQueued = 0, .written = 10, .queuedAfter = 10},
        {.call = Call::PassedOn, .qtQueued = 10, .queuedAfter = 0},
        {.call = Call::Held, .qtQueued = 0, .driverQueued = 3, .held = 50, .asked = 1},
        // Part of the next frame stayed in Qt's queue.
        {.call = Call::Wrote, .qtQueued = 0, .written = 10, .queuedAfter = 10},
        {.call = Call::PassedOn, .qtQueued = 10, .queuedAfter = 6},
        {.call = Call::Held, .qtQueued = 6, .driverQueued = 3, .held = 60, .asked = 1},
    };
    // The count was taken with Qt's queue at 0, but the passing on starts from 10. Adding those
    // bytes would give 50; the budget asks again and gets 12.
    QTest::newRow("passed on from a queue the count did not see") << QList<Step>{
        {.call = Call::Held, .driverQueued = 40, .held = 40, .asked = 1},
        {.call = Call::PassedOn, .qtQueued = 10, .queuedAfter = 0},
        {.call = Call::Held, .qtQueued = 0, .driverQueued = 12, .held = 12, .asked = 2},
    };
    QTest::newRow("asked anew on request") << QList<Step>{
        {.call = Call::Held, .driverQueued = 300, .held = 300, .asked = 1},
        {.call = Call::Held, .driverQueued = 0, .held = 300, .asked = 1},
        {.call = Call::Held, .count = Count::AskedAnew, .driverQueued = 0, .held = 0, .asked = 2},
    };
    // The failure is question two, so the last step expects three. That step only requests a
    // remembered count, yet the driver is asked because none is left.
    QTest::newRow("a failed question leaves no count") << QList<Step>{
        {.call = Call::Held, .driverQueued = 0, .held = 0, .asked = 1},
        {.call = Call::HeldFails, .count = Count::AskedAnew},
        {.call = Call::Held, .driverQueued = 7, .held = 7, .asked = 3},
    };
    QTest::newRow("forgotten, it asks again") << QList<Step>{
        {.call = Call::Held, .driverQueued = 9, .held = 9, .asked = 1},
        {.call = Call::Forget},
        {.call = Call::Held, .driverQueued = 1, .held = 1, .asked = 2},
    };
}

void TestTransmitBudget::driverCount()
{
    QFETCH(QList<Step>, steps);

    serial::TransmitBudget budget;
    FakeDriver driver;
    // Each answer and the questions so far, a pair a Held step.
    QList<std::pair<qint64, int>> seen;
    QList<std::pair<qint64, int>> expected;
    // One budget and one driver serve the whole row, so each step builds on the state its
    // predecessors left.
    for (const Step& step : steps) {
        driver.queued = step.driverQueued;
        driver.fails = step.call == Call::HeldFails;
        switch (step.call) {
        case Call::Held:
            // Braces evaluate left to right, so the count is read after held() has had its chance
            // to ask.
            seen.append({budget.held(step.qtQueued, step.count, driver.asker()), driver.asked});
            expected.append({step.held, step.asked});
            break;
        case Call::HeldFails:
            // Adds no pair to the lists; the failed question shows up in the total of the next
            // Held step.
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, budget.held(step.qtQueued, step.count, driver.asker()));
            break;
        case Call::Wrote:
            budget.wrote(step.qtQueued, step.written, step.queuedAfter);
            break;
        case Call::PassedOn:
            budget.passedOn(step.qtQueued, step.queuedAfter);
            break;
        case Call::Forget:
            budget.forget();
            break;
        }
    }
    // Comparing once at the end lets a row run through all its steps even after a wrong answer.
    QCOMPARE(seen, expected);
}

QTEST_APPLESS_MAIN(TestTransmitBudget)
#include "test_transmitbudget.moc"
