// SPDX-License-Identifier: MIT
#include "loop/looptexts.h"
#include "protocol/bytetext.h"
#include "rm52sim/display.h"
#include "rm52sim/frameparser.h"
#include "rm52sim/terminal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace rm52sim;

namespace {

// Bytes that reach the terminal at a moment, or (expire) the moment the
// program's timeout timer fires.
struct Step {
    // Milliseconds on a made-up clock. The time is passed in with each call, so rows can test 49
    // against 50 without sleeping.
    qint64 at;
    QByteArray bytes;
    // When true, run() ignores bytes and only reports the time to the terminal.
    bool expire = false;
};

// A string literal picks this overload and is read as hex, so in(0, "A503") delivers the two bytes
// A5 03. Raw bytes have to be passed as a QByteArray, which selects the overload below.
Step in(qint64 at, const char* hex)
{
    return {at, QByteArray::fromHex(hex)};
}

Step in(qint64 at, const QByteArray& bytes)
{
    return {at, bytes};
}

// A tick does not force a timeout. It only asks whether one is due at that moment, which lets a
// row show that one millisecond early changes nothing.
Step tick(qint64 at)
{
    return {at, {}, true};
}

// Feeds the steps in list order to one terminal, so display, address and counts carry over from
// step to step. The outcomes of all steps end up in one flat list; a step that produces none
// leaves no trace there.
QList<Outcome> run(Terminal& terminal, const QList<Step>& steps)
{
    QList<Outcome> outcomes;
    for (const Step& step : steps)
        outcomes += step.expire ? terminal.expire(step.at) : terminal.receive(step.bytes, step.at);
    return outcomes;
}

QByteArray spaces(int count)
{
    return QByteArray(count, ' ');
}

// Fills text up to the width of one display line: "abc" gets 37 spaces. The text must not be
// longer than Display::kColumns.
QByteArray padded(const QByteArray& text)
{
    return text + spaces(Display::kColumns - int(text.size()));
}

// Builds header A5, one length byte, then the text, so "abc" becomes A5 03 61 62 63. The length
// has to fit in that single byte; the 80-character fill text gives 0x50.
QByteArray textFrame(const QByteArray& text)
{
    return QByteArray(1, char(0xA5)) + char(text.size()) + text;
}

// The far end of a port as the console sees it: the alias opened raw.
class PortEnd {
public:
    // O_NONBLOCK lets received() drain the port and return instead of hanging. O_NOCTTY keeps the
    // pseudo-terminal from becoming the test's controlling terminal, and O_CLOEXEC keeps the
    // descriptor out of programs started later.
    explicit PortEnd(const QString& path)
        : fd_(::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
    {
        // Without raw mode the line discipline would hold replies back until a line end, could
        // take the NAK byte 0x15 for its line-kill character, and could echo replies to the
        // simulator as if the console had sent them.
        termios mode{};
        if (fd_ >= 0 && ::tcgetattr(fd_, &mode) == 0) {
            ::cfmakeraw(&mode);
            raw_ = ::tcsetattr(fd_, TCSANOW, &mode) == 0;
        }
    }
    ~PortEnd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    PortEnd(const PortEnd&) = delete;
    PortEnd& operator=(const PortEnd&) = delete;

    // An open port whose raw mode failed counts as not open, because the byte comparisons would
    // mean nothing on it.
    bool isOpen() const { return fd_ >= 0 && raw_; }

    // A short write counts as failure just like an error, so a true result means the whole frame
    // was handed over.
    bool write(const QByteArray& bytes) const
    {
        return ::write(fd_, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }

    // Everything received so far.
    const QByteArray& received()
    {
        char chunk[256];
        ssize_t n;
        // Ends when nothing is waiting (read gives -1 with EAGAIN), at end of file or on any other
        // error. What was read is added to the earlier bytes, so a polling QTRY_COMPARE compares
        // the whole conversation and not just the latest piece.
        while ((n = ::read(fd_, chunk, sizeof chunk)) > 0)
            received_.append(chunk, n);
        return received_;
    }

private:
    int fd_;
    bool raw_ = false;
    QByteArray received_;
};

// With XDG_RUNTIME_DIR unset: aliases in <temp>/runtime-<user>/visor.
struct TempFallback {};

// Uses the effective user, the same identity the folder tests compare with geteuid().
QString userName()
{
    return QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
}

// The simulator program in a runtime directory of its own (or, with
// TempFallback, a temporary folder of its own).
class SimProcess {
public:
    SimProcess() { process_.setProcessEnvironment(environment(runtime_.path())); }
    // Shares the runtime directory of another SimProcess, so both compete for the same alias
    // paths. The temporary directory this object makes for itself stays unused.
    explicit SimProcess(const QString& runtime) { process_.setProcessEnvironment(environment(runtime)); }
    // The expected alias folder is worked out here independently of the program, which gets only
    // TMPDIR to find it by. XDG_RUNTIME_DIR has to be removed, since a value inherited from the
    // session would keep the program from falling back.
    explicit SimProcess(TempFallback)
        : aliasFolder_(runtime_.path() + QStringLiteral("/runtime-") + userName() + QStringLiteral("/visor"))
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        environment.insert(QStringLiteral("TMPDIR"), runtime_.path());
        process_.setProcessEnvironment(environment);
    }
    // A failed check returns from the test early, so the program may still be running here. It is
    // killed and waited for before the temporary directory is deleted under it.
    ~SimProcess()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    // Read back from the process environment, so it also holds for a shared directory. It is empty
    // under TempFallback, where aliasFolder() uses the stored path instead.
    QString runtime() const { return process_.processEnvironment().value(QStringLiteral("XDG_RUNTIME_DIR")); }
    QString aliasFolder() const { return aliasFolder_.isEmpty() ? runtime() + QStringLiteral("/visor") : aliasFolder_; }
    QString alias(int port) const { return aliasFolder() + QStringLiteral("/com%1").arg(port); }

    // Returns without waiting for the program to be ready; callers poll lines() for that. The
    // arguments go to the program without a shell, so backslashes arrive as written.
    void start(const QStringList& arguments) { process_.start(QStringLiteral(RM52SIM_PATH), arguments); }

    // Every complete line printed so far.
    QStringList lines()
    {
        // Reading drains the process buffer, so the output is collected here and decoded from the
        // start each time. That also keeps a UTF-8 character split between two reads intact.
        output_ += process_.readAllStandardOutput();
        QStringList lines = QString::fromUtf8(output_).split(u'\n');
        // The last piece is whatever follows the final line end: empty, or a line still being
        // written. For "a\nb" the result is just "a"; with no output at all the single empty piece
        // goes and the list is empty.
        lines.removeLast();
        return lines;
    }

    // Unlike lines(), this includes an unfinished last line, which is enough for the substring
    // checks made on it.
    QString errors()
    {
        errors_ += process_.readAllStandardError();
        return QString::fromUtf8(errors_);
    }

    // Sends the signal directly, because QProcess itself offers only SIGTERM and SIGKILL. True
    // means the program ended in time, not that it ended well; callers check exit status and code
    // themselves.
    bool finish(int signal)
    {
        return ::kill(pid_t(process_.processId()), signal) == 0 && process_.waitForFinished(30000);
    }

    QProcess& process() { return process_; }

private:
    static QProcessEnvironment environment(const QString& runtime)
    {
        // Starts from the system environment so that the program still finds its libraries and
        // locale, and overrides just the runtime directory.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        return environment;
    }

    // Must stay the first member. The constructors take its path while setting up aliasFolder_ and
    // process_, and as the last member destroyed it outlives the process.
    QTemporaryDir runtime_;
    QString aliasFolder_;
    QProcess process_;
    QByteArray output_;
    QByteArray errors_;
};

// Both checks are needed. QFileInfo::exists() follows links and so reports false for a link whose
// device has vanished, which is just what a forgotten alias would be after the program ends;
// isSymLink() catches that one.
bool aliasGone(const QString& path)
{
    return !QFileInfo(path).isSymLink() && !QFileInfo::exists(path);
}

}  // namespace

namespace rm52sim {

// QCOMPARE and QTEST find this through the namespace of Counts, so it cannot move into the unnamed
// namespace. With it a mismatch prints the three numbers. The string is allocated by
// QTest::toString and freed by the test macros.
char* toString(const Counts& counts)
{
    return QTest::toString(
        QStringLiteral("frames %1, ACKs %2, NAKs %3").arg(counts.frames).arg(counts.acks).arg(counts.naks));
}

}  // namespace rm52sim

// Test columns store their values as metatypes, and QList<Step> gets its own through that of Step.
// The macro has to stand outside every namespace.
Q_DECLARE_METATYPE(Step)

class TestRm52Sim : public QObject {
    Q_OBJECT

private slots:
    // QTest calls each _data slot before the slot it is named after, and then runs that slot once
    // per row. The slots up to displayHasTwoLines work on the simulator's classes directly, with
    // made-up times.
    void terminal_data();
    void terminal();
    void reports_data();
    void reports();
    void deadlineFollowsTheLastByte();
    void normalAddress_data();
    void normalAddress();
    void displayHasTwoLines();

    // From here on the slots start the real program and talk to it through its alias, its output
    // and signals, so they depend on real time and poll with long limits.
    void printSessionOverThePort();
    void sendsBytesAtStartAndAgain();
    void quitSignalsRemoveTheAlias_data();
    void quitSignalsRemoveTheAlias();
    void refusesAPortInUse();
    void replacesAStaleAlias();
    void makesTempFoldersForTheUserAlone();
    void refusesAFolderTheConsoleIgnores_data();
    void refusesAFolderTheConsoleIgnores();
    void rejectsBadOptions_data();
    void rejectsBadOptions();
};

// Each row gives the settings, the steps, and then the complete state expected afterwards: reply
// bytes, both lines, address and counts. Counts reads frames, ACKs, NAKs.
void TestRm52Sim::terminal_data()
{
    QTest::addColumn<int>("nakEvery");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<QByteArray>("replies");
    QTest::addColumn<QByteArray>("line1");
    QTest::addColumn<QByteArray>("line2");
    QTest::addColumn<int>("address");
    QTest::addColumn<Counts>("counts");

    const QByteArray blank = spaces(40);
    const QByteArray fill = protocol::toByteText(loop::kFillText);
    const QByteArray digits = "0123456789012345678901234567890123456789";
    const QByteArray ack = "\x06";
    const QByteArray nak = "\x15";

    // Three characters from address 0x00 leave the address at 0x03, the place of the next
    // character.
    QTest::newRow("abc lands on line 1") << 0 << false << 50 << QList<Step>{in(0, "A503616263")} << ack << padded("abc")
                                         << blank << 0x03 << Counts{1, 1, 0};
    // The first 40 characters fill 0x00 to 0x27, the next 40 fill 0x40 to 0x67, and the address
    // wraps back to 0x00.
    QTest::newRow("80-character fill text from 0x80 fills both lines")
        << 0 << false << 50 << QList<Step>{in(0, "A080"), in(1, textFrame(fill))} << ack + ack << digits << digits
        << 0x00 << Counts{2, 2, 0};
    QTest::newRow("loop default text puts its fourth group at line 2's start")
        << 0 << false << 50
        << QList<Step>{in(0, "A080"), in(1, textFrame(protocol::toByteText(loop::kLoopDefaultText)))} << ack + ack
        << QByteArray("8-8-8= Teste 8-8-8= Teste 8-8-8= Teste  ") << padded("8-8-8= Teste 8-8-8= Teste 8-8-8= Teste")
        << 0x66 << Counts{2, 2, 0};
    QTest::newRow("A0 C0 then text goes to line 2") << 0 << false << 50 << QList<Step>{in(0, "A0C0A503616263")}
                                                    << ack + ack << blank << padded("abc") << 0x43 << Counts{2, 2, 0};
    QTest::newRow("writing past 0x67 goes on at 0x00")
        << 0 << false << 50 << QList<Step>{in(0, "A0E6A503787A79")} << ack + ack << padded("y") << spaces(38) + "xz"
        << 0x01 << Counts{2, 2, 0};
    QTest::newRow("writing past 0x27 goes on at 0x40")
        << 0 << false << 50 << QList<Step>{in(0, "A0A6A503787A79")} << ack + ack << spaces(38) + "xz" << padded("y")
        << 0x41 << Counts{2, 2, 0};
    QTest::newRow("an address between the lines is line 2's start")
        << 0 << false << 50 << QList<Step>{in(0, "A0B0A50161")} << ack + ack << blank << padded("a") << 0x41
        << Counts{2, 2, 0};
    // C5 first moves the address to 0x45. Without that the address would already be 0x00, and the
    // row could not tell whether F0 (0x70) had any effect.
    QTest::newRow("an address past line 2 is line 1's start")
        << 0 << false << 50 << QList<Step>{in(0, "A0C5A0F0A50161")} << ack + ack + ack << padded("a") << blank << 0x01
        << Counts{3, 3, 0};
    QTest::newRow("clear: spaces and address 0") << 0 << false << 50 << QList<Step>{in(0, "A0C0A503616263A001")}
                                                 << ack + ack + ack << blank << blank << 0x00 << Counts{3, 3, 0};
    // The address still being 0x01 at the end shows that none of the four instructions moved it,
    // and the "a" shows that none cleared the display.
    QTest::newRow("other instructions are accepted and ignored")
        << 0 << false << 50 << QList<Step>{in(0, "A50161A002A00CA038A000")} << ack + ack + ack + ack + ack
        << padded("a") << blank << 0x01 << Counts{5, 5, 0};
    QTest::newRow("empty text frame") << 0 << false << 50 << QList<Step>{in(0, "A500")} << ack << blank << blank << 0x00
                                      << Counts{1, 1, 0};
    QTest::newRow("header bytes inside a text are text") << 0 << false << 50 << QList<Step>{in(0, "A502A0A5")} << ack
                                                         << padded("\xA0\xA5") << blank << 0x02 << Counts{1, 1, 0};
    // The timeout runs from the latest byte, not from the header. Each gap is 49, so the frame
    // survives although it takes 147 in all, and the tick at 140 comes only 42 after the byte
    // before it.
    QTest::newRow("a frame split over chunks, gaps under the timeout")
        << 0 << false << 50 << QList<Step>{in(0, "A5"), in(49, "03"), in(98, "6162"), tick(140), in(147, "63")} << ack
        << padded("abc") << blank << 0x03 << Counts{1, 1, 0};
    QTest::newRow("wrong length: NAK once the timeout has passed, nothing written")
        << 0 << false << 50 << QList<Step>{in(0, "A504616263"), tick(49), tick(50)} << nak << blank << blank << 0x00
        << Counts{0, 0, 1};
    // No tick comes between the two chunks. The terminal has to notice by itself that 80 is past
    // the deadline of 50, answer the old frame with NAK, and only then read A5 as a new header.
    QTest::newRow("wrong length: a late byte times the frame out and starts afresh")
        << 0 << false << 50 << QList<Step>{in(0, "A504616263"), in(80, "A50178")} << nak + ack << padded("x") << blank
        << 0x01 << Counts{1, 1, 1};
    // The length byte promised four characters, so A0 arriving in time becomes the fourth one and
    // the frame is acknowledged. The 80 left over is then a stray byte and gets the NAK.
    QTest::newRow("wrong length: the next frame's header completes it in time")
        << 0 << false << 50 << QList<Step>{in(0, "A504616263"), in(10, "A080")} << ack + nak << padded("abc\xA0")
        << blank << 0x04 << Counts{1, 1, 1};
    QTest::newRow("a stray byte is answered NAK and changes nothing")
        << 0 << false << 50 << QList<Step>{in(0, "41")} << nak << blank << blank << 0x00 << Counts{0, 0, 1};
    QTest::newRow("after a stray byte the next frame parses")
        << 0 << false << 50 << QList<Step>{in(0, "0641A50162")} << nak + nak + ack << padded("b") << blank << 0x01
        << Counts{1, 1, 2};
    // The byte at 150 moves the deadline to 150 + 200 = 350, so the tick at 349 is still too
    // early.
    QTest::newRow("a longer timeout") << 0 << false << 200
                                      << QList<Step>{in(0, "A5"), in(150, "01"), tick(349), tick(350)} << nak << blank
                                      << blank << 0x00 << Counts{0, 0, 1};
    // The second and fourth frames are rejected without being carried out: b and d are missing, c
    // follows a directly, and the address advances by two only.
    QTest::newRow("nak-every 2: every second frame NAKed and left undone")
        << 2 << false << 50 << QList<Step>{in(0, "A50161A50162A50163A50164")} << ack + nak + ack + nak << padded("ac")
        << blank << 0x02 << Counts{4, 2, 2};
    QTest::newRow("nak-every 1: every frame NAKed") << 1 << false << 50 << QList<Step>{in(0, "A0C0A50161")} << nak + nak
                                                    << blank << blank << 0x00 << Counts{2, 0, 2};
    // If the stray 41 were counted, the frame with b would be the third and would be acknowledged.
    // It is the second frame, so it is rejected, and the stray byte has a NAK of its own.
    QTest::newRow("nak-every counts frames, not stray bytes")
        << 2 << false << 50 << QList<Step>{in(0, "A5016141A50162")} << ack + nak + nak << padded("a") << blank << 0x01
        << Counts{2, 1, 2};
    // Counts follows what was sent: frames still rises while ACKs and NAKs stay at zero.
    QTest::newRow("silent: frames carried out, nothing answered")
        << 0 << true << 50 << QList<Step>{in(0, "A0C0A50161")} << QByteArray() << blank << padded("a") << 0x41
        << Counts{2, 0, 0};
    QTest::newRow("silent: stray bytes and timeouts answered neither")
        << 0 << true << 50 << QList<Step>{in(0, "41A503616263A5"), tick(50)} << QByteArray() << padded("abc") << blank
        << 0x03 << Counts{1, 0, 0};
}

void TestRm52Sim::terminal()
{
    QFETCH(int, nakEvery);
    QFETCH(bool, silent);
    QFETCH(int, timeoutMs);
    QFETCH(QList<Step>, steps);

    Terminal terminal({timeoutMs, nakEvery, silent});
    const QList<Outcome> outcomes = run(terminal, steps);

    // QTEST compares with the current row's column of that name, so the expected columns need no
    // QFETCH.
    QTEST(Terminal::replies(outcomes), "replies");
    QTEST(terminal.currentDisplay().line(1), "line1");
    QTEST(terminal.currentDisplay().line(2), "line2");
    QTEST(int(terminal.currentDisplay().address()), "address");
    QTEST(terminal.currentCounts(), "counts");
}

void TestRm52Sim::reports_data()
{
    QTest::addColumn<int>("nakEvery");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<QStringList>("reports");

    const QString blank(40, u' ');
    // A negative field width pads on the right, so each line is quoted at its full 40 columns, as
    // the report prints it.
    const auto display = [](const QString& line1, const QString& line2) {
        return QStringLiteral("display \"%1\" \"%2\"").arg(line1, -40).arg(line2, -40);
    };

    QTest::newRow("text frame: display, then ACK") << 0 << false << QList<Step>{in(0, "A503616263")}
                                                   << QStringList{display("abc", ""), "reply ACK frame A5 03 61 62 63"};
    QTest::newRow("setting the address shows no display")
        << 0 << false << QList<Step>{in(0, "A0C0")} << QStringList{"reply ACK frame A0 C0"};
    QTest::newRow("clear shows the display")
        << 0 << false << QList<Step>{in(0, "A50161A001")}
        << QStringList{display("a", ""), "reply ACK frame A5 01 61", display("", ""), "reply ACK frame A0 01"};
    QTest::newRow("each frame of a chunk shows the display as it left it")
        << 0 << false << QList<Step>{in(0, "A50161A0C0A50162")}
        << QStringList{display("a", ""), "reply ACK frame A5 01 61", "reply ACK frame A0 C0", display("a", "b"),
                       "reply ACK frame A5 01 62"};
    // 07 and 0A turn into U+2407 and U+240A. A real line feed would break the report into two
    // lines.
    QTest::newRow("controls show as Control Pictures")
        << 0 << false << QList<Step>{in(0, "A502070A")}
        << QStringList{display(QString::fromUtf8("\u2407\u240A"), ""), "reply ACK frame A5 02 07 0A"};
    QTest::newRow("stray byte") << 0 << false << QList<Step>{in(0, "41")} << QStringList{"reply NAK stray 41"};
    // This row relies on kDefaultTimeoutMs being no more than 50, because reports() builds its
    // terminal with that default.
    QTest::newRow("timeout") << 0 << false << QList<Step>{in(0, "A504616263"), tick(50)}
                             << QStringList{"reply NAK timeout A5 04 61 62 63"};
    QTest::newRow("rejected under nak-every")
        << 1 << false << QList<Step>{in(0, "A080")} << QStringList{"reply NAK rejected A0 80"};
    QTest::newRow("silent: the display only")
        << 0 << true << QList<Step>{in(0, "A5017A41")} << QStringList{display("z", "")};
}

// An outcome may carry a display, a reply, both or neither, and the display is reported first.
// With silent set no reply line is expected, even for the stray byte in the last row.
void TestRm52Sim::reports()
{
    QFETCH(int, nakEvery);
    QFETCH(bool, silent);
    QFETCH(QList<Step>, steps);

    Terminal terminal({kDefaultTimeoutMs, nakEvery, silent});
    QStringList reports;
    for (const Outcome& outcome : run(terminal, steps)) {
        if (outcome.display)
            reports << displayReport(*outcome.display);
        if (const std::optional<QString> reply = replyReport(outcome))
            reports << *reply;
    }
    QTEST(reports, "reports");
}

// The deadline exists only while a frame is unfinished, and each byte moves it: 100 + 50 = 150,
// then 120 + 50 = 170.
void TestRm52Sim::deadlineFollowsTheLastByte()
{
    FrameParser parser(50);
    QCOMPARE(parser.deadline(), std::nullopt);

    QCOMPARE(parser.feed(QByteArray::fromHex("A5"), 100), QList<ParseEvent>{});
    QCOMPARE(parser.deadline(), std::optional<qint64>(150));
    QCOMPARE(parser.feed(QByteArray::fromHex("02"), 120), QList<ParseEvent>{});
    QCOMPARE(parser.deadline(), std::optional<qint64>(170));
    // Asking too early must leave the half-read frame alone, since the next feed completes it.
    QCOMPARE(parser.expire(169), QList<ParseEvent>{});

    const QList<ParseEvent> done{{ParseEvent::Kind::Frame, QByteArray::fromHex("A5026162")}};
    QCOMPARE(parser.feed("ab", 169), done);
    QCOMPARE(parser.deadline(), std::nullopt);
    QCOMPARE(parser.expire(1000), QList<ParseEvent>{});
}

void TestRm52Sim::normalAddress_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("normal");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");

    QTest::newRow("line 1 start") << 0x00 << 0x00 << 1 << 1;
    QTest::newRow("line 1 end") << 0x27 << 0x27 << 1 << 40;
    QTest::newRow("just past line 1") << 0x28 << 0x40 << 2 << 1;
    QTest::newRow("just before line 2") << 0x3F << 0x40 << 2 << 1;
    QTest::newRow("line 2 start") << 0x40 << 0x40 << 2 << 1;
    QTest::newRow("line 2 end") << 0x67 << 0x67 << 2 << 40;
    QTest::newRow("just past line 2") << 0x68 << 0x00 << 1 << 1;
    QTest::newRow("highest address") << 0x7F << 0x00 << 1 << 1;
    QTest::newRow("instruction bit dropped") << 0xC5 << 0x45 << 2 << 6;
}

void TestRm52Sim::normalAddress()
{
    QFETCH(int, address);
    QFETCH(int, normal);

    Display display;
    display.setAddress(quint8(address));
    QCOMPARE(int(display.address()), normal);
    // The static function has to agree with the address that setAddress() stored.
    QCOMPARE(int(Display::normalAddress(quint8(address))), normal);
    QTEST(Display::lineOf(display.address()), "line");
    QTEST(Display::columnOf(display.address()), "column");
}

// Lines are numbered from 1, so 0 is out of range just like 3.
void TestRm52Sim::displayHasTwoLines()
{
    const Display display;
    QCOMPARE(display.line(1), spaces(40));
    QCOMPARE(display.line(2), spaces(40));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, display.line(0));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, display.line(3));
}

void TestRm52Sim::printSessionOverThePort()
{
    SimProcess sim;
    sim.start({"--print", "--port", "1"});
    // The printed port line is the sign that the alias can be used, so nothing may touch the alias
    // before it has appeared.
    QTRY_COMPARE_WITH_TIMEOUT(sim.lines().size(), 1, 30000);
    const QString alias = sim.alias(1);
    const QString device = QFileInfo(alias).symLinkTarget();
    QVERIFY2(device.startsWith("/dev/pts/"), qPrintable(device));
    QCOMPARE(sim.lines().constFirst(), QStringLiteral("port com1 %1 %2").arg(alias, device));

    PortEnd port(alias);
    QVERIFY2(port.isOpen(), qPrintable(alias));

    QVERIFY(port.write(QByteArray::fromHex("A503616263")));
    QTRY_COMPARE_WITH_TIMEOUT(port.received(), QByteArray("\x06"), 30000);
    QVERIFY(port.write(QByteArray::fromHex("A0C0A503787A79")));
    QTRY_COMPARE_WITH_TIMEOUT(port.received(), QByteArray("\x06\x06\x06"), 30000);
    // Waiting for this NAK before going on matters. The frame lacks one byte, and the "!" sent
    // below would complete it if it arrived before the program's timeout had passed.
    QVERIFY(port.write(QByteArray::fromHex("A504616263")));
    QTRY_COMPARE_WITH_TIMEOUT(port.received(), QByteArray("\x06\x06\x06\x15"), 30000);
    QVERIFY(port.write("!"));
    QTRY_COMPARE_WITH_TIMEOUT(port.received(), QByteArray("\x06\x06\x06\x15\x15"), 30000);

    const QString line2 = QStringLiteral("xzy") + QString(37, u' ');
    const QStringList session{
        QStringLiteral("port com1 %1 %2").arg(alias, device),
        "display \"abc" + QString(37, u' ') + "\" \"" + QString(40, u' ') + "\"",
        "reply ACK frame A5 03 61 62 63",
        "reply ACK frame A0 C0",
        "display \"abc" + QString(37, u' ') + "\" \"" + line2 + "\"",
        "reply ACK frame A5 03 78 7A 79",
        "reply NAK timeout A5 04 61 62 63",
        "reply NAK stray 21",
    };
    // Polled once more because a reply can reach the port before its report line has reached the
    // test.
    QTRY_COMPARE_WITH_TIMEOUT(sim.lines(), session, 30000);

    QVERIFY(sim.finish(SIGTERM));
    QCOMPARE(sim.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.process().exitCode(), 0);
    QVERIFY(aliasGone(alias));
    QCOMPARE(sim.errors(), QString());
}

void TestRm52Sim::sendsBytesAtStartAndAgain()
{
    SimProcess sim;
    sim.start({"--print", "--port", "3", "--send", "k\\x06\\\\", "--every", "20"});
    QTRY_VERIFY_WITH_TIMEOUT(sim.lines().size() >= 3, 30000);
    QCOMPARE(sim.lines().mid(1, 2), (QStringList{"sent 6B 06 5C", "sent 6B 06 5C"}));

    PortEnd port(sim.alias(3));
    QVERIFY(port.isOpen());
    QTRY_VERIFY_WITH_TIMEOUT(port.received().size() >= 6, 30000);
    // More rounds keep arriving while the test reads, so only the first six bytes, two whole
    // rounds, are compared.
    QCOMPARE(port.received().left(6), QByteArray("k\x06\\k\x06\\"));
    QVERIFY(sim.finish(SIGTERM));
    QCOMPARE(sim.process().exitCode(), 0);
}

void TestRm52Sim::quitSignalsRemoveTheAlias_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
}

// NormalExit shows that the program handled the signal and left by itself. Dying from the signal
// would be reported as CrashExit and would leave no chance to remove the alias.
void TestRm52Sim::quitSignalsRemoveTheAlias()
{
    QFETCH(int, signal);

    SimProcess sim;
    sim.start({"--port", "2"});
    QTRY_COMPARE_WITH_TIMEOUT(sim.lines().size(), 1, 30000);
    QVERIFY(QFileInfo(sim.alias(2)).isSymLink());

    QVERIFY(sim.finish(signal));
    QCOMPARE(sim.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.process().exitCode(), 0);
    QVERIFY(aliasGone(sim.alias(2)));
}

void TestRm52Sim::refusesAPortInUse()
{
    SimProcess first;
    first.start({"--print", "--port", "1"});
    QTRY_COMPARE_WITH_TIMEOUT(first.lines().size(), 1, 30000);
    const QString device = QFileInfo(first.alias(1)).symLinkTarget();

    // Same runtime directory and port number, hence the same alias path, while the first program
    // is still running.
    SimProcess second(first.runtime());
    second.start({"--print", "--port", "1"});
    QVERIFY(second.process().waitForFinished(30000));
    QCOMPARE(second.process().exitCode(), 1);
    QVERIFY2(second.errors().contains(QStringLiteral("port 1 is in use")), qPrintable(second.errors()));
    QCOMPARE(second.lines(), QStringList());
    // The refused program must not have replaced or removed the alias of the running one.
    QCOMPARE(QFileInfo(first.alias(1)).symLinkTarget(), device);
}

void TestRm52Sim::replacesAStaleAlias()
{
    SimProcess sim;
    QVERIFY(QDir().mkpath(sim.runtime() + "/visor"));
    // A link to a path that was never created looks like the alias left by a program that ended
    // without tidying up.
    QVERIFY(QFile::link(sim.runtime() + "/gone", sim.alias(4)));

    sim.start({"--print", "--port", "4"});
    QTRY_COMPARE_WITH_TIMEOUT(sim.lines().size(), 1, 30000);
    QVERIFY(QFileInfo(sim.alias(4)).symLinkTarget().startsWith("/dev/pts/"));
    QVERIFY2(sim.errors().contains(QStringLiteral("replaced the stale alias")), qPrintable(sim.errors()));
    QVERIFY(sim.finish(SIGTERM));
    QVERIFY(aliasGone(sim.alias(4)));
}

void TestRm52Sim::makesTempFoldersForTheUserAlone()
{
    SimProcess sim{TempFallback{}};
    sim.start({"--print", "--port", "3"});
    QTRY_COMPARE_WITH_TIMEOUT(sim.lines().size(), 1, 30000);
    QVERIFY(QFileInfo(sim.alias(3)).symLinkTarget().startsWith("/dev/pts/"));
    // Checks both levels the program has to create, the runtime folder named after the user and
    // the alias folder in it.
    for (const QString& folder : {QFileInfo(sim.aliasFolder()).path(), sim.aliasFolder()}) {
        struct stat status = {};
        // lstat does not follow links, so a link to a suitable folder would fail the directory
        // check. The mask 07777 also makes a set-user, set-group or sticky bit fail the comparison
        // with 0700.
        QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &status), 0);
        QVERIFY2(S_ISDIR(status.st_mode), qPrintable(folder));
        QCOMPARE(status.st_mode & 07777, mode_t(0700));
        QCOMPARE(status.st_uid, ::geteuid());
    }
    QVERIFY(sim.finish(SIGTERM));
    QVERIFY(aliasGone(sim.alias(3)));
}

void TestRm52Sim::refusesAFolderTheConsoleIgnores_data()
{
    QTest::addColumn<bool>("toNobody");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("reason");  // %1 the alias folder, <user> this one

    QTest::newRow("writable by anyone") << false << 0777 << "others may write to %1 (mode 0777)";
    QTest::newRow("another user's") << true << 0700 << "%1 belongs to nobody, not to <user>";
}

void TestRm52Sim::refusesAFolderTheConsoleIgnores()
{
    QFETCH(bool, toNobody);
    QFETCH(int, mode);
    QFETCH(QString, reason);
    const passwd* nobody = ::getpwnam("nobody");
    // Only root may give a folder away, so for ordinary users this row is skipped and does not
    // fail.
    if (toNobody && (::geteuid() != 0 || !nobody))
        QSKIP("giving a folder to the user nobody needs root and that user");

    SimProcess sim{TempFallback{}};
    const QByteArray folder = QFile::encodeName(sim.aliasFolder());
    QVERIFY(QDir().mkpath(sim.aliasFolder()));
    // The mode is set separately because the umask limits what mkpath creates. The group ID -1
    // below leaves the group as it is.
    QCOMPARE(::chmod(folder.constData(), mode_t(mode)), 0);
    if (toNobody)
        QCOMPARE(::chown(folder.constData(), nobody->pw_uid, gid_t(-1)), 0);

    sim.start({"--print", "--port", "1"});
    QVERIFY(sim.process().waitForFinished(30000));
    QCOMPARE(sim.process().exitCode(), 1);
    // The alias folder fills %1 in both parts. <user> is no placeholder for arg(), so it is
    // replaced separately.
    const QString expected = QStringLiteral("the console ignores the aliases in %1: ").arg(sim.aliasFolder())
        + reason.arg(sim.aliasFolder()).replace(QStringLiteral("<user>"), userName());
    QVERIFY2(sim.errors().contains(expected), qPrintable(sim.errors()));
    QCOMPARE(sim.lines(), QStringList());
    QVERIFY(aliasGone(sim.alias(1)));
}

// Messages are matched as substrings. The port 0 row spells out the allowed range in full, and the
// rows after it check only the end that quotes the rejected value.
void TestRm52Sim::rejectsBadOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    QTest::newRow("no port") << QStringList{"--print"} << "--port is required";
    QTest::newRow("port 0") << QStringList{"--port", "0"} << "--port takes a whole number from 1 to 32767, not \"0\"";
    QTest::newRow("port not a number") << QStringList{"--port", "a1"} << "not \"a1\"";
    QTest::newRow("port with a sign") << QStringList{"--port", "+1"} << "not \"+1\"";
    QTest::newRow("port too large") << QStringList{"--port", "32768"} << "not \"32768\"";
    QTest::newRow("every without send") << QStringList{"--port", "1", "--every", "10"} << "--every needs --send";
    QTest::newRow("every zero") << QStringList{"--port", "1", "--send", "a", "--every", "0"} << "--every takes";
    QTest::newRow("empty send") << QStringList{"--port", "1", "--send", ""} << "--send needs at least one byte";
    QTest::newRow("short hex escape") << QStringList{"--port", "1", "--send", "\\x6"} << "two hexadecimal digits";
    QTest::newRow("unknown escape") << QStringList{"--port", "1", "--send", "\\q"} << "unknown escape \\q";
    QTest::newRow("lone backslash") << QStringList{"--port", "1", "--send", "a\\"} << "lone \\";
    QTest::newRow("nak-every zero") << QStringList{"--port", "1", "--nak-every", "0"} << "--nak-every takes";
    QTest::newRow("nak-every and silent")
        << QStringList{"--port", "1", "--silent", "--nak-every", "2"} << "contradict each other";
    QTest::newRow("timeout zero") << QStringList{"--port", "1", "--timeout", "0"} << "--timeout takes";
    QTest::newRow("unknown option") << QStringList{"--port", "1", "--fast"} << "Unknown option 'fast'";
    QTest::newRow("stray argument") << QStringList{"--port", "1", "now"} << "unexpected argument \"now\"";
}

// A wrong command line ends with exit code 2, while a port or folder that cannot be used gives 1.
// In either case no port line is printed, and here no alias may have been made.
void TestRm52Sim::rejectsBadOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    SimProcess sim;
    sim.start(arguments);
    QVERIFY(sim.process().waitForFinished(30000));
    QCOMPARE(sim.process().exitCode(), 2);
    QVERIFY2(sim.errors().contains(message), qPrintable(sim.errors()));
    QCOMPARE(sim.lines(), QStringList());
    QVERIFY(aliasGone(sim.alias(1)));
}

// No window system is needed, but QProcess needs the application object this macro creates.
QTEST_GUILESS_MAIN(TestRm52Sim)
#include "test_rm52sim.moc"
