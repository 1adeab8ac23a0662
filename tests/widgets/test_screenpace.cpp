// SPDX-License-Identifier: MIT
#include "tests/guisupport/pacedlog.h"
#include "tests/guisupport/paintcounter.h"
#include "tests/support/patience.h"
#include "widgets/logview.h"
#include "widgets/screenpace.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QThread>
#include <algorithm>

using widgets::LogView;

class TestScreenPace : public QObject {
    Q_OBJECT

private slots:
    void pacedTextGoesInAtOnceAfterAQuietSpell();
    void pacedTextGoesInWithTheFirstArrivalAfterTheInterval();
    void pacedLogRepaintsOnceAnInterval();
};

void TestScreenPace::pacedTextGoesInAtOnceAfterAQuietSpell()
{
    PacedLog paced;
    QVERIFY(QTest::qWaitForWindowExposed(&paced.window));
    LogView* log = paced.log;
    const int interval = int(widgets::ScreenPace::kInterval.count());
    QTest::qWait(3 * interval);
    QSignalSpy dues(paced.pace, &widgets::ScreenPace::due);

    // After a quiet spell: once the handler that appends has returned, with
    // all it appended.
    log->appendText(QStringLiteral("a"));
    log->appendText(QStringLiteral("b"));
    QCOMPARE(log->document()->toRawText(), QString());
    QCoreApplication::processEvents();
    QCOMPARE(dues.count(), 1);
    QCOMPARE(log->document()->toRawText(), QStringLiteral("ab"));

    // Right after: held for the interval, not longer.
    QElapsedTimer sinceDue;
    sinceDue.start();
    log->appendText(QStringLiteral("c"));
    QCoreApplication::processEvents();
    QCOMPARE(log->document()->toRawText(), QStringLiteral("ab"));
    QTRY_COMPARE_WITH_TIMEOUT(log->document()->toRawText(), QStringLiteral("abc"), kPatience);
    QVERIFY(sinceDue.elapsed() >= interval - 1);
    QCOMPARE(dues.count(), 2);
}

void TestScreenPace::pacedTextGoesInWithTheFirstArrivalAfterTheInterval()
{
    PacedLog paced;
    QVERIFY(QTest::qWaitForWindowExposed(&paced.window));
    LogView* log = paced.log;
    const int interval = int(widgets::ScreenPace::kInterval.count());
    QTest::qWait(3 * interval);
    log->appendText(QStringLiteral("a"));
    QCoreApplication::processEvents();
    QElapsedTimer sinceDue;
    sinceDue.start();
    QCOMPARE(log->document()->toRawText(), QStringLiteral("a"));

    // Held half an interval after the due, and waiting for the deadline an
    // interval later.
    QTest::qWait(interval / 2);
    log->appendText(QStringLiteral("b"));
    QCoreApplication::processEvents();
    QCOMPARE(log->document()->toRawText(), QStringLiteral("a"));
    // An arrival once the interval has passed, before that deadline, takes
    // the held text along: no timer ran while the program slept.
    QThread::msleep(std::max<qint64>(interval + 2 - sinceDue.elapsed(), 0));
    log->appendText(QStringLiteral("c"));
    QCoreApplication::processEvents();
    QCOMPARE(log->document()->toRawText(), QStringLiteral("abc"));
}

void TestScreenPace::pacedLogRepaintsOnceAnInterval()
{
    PacedLog paced;
    // No cursor to blink: nothing but the appends asks for a repaint.
    paced.log->setReadOnly(true);
    QVERIFY(QTest::qWaitForWindowExposed(&paced.window));
    const int interval = int(widgets::ScreenPace::kInterval.count());
    QTest::qWait(3 * interval);
    QSignalSpy dues(paced.pace, &widgets::ScreenPace::due);
    const PaintCounter viewport(paced.log->viewport());

    // An arrival a millisecond, as at the line's rate, for ten intervals.
    QString all;
    QElapsedTimer streaming;
    streaming.start();
    while (streaming.elapsed() < 10 * interval) {
        const QString entry = QStringLiteral(" 4") + QString::number(all.size() % 10);
        paced.log->appendText(entry);
        all += entry;
        QTest::qWait(1);
    }
    const qint64 streamed = streaming.elapsed();
    // The block ends are no part of the text.
    QTRY_COMPARE_WITH_TIMEOUT(paced.log->document()->toRawText().remove(QChar::ParagraphSeparator), all, kPatience);
    QTest::qWait(2 * interval);
    // Dues come an interval apart, and each is one repaint of the log.
    QVERIFY2(dues.count() <= streamed / interval + 2, qPrintable(QString::number(dues.count())));
    QVERIFY2(viewport.paints <= dues.count(), qPrintable(QString::number(viewport.paints)));
    QVERIFY(viewport.paints > 0);
}

QTEST_MAIN(TestScreenPace)
#include "test_screenpace.moc"
