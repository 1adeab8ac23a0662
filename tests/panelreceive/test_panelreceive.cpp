// SPDX-License-Identifier: MIT
#include "panel/frmpainel.h"
#include "serial/mscomm.h"
#include "tests/guisupport/findcontrol.h"
#include "tests/guisupport/messagecatcher.h"
#include "tests/guisupport/shown.h"
#include "tests/guisupport/textentry.h"
#include "tests/guisupport/windowfixture.h"
#include "tests/support/hex.h"
#include "tests/support/patience.h"
#include "widgets/logview.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QThread>
#include <fcntl.h>
#include <memory>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr int kPort = 4;
const QByteArray kSentinel = QByteArray::fromHex("A001");  // what "Limpar Display" sends

// Builds one echo frame, the two bytes A5 01 followed by the key, so 'A' (41) gives A5 01 41.
// Every frame is three bytes long, which the tests with a full transmit buffer rely on when they
// turn byte counts into key counts.
QByteArray echo(char byte)
{
    return QByteArray::fromHex("A501") + byte;
}

QByteArray echoFramesOf(const QByteArray& bytes)
{
    QByteArray frames;
    for (const char byte : bytes)
        frames += echo(byte);
    return frames;
}

// " <hex>" for each byte, written out here apart from the monitor's own code.
QString hexEntries(const QByteArray& bytes)
{
    QString entries;
    // The cast keeps bytes from 80 up out of the negative range where char is signed, so FF reads
    // as 255. Nothing is padded: 0A becomes " A" and 41 becomes " 41", so an entry takes two or
    // three characters, and the length sums in the tests depend on that.
    for (const char byte : bytes)
        entries += u' ' + QString::number(quint8(byte), 16).toUpper();
    return entries;
}

}  // namespace

// Drives the real window over a serial line whose far end the tests hold. Qt Test runs init() and
// cleanup() around each data row, so every row has a fresh line, window and spy. Tests put bytes
// in through deliver(), read the logs and counters from the widgets, and collect what the window
// sent back with sentUpToSentinel().
class TestPanelReceive : public QObject, private WindowFixture<FrmPainel> {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void chunks_data();
    void chunks();
    void otherEventReadsNothing();
    void trimBoundaries_data();
    void trimBoundaries();
    void passingSixHundredWithinOneNotification();
    void counters_data();
    void counters();
    void anyChunkingGivesTheSameTotals();
    void longChunkLeavesTheOperatorAlone();
    void burstEndsPaintedAsItStands();
    void echoFailingWithTransmitBufferFull();
    void deviceLostBehindAFullBufferBox();

private:
    widgets::LogView* log(const char* name) const { return find<widgets::LogView>(name); }
    QLineEdit* counter(const char* name) const { return find<QLineEdit>(name); }
    // Writes bytes on the far end, waits until all of them wait at the device
    // end, and only then lets the window take them: one notification, one
    // chunk. An empty chunk is a notification with nothing waiting.
    void deliver(const QByteArray& bytes);
    int waitingAtDevice() const;
    // Everything the far end reads up to the frame of "Limpar Display",
    // which follows whatever the window sent before.
    QByteArray sentUpToSentinel();

    // Counts the control's OnComm signals. deliver() measures against the count it finds on entry,
    // while some tests compare the absolute count, which works because init() makes a new spy for
    // each row.
    std::unique_ptr<QSignalSpy> notifications_;
    // A second descriptor on the device the window reads, kept for asking the length of its input
    // queue. The value -1 means that none is open.
    int deviceEnd_ = -1;
};

// The application name set here is the title that counters() expects on the message boxes.
void TestPanelReceive::initTestCase()
{
    QApplication::setApplicationName(QStringLiteral("visor1"));
    QVERIFY(makeAliases());
}

// The order matters: the line must exist before its device can be opened, and the spy is attached
// after start() so that its count begins at zero with the port already open.
void TestPanelReceive::init()
{
    const QString noLine = openLine(kPort);
    QVERIFY2(noLine.isEmpty(), qPrintable(noLine));
    // Opened before the window takes the device exclusively; only asked how
    // many bytes wait, never read.
    deviceEnd_ = ::open(QFile::encodeName(line_->devicePath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(deviceEnd_ >= 0);

    const QString noWindow = showWindow(Wait::Exposed, kPatience);
    QVERIFY2(noWindow.isEmpty(), qPrintable(noWindow));
    start(QString::number(kPort));
    // The hidden group box is the sign that start() got the window past its opening stage; the
    // tests would otherwise run against a port that was never opened.
    QVERIFY(find<QGroupBox>("Inicia")->isHidden());
    notifications_ = std::make_unique<QSignalSpy>(&comm(), &serial::MSComm::OnComm);
    QVERIFY(notifications_->isValid());
    // Makes a warning that begins with "Not shown" fail the running test. Qt Test forgets such
    // patterns when a test function ends, so this belongs in init() and not in initTestCase().
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^Not shown")));
}

// Releases things in reverse: the spy before the window, and the window before the extra
// descriptor on its device. The descriptor may still be -1 if init() stopped early, hence the
// check, and it is set back to -1 so that the next row starts clean.
void TestPanelReceive::cleanup()
{
    notifications_.reset();
    window_.reset();
    if (deviceEnd_ >= 0)
        ::close(deviceEnd_);
    deviceEnd_ = -1;
    closeWindow();
}

// FIONREAD reports the number of queued input bytes without taking them. A failed call gives -1,
// which differs from every count the tests compare with and keeps the waiting loops going until
// their deadline.
int TestPanelReceive::waitingAtDevice() const
{
    int waiting = -1;
    if (::ioctl(deviceEnd_, FIONREAD, &waiting) != 0)
        return -1;
    return waiting;
}

// A failed check in here returns from this helper and marks the test as failed, but the calling
// test function still goes on to its next statement.
void TestPanelReceive::deliver(const QByteArray& bytes)
{
    const qsizetype before = notifications_->count();
    if (bytes.isEmpty()) {
        // With no bytes there is nothing to raise a notification, so the handler is called
        // directly. That requires the event code to be the receive code already, which means an
        // earlier chunk must have been delivered in the same test. The spy does not count this
        // call.
        QCOMPARE(comm().CommEvent(), serial::MSComm::kComEvReceive);
        QCOMPARE(waitingAtDevice(), 0);
        window_->MSComm1_OnComm();
        return;
    }
    QVERIFY(line_->write(bytes));
    // The event loop stays still meanwhile, so the control cannot read a part.
    const QDeadlineTimer deadline(kPatience);
    // Sleeping instead of processing events is what holds the chunk together. If the deadline
    // passes, the loop just ends and the comparison after it reports how many bytes had come.
    while (waitingAtDevice() < bytes.size() && !deadline.hasExpired())
        QThread::msleep(1);
    QCOMPARE(waitingAtDevice(), int(bytes.size()));
    // This wait turns the event loop, and here the window takes the bytes. The count has to rise
    // by one and the queue has to be empty afterwards, which together show that a single
    // notification took the whole chunk.
    QTRY_COMPARE_WITH_TIMEOUT(notifications_->count(), before + 1, kPatience);
    QCOMPARE(waitingAtDevice(), 0);
    QVERIFY(waitUntilShown(*window_));
}

// Clicks the button whose frame is A0 01 and reads until that frame turns up. An echoed A0 cannot
// end the reading early: after A5 01 A0 comes either A5 of the next frame or the real A0 01.
QByteArray TestPanelReceive::sentUpToSentinel()
{
    QTest::mouseClick(find<QPushButton>("Command4"), Qt::LeftButton);
    QByteArray sent;
    while (!sent.endsWith(kSentinel)) {
        // Reading one byte at a time stops exactly behind the sentinel, so nothing after it is
        // consumed. If no byte comes in time, the returned text carries a marker that makes the
        // caller's comparison fail and shows what had arrived.
        const QByteArray more = line_->read(1, std::chrono::milliseconds(kPatience));
        if (more.isEmpty())
            return sent + "<nothing more came>";
        sent += more;
    }
    sent.chop(kSentinel.size());
    return sent;
}

// The expected values follow one scheme: text2 is the text log, text3 the hex log, text6 the
// number of 15 bytes and text7 the number of bytes that are neither 06 nor 15. Those other bytes
// are also the ones echoed when eco is checked.
void TestPanelReceive::chunks_data()
{
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<int>("ecoState");
    QTest::addColumn<bool>("check1");
    QTest::addColumn<QString>("text2");
    QTest::addColumn<QString>("text3");
    QTest::addColumn<QString>("text6");
    QTest::addColumn<QString>("text7");
    QTest::addColumn<QByteArray>("echoes");

    // The column holds an int and not a bool because the check box has a third, partially checked
    // state that one row needs.
    const int on = Qt::Checked;
    const int off = Qt::Unchecked;
    QTest::newRow("ACK alone, eco") << QByteArrayList{hex("06")} << on << false << QStringLiteral(" \u2406") << " 6"
                                    << "0"
                                    << "0" << QByteArray();
    QTest::newRow("NAK alone, eco") << QByteArrayList{hex("15")} << on << false << QStringLiteral(" \u2415") << " 15"
                                    << "1"
                                    << "0" << QByteArray();
    // The character "6" is byte 36, an ordinary key that is counted and echoed, unlike the control
    // byte 06.
    QTest::newRow("the character 6, eco") << QByteArrayList{hex("36")} << on << false << " 6"
                                          << " 36"
                                          << "0"
                                          << "1" << hex("A50136");
    QTest::newRow("ACK NAK A, eco") << QByteArrayList{hex("061541")} << on << false << QStringLiteral(" \u2406\u2415A")
                                    << " 6 15 41"
                                    << "1"
                                    << "1" << hex("A50141");
    // Ticking Check1 as well leaves logs, counters and echoes as eco alone determines them.
    QTest::newRow("A B, eco and Check1") << QByteArrayList{"AB"} << on << true << " AB"
                                         << " 41 42"
                                         << "0"
                                         << "2" << hex("A50141A50142");
    QTest::newRow("A B, no eco") << QByteArrayList{"AB"} << off << false << " AB"
                                 << " 41 42"
                                 << "0"
                                 << "2" << QByteArray();
    // The partially checked state counts as off: the byte is logged and counted, but no frame goes
    // out.
    QTest::newRow("greyed eco does not echo") << QByteArrayList{"A"} << int(Qt::PartiallyChecked) << false << " A"
                                              << " 41"
                                              << "0"
                                              << "1" << QByteArray();
    // Control bytes appear in the text log as the Unicode control pictures, 2400 plus the byte, so
    // 0A shows as U+240A and breaks no line. The hex log has them unpadded, as " 0 A FF".
    QTest::newRow("NUL, line feed, FF") << QByteArrayList{hex("000AFF")} << off << false
                                        << QStringLiteral(" \u2400\u240A\u00FF") << " 0 A FF"
                                        << "0"
                                        << "3" << QByteArray();
    // The text log decodes bytes as Windows-1252, so 80 shows as U+20AC, and 7F gets its own
    // picture U+2421. The echo carries the raw byte and not the decoded character: 80 goes back as
    // A5 01 80.
    QTest::newRow("Windows-1252 bytes, eco") << QByteArrayList{hex("80A0A57F")} << on << false
                                             << QStringLiteral(" \u20AC\u00A0\u00A5\u2421") << " 80 A0 A5 7F"
                                             << "0"
                                             << "4" << echoFramesOf(hex("80A0A57F"));
    // Each notification puts one blank before its chunk in the text log, while the hex log has a
    // blank before each byte. The counters add up across both chunks.
    QTest::newRow("two notifications, eco") << QByteArrayList{hex("4106"), hex("151542")} << on << false
                                            << QStringLiteral(" A\u2406 \u2415\u2415B") << " 41 6 15 15 42"
                                            << "2"
                                            << "2" << hex("A50141A50142");
    // The empty string takes the branch of deliver() that calls the handler directly. It leaves
    // its blank in the text log and nothing in the hex log.
    QTest::newRow("an empty chunk adds one blank") << QByteArrayList{"A", ""} << off << false << " A "
                                                   << " 41"
                                                   << "0"
                                                   << "1" << QByteArray();
}

void TestPanelReceive::chunks()
{
    QFETCH(QByteArrayList, chunks);
    QFETCH(int, ecoState);
    QFETCH(bool, check1);
    QFETCH(QString, text2);
    QFETCH(QString, text3);
    QFETCH(QString, text6);
    QFETCH(QString, text7);
    QFETCH(QByteArray, echoes);

    find<QCheckBox>("eco")->setCheckState(Qt::CheckState(ecoState));
    find<QCheckBox>("Check1")->setChecked(check1);
    for (const QByteArray& chunk : chunks)
        deliver(chunk);

    QCOMPARE(log("Text2")->text(), text2);
    QCOMPARE(log("Text3")->text(), text3);
    QCOMPARE(counter("Text6")->text(), text6);
    QCOMPARE(counter("Text7")->text(), text7);
    // Compared as hex so that a mismatch prints readable frames.
    QCOMPARE(sentUpToSentinel().toHex(' '), echoes.toHex(' '));
}

void TestPanelReceive::otherEventReadsNothing()
{
    // No data notification yet since the opening: the event code is not 2.
    find<QCheckBox>("eco")->setChecked(true);
    // At 600 characters a data notification would empty this log, so finding it unchanged shows
    // that the handler left before the trimming as well as before the reading.
    log("Text3")->setText(QString(600, u'x'));
    QVERIFY(line_->write("AB"));
    const QDeadlineTimer deadline(kPatience);
    while (waitingAtDevice() < 2 && !deadline.hasExpired())
        QThread::msleep(1);
    QCOMPARE(waitingAtDevice(), 2);
    QVERIFY(comm().CommEvent() != serial::MSComm::kComEvReceive);

    // Called by hand while the event code is something else. The queue still holds both bytes
    // afterwards, so nothing was read and thrown away.
    window_->MSComm1_OnComm();
    QCOMPARE(waitingAtDevice(), 2);
    QCOMPARE(log("Text2")->text(), QString());
    QCOMPARE(log("Text3")->text(), QString(600, u'x'));
    QCOMPARE(counter("Text7")->text(), QStringLiteral("0"));

    // The bytes are all there for the next data notification.
    QTRY_COMPARE_WITH_TIMEOUT(notifications_->count(), 1, kPatience);
    QCOMPARE(log("Text2")->text(), QStringLiteral(" AB"));
    QCOMPARE(log("Text3")->text(), QStringLiteral(" 41 42"));
    QCOMPARE(sentUpToSentinel(), hex("A50141A50142"));
}

// Both logs are emptied when the hex log holds exactly 600 characters or more than 1000; 601 and
// 1000 leave them alone. The length is taken before the new chunk is added: 599 plus " 41" makes
// 602 and nothing is emptied. The text log's own length plays no part.
void TestPanelReceive::trimBoundaries_data()
{
    QTest::addColumn<QString>("hexLog");
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QString>("textEntry");
    QTest::addColumn<bool>("trims");

    const QByteArray a("A");
    QTest::newRow("599") << QString(599, u'9') << a << " A" << false;
    QTest::newRow("600") << QString(600, u'9') << a << " A" << true;
    QTest::newRow("601") << QString(601, u'9') << a << " A" << false;
    QTest::newRow("1000") << QString(1000, u'9') << a << " A" << false;
    QTest::newRow("1001") << QString(1001, u'9') << a << " A" << true;
    // The check runs even when nothing was received, so the hex log ends up empty and the text log
    // holds the single blank of the empty chunk.
    QTest::newRow("600, then an empty chunk") << QString(600, u'9') << QByteArray() << " " << true;
    // A line break counts as one character: 299 + 1 + 300 is 600 and empties the logs, while 298 +
    // 1 + 300 in the next row is 599 and does not.
    QTest::newRow("600 with a line break in it")
        << QString(299, u'9') + u'\n' + QString(300, u'9') << hex("15") << QStringLiteral(" \u2415") << true;
    QTest::newRow("599 with a line break in it")
        << QString(298, u'9') + u'\n' + QString(300, u'9') << hex("15") << QStringLiteral(" \u2415") << false;
}

void TestPanelReceive::trimBoundaries()
{
    QFETCH(QString, hexLog);
    QFETCH(QByteArray, chunk);
    QFETCH(QString, textEntry);
    QFETCH(bool, trims);

    // A first notification, so that the event code is 2 for an empty chunk too.
    deliver(hex("06"));
    const QString textLog = QStringLiteral("earlier\ntext");
    // Replaces what the first notification logged, so that the lengths start from the row's own
    // values.
    log("Text2")->setText(textLog);
    log("Text3")->setText(hexLog);
    QCOMPARE(log("Text3")->length(), hexLog.size());
    deliver(chunk);

    QCOMPARE(log("Text2")->text(), trims ? textEntry : textLog + textEntry);
    QCOMPARE(log("Text3")->text(), trims ? hexEntries(chunk) : hexLog + hexEntries(chunk));
}

void TestPanelReceive::passingSixHundredWithinOneNotification()
{
    log("Text2")->setText(QStringLiteral("earlier"));
    // Two bytes add six characters, taking the log from 597 to 603 without its ever standing at
    // 600 when a notification begins, so nothing is emptied.
    log("Text3")->setText(QString(597, u'9'));

    deliver("AB");
    QCOMPARE(log("Text3")->length(), 603);
    QCOMPARE(log("Text2")->text(), QStringLiteral("earlier AB"));

    // 133 bytes add 399 characters: 603 becomes 1002. The log was at 603 when the chunk came, so
    // it passes 1000 and is emptied only by the next notification, the "D".
    const QByteArray many(133, 'C');
    deliver(many);
    QCOMPARE(log("Text3")->length(), 1002);
    QCOMPARE(log("Text2")->text(), QStringLiteral("earlier AB ") + QString(133, u'C'));

    deliver("D");
    QCOMPARE(log("Text2")->text(), QStringLiteral(" D"));
    QCOMPARE(log("Text3")->text(), QStringLiteral(" 44"));
    // Emptying the logs leaves the counters alone.
    QCOMPARE(counter("Text7")->text(), QStringLiteral("136"));
}

// The rows show how a counter's text is read: blanks are skipped, the number at the front is taken
// and the rest dropped, and no number counts as 0. So " 4 2 " is 42 and becomes 43, and "12ab"
// becomes 13.
void TestPanelReceive::counters_data()
{
    QTest::addColumn<QString>("nack");
    QTest::addColumn<QString>("erro");
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QString>("nackAfter");
    QTest::addColumn<QString>("erroAfter");
    QTest::addColumn<QString>("message");

    // One 15, one ordinary byte and one 06, so each counter should rise by exactly one.
    const QByteArray one = hex("154106");
    QTest::newRow("0") << "0"
                       << "0" << one << "1"
                       << "1"
                       << "";
    QTest::newRow("empty") << ""
                           << "" << one << "1"
                           << "1"
                           << "";
    QTest::newRow("letters first") << "abc"
                                   << "x12" << one << "1"
                                   << "1"
                                   << "";
    QTest::newRow("12 and letters") << "12ab"
                                    << "12ab" << one << "13"
                                    << "13"
                                    << "";
    QTest::newRow("minus 3") << "-3"
                             << "-3" << one << "-2"
                             << "-2"
                             << "";
    QTest::newRow("blanks inside") << " 4 2 "
                                   << "+ 7" << one << "43"
                                   << "8"
                                   << "";
    QTest::newRow("fractions") << "1.5"
                               << ".25" << one << "2.5"
                               << "1.25"
                               << "";
    // Two 15 bytes take 12 to 14, and three ordinary bytes take -3 to 0.
    QTest::newRow("several in one chunk") << "12ab"
                                          << "-3" << hex("1515414141") << "14"
                                          << "0"
                                          << "";
    // 400 nines lie beyond the largest double, about 1.8e308. That counter keeps its text and is
    // named in the message, while the other one still counts.
    QTest::newRow("beyond a double") << "5" << QString(400, u'9') << one << "6" << QString(400, u'9')
                                     << "Erro: O contador \"Erro\" contém um número fora do alcance e não foi "
                                        "incrementado.";
    QTest::newRow("Nack beyond a double") << QString(400, u'9') << "5" << one << QString(400, u'9') << "6"
                                          << "Erro: O contador \"Nack\" contém um número fora do alcance e não "
                                             "foi incrementado.";
    // When both are out of range, one message names the two together.
    QTest::newRow("both beyond a double")
        << QString(400, u'9') << QString(400, u'9') << one << QString(400, u'9') << QString(400, u'9')
        << "Erro: Os contadores \"Nack\" e \"Erro\" contêm números fora do "
           "alcance e não foram incrementados.";
}

void TestPanelReceive::counters()
{
    QFETCH(QString, nack);
    QFETCH(QString, erro);
    QFETCH(QByteArray, chunk);
    QFETCH(QString, nackAfter);
    QFETCH(QString, erroAfter);
    QFETCH(QString, message);

    MessageCatcher catcher;
    for (auto [field, text] : {std::pair{counter("Text6"), nack}, std::pair{counter("Text7"), erro}}) {
        // The field is emptied first because the text is typed in as an operator would do it, and
        // would otherwise join what the field already shows. The comparison afterwards makes sure
        // that the field accepted every character.
        field->clear();
        enterText(field, TextEntry::Typed, text);
        QCOMPARE(field->text(), text);
    }
    deliver(chunk);
    QCOMPARE(counter("Text6")->text(), nackAfter);
    QCOMPARE(counter("Text7")->text(), erroAfter);
    // The whole chunk is logged whatever the counters hold.
    QCOMPARE(log("Text3")->text(), hexEntries(chunk));

    if (message.isEmpty()) {
        // A report would be queued by now; a later notification comes after it.
        deliver(hex("06"));
        QCOMPARE(catcher.count(), 0);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(catcher.count(), 1, kPatience);
    QCOMPARE(catcher.messages().first().text, message);
    QCOMPARE(catcher.messages().first().title, QStringLiteral("visor1"));
}

// Builds 100 rounds of 06 and a letter, with a 15 after every seventh round from the first, which
// makes 15 of them. The hex log ends at 200 + 300 + 45 = 545 characters, under the 600 at which it
// would be emptied.
void TestPanelReceive::anyChunkingGivesTheSameTotals()
{
    // Written in pieces while the window runs: the line cuts them into
    // chunks as it pleases. Short enough that the hex log never reaches 600.
    find<QCheckBox>("eco")->setChecked(true);
    QByteArray bytes;
    QByteArray others;
    int naks = 0;
    for (int i = 0; i < 100; ++i) {
        const char key = char('a' + i % 26);
        bytes += hex("06") + key;
        others += key;
        if (i % 7 == 0) {
            bytes += hex("15");
            ++naks;
        }
    }
    // Pieces of seven bytes do not line up with the rounds, so the cuts fall at changing places.
    // Events are processed between writes to let the window read in the middle of the stream.
    for (qsizetype i = 0; i < bytes.size(); i += 7) {
        QVERIFY(line_->write(bytes.mid(i, 7)));
        QCoreApplication::processEvents();
    }
    // The last byte written is a letter, so once this counter reaches 100 the whole stream has
    // been taken and the other values can be compared without waiting.
    QTRY_COMPARE_WITH_TIMEOUT(counter("Text7")->text(), QString::number(others.size()), kPatience);
    QCOMPARE(counter("Text6")->text(), QString::number(naks));
    QCOMPARE(log("Text3")->text(), hexEntries(bytes));

    // Each notification adds a blank and its chunk to the text log.
    const QString textLog = log("Text2")->text();
    // The data has no blank of its own, so each blank in the log stands for one notification.
    QCOMPARE(textLog.count(u' '), notifications_->count());
    QCOMPARE(QString(textLog).remove(u' '),
             QString::fromLatin1(bytes).replace(QChar(0x06), QChar(0x2406)).replace(QChar(0x15), QChar(0x2415)));
    QCOMPARE(sentUpToSentinel(), echoFramesOf(others));
}

// Appending must not disturb the operator's selection or cursor, yet the newest entry must be in
// view. The first chunk leaves 450 characters in the hex log, so the second is added without
// emptying it.
void TestPanelReceive::longChunkLeavesTheOperatorAlone()
{
    deliver(QByteArray(150, 'A'));
    widgets::LogView* text2 = log("Text2");
    widgets::LogView* text3 = log("Text3");
    // A selection in the hex log, and the text log's cursor at its end.
    QTextCursor selection(text3->document());
    selection.setPosition(4);
    selection.setPosition(20, QTextCursor::KeepAnchor);
    text3->setTextCursor(selection);
    const QString selected = text3->textCursor().selectedText();
    QTextCursor atEnd(text2->document());
    atEnd.movePosition(QTextCursor::End);
    text2->setTextCursor(atEnd);
    const QString before = text2->text();

    // Long entries for both logs, the hex log not yet due for emptying.
    const QByteArray chunk(600, 'B');
    deliver(chunk);
    QCOMPARE(text3->text(), hexEntries(QByteArray(150, 'A') + chunk));
    QCOMPARE(text3->textCursor().anchor(), 4);
    QCOMPARE(text3->textCursor().position(), 20);
    QCOMPARE(text3->textCursor().selectedText(), selected);
    // The cursor stood at the end of the old text and has to stay there instead of following the
    // new entry. The log spreads long text over several blocks, and selectedText() marks each join
    // with a paragraph separator that text() does not have, so the separators are removed before
    // comparing.
    QVERIFY(!text2->textCursor().hasSelection());
    QTextCursor upToCursor(text2->document());
    upToCursor.setPosition(text2->textCursor().position(), QTextCursor::KeepAnchor);
    QCOMPARE(upToCursor.selectedText().remove(QChar::ParagraphSeparator), before);

    // Both show their newest entry...
    for (widgets::LogView* log : {text2, text3}) {
        QVERIFY(log->document()->blockCount() > 1);
        QTextCursor last(log->document());
        last.movePosition(QTextCursor::End);
        QVERIFY(log->viewport()->rect().contains(log->cursorRect(last)));
    }
    // ...drawn as the same text in one paragraph is, the selection aside.
    QTextCursor unselected = text3->textCursor();
    // A selection would be painted highlighted and spoil the comparison of images below.
    unselected.clearSelection();
    text3->setTextCursor(unselected);
    for (widgets::LogView* log : {text2, text3}) {
        // A plain field with the same font, size and scroll bar policies serves as the reference.
        // Scrolling both to the bottom before grabbing lines up the same part of the text, so the
        // blocks of the log must wrap exactly as one paragraph does.
        widgets::PlainField paragraph;
        paragraph.setVerticalScrollBarPolicy(log->verticalScrollBarPolicy());
        paragraph.setHorizontalScrollBarPolicy(log->horizontalScrollBarPolicy());
        paragraph.setFont(log->font());
        paragraph.setFixedSize(log->size());
        paragraph.setFocusPolicy(Qt::NoFocus);
        paragraph.setText(log->text());
        paragraph.show();
        QVERIFY(QTest::qWaitForWindowExposed(&paragraph, kPatience));
        QCOMPARE(paragraph.document()->blockCount(), 1);
        log->verticalScrollBar()->setValue(log->verticalScrollBar()->maximum());
        paragraph.verticalScrollBar()->setValue(paragraph.verticalScrollBar()->maximum());
        QCOMPARE(log->viewport()->grab().toImage(), paragraph.viewport()->grab().toImage());
    }
}

void TestPanelReceive::burstEndsPaintedAsItStands()
{
    // Repaints are paced to the screen's rate; what a burst of notifications
    // leaves must still reach the screen without any further event.
    for (int i = 0; i < 20; ++i)
        deliver(QByteArray(30, char('a' + i)));
    // In the list, log still names the member function; inside the loop it is the widget. The hex
    // log grows by 90 characters per chunk and reaches 1080 after twelve, so the thirteenth
    // empties both logs and the burst covers that case too.
    for (widgets::LogView* log : {log("Text2"), log("Text3")}) {
        // The grab takes its rectangle relative to the window, so the log's position is mapped
        // there first.
        const QRect place(log->mapTo(window_.get(), QPoint(0, 0)), log->size());
        const auto onScreen = [&] {
            return window_->screen()
                ->grabWindow(window_->winId(), place.x(), place.y(), place.width(), place.height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        };
        // This grab renders the widget anew and so shows its current content, while onScreen()
        // takes what has really been painted and is repeated until both agree. Both are converted
        // to one pixel format so that the format makes no difference.
        const QImage drawn = log->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QTRY_COMPARE_WITH_TIMEOUT(onScreen(), drawn, kPatience);
    }
}

void TestPanelReceive::echoFailingWithTransmitBufferFull()
{
    MessageCatcher catcher;
    find<QCheckBox>("eco")->setChecked(true);

    // The far end reads nothing: fill the kernel's buffer, then the control's,
    // leaving room for one echo frame.
    QByteArray accepted;
    const QByteArray filler(serial::MSComm::kTransmitBufferSize / 2, 'f');
    // Output stays at zero buffered bytes as long as the kernel takes everything. The first bytes
    // left over mean that the kernel's buffer is full, and the limit of 16 MiB ends the loop if
    // that never happens.
    while (comm().OutBufferCount() == 0 && accepted.size() < 16 * 1024 * 1024) {
        comm().Output(filler);
        accepted += filler;
        QCoreApplication::processEvents();
    }
    const int room = serial::MSComm::kTransmitBufferSize - comm().OutBufferCount();
    QVERIFY2(room >= 4, qPrintable(QString::number(room)));
    // Leaves four free bytes: one frame of three fits and the next does not.
    const QByteArray last(room - 4, 'g');
    comm().Output(last);
    accepted += last;

    QByteArray chunk;
    for (int i = 0; i < 200; ++i)
        chunk += char('A' + i % 26);
    deliver(chunk);
    // The failed echo does not cut the chunk short: all 200 keys are still counted and logged, and
    // one message stands for all the echoes that were not sent.
    QCOMPARE(counter("Text7")->text(), QStringLiteral("200"));
    QCOMPARE(log("Text2")->text(), u' ' + QString::fromLatin1(chunk));
    QCOMPARE(log("Text3")->text(), hexEntries(chunk));
    QTRY_COMPARE_WITH_TIMEOUT(catcher.count(), 1, kPatience);
    QCOMPARE(catcher.messages().first().text, QStringLiteral("Erro 8008: Buffer de transmissão cheio"));

    // What went out: the filler, then the echoes of the chunk's first bytes,
    // in order, up to the one that did not fit.
    QCOMPARE(line_->read(accepted.size(), std::chrono::milliseconds(kPatience * 2)), accepted);
    // The control's buffer must be empty before the button is clicked, or its frame might find no
    // room and the sentinel would never come.
    QTRY_COMPARE_WITH_TIMEOUT(comm().OutBufferCount(), 0, kPatience);
    const QByteArray echoes = sentUpToSentinel();
    // A frame goes out whole or not at all, so the length divides by three and the quotient is the
    // number of keys echoed.
    QCOMPARE(echoes.size() % 3, 0);
    const qsizetype echoed = echoes.size() / 3;
    QVERIFY2(echoed >= 1 && echoed < chunk.size(), qPrintable(QString::number(echoed)));
    QCOMPARE(echoes, echoFramesOf(chunk.left(echoed)));
    QCOMPARE(catcher.count(), 1);
}

void TestPanelReceive::deviceLostBehindAFullBufferBox()
{
    MessageCatcher catcher;
    QSignalSpy failed(&comm(), &serial::MSComm::failed);
    // The far end goes while the box of the full buffer is open.
    bool hungUp = false;
    // The condition is asked repeatedly while a box is open. The exchange makes the first call
    // hang up the line and later ones just look, so the box stays open until the control has
    // reported the failure.
    catcher.closeOnlyWhen([&] {
        if (!std::exchange(hungUp, true))
            line_->hangUp();
        return failed.count() > 0;
    });
    find<QCheckBox>("eco")->setChecked(true);
    // The far end reads nothing: a burst of keys whose echoes do not fit.
    const QByteArray filler(serial::MSComm::kTransmitBufferSize / 2, 'f');
    for (int filled = 0; comm().OutBufferCount() == 0 && filled < 16 * 1024 * 1024; filled += filler.size()) {
        comm().Output(filler);
        QCoreApplication::processEvents();
    }
    // Taken while the line is still up, for comparison with the text of the second message after
    // the hang-up.
    const QString device = line_->devicePath();
    // Whole before the event loop turns, so that one notification takes it.
    const QByteArray keys(200, 'k');
    QVERIFY(line_->write(keys));
    const QDeadlineTimer deadline(kPatience);
    while (waitingAtDevice() < keys.size() && !deadline.hasExpired())
        QThread::msleep(1);
    QCOMPARE(waitingAtDevice(), int(keys.size()));

    // The messages must come in order, the full buffer first and then the lost device, with
    // neither swallowed by the other.
    QTRY_COMPARE_WITH_TIMEOUT(catcher.count(), 2, kPatience);
    QCOMPARE(catcher.messages().at(0).text, QStringLiteral("Erro 8008: Buffer de transmissão cheio"));
    QCOMPARE(catcher.messages().at(1).text, QStringLiteral("Erro 8009: Dispositivo desconectado"));
    QCOMPARE(catcher.messages().at(1).informativeText,
             device + QStringLiteral("\nO sistema não encontra o dispositivo."));
    // Keeps the event loop turning a little longer, so that a repeated report of the same loss
    // would show up as a third message.
    QTest::qWait(200);
    QCOMPARE(catcher.count(), 2);
}

// The test class is declared in a .cpp file, so its moc output has to be included here, after the
// declaration.
QTEST_MAIN(TestPanelReceive)
#include "test_panelreceive.moc"
