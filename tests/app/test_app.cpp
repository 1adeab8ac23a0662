// SPDX-License-Identifier: MIT
#include "linekit/pseudoterminal.h"
#include "linekit/runtimealiases.h"
#include "tests/support/patience.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

// What an X tool printed, or why it failed.
struct ToolOutput {
    bool ok = false;
    QString text;
};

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
    static const QRegularExpression kChild(QStringLiteral("^\\s+(0x[0-9a-f]+) "), QRegularExpression::MultilineOption);
    for (const QRegularExpressionMatch& match : kChild.globalMatch(children.text)) {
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
    const ToolOutput output = runTool(display, "xprop", {"-id", window, "-notype", "_NET_WM_NAME", "WM_NAME"});
    return output.ok ? output.text.trimmed().replace(u'\n', QStringLiteral(", ")) : output.text;
}

// What com1 is for the program.
enum class Port1 { Live, Nowhere };

}  // namespace

Q_DECLARE_METATYPE(Port1)

class TestApp : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void titlesOnTheXServer_data();
    void titlesOnTheXServer();

private:
    // The X server that tools/xvfb.sh started for this test.
    QString display_;
};

void TestApp::initTestCase()
{
    display_ = qEnvironmentVariable("DISPLAY");
    QVERIFY2(!display_.isEmpty(), "no DISPLAY: the test runs under tools/xvfb.sh, as ctest starts it");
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
    QVERIFY(aliases.link(1, port1 == Port1::Live ? line.devicePath() : aliases.aliasPath(1) + QStringLiteral(".gone")));
    QVERIFY(aliases.link(2, aliases.aliasPath(2) + QStringLiteral(".gone")));

    QProcess console;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    console.setProcessEnvironment(environment);
    console.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    console.start(program, {});
    QVERIFY2(console.waitForStarted(kPatience), qPrintable(console.errorString()));

    // Until the windows on the screen bear the title, or the patience runs out.
    const QStringList expected{QStringLiteral("_NET_WM_NAME = \"%1\", WM_NAME = \"%1\"").arg(title)};
    QStringList titles;
    const QDeadlineTimer deadline(kPatience);
    while (titles != expected && !deadline.hasExpired()) {
        if (console.waitForFinished(100))
            break;  // it ended on its own; its standard error says why
        titles.clear();
        for (const QString& window : shownWindows(display_))
            titles << titleProperties(display_, window);
    }
    console.kill();
    console.waitForFinished();

    QCOMPARE(titles, expected);
}

QTEST_GUILESS_MAIN(TestApp)
#include "test_app.moc"
#include "tests/support/patience.h"
