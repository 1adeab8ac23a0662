// SPDX-License-Identifier: MIT
#include "serial/transmitbudget.h"

#include <QTest>
#include <stdexcept>

namespace {

// A driver whose queue the test sets, counting how often it is asked.
struct FakeDriver {
    qint64 queued = 0;
    int asked = 0;
    TransmitBudget::AskDriver asker()
    {
        return [this] {
            ++asked;
            return queued;
        };
    }
};

using Count = TransmitBudget::DriverCount;

}  // namespace

class TestTransmitBudget : public QObject {
    Q_OBJECT

private slots:
    void fits_data();
    void fits();
    void remembersWhileQtQueueOnlyGrowsByWrites();
    void asksAgainWhenQtPassedBytesOn();
    void asksAnewOnRequest();
    void failedQuestionLeavesNoCount();
    void forgetAsksAgain();
};

void TestTransmitBudget::fits_data()
{
    QTest::addColumn<qsizetype>("bytes");
    QTest::addColumn<qint64>("held");
    QTest::addColumn<bool>("fits");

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
    QCOMPARE(TransmitBudget::Fits(bytes, held), fits);
}

void TestTransmitBudget::remembersWhileQtQueueOnlyGrowsByWrites()
{
    TransmitBudget budget;
    FakeDriver driver;
    driver.queued = 40;
    QCOMPARE(budget.Held(0, Count::Remembered, driver.asker()), 40);
    QCOMPARE(driver.asked, 1);
    budget.Wrote(0, 10, 10);
    driver.queued = 5;  // drained meanwhile: the remembered 40 still bounds it
    QCOMPARE(budget.Held(10, Count::Remembered, driver.asker()), 50);
    QCOMPARE(driver.asked, 1);
}

void TestTransmitBudget::asksAgainWhenQtPassedBytesOn()
{
    TransmitBudget budget;
    FakeDriver driver;
    driver.queued = 40;
    budget.Held(0, Count::Remembered, driver.asker());
    // Qt took some of the new bytes to the driver during the write.
    budget.Wrote(0, 10, 4);
    driver.queued = 46;
    QCOMPARE(budget.Held(4, Count::Remembered, driver.asker()), 50);
    QCOMPARE(driver.asked, 2);
    // Qt's queue changed since the question.
    QCOMPARE(budget.Held(0, Count::Remembered, driver.asker()), 46);
    QCOMPARE(driver.asked, 3);
}

void TestTransmitBudget::asksAnewOnRequest()
{
    TransmitBudget budget;
    FakeDriver driver;
    driver.queued = 300;
    budget.Held(0, Count::Remembered, driver.asker());
    driver.queued = 0;
    QCOMPARE(budget.Held(0, Count::Remembered, driver.asker()), 300);
    QCOMPARE(budget.Held(0, Count::AskedAnew, driver.asker()), 0);
    QCOMPARE(driver.asked, 2);
}

void TestTransmitBudget::failedQuestionLeavesNoCount()
{
    TransmitBudget budget;
    FakeDriver driver;
    budget.Held(0, Count::Remembered, driver.asker());
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             budget.Held(0, Count::AskedAnew, [] () -> qint64 { throw std::runtime_error("gone"); }));
    driver.queued = 7;
    QCOMPARE(budget.Held(0, Count::Remembered, driver.asker()), 7);
    QCOMPARE(driver.asked, 2);
}

void TestTransmitBudget::forgetAsksAgain()
{
    TransmitBudget budget;
    FakeDriver driver;
    driver.queued = 9;
    budget.Held(0, Count::Remembered, driver.asker());
    budget.Forget();
    driver.queued = 1;
    QCOMPARE(budget.Held(0, Count::Remembered, driver.asker()), 1);
    QCOMPARE(driver.asked, 2);
}

QTEST_APPLESS_MAIN(TestTransmitBudget)
#include "test_transmitbudget.moc"
