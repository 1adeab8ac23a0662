// SPDX-License-Identifier: MIT
#include "linekit/pseudoterminal.h"
#include "linekit/runtimealiases.h"
#include "tests/support/patience.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// What an X tool printed, or why it failed.
struct ToolOutput {
    // True only when the tool ended normally with exit code 0; text is then its output, and
    // otherwise the program's name and the reason.
    bool ok = false;
    QString text;
};

// DISPLAY is set for the tool alone. A tool that cannot start and one that outlasts the patience
// both make waitForFinished return false, and errorString tells which it was; one still running is
// killed when the QProcess goes out of scope.
ToolOutput runTool(const QString& display, const QString& program, const QStringList& arguments)
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    tool.setProcessEnvironment(environment);
    tool.start(program, arguments);
    if (!tool.waitForFinished(kPatience))
        return {false, program + QStringLiteral(": ") + tool.errorString()};
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return {false, program + QStringLiteral(": ") + QString::fromLocal8Bit(tool.readAllStandardError())};
    return {true, QString::fromUtf8(tool.readAllStandardOutput())};
}

// The windows on the screen now (mapped children of the root: no window
// manager reparents them), by id.
QStringList shownWindows(const QString& display)
{
    QStringList shown;
    const ToolOutput children = runTool(display, "xwininfo", {"-root", "-children"});
    // Child lines are indented and begin with the id, so a line such as "   0x200007 ..." gives
    // 0x200007, while the root's and parent's lines begin with words and do not match.
    static const QRegularExpression kChild(QStringLiteral("^\\s+(0x[0-9a-f]+) "), QRegularExpression::MultilineOption);
    for (const QRegularExpressionMatch& match : kChild.globalMatch(children.text)) {
        // The list of children holds unmapped windows too, so each is asked for its state. One
        // that closed in the meantime has no such state in its text and drops out.
        const ToolOutput window = runTool(display, "xwininfo", {"-id", match.captured(1)});
        if (window.text.contains(QStringLiteral("Map State: IsViewable")))
            shown << match.captured(1);
    }
    return shown;
}

// A window's title as the X server holds it, in both properties a window
// manager may draw it from: "_NET_WM_NAME = \"...\", WM_NAME = \"...\"".
QString titleProperties(const QString& display, const QString& window)
{
    // Without the types and with the line break turned into a comma, both properties make one line
    // that titled() can equal. When xprop fails, its error takes the title's place and so shows up
    // in the failed comparison.
    const ToolOutput output = runTool(display, "xprop", {"-id", window, "-notype", "_NET_WM_NAME", "WM_NAME"});
    return output.ok ? output.text.trimmed().replace(u'\n', QStringLiteral(", ")) : output.text;
}

// What com1 is for the program.
enum class Port1 { Live, Nowhere };

// Until the windows on the screen bear these titles, the program ends or the
// patience runs out: the titles seen last, and how the program ended if it
// did ("" while it runs).
struct Shown {
    QStringList titles;
    QString ended;
};

// Looks at the screen again and again until the whole list equals expected, so one window too many
// keeps it waiting. When the time runs out, the last titles seen are returned for the caller to
// compare.
Shown awaitTitles(const QString& display, QProcess& console, const QStringList& expected)
{
    Shown shown;
    const QDeadlineTimer deadline(kPatience);
    while (shown.titles != expected && !deadline.hasExpired()) {
        // Serves as the pause between two looks as well: it returns early only when the program
        // ends.
        if (console.waitForFinished(100)) {
            shown.ended = QStringLiteral("the program ended (%1 %2) before its window, saying: %3")
                              .arg(console.exitStatus() == QProcess::NormalExit ? "status" : "signal")
                              .arg(console.exitCode())
                              .arg(QString::fromLocal8Bit(console.readAllStandardError()));
            break;
        }
        // Each look starts from nothing, so windows that have closed leave no title behind.
        shown.titles.clear();
        for (const QString& window : shownWindows(display))
            shown.titles << titleProperties(display, window);
    }
    return shown;
}

// A list of exactly one window, with the same title in both properties, in the form
// titleProperties gives.
QStringList titled(const QString& title)
{
    return {QStringLiteral("_NET_WM_NAME = \"%1\", WM_NAME = \"%1\"").arg(title)};
}

// The soft and hard limits of open files of a running process, as
// /proc/<pid>/limits gives them ("256 1048576").
QString descriptorLimits(qint64 pid)
{
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!limits.open(QIODevice::ReadOnly))
        return limits.errorString();
    // The columns are matched as any text without blanks, not as digits, because a limit that is
    // not set reads "unlimited".
    static const QRegularExpression kOpenFiles(QStringLiteral("^Max open files\\s+(\\S+)\\s+(\\S+)"),
                                               QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = kOpenFiles.match(QString::fromLatin1(limits.readAll()));
    return match.hasMatch() ? match.captured(1) + u' ' + match.captured(2) : QStringLiteral("no open files line");
}

// Whether a running process has path open.
bool holdsOpen(qint64 pid, const QString& path)
{
    // The links under /proc/<pid>/fd name the real file, so an alias has to be resolved before it
    // can equal one of them.
    const QString target = QFileInfo(path).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    // Files alone would leave out links that lead to devices, such as a terminal line;
    // QDir::System brings them in. A process that has ended has no such folder, and the answer is
    // false.
    for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        if (fd.symLinkTarget() == target)
            return true;
    }
    return false;
}

// The environment of a console started on the X server display.
QProcessEnvironment consoleEnvironment(const QString& display)
{
    // Naming xcb keeps Qt from choosing another platform in the session that runs the test, where
    // the X tools would not see the window.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return environment;
}

}  // namespace

// Needed for the test table, which keeps its values as QVariant. The macro has to stand outside
// any namespace and before the first use of the type there.
Q_DECLARE_METATYPE(Port1)

class TestApp : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    // Qt Test pairs a slot with the one of the same name ending in _data, and runs it once for
    // each row that one adds.
    void titlesOnTheXServer_data();
    void titlesOnTheXServer();
    void noWindowSystem_data();
    void noWindowSystem();
    void descriptorLimit_data();
    void descriptorLimit();
    void relativeRuntimeFolder_data();
    void relativeRuntimeFolder();

private:
    // The X server that tools/xvfb.sh started for this test.
    QString display_;
};

// Qt Test runs this before the tests and runs none of them if it fails, so a missing server or
// tool is reported once and not as a wrong title in each row.
void TestApp::initTestCase()
{
    display_ = qEnvironmentVariable("DISPLAY");
    QVERIFY2(!display_.isEmpty(), "no DISPLAY: the test runs under tools/xvfb.sh, as ctest starts it");
    // The output does not matter here: the call shows that xprop can be run and that the server
    // answers it.
    const ToolOutput tools = runTool(display_, "xprop", {"-root", "-len", "0"});
    QVERIFY2(tools.ok, qPrintable("xprop (x11-utils) is needed: " + tools.text));
}

void TestApp::titlesOnTheXServer_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<Port1>("port1");
    QTest::addColumn<QString>("title");

    QTest::newRow("visor1's window") << QStringLiteral(VISOR1_PATH) << Port1::Live << "Teclado Zervik";
    QTest::newRow("visor's window") << QStringLiteral(VISOR_PATH) << Port1::Live << "Teclado Zervik";
    // visor opens port 1 before its window shows; the failure box comes first.
    QTest::newRow("visor's start failure box") << QStringLiteral(VISOR_PATH) << Port1::Nowhere << "visor";
}

void TestApp::titlesOnTheXServer()
{
    QFETCH(QString, program);
    QFETCH(Port1, port1);
    QFETCH(QString, title);

    linekit::RuntimeAliases aliases;
    QVERIFY(aliases.isValid());
    linekit::PseudoTerminal line;
    QVERIFY2(line.isOpen(), qPrintable(line.error()));
    // The name ending in .gone is never created, so the link dangles. An alias that leads nowhere
    // counts as a missing device and does not make the search go on to the machine's own ports.
    QVERIFY(aliases.link(1, port1 == Port1::Live ? line.devicePath() : aliases.aliasPath(1) + QStringLiteral(".gone")));
    QVERIFY(aliases.link(2, aliases.aliasPath(2) + QStringLiteral(".gone")));

    QProcess console;
    QProcessEnvironment environment = consoleEnvironment(display_);
    console.setProcessEnvironment(environment);
    // What the program writes to stderr goes straight to the test's own, so awaitTitles has
    // nothing to quote from it.
    console.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    console.start(program, {});
    QVERIFY2(console.waitForStarted(kPatience), qPrintable(console.errorString()));

    const Shown shown = awaitTitles(display_, console, titled(title));
    // Stopped before the checks, because a failed check returns from the function at once and
    // would leave the program running until the QProcess is destroyed.
    console.kill();
    console.waitForFinished();

    // Checked before the titles: a program that ended has none, and how it ended says more than an
    // empty list.
    QVERIFY2(shown.ended.isEmpty(), qPrintable(shown.ended));
    QCOMPARE(shown.titles, titled(title));
}

void TestApp::noWindowSystem_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("environment");  // NAME=value, set for the program alone
    QTest::addColumn<QString>("display");          // as the line names it

    // Both programs go through the same cases; addRow puts the name in front, as in "visor, no
    // DISPLAY".
    const std::pair<const char*, QString> programs[] = {{"visor1", QStringLiteral(VISOR1_PATH)},
                                                        {"visor", QStringLiteral(VISOR_PATH)}};
    for (const auto& [name, path] : programs) {
        // A technician over ssh without -X.
        QTest::addRow("%s, no DISPLAY", name)
            << path << QStringList{} << "DISPLAY não definida, WAYLAND_DISPLAY não definida";
        // The line expected is the same as without the variable: empty counts as not set.
        QTest::addRow("%s, an empty DISPLAY", name)
            << path << QStringList{"DISPLAY="} << "DISPLAY não definida, WAYLAND_DISPLAY não definida";
        QTest::addRow("%s, a DISPLAY no server answers", name)
            << path << QStringList{"DISPLAY=:4095"} << "DISPLAY=:4095, WAYLAND_DISPLAY não definida";
        QTest::addRow("%s, a DISPLAY that names no display", name)
            << path << QStringList{"DISPLAY=nenhuma"} << "DISPLAY=nenhuma, WAYLAND_DISPLAY não definida";
        // The line names QT_QPA_PLATFORM too, as this row sets it.
        QTest::addRow("%s, a WAYLAND_DISPLAY without a compositor", name)
            << path << QStringList{"WAYLAND_DISPLAY=visor-test-none", "QT_QPA_PLATFORM=wayland"}
            << "DISPLAY não definida, WAYLAND_DISPLAY=visor-test-none, QT_QPA_PLATFORM=wayland";
        // Here only the session type points to Wayland, and the line does not mention it.
        QTest::addRow("%s, a Wayland session without a compositor", name)
            << path << QStringList{"WAYLAND_DISPLAY=visor-test-none", "XDG_SESSION_TYPE=wayland"}
            << "DISPLAY não definida, WAYLAND_DISPLAY=visor-test-none";
    }
}

void TestApp::noWindowSystem()
{
    QFETCH(QString, program);
    QFETCH(QStringList, environment);
    QFETCH(QString, display);

    linekit::RuntimeAliases aliases;
    QVERIFY(aliases.isValid());
    QVERIFY(aliases.link(1, aliases.aliasPath(1) + QStringLiteral(".gone")));
    QVERIFY(aliases.link(2, aliases.aliasPath(2) + QStringLiteral(".gone")));
    QProcess console;
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    // The session and the X server's script may have set these, so all four go first and each row
    // puts back only its own.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        variables.remove(QLatin1String(name));
    // Splits at the first '=' only: "DISPLAY=:4095" gives DISPLAY and ":4095", and "DISPLAY="
    // gives a variable that is set but empty.
    for (const QString& variable : environment)
        variables.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    console.setProcessEnvironment(variables);
    console.start(program, {});
    QVERIFY2(console.waitForFinished(kPatience), "the program went on without a display");

    // Ended by itself, not by a signal (an abort would leave a core).
    QCOMPARE(console.exitStatus(), QProcess::NormalExit);
    QCOMPARE(console.exitCode(), 1);
    const QString name = QFileInfo(program).fileName();
    // All of stderr is compared, so a further message, from Qt for instance, fails the row as
    // well.
    QCOMPARE(QString::fromLocal8Bit(console.readAllStandardError()),
             QStringLiteral("%1: não foi possível abrir a tela (%2).\n").arg(name, display));
}

void TestApp::descriptorLimit_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("soft");
    QTest::addColumn<int>("hard");  // -1: as the test has it
    QTest::addColumn<bool>("raised");

    const std::pair<const char*, QString> programs[] = {{"visor1", QStringLiteral(VISOR1_PATH)},
                                                        {"visor", QStringLiteral(VISOR_PATH)}};
    for (const auto& [name, path] : programs) {
        QTest::addRow("%s, ulimit -n 16", name) << path << 16 << -1 << true;
        QTest::addRow("%s, ulimit -n 6", name) << path << 6 << -1 << true;
        // The hard limit of 300 leaves room above 256, so this row also shows that the soft limit
        // stops at 256: "256 300" is expected.
        QTest::addRow("%s, ulimit -n 255", name) << path << 255 << 300 << true;
        QTest::addRow("%s, ulimit -Hn 16", name) << path << 16 << 16 << false;
        QTest::addRow("%s, ulimit -Hn 6", name) << path << 6 << 6 << false;
        // One below the 256 needed, the nearest case that must still be refused.
        QTest::addRow("%s, ulimit -Hn 255", name) << path << 255 << 255 << false;
    }
}

void TestApp::descriptorLimit()
{
    QFETCH(QString, program);
    QFETCH(int, soft);
    QFETCH(int, hard);
    QFETCH(bool, raised);

    rlimit own{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &own), 0);
    // A process without privileges can lower its hard limit but not raise it, so the programs
    // started from here could not reach 256 either.
    if (own.rlim_max != RLIM_INFINITY && own.rlim_max < 256)
        QSKIP("the test's own hard limit of open files is below what the programs need");
    const rlim_t hardLimit = hard < 0 ? own.rlim_max : rlim_t(hard);

    linekit::RuntimeAliases aliases;
    QVERIFY(aliases.isValid());
    linekit::PseudoTerminal line;
    QVERIFY2(line.isOpen(), qPrintable(line.error()));
    QVERIFY(aliases.link(1, line.devicePath()));
    QVERIFY(aliases.link(2, aliases.aliasPath(2) + QStringLiteral(".gone")));

    QProcess console;
    QProcessEnvironment environment = consoleEnvironment(display_);
    console.setProcessEnvironment(environment);
    // Runs in the child after the fork and before the program starts, so the test keeps its own
    // limits. Little more than plain system calls may be used there, hence _exit, which runs no
    // exit handlers.
    console.setChildProcessModifier([soft, hardLimit] {
        const rlimit limit{rlim_t(soft), hardLimit};
        // 99 differs from the 1 expected of a refusal, so a limit that could not be set does not
        // pass for one.
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            ::_exit(99);
    });
    console.start(program, {});
    QVERIFY2(console.waitForStarted(kPatience), qPrintable(console.errorString()));

    const QString name = QFileInfo(program).fileName();
    if (!raised) {
        QVERIFY2(console.waitForFinished(kPatience), "the program went on without the descriptors it needs");
        QCOMPARE(console.exitStatus(), QProcess::NormalExit);
        QCOMPARE(console.exitCode(), 1);
        // The rows that end here all give a hard limit of their own, so the -1 that stands for the
        // test's limit never gets into this text.
        QCOMPARE(QString::fromLocal8Bit(console.readAllStandardError()),
                 QStringLiteral("%1: o limite de arquivos abertos (ulimit -n) é %2 e o limite rígido (ulimit -Hn), %3, "
                                "não deixa subi-lo aos 256 de que o programa precisa.\n")
                     .arg(name)
                     .arg(soft)
                     .arg(hard));
        return;
    }
    // The window shows, with the port open, and the limit is what the program needs.
    const Shown shown = awaitTitles(display_, console, titled("Teclado Zervik"));
    // Limits and open files are read while the program lives, since its folder under /proc goes
    // when it does; they are compared after the kill.
    const QString limits = descriptorLimits(console.processId());
    const bool portOpen = holdsOpen(console.processId(), line.devicePath());
    console.kill();
    console.waitForFinished();
    QVERIFY2(shown.ended.isEmpty(), qPrintable(shown.ended));
    QCOMPARE(shown.titles, titled("Teclado Zervik"));
    // Only the soft limit may have moved. From 16 with a hard limit of 1048576 the line becomes
    // "256 1048576".
    QCOMPARE(limits,
             QStringLiteral("256 %1").arg(hardLimit == RLIM_INFINITY ? QStringLiteral("unlimited")
                                                                     : QString::number(hardLimit)));
    // Only visor is held to the open port, as it opens port 1 before its window shows; for visor1
    // this passes either way.
    QVERIFY(name == u"visor1" || portOpen);
}

void TestApp::relativeRuntimeFolder_data()
{
    QTest::addColumn<QString>("runtime");
    QTest::newRow("a name") << "rt";
    QTest::newRow("a name with a slash after it") << "rt/";
    QTest::newRow("from the current folder") << "./rt";
    QTest::newRow("a tilde the shell did not expand") << "~/rt";
    // Here the start folder is itself the runtime folder, and visor lies directly in it.
    QTest::newRow("the current folder") << ".";
}

// Sets up two folders whose com1 differ: the relative one leads to a live line, the fallback one
// nowhere. The window that shows then tells which folder the program took.
void TestApp::relativeRuntimeFolder()
{
    QFETCH(QString, runtime);

    // The folder the program starts in, with a live line behind the relative folder's com1.
    QTemporaryDir start;
    QVERIFY(start.isValid());
    linekit::PseudoTerminal line;
    QVERIFY2(line.isOpen(), qPrintable(line.error()));
    const QString relative = start.filePath(runtime + QStringLiteral("/visor"));
    QVERIFY(QDir().mkpath(relative));
    // Both levels are open to the owner alone, so that the relative path is what sets this folder
    // apart and not its permissions.
    QVERIFY(QFile::setPermissions(start.filePath(runtime), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QFile::setPermissions(relative, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QFile::link(line.devicePath(), relative + QStringLiteral("/com1")));

    // The folder the rules fall back to, in a temporary folder of the test's own: com1 leads nowhere.
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    // Has to be the very path the program builds from TMPDIR and the effective user's login name,
    // or the links below would go unseen.
    const QString fallback =
        temp.filePath(QStringLiteral("runtime-%1/visor").arg(QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name)));
    QVERIFY(QDir().mkpath(fallback));
    for (const QString& folder : {QFileInfo(fallback).path(), fallback})
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QFile::link(fallback + QStringLiteral("/com1.gone"), fallback + QStringLiteral("/com1")));
    QVERIFY(QFile::link(fallback + QStringLiteral("/com2.gone"), fallback + QStringLiteral("/com2")));

    QProcess console;
    QProcessEnvironment environment = consoleEnvironment(display_);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("TMPDIR"), temp.path());
    console.setProcessEnvironment(environment);
    // A relative path is resolved from the working directory, so a program that did use it would
    // find the live line.
    console.setWorkingDirectory(start.path());
    console.start(QStringLiteral(VISOR_PATH), {});
    QVERIFY2(console.waitForStarted(kPatience), qPrintable(console.errorString()));

    // Port 1 is the fallback folder's, which leads nowhere: the failure box shows.
    const Shown shown = awaitTitles(display_, console, titled("visor"));
    // Asked before the kill, like the titles: a second sign, apart from the box, that the relative
    // folder's com1 was not opened.
    const bool heldLine = holdsOpen(console.processId(), line.devicePath());
    console.kill();
    console.waitForFinished();
    QVERIFY2(shown.ended.isEmpty(), qPrintable(shown.ended));
    QCOMPARE(shown.titles, titled("visor"));
    QVERIFY(!heldLine);
    const QString said = QStringLiteral("XDG_RUNTIME_DIR=%1 é ignorado: não é um caminho absoluto, como as regras de "
                                        "diretórios base do XDG exigem.")
                             .arg(runtime);
    // Counted, since the notice must come exactly once however often the folder is looked up.
    // awaitTitles reads stderr only when the program has ended, so the text is still whole here.
    QCOMPARE(QString::fromLocal8Bit(console.readAllStandardError()).count(said), 1);
}

// The test itself runs without a GUI application; only the programs and tools it starts connect to
// the display.
QTEST_GUILESS_MAIN(TestApp)
#include "test_app.moc"
#include "tests/support/patience.h"
