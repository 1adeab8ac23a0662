// SPDX-License-Identifier: MIT
// The line kit: its pseudo-terminal's far end holds only its own end, and
// its modem lines (the preloaded library answers what the kernel refuses on
// a pseudo-terminal given lines, and nothing else).
#include "linekit/farendnotifier.h"
#include "linekit/modemlines.h"
#include "linekit/modemstate.h"
#include "linekit/pseudoterminal.h"
#include "tests/support/processcpu.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using linekit::ModemState;

namespace {

// Runs the line kit on real kernel pseudo-terminals and checks what a program at the device end
// gets to see. The modem tests share one path: a PseudoTerminal is opened, PtyModemLines is
// attached to its device path, and only then is the device opened, because the opening itself
// counts as a change. Requests go out through ask, and their effect is compared with the state and
// changes the modem object reports. Qt Test runs initTestCase before the other slots wherever it
// stands, so without the preloaded library none of them runs.
struct Request {
    unsigned long request;
    int bits;
};

// The device end opened as a program opens it.
class Opened {
public:
    // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal. A failed
    // open leaves -1 in fd_, which fd() passes on.
    explicit Opened(const QString& path) : fd_(::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY)) {}
    ~Opened()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// The result of one request and the errno it left.
std::pair<int, int> ask(int fd, unsigned long request, int* bits)
{
    // Errno means something only after a failure, so it is reported only then, and a request that
    // returns 0 gives the pair 0, 0.
    errno = 0;
    const int result = ::ioctl(fd, request, bits);
    return {result, result < 0 ? errno : 0};
}

// Descriptors of this process open on the device at path.
int ownDescriptorsOn(const QString& path)
{
    struct stat device = {};
    if (::stat(QFile::encodeName(path).constData(), &device) != 0)
        return -1;
    int count = 0;
    // The entries are links to whatever each descriptor has open. QDir::System is needed because
    // device nodes are not regular files and QDir::Files alone leaves them out.
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System)) {
        struct stat node = {};
        // stat follows the link, and st_rdev is the number of the device itself, so a match holds
        // whatever path it was opened by. An entry that is gone by now fails the stat and is
        // passed over.
        if (::stat(QFile::encodeName(fds.filePath(fd)).constData(), &node) == 0 && S_ISCHR(node.st_mode)
            && node.st_rdev == device.st_rdev)
            ++count;
    }
    return count;
}

}  // namespace

// Lets the list be a test-data column. The macro specialises a Qt template, so it must stand
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Request)
Q_DECLARE_METATYPE(QList<Request>)

class TestLineKit : public QObject {
    Q_OBJECT

private slots:
    void farEndHoldsOnlyItsOwnEnd();
    void farEndNotifierWaitsForAHolder();
    void initTestCase();
    void stateText_data();
    void stateText();
    void requestsOnALine_data();
    void requestsOnALine();
    void farEndLinesReadBack();
    void failureOnDemand();
    void untouchedWithoutLines();
};

void TestLineKit::farEndHoldsOnlyItsOwnEnd()
{
    linekit::PseudoTerminal line;
    QVERIFY2(line.isOpen(), qPrintable(line.error()));
    // Nobody holds the device end, as on a wire the console has not opened.
    QCOMPARE(ownDescriptorsOn(line.devicePath()), 0);
    QVERIFY(!line.isDeviceHeld());
    char byte = 0;
    // On Linux a master whose device end has been let go fails with EIO instead of reporting end
    // of file.
    QCOMPARE(::read(line.farEnd(), &byte, 1), ssize_t(-1));
    QCOMPARE(errno, EIO);
    // A read waits that out without spinning; this bound only catches a spin.
    const double before = processCpuSeconds();
    QCOMPARE(line.read(1, std::chrono::milliseconds(500)), QByteArray());
    // Spinning through the 500 ms would use close to 0.5 s of processor time, twice the bound.
    QVERIFY2(processCpuSeconds() - before < 0.25, qPrintable(QString::number(processCpuSeconds() - before)));

    // What the far end writes meanwhile waits for the next holder.
    QVERIFY(line.write("early"));
    const Opened device(line.devicePath());
    QVERIFY(device.fd() >= 0);
    QVERIFY(line.isDeviceHeld());
    char early[5] = {};
    // The word has no line end, so a terminal in canonical mode would keep this read waiting; the
    // test sets no mode itself and counts on the line being raw already.
    QCOMPARE(::read(device.fd(), early, sizeof early), ssize_t(5));
    QCOMPARE(QByteArray(early, 5), QByteArray("early"));
    QCOMPARE(::write(device.fd(), "ok", 2), ssize_t(2));
    QCOMPARE(line.read(2), QByteArray("ok"));
}

void TestLineKit::farEndNotifierWaitsForAHolder()
{
    linekit::PseudoTerminal line;
    QVERIFY2(line.isOpen(), qPrintable(line.error()));
    linekit::FarEndNotifier notifier(line);
    int told = 0;
    QByteArray received;
    QObject::connect(&notifier, &linekit::FarEndNotifier::readyRead, &notifier, [&] {
        ++told;
        received += notifier.readAll();
    });
    // Hung up while nobody holds the device end: told once, then quiet.
    QTest::qWait(300);
    // A hung-up master stays readable, so a plain socket notifier would fire again and again
    // during the 300 ms.
    QCOMPARE(told, 1);
    QCOMPARE(received, QByteArray());

    const Opened device(line.devicePath());
    QVERIFY(device.fd() >= 0);
    QCOMPARE(::write(device.fd(), "key", 3), ssize_t(3));
    QTRY_COMPARE(received, QByteArray("key"));
    // One signal for the hang-up and one for the key: the notifier has to start watching again
    // once the device end is held.
    QCOMPARE(told, 2);
}

void TestLineKit::initTestCase()
{
    QVERIFY2(linekit::PtyModemLines::preloaded(), "the modem-line library is not preloaded (ctest preloads it)");
}

void TestLineKit::stateText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("bits");  // DTR 1, RTS 2, CTS 4, DSR 8, CD 16, RI 32

    QTest::newRow("all off") << "DTR 0 RTS 0 CTS 0 DSR 0 CD 0 RI 0\n" << true << 0;
    QTest::newRow("all on") << "DTR 1 RTS 1 CTS 1 DSR 1 CD 1 RI 1\n" << true << 63;
    // 37 is 1 + 4 + 32, so DTR, CTS and RI. The final line end may be left out.
    QTest::newRow("mixed, no line end") << "DTR 1 RTS 0 CTS 1 DSR 0 CD 0 RI 1" << true << 37;
    QTest::newRow("a line missing") << "DTR 1 RTS 0 CTS 1 DSR 0 CD 0\n" << false << 0;
    QTest::newRow("out of order") << "RTS 1 DTR 0 CTS 1 DSR 0 CD 0 RI 1\n" << false << 0;
    QTest::newRow("not a bit") << "DTR 2 RTS 0 CTS 1 DSR 0 CD 0 RI 1\n" << false << 0;
    QTest::newRow("something after") << "DTR 0 RTS 0 CTS 0 DSR 0 CD 0 RI 0\nx" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
}

void TestLineKit::stateText()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, bits);

    const std::optional<ModemState> state = linekit::parseModemState(text.toStdString());
    QCOMPARE(state.has_value(), valid);
    if (!valid)
        return;
    const ModemState expected{.dtr = (bits & 1) != 0,
                              .rts = (bits & 2) != 0,
                              .cts = (bits & 4) != 0,
                              .dsr = (bits & 8) != 0,
                              .cd = (bits & 16) != 0,
                              .ri = (bits & 32) != 0};
    QCOMPARE(*state, expected);
    // Written back, every state has the same length, and reads back the same.
    const std::string written = linekit::modemStateText(*state);
    QCOMPARE(written.size(), linekit::modemStateText({}).size());
    QCOMPARE(linekit::parseModemState(written), state);
}

void TestLineKit::requestsOnALine_data()
{
    QTest::addColumn<QList<Request>>("requests");
    QTest::addColumn<bool>("dtr");
    QTest::addColumn<bool>("rts");
    QTest::addColumn<QStringList>("changes");

    QTest::newRow("opening raises both") << QList<Request>{} << true << true << QStringList({"open"});
    QTest::newRow("clear one") << QList<Request>{{TIOCMBIC, TIOCM_DTR}} << false << true
                               << QStringList({"open", "DTR off"});
    // One request on two lines leaves two entries, DTR first.
    QTest::newRow("clear both, set one") << QList<Request>{{TIOCMBIC, TIOCM_DTR | TIOCM_RTS}, {TIOCMBIS, TIOCM_RTS}}
                                         << false << true << QStringList({"open", "DTR off", "RTS off", "RTS on"});
    // TIOCMSET gives the whole mask, so DTR falls because it is not named. RTS is logged as on
    // although the opening had already raised it.
    QTest::newRow("set all at once") << QList<Request>{{TIOCMSET, TIOCM_RTS}} << false << true
                                     << QStringList({"open", "DTR off", "RTS on"});
    // Only the program's two lines are its to set.
    QTest::newRow("inputs are not set") << QList<Request>{{TIOCMBIC, TIOCM_CTS | TIOCM_CAR}} << true << true
                                        << QStringList({"open"});
}

void TestLineKit::requestsOnALine()
{
    QFETCH(QList<Request>, requests);
    QFETCH(bool, dtr);
    QFETCH(bool, rts);
    QFETCH(QStringList, changes);

    linekit::PseudoTerminal line;
    QVERIFY2(line.isOpen(), qPrintable(line.error()));
    linekit::PtyModemLines modem(line.devicePath());
    QVERIFY2(modem.error().isEmpty(), qPrintable(modem.error()));
    QCOMPARE(modem.state(), ModemState{});

    const Opened device(line.devicePath());
    QVERIFY(device.fd() >= 0);
    for (Request request : requests)
        QCOMPARE(ask(device.fd(), request.request, &request.bits), std::pair(0, 0));
    int bits = 0;
    QCOMPARE(ask(device.fd(), TIOCMGET, &bits), std::pair(0, 0));
    QCOMPARE(bits, (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0));
    QCOMPARE(modem.state().dtr, dtr);
    QCOMPARE(modem.state().rts, rts);
    QCOMPARE(modem.changes(), changes);
}

void TestLineKit::farEndLinesReadBack()
{
    linekit::PseudoTerminal line;
    QVERIFY2(line.isOpen(), qPrintable(line.error()));
    linekit::PtyModemLines modem(line.devicePath());
    const Opened device(line.devicePath());
    // The first and third arguments drive CTS and CD, the second and fourth DSR and RI, as the two
    // readings below show.
    QVERIFY(modem.setFarEnd(true, false, true, false));
    int bits = TIOCM_CTS | TIOCM_DSR | TIOCM_CAR | TIOCM_RNG;
    // Clearing the inputs from the device end is accepted but changes nothing, as the next reading
    // shows.
    QCOMPARE(ask(device.fd(), TIOCMBIC, &bits), std::pair(0, 0));
    QCOMPARE(ask(device.fd(), TIOCMGET, &bits), std::pair(0, 0));
    QCOMPARE(bits, TIOCM_DTR | TIOCM_RTS | TIOCM_CTS | TIOCM_CAR);
    QVERIFY(modem.setFarEnd(false, true, false, true));
    QCOMPARE(ask(device.fd(), TIOCMGET, &bits), std::pair(0, 0));
    // The second call replaced all four inputs instead of adding to them; DTR and RTS are still up
    // from the opening.
    QCOMPARE(bits, TIOCM_DTR | TIOCM_RTS | TIOCM_DSR | TIOCM_RNG);
}

void TestLineKit::failureOnDemand()
{
    linekit::PseudoTerminal line;
    QVERIFY2(line.isOpen(), qPrintable(line.error()));
    linekit::PtyModemLines modem(line.devicePath());
    const Opened device(line.devicePath());
    QVERIFY(modem.failNext(QStringLiteral("RTS")));

    // A request on the other line goes through; one on the failing line
    // fails whole, once.
    int bits = TIOCM_DTR;
    // This leaves the armed RTS failure in place.
    QCOMPARE(ask(device.fd(), TIOCMBIC, &bits), std::pair(0, 0));
    bits = TIOCM_DTR | TIOCM_RTS;
    QCOMPARE(ask(device.fd(), TIOCMBIS, &bits), std::pair(-1, EIO));
    // DTR was in the failed mask and is still off: no part of a failed request is carried out.
    QVERIFY(!modem.state().dtr);
    QVERIFY(modem.state().rts);
    bits = TIOCM_RTS;
    // The failure was used up, so the same line now answers normally.
    QCOMPARE(ask(device.fd(), TIOCMBIC, &bits), std::pair(0, 0));
    QCOMPARE(modem.changes(), QStringList({"open", "DTR off", "RTS failed", "RTS off"}));
}

void TestLineKit::untouchedWithoutLines()
{
    // A pseudo-terminal given no lines: the kernel's own refusal.
    linekit::PseudoTerminal line;
    QVERIFY2(line.isOpen(), qPrintable(line.error()));
    const Opened bare(line.devicePath());
    int bits = 0;
    const std::pair<int, int> refused = ask(bare.fd(), TIOCMGET, &bits);
    QCOMPARE(refused.first, -1);
    // Kernels differ in the errno for a terminal without modem lines, and either one counts as a
    // refusal.
    QVERIFY2(refused.second == ENOTTY || refused.second == EINVAL, qPrintable(qt_error_string(refused.second)));

    // Lines asked for a device that is no pseudo-terminal stay unused.
    linekit::PtyModemLines notALine(QStringLiteral("/dev/null"));
    QVERIFY2(notALine.error().isEmpty(), qPrintable(notALine.error()));
    const Opened null(QStringLiteral("/dev/null"));
    QCOMPARE(ask(null.fd(), TIOCMGET, &bits).first, -1);
    bits = TIOCM_DTR;
    QCOMPARE(ask(null.fd(), TIOCMBIS, &bits).first, -1);
    QCOMPARE(notALine.state(), ModemState{});
    // Not even the opening of /dev/null was recorded.
    QCOMPARE(notALine.changes(), QStringList());
}

QTEST_GUILESS_MAIN(TestLineKit)
#include "test_linekit.moc"
