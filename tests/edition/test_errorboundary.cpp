// SPDX-License-Identifier: MIT
#include "edition/errorboundary.h"
#include "serial/commerror.h"
#include "tests/guisupport/messagecatcher.h"
#include "tests/support/patience.h"

#include <QApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <cerrno>
#include <stdexcept>
#include <system_error>

using edition::ErrorBoundary;

// Feeds errors to an ErrorBoundary and checks which ones reach a message box, with what text, and
// which go only to the log. Errors enter through a connected signal handler, a callable given to
// run, or a direct report or reportText, and MessageCatcher keeps the boxes that come up in order.
// Boxes appear only once the event loop runs, so the tests raise errors first and then wait on the
// catcher's count. An expected warning has to be announced with ignoreMessage before the call that
// logs it, and Qt Test fails a test whose announced message never comes.
class TestErrorBoundary : public QObject {
    Q_OBJECT

private slots:
    void boundaryReportsOnceAfterTheHandler();
    void boundaryDoesNotStackBoxes();
    void boundaryShowsALostDeviceOnceTheBoxCloses();
    void boundaryReportsOtherExceptions_data();
    void boundaryReportsOtherExceptions();
};

void TestErrorBoundary::boundaryReportsOnceAfterTheHandler()
{
    // The box title is compared with this name further down, so it has to be set before any box is
    // made.
    QApplication::setApplicationName(QStringLiteral("visor1"));
    QWidget window;
    ErrorBoundary boundary(&window);
    QPushButton button(&window);
    MessageCatcher catcher;
    // A local class cannot carry Q_OBJECT; connecting by pointer to member works without it.
    struct Receiver : QObject {
        void fail() { throw serial::CommError(serial::CommErrorCode::PortNotOpen); }
    } receiver;
    boundary.connectHandler(&button, &QPushButton::clicked, &receiver, &Receiver::fail);

    // Not shown inside the handler: click() returns before any box opens.
    button.click();
    QCOMPARE(catcher.count(), 0);
    // Pending already: a second failure now goes to the log, not into a box.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Not shown, another error box is pending: Erro 8007"));
    button.click();
    // Two clicks, one box: the wait runs the event loop, which lets the pending box open.
    QTRY_COMPARE_WITH_TIMEOUT(catcher.count(), 1, kPatience);
    const CaughtMessage& box = catcher.messages().first();
    QCOMPARE(box.text, QStringLiteral("Erro 8007: A porta não está aberta"));
    QCOMPARE(box.informativeText, QString());
    QCOMPARE(box.title, QStringLiteral("visor1"));
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // The box must be gone before the next report, because a pending one would send that error to
    // the log instead.
    QVERIFY(!QApplication::activeModalWidget());

    // The program goes on: the next failure is reported in its turn.
    // The system's cause in Portuguese, never its own English words.
    boundary.report(serial::CommError(serial::CommErrorCode::DeviceGone, QStringLiteral("/dev/pts/9"),
                                      QStringLiteral("I/O error"), EIO));
    QTRY_COMPARE_WITH_TIMEOUT(catcher.count(), 2, kPatience);
    QCOMPARE(catcher.messages().at(1).text, QStringLiteral("Erro 8009: Dispositivo desconectado"));
    // The path comes first, then a sentence chosen from EIO; the "I/O error" text passed in
    // appears nowhere.
    QCOMPARE(catcher.messages().at(1).informativeText,
             QStringLiteral("/dev/pts/9\nO dispositivo respondeu com erro de entrada e saída."));
}

void TestErrorBoundary::boundaryDoesNotStackBoxes()
{
    QWidget window;
    ErrorBoundary boundary(&window);
    MessageCatcher catcher;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Not shown, another error box is pending: Erro 8008"));
    // The first error takes the box and the second, 8008, is only logged. Swapping these two lines
    // would break both the expected warning and the expected text.
    boundary.run([] { throw serial::CommError(serial::CommErrorCode::PortNotOpen); });
    boundary.run([] { throw serial::CommError(serial::CommErrorCode::TransmitBufferFull); });
    QTRY_COMPARE_WITH_TIMEOUT(catcher.count(), 1, kPatience);
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(catcher.messages().first().text, QStringLiteral("Erro 8007: A porta não está aberta"));
    // A callable that throws nothing must add no box; processing events gives a wrongly queued one
    // the chance to show up.
    boundary.run([] {});
    QCoreApplication::processEvents();
    QCOMPARE(catcher.count(), 1);
}

void TestErrorBoundary::boundaryShowsALostDeviceOnceTheBoxCloses()
{
    QWidget window;
    ErrorBoundary boundary(&window);
    MessageCatcher catcher;
    const serial::CommError lost(serial::CommErrorCode::DeviceGone, QStringLiteral("/dev/ttyUSB0"), {}, ENOENT);
    // The event loop has not run yet, so this box is still pending when the two losses below are
    // reported.
    boundary.run([] { throw serial::CommError(serial::CommErrorCode::TransmitBufferFull); });
    // The device goes while the box of a full buffer waits: the loss is
    // shown after it, once however often it is reported.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Shown once the box that is open closes: Erro 8009"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Not shown, another error box is pending: Erro 8009"));
    boundary.report(lost);
    boundary.report(lost);
    // Three errors give two boxes: the full buffer, then the first loss. The second loss is only
    // logged.
    QTRY_COMPARE_WITH_TIMEOUT(catcher.count(), 2, kPatience);
    QCOMPARE(catcher.messages().at(0).text, QStringLiteral("Erro 8008: Buffer de transmissão cheio"));
    QCOMPARE(catcher.messages().at(1).text, QStringLiteral("Erro 8009: Dispositivo desconectado"));
    QCOMPARE(catcher.messages().at(1).informativeText,
             QStringLiteral("/dev/ttyUSB0\nO sistema não encontra o dispositivo."));

    // A loss reported while its own box waits is not shown again.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Not shown, another error box is pending: Erro 8009"));
    // No other box is pending now, so the first report takes the box itself and the count goes
    // from 2 to 3.
    boundary.report(lost);
    boundary.report(lost);
    QTRY_COMPARE_WITH_TIMEOUT(catcher.count(), 3, kPatience);
    // The wait above ends as soon as the count is 3, so a surplus fourth box needs this extra time
    // to appear.
    QTest::qWait(200);
    QCOMPARE(catcher.count(), 3);
}

// The kind column selects the branch that raises the error; text is the whole text expected in the
// box.
void TestErrorBoundary::boundaryReportsOtherExceptions_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");

    QTest::newRow("the program's own") << "logic"
                                       << "Erro interno do programa";
    QTest::newRow("the system's") << "system" << QStringLiteral("Erro: O dispositivo recusa a configuração da linha.");
    // The "Erro: " prefix is added on the way, as the string handed to reportText lacks it.
    QTest::newRow("written for the operator") << "operator"
                                              << "Erro: O contador \"Erro\" não foi incrementado.";
}

void TestErrorBoundary::boundaryReportsOtherExceptions()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);

    QWidget window;
    ErrorBoundary boundary(&window);
    MessageCatcher catcher;
    // The exception's own words, in English, go to the log and never to a box.
    if (kind == u"logic") {
        QTest::ignoreMessage(QtWarningMsg, "Unexpected error: interval 70000");
        boundary.run([] { throw std::out_of_range("interval 70000"); });
    } else if (kind == u"system") {
        // std::system_error joins the given text and the message for EINVAL with a colon, which
        // makes up this line.
        QTest::ignoreMessage(QtWarningMsg, "Unexpected error: timerfd_settime: Invalid argument");
        boundary.run([] { throw std::system_error(EINVAL, std::generic_category(), "timerfd_settime"); });
    } else {
        boundary.reportText(QStringLiteral("O contador \"Erro\" não foi incrementado."));
    }
    QTRY_COMPARE_WITH_TIMEOUT(catcher.count(), 1, kPatience);
    QCOMPARE(catcher.messages().first().text, text);
    QCOMPARE(catcher.messages().first().informativeText, QString());
}

// The tests create widgets, which need the QApplication this macro sets up.
QTEST_MAIN(TestErrorBoundary)
#include "test_errorboundary.moc"
