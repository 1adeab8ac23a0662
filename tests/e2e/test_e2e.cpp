// SPDX-License-Identifier: MIT
// Both windows, whole, against the terminal's model on the far end of a real
// pseudo-terminal: what the console sends lands on the simulated display, and
// what the model answers or types arrives on the panel.

#include "basic/basicpanel.h"
#include "linekit/farendnotifier.h"
#include "linekit/pseudoterminal.h"
#include "panel/frmpainel.h"
#include "rm52sim/terminal.h"
#include "serial/mscomm.h"
#include "tests/guisupport/messagecatcher.h"
#include "tests/guisupport/shown.h"
#include "tests/guisupport/windowfixture.h"
#include "tests/support/patience.h"
#include "widgets/displaytextedit.h"
#include "widgets/logview.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <memory>
#include <optional>
#include <sys/ioctl.h>
#include <system_error>
#include <unistd.h>

namespace {

constexpr int kPort = 3;
constexpr int kProgramPort = 5;

// The panel's texts written out here, apart from the console's own constants.
const QByteArray kDisplayText = " TEXTE DO DISPLAY TECLADO RM 52 ZERVIK ";
const QByteArray kLoopText = "8-8-8= Teste 8-8-8= Teste 8-8-8= Teste  8-8-8= Teste 8-8-8= Teste 8-8-8= Teste";
const QByteArray kFillText = QByteArray("0123456789").repeated(8);
constexpr int kColumns = 40;
const QByteArray kBlankLine(kColumns, ' ');

// A display line holding text from its first column, blanks after it.
QByteArray cells(const QByteArray& text)
{
    return text.leftJustified(kColumns, ' ', true);
}

// How many entries of a hex log are the given hex text.
qsizetype entries(const QString& hexLog, const QString& hex)
{
    return hexLog.split(u' ', Qt::SkipEmptyParts).count(hex);
}

// The terminal's end of a pseudo-terminal, played by the simulator's model
// on this thread's event loop: bytes from the console go to the model on a
// steady clock, its replies go back at once, and a timer runs its frame
// timeout. What the model's keyboard sends goes through Press.
class ModelTerminal : public QObject {
public:
    ModelTerminal()
    {
        if (!line_.isOpen())
            return;
        notifier_.emplace(line_);
        connect(&*notifier_, &linekit::FarEndNotifier::readyRead, this, &ModelTerminal::read);
        timeout_.setSingleShot(true);
        timeout_.setTimerType(Qt::PreciseTimer);
        connect(&timeout_, &QTimer::timeout, this, [this] { answer(terminal_.expire(clock_.elapsed())); });
        clock_.start();
    }

    const linekit::PseudoTerminal& line() const { return line_; }
    const rm52sim::Terminal& terminal() const { return terminal_; }
    QByteArray line(int number) const { return terminal_.currentDisplay().line(number); }
    // What went wrong on the line; empty while all is well.
    const QString& failure() const { return failure_; }

    // Keys typed on the terminal: their bytes go to the console.
    void press(const QByteArray& keys) { send(keys); }

    // Everything the console sent has been taken and no frame is under way.
    bool idle() const
    {
        int waiting = -1;
        return ::ioctl(line_.farEnd(), FIONREAD, &waiting) == 0 && waiting == 0 && !terminal_.deadline();
    }

private:
    void read()
    {
        QByteArray bytes;
        try {
            bytes = notifier_->readAll();
        } catch (const std::system_error& error) {
            fail(QString::fromLocal8Bit(error.what()));
        }
        if (!bytes.isEmpty())
            answer(terminal_.receive(bytes, clock_.elapsed()));
    }

    void answer(const QList<rm52sim::Outcome>& outcomes)
    {
        send(rm52sim::Terminal::replies(outcomes));
        const std::optional<qint64> deadline = terminal_.deadline();
        if (deadline)
            timeout_.start(int(std::max<qint64>(0, *deadline - clock_.elapsed())));
        else
            timeout_.stop();
    }

    // Never waits: this runs inside the event loop, and a few bytes always fit.
    void send(const QByteArray& bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t written = ::write(line_.farEnd(), bytes.constData() + done, size_t(bytes.size() - done));
            if (written > 0)
                done += written;
            else if (written < 0 && errno != EINTR)
                return fail(QStringLiteral("writing %1 to the line: %2")
                                .arg(QString::fromLatin1(bytes.toHex(' ')), qt_error_string(errno)));
        }
    }

    void fail(const QString& what)
    {
        if (failure_.isEmpty())
            failure_ = what;
        if (notifier_)
            notifier_->disconnect(this);
    }

    linekit::PseudoTerminal line_;
    rm52sim::Terminal terminal_;
    QElapsedTimer clock_;
    std::optional<linekit::FarEndNotifier> notifier_;
    QTimer timeout_;
    QString failure_;
};

// The rm52sim program in plain mode, on a port alias it publishes itself.
class SimulatorProgram {
public:
    explicit SimulatorProgram(int port)
    {
        process_.start(QStringLiteral(RM52SIM_PATH),
                       {QStringLiteral("--port"), QString::number(port), QStringLiteral("--print")});
    }
    ~SimulatorProgram()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    // Every complete line printed so far.
    QStringList lines()
    {
        output_ += process_.readAllStandardOutput();
        QStringList lines = QString::fromUtf8(output_).split(u'\n');
        lines.removeLast();
        return lines;
    }
    bool printed(const QString& line) { return lines().contains(line); }
    bool published() { return !lines().isEmpty() && lines().first().startsWith(u"port com"); }

    QProcess& process() { return process_; }

private:
    QProcess process_;
    QByteArray output_;
};

}  // namespace

// On QWidget: a test opens either edition, one at a time, on the model's line.
class TestEndToEnd : public QObject, private WindowFixture<QWidget> {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void writes_data();
    void writes();
    void loopWritesAcrossBothLines();
    void wrongLengthLoopDrawsNaks();
    void keysFromTheTerminal_data();
    void keysFromTheTerminal();
    void basicEditionLogsTheAck();
    void simulatorProgram_data();
    void simulatorProgram();

private:
    // Any control, a label too.
    void click(const char* name) { QTest::mouseClick(find(name), Qt::LeftButton); }
    QString log(const char* name) const { return find<widgets::LogView>(name)->text(); }
    // What the counter shows once the window has shown all it holds.
    QString counter(const char* name) const
    {
        QLineEdit* counter = find<QLineEdit>(name);
        waitUntilShown(*counter->window());
        return counter->text();
    }
    // visor1 on the start screen, then its port opened from there.
    void startVisor1(int port);
    // visor1's LoopAtivo; a test of visor1 alone asks.
    bool isLoopAtivo() const
    {
        const auto* visor1 = qobject_cast<const FrmPainel*>(window_.get());
        if (!visor1)
            qFatal("visor1 is not open");
        return visor1->isLoopAtivo();
    }
    // The console has handed everything to the line and the model has taken it.
    bool drained() const { return comm().OutBufferCount() == 0 && model_->idle(); }

    std::unique_ptr<ModelTerminal> model_;
    std::unique_ptr<MessageCatcher> catcher_;
};

void TestEndToEnd::initTestCase()
{
    QVERIFY(makeAliases());
}

void TestEndToEnd::init()
{
    model_ = std::make_unique<ModelTerminal>();
    QVERIFY2(model_->line().isOpen(), qPrintable(model_->line().error()));
    QVERIFY(aliases_->link(kPort, model_->line().devicePath()));
    catcher_ = std::make_unique<MessageCatcher>();
}

void TestEndToEnd::cleanup()
{
    closeWindow();
    for (const CaughtMessage& message : catcher_->messages())
        qWarning("message box: %s %s", qPrintable(message.text), qPrintable(message.informativeText));
    QCOMPARE(catcher_->count(), 0);
    catcher_.reset();
    QCOMPARE(model_->failure(), QString());
    model_.reset();
}

void TestEndToEnd::startVisor1(int port)
{
    makeWindow<FrmPainel>();
    const QString failure = showWindow(Wait::Exposed, kPatience);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    start(QString::number(port));
    QVERIFY(find<QGroupBox>("Inicia")->isHidden());
    QVERIFY(comm().PortOpen());
}

void TestEndToEnd::writes_data()
{
    QTest::addColumn<QByteArrayList>("clicks");
    QTest::addColumn<QByteArray>("line1");
    QTest::addColumn<QByteArray>("line2");

    QTest::newRow("default text on line 1") << QByteArrayList{"Command3"} << cells(kDisplayText) << kBlankLine;
    QTest::newRow("fill text fills both lines")
        << QByteArrayList{"Label5", "Command3"} << kFillText.left(kColumns) << kFillText.mid(kColumns);
    QTest::newRow("line 2, then the text")
        << QByteArrayList{"Command6", "Command3"} << kBlankLine << cells(kDisplayText);
    // 39 characters twice: the second copy's first blank closes line 1.
    QTest::newRow("the text twice runs on to line 2")
        << QByteArrayList{"Command3", "Command3"} << kDisplayText + ' ' << cells(kDisplayText.mid(1));
    QTest::newRow("fill text, then clear")
        << QByteArrayList{"Label5", "Command3", "Command4"} << kBlankLine << kBlankLine;
}

void TestEndToEnd::writes()
{
    QFETCH(QByteArrayList, clicks);
    QFETCH(QByteArray, line1);
    QFETCH(QByteArray, line2);

    startVisor1(kPort);
    for (const QByteArray& name : clicks)
        click(name.constData());
    // Every button sends one frame, and every frame is acknowledged.
    const int frames = int(clicks.size() - clicks.count("Label5"));
    QTRY_COMPARE_WITH_TIMEOUT(log("Text3"), QStringLiteral(" 6").repeated(frames), kPatience);
    QTRY_VERIFY_WITH_TIMEOUT(drained(), kPatience);

    QCOMPARE(model_->line(1), line1);
    QCOMPARE(model_->line(2), line2);
    QCOMPARE(model_->terminal().currentCounts(), (rm52sim::Counts{frames, frames, 0}));
    QCOMPARE(log("Text2").remove(u' '), QString(frames, QChar(0x2406)));
    QCOMPARE(counter("Text6"), QStringLiteral("0"));
    QCOMPARE(counter("Text7"), QStringLiteral("0"));
}

void TestEndToEnd::loopWritesAcrossBothLines()
{
    startVisor1(kPort);
    find<widgets::DisplayTextEdit>("Text1")->setText(QString());
    find<QLineEdit>("Text4")->setText(QStringLiteral("100"));
    click("Command7");
    QVERIFY(isLoopAtivo());
    QTRY_VERIFY_WITH_TIMEOUT(model_->terminal().currentCounts().frames >= 6, kPatience);
    click("Command7");
    QVERIFY(!isLoopAtivo());
    QTRY_VERIFY_WITH_TIMEOUT(
        drained() && entries(log("Text3"), QStringLiteral("6")) == model_->terminal().currentCounts().acks, kPatience);

    // Each cycle goes back to line 1; the default text's fourth group starts line 2.
    QCOMPARE(model_->line(1), kLoopText.left(kColumns));
    QCOMPARE(model_->line(2), cells(kLoopText.mid(kColumns)));
    const rm52sim::Counts counts = model_->terminal().currentCounts();
    QCOMPARE(counts.frames % 2, qint64(0));
    QCOMPARE(counts.acks, counts.frames);
    QCOMPARE(counts.naks, qint64(0));
    QCOMPARE(counter("Text6"), QStringLiteral("0"));
    QCOMPARE(counter("Text7"), QStringLiteral("0"));
}

void TestEndToEnd::wrongLengthLoopDrawsNaks()
{
    startVisor1(kPort);
    find<QCheckBox>("Check1")->setChecked(true);
    // Each wrong-length frame waits out the model's timeout before its NAK.
    find<QLineEdit>("Text4")->setText(QStringLiteral("100"));
    click("Command7");
    QVERIFY(isLoopAtivo());
    QTRY_VERIFY_WITH_TIMEOUT(counter("Text6").toInt() >= 3, kPatience);
    click("Command7");
    QVERIFY(!isLoopAtivo());
    QTRY_VERIFY_WITH_TIMEOUT(drained() && counter("Text6").toInt() == model_->terminal().currentCounts().naks,
                             kPatience);

    // The console counted every NAK the model sent, and nothing else.
    QCOMPARE(qint64(entries(log("Text3"), QStringLiteral("15"))), model_->terminal().currentCounts().naks);
    QCOMPARE(counter("Text7"), QStringLiteral("0"));
}

void TestEndToEnd::keysFromTheTerminal_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("echo");
    QTest::addColumn<QString>("text2");
    QTest::addColumn<QString>("text3");

    QTest::newRow("A") << QByteArray("A") << false << " A"
                       << " 41";
    QTest::newRow("A, eco") << QByteArray("A") << true << QStringLiteral(" A \u2406") << " 41 6";
    QTest::newRow("the digit 6, eco") << QByteArray("6") << true << QStringLiteral(" 6 \u2406") << " 36 6";
    QTest::newRow("e acute, eco") << QByteArray("\xE9") << true << QStringLiteral(" \u00E9 \u2406") << " E9 6";
}

void TestEndToEnd::keysFromTheTerminal()
{
    QFETCH(QByteArray, key);
    QFETCH(bool, echo);
    QFETCH(QString, text2);
    QFETCH(QString, text3);

    startVisor1(kPort);
    // The text leaves the address at the last column of line 1.
    click("Command3");
    QTRY_COMPARE_WITH_TIMEOUT(log("Text3"), QStringLiteral(" 6"), kPatience);
    click("Command1");
    QCOMPARE(log("Text3"), QString());
    find<QCheckBox>("eco")->setChecked(echo);

    model_->press(key);
    QTRY_COMPARE_WITH_TIMEOUT(log("Text3"), text3, kPatience);
    QTRY_VERIFY_WITH_TIMEOUT(drained(), kPatience);

    QCOMPARE(log("Text2"), text2);
    QCOMPARE(counter("Text6"), QStringLiteral("0"));
    QCOMPARE(counter("Text7"), QStringLiteral("1"));
    QCOMPARE(model_->line(1), kDisplayText + (echo ? key : QByteArray(" ")));
    QCOMPARE(model_->line(2), kBlankLine);
    QCOMPARE(model_->terminal().currentCounts().frames, qint64(echo ? 2 : 1));
}

void TestEndToEnd::basicEditionLogsTheAck()
{
    QVERIFY(aliases_->link(1, model_->line().devicePath()));
    // Never a real port, should the window fall back to port 2.
    QVERIFY(aliases_->link(2, QStringLiteral("/nonexistent/visor-e2e-port")));
    makeWindow<BasicPanel>();
    const QString failure = showWindow(Wait::Exposed, kPatience);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(comm().PortOpen());
    QCOMPARE(comm().CommPort(), 1);

    click("Command3");
    QTRY_COMPARE_WITH_TIMEOUT(log("Text3"), QStringLiteral(" 6"), kPatience);
    QTRY_VERIFY_WITH_TIMEOUT(drained(), kPatience);
    QCOMPARE(log("Text2"), QStringLiteral(" \u2406"));
    QCOMPARE(model_->line(1), cells(kDisplayText));
    QCOMPARE(model_->line(2), kBlankLine);
}

void TestEndToEnd::simulatorProgram_data()
{
    QTest::addColumn<bool>("wrongLength");
    QTest::addColumn<QString>("text3");
    QTest::addColumn<QString>("text6");
    QTest::addColumn<QStringList>("printed");

    const QString frame = QString::fromLatin1(kDisplayText.toHex(' ').toUpper());
    QTest::newRow("right length") << false << " 6"
                                  << "0"
                                  << QStringList{QStringLiteral("display \"%1\" \"%2\"")
                                                     .arg(QString::fromLatin1(cells(kDisplayText)),
                                                          QString::fromLatin1(kBlankLine)),
                                                 QStringLiteral("reply ACK frame A5 27 ") + frame};
    QTest::newRow("wrong length") << true << " 15"
                                  << "1" << QStringList{QStringLiteral("reply NAK timeout A5 28 ") + frame};
}

void TestEndToEnd::simulatorProgram()
{
    QFETCH(bool, wrongLength);
    QFETCH(QString, text3);
    QFETCH(QString, text6);
    QFETCH(QStringList, printed);

    // The program publishes its alias where this test's runtime directory is.
    SimulatorProgram simulator(kProgramPort);
    QVERIFY2(simulator.process().waitForStarted(kPatience), qPrintable(simulator.process().errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(simulator.published(), kPatience);
    QCOMPARE(simulator.lines().first().section(u' ', 2, 2), aliases_->aliasPath(kProgramPort));

    startVisor1(kProgramPort);
    find<QCheckBox>("Check1")->setChecked(wrongLength);
    click("Command3");
    QTRY_COMPARE_WITH_TIMEOUT(log("Text3"), text3, kPatience);
    QCOMPARE(counter("Text6"), text6);
    for (const QString& line : printed)
        QTRY_VERIFY2_WITH_TIMEOUT(simulator.printed(line), qPrintable(simulator.lines().join(u'\n')), kPatience);

    window_.reset();
    simulator.process().terminate();
    QVERIFY(simulator.process().waitForFinished(kPatience));
    QCOMPARE(simulator.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(simulator.process().exitCode(), 0);
}

QTEST_MAIN(TestEndToEnd)

#include "test_e2e.moc"
