// SPDX-License-Identifier: MIT
// End to end through a real driver: rm52sim on the host end of the guest's
// 16550A. What either window writes shows on the simulated display, and the
// terminal's ACK comes back into the logs.

#include "basic/basicpanel.h"
#include "linekit/modemlines.h"
#include "panel/frmpainel.h"
#include "tests/guisupport/messagecatcher.h"
#include "tests/guisupport/windowfixture.h"
#include "tests/realdrivers/hostend.h"
#include "tests/support/patience.h"
#include "widgets/displaytextedit.h"
#include "widgets/logview.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QGroupBox>
#include <QTest>
#include <memory>

namespace {

// One space short of a full line: 39 characters, so displayLine() adds a single space to reach 40.
// The visor test never sets Text1 and still expects this text, so BasicPanel has to come up
// holding it.
const QByteArray kText = " TEXTE DO DISPLAY TECLADO RM 52 ZERVIK ";
constexpr int kColumns = 40;

// The simulator's line for a display that holds line1 and line2.
QString displayLine(const QByteArray& line1, const QByteArray& line2)
{
    // leftJustified() with true pads short text and also cuts long text, so both quoted parts have
    // exactly 40 characters. "LINHA 2" becomes 7 characters and 33 spaces, and an empty line
    // becomes 40 spaces.
    return QStringLiteral("display \"%1\" \"%2\"")
        .arg(QString::fromLatin1(line1.leftJustified(kColumns, ' ', true)),
             QString::fromLatin1(line2.leftJustified(kColumns, ' ', true)));
}

}  // namespace

class TestRealEndToEnd : public QObject, private WindowFixture<QWidget> {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void visor1WritesToTheSimulatedDisplay();
    void visorWritesToTheSimulatedDisplay();

private:
    template <typename Window>
    void show();
    // Waits until the simulator has printed line; false after patience.
    bool printed(const QString& line);
    QString log(const char* name) const { return find<widgets::LogView>(name)->text(); }

    QStringList printed_;
    QByteArray partial_;
    std::unique_ptr<MessageCatcher> catcher_;
};

// Port 1 is linked once for both tests. A failed check here makes Qt Test skip them.
void TestRealEndToEnd::initTestCase()
{
    const QString why = whyNoGuest();
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QVERIFY(!linekit::PtyModemLines::preloaded());
    QVERIFY(makeAliases());
    QVERIFY(aliases_->link(1, devicePath(GuestDevice::Uart)));
}

void TestRealEndToEnd::init()
{
    catcher_ = std::make_unique<MessageCatcher>();
    // The result is dropped on purpose. Both tests wait for the same blank display and the same
    // kText line, so output left from an earlier test could otherwise satisfy printed().
    HostEnd::simulatorOutput();
    printed_.clear();
    partial_.clear();
}

void TestRealEndToEnd::cleanup()
{
    // The window goes first, while the catcher is still there for a box raised during closing.
    closeWindow();
    catcher_.reset();
}

template <typename Window>
void TestRealEndToEnd::show()
{
    makeWindow<Window>();
    const QString failure = showWindow(Wait::Exposed, kPatience);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

bool TestRealEndToEnd::printed(const QString& line)
{
    const QDeadlineTimer deadline(kPatience);
    // Looks through every line since init(), so a line that came in before the call counts too.
    // Within one test each call therefore has to wait for a different display content.
    while (!printed_.contains(line)) {
        if (deadline.hasExpired()) {
            qWarning("rm52sim printed: %s", qPrintable(printed_.join(u'\n')));
            return false;
        }
        partial_ += HostEnd::simulatorOutput();
        qsizetype end;
        // A read may end in the middle of a line. With "ab\ncd" the line "ab" is stored and "cd"
        // stays in partial_ until its newline comes; decoding whole lines also keeps a multi-byte
        // character in one piece.
        while ((end = partial_.indexOf('\n')) >= 0) {
            printed_ << QString::fromUtf8(partial_.left(end));
            partial_.remove(0, end + 1);
        }
        // qWait() runs the event loop, so the window goes on working while the test waits.
        QTest::qWait(50);
    }
    return true;
}

void TestRealEndToEnd::visor1WritesToTheSimulatedDisplay()
{
    show<FrmPainel>();
    start(QStringLiteral("1"));
    QVERIFY(find<QGroupBox>("Inicia")->isHidden());
    press("Command4");
    QVERIFY(printed(displayLine({}, {})));
    find<widgets::DisplayTextEdit>("Text1")->setText(QString::fromLatin1(kText));
    press("Command3");
    QVERIFY(printed(displayLine(kText, {})));
    // Both frames answered with ACK, into both logs.
    QTRY_COMPARE_WITH_TIMEOUT(log("Text3"), QStringLiteral(" 6 6"), kPatience);
    QCOMPARE(log("Text2").remove(u' '), QStringLiteral("\u2406\u2406"));
    press("Command6");
    find<widgets::DisplayTextEdit>("Text1")->setText(QStringLiteral("LINHA 2"));
    press("Command3");
    QVERIFY(printed(displayLine(kText, "LINHA 2")));
    QCOMPARE(catcher_->count(), 0);
}

void TestRealEndToEnd::visorWritesToTheSimulatedDisplay()
{
    // There is no start() here: BasicPanel opens its port by itself.
    show<BasicPanel>();
    QCOMPARE(catcher_->count(), 0);
    press("Command4");
    QVERIFY(printed(displayLine({}, {})));
    QTRY_COMPARE_WITH_TIMEOUT(log("Text3"), QStringLiteral(" 6"), kPatience);
    press("Command3");
    QVERIFY(printed(displayLine(kText, {})));
    QTRY_COMPARE_WITH_TIMEOUT(log("Text3"), QStringLiteral(" 6 6"), kPatience);
    QCOMPARE(catcher_->count(), 0);
}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    TestRealEndToEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_reale2e.moc"
