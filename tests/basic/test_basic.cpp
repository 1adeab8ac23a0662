// SPDX-License-Identifier: MIT
#include "basic/basicpanel.h"
#include "linekit/modemlines.h"
#include "linekit/pseudoterminal.h"
#include "serial/mscomm.h"
#include "tests/guisupport/accessiblerows.h"
#include "tests/guisupport/designtable.h"
#include "tests/guisupport/focuschain.h"
#include "tests/guisupport/messagecatcher.h"
#include "tests/guisupport/shown.h"
#include "tests/guisupport/textentry.h"
#include "tests/guisupport/windowfixture.h"
#include "tests/support/endsignal.h"
#include "tests/support/hex.h"
#include "tests/support/holdingprocess.h"
#include "tests/support/lockfolder.h"
#include "tests/support/patience.h"
#include "tests/support/selfchild.h"
#include "widgets/consoleicon.h"
#include "widgets/displaytextedit.h"
#include "widgets/logview.h"
#include "widgets/wrapbutton.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <memory>
#include <optional>

namespace {

// The child's part that ends the window, and how (Sair or close).
constexpr char kEndBy[] = "end-by";
// Environment variables carry the case to the child: main reads this one and hands it to endBy. It
// holds "Sair", "close" or a signal's name, as endsAtOnce_data lists them.
constexpr char kEndByHow[] = "BASIC_TEST_END_BY";
// The device path of port 1's line. Only the signal branch of endBy reads it, to look up the lock
// file by device.
constexpr char kEndByDevice[] = "BASIC_TEST_END_DEVICE";
// The blanks at both ends belong to the text and count: it has 39 characters, which is the 27
// (hex) in the frame that buttonFrames_data expects.
constexpr QStringView kDisplayText = u" TEXTE DO DISPLAY TECLADO RM 52 ZERVIK ";
constexpr QStringView kFirstBox = u"Este programa executou um erro numero ";

// The window as designed.
const DesignRow kDesign[] = {
    {"Label1", DesignKind::Label, "Código ASC", 120, 240, 855, 195, 9, "", DesignFit::ToCaption},
    {"Label2", DesignKind::Label, "Código HEX", 3360, 240, 870, 195, 10, "", DesignFit::ToCaption},
    {"Text2", DesignKind::Log, "", 120, 480, 2895, 3375, 7},
    {"Text3", DesignKind::Log, "", 3240, 480, 1695, 3375, 8},
    {"Command4", DesignKind::Button, "Limpar Display", 5040, 480, 1455, 855, 4},
    {"Command5", DesignKind::Button, "Posicionhar 1º Linha Display", 5040, 1680, 1455, 855, 5},
    {"Command6", DesignKind::Button, "Posicionhar 2º Linha Display", 5040, 2880, 1455, 855, 6},
    {"Text1", DesignKind::DisplayText, " TEXTE DO DISPLAY TECLADO RM 52 ZERVIK ", 240, 4080, 3735, 495, 3},
    {"Command1", DesignKind::Button, "Limpar", 5040, 4200, 1455, 375, 1},
    {"Command3", DesignKind::Button, "Escrever no display", 720, 4680, 2655, 855, 0},
    {"Command2", DesignKind::Button, "Sair", 5040, 4680, 1455, 855, 2},
};

// firstBoxText(8001) gives "Este programa executou um erro numero 8001". The box for port 2 has
// more text after the number, so bothPortsHeld spells it out whole.
QString firstBoxText(int number)
{
    return kFirstBox.toString() + QString::number(number);
}

// Characters in the longest block of a log, its end left out.
int longestBlock(const widgets::LogView& log)
{
    // QTextBlock::length() counts the block's separator too, so one is taken off: a block showing
    // "abc" has length 4 and counts as 3.
    int longest = 0;
    for (QTextBlock block = log.document()->begin(); block.isValid(); block = block.next())
        longest = std::max(longest, block.length() - 1);
    return longest;
}

// One notification's worth of received bytes and the logs after it.
struct Arrival {
    // The two texts are the complete logs once this chunk is in, not just what the chunk added, so
    // a later Arrival repeats the text of the earlier ones.
    QByteArray chunk;
    QString text2;
    QString text3;
};

// The child of endsAtOnce: the window opens port 1, a send waits in the
// event queue, and the program ends by `how`. Any return means that it did
// not end at once.
int endBy(const QString& how)
{
    // The return values tell the ways of not ending apart: 2 when the window or its port did not
    // open, 5 when no lock file was found, 3 when the code ran on after Sair or close.
    BasicPanel window;
    window.show();
    auto* comm = window.findChild<serial::MSComm*>(QStringLiteral("MSComm1"));
    if (!QTest::qWaitForWindowExposed(&window) || !comm->PortOpen())
        return 2;
    // "Sair" and "close" name no signal, so they give 0 here and go on to the steps below.
    if (const int signal = signalNamed(how)) {
        // The program holds the device's lock, which must go with it.
        if (serialLockFiles(qEnvironmentVariable(kEndByDevice)).isEmpty())
            return 5;
        return raiseAndAwaitEnd(signal, kPatience);
    }
    // Queued, not called: the click is only a posted event, which runs if the event loop turns
    // again. It has to be posted before the window is ended, or there would be no send left over
    // to check.
    QMetaObject::invokeMethod(&window, &BasicPanel::Command4_Click, Qt::QueuedConnection);
    // click() runs the button's handler inside the call, so a program that ends at once does not
    // come back from it.
    if (how == u"Sair")
        window.findChild<QPushButton*>(QStringLiteral("Command2"))->click();
    else
        window.close();
    // Reached only if the program did not end. Turning the loop delivers the queued send, so the
    // parent can see its bytes on the line as well as the exit code.
    QCoreApplication::processEvents();
    return 3;
}

}  // namespace

// Lets a test data column hold the list, for addColumn in receiving_data and QFETCH in receiving.
// The macro has to stand at global scope, hence its place after the unnamed namespace.
Q_DECLARE_METATYPE(QList<Arrival>)

class TestBasic : public QObject, private WindowFixture<BasicPanel> {
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase once before the tests, and init and cleanup around each data row,
    // so a row starts with a new window and new lines. A slot ending in _data supplies the rows of
    // the slot it is named after.
    void initTestCase();
    void init();
    void cleanup();

    void window();
    void controls_data();
    void controls();
    void tabOrder();
    void accessibleNames_data();
    void accessibleNames();

    void freePortOne();
    void portOneHeldOpensPortTwo_data();
    void portOneHeldOpensPortTwo();
    void startFailure_data();
    void startFailure();
    void bothPortsHeld();
    void lockFolderRefusesPortOne_data();
    void lockFolderRefusesPortOne();

    void buttonFrames_data();
    void buttonFrames();
    void receiving_data();
    void receiving();
    void otherEventChangesNothing();
    void emptyChunk();
    void limparEmptiesBothLogs();

    void logReadsBackWhatCame();
    void logBlocksDoNotShow();
    void logEditing_data();
    void logEditing();
    void logCapacity_data();
    void logCapacity();
    void logsKeepTheNewestMillion();

    void endsAtOnce_data();
    void endsAtOnce();

private:
    widgets::LogView* logView(const char* name) const { return find<widgets::LogView>(name); }
    widgets::DisplayTextEdit* displayField() const { return find<widgets::DisplayTextEdit>("Text1"); }
    // Shows the window, which runs its load handler first.
    void load();
    // True when a control of its own could take the port now.
    bool portFree(qint16 number) const;

    // Port 2's line; port 1's is the fixture's.
    std::unique_ptr<linekit::PseudoTerminal> line2_;
    // Lives from before the window is made until after it is closed, so boxes opened by the load
    // handler are counted too.
    std::unique_ptr<MessageCatcher> catcher_;
};

void TestBasic::initTestCase()
{
    // main sets this name, and the message box tests expect it as the title of the boxes.
    QCOMPARE(QApplication::applicationName(), QStringLiteral("visor"));
    QVERIFY(makeAliases());
    // The modem() checks on DTR and RTS rest on this library. A preload takes effect when the
    // process starts, so it cannot be made good from here and the run stops instead.
    QVERIFY2(linekit::PtyModemLines::preloaded(), "the modem-line library is not preloaded (ctest preloads it)");
    // Every control of this window is the window's own.
    lookup_ = Qt::FindDirectChildrenOnly;
}

void TestBasic::init()
{
    // Both numbers always name a pseudo-terminal or nothing, never a real port.
    const QString noLine1 = openLine(1);
    // Each call gives an error text, empty on success; the second line is kept in line2_. Both are
    // opened anew for each row, so bytes or line changes of an earlier row cannot reach the next.
    const QString noLine2 = openLine(2, line2_);
    QVERIFY2(noLine1.isEmpty() && noLine2.isEmpty(), qPrintable(noLine1 + noLine2));
    catcher_ = std::make_unique<MessageCatcher>();
    // Made, not shown: showing it runs the load handler.
    makeWindow();
}

void TestBasic::cleanup()
{
    // The window goes first, while the catcher and port 2's line still exist: its port may be open
    // on that line, and a box opened during closing would need the catcher.
    closeWindow();
    catcher_.reset();
    line2_.reset();
}

void TestBasic::load()
{
    // showWindow gives the reason for a failure as text, and an empty text means the window is up.
    const QString failure = showWindow(Wait::Exposed, kPatience);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // A report queued by the load would open its box now.
    QCoreApplication::processEvents();
}

bool TestBasic::portFree(qint16 number) const
{
    // Tries the port for real with a control of its own, so a lock held by another control in this
    // same process counts as taken too.
    serial::MSComm probe;
    // A CommError from setting the number or from opening means "not free", whatever its code.
    // Callers that expect false should therefore check the code elsewhere.
    try {
        probe.SetCommPort(number);
        probe.SetPortOpen(true);
    } catch (const serial::CommError&) {
        return false;
    }
    return true;
}

void TestBasic::window()
{
    QCOMPARE(window_->objectName(), QStringLiteral("frmPAINEL"));
    QCOMPARE(window_->windowTitle(), QStringLiteral("Teclado Zervik"));
    QCOMPARE(window_->size(), QSize(439, 381));
    // Equal minimum and maximum sizes mean that the operator cannot resize the window.
    QCOMPARE(window_->minimumSize(), window_->maximumSize());
    // QIcon has no comparison of its own, so both icons are drawn at 32 by 32 and compared as
    // images.
    QCOMPARE(window_->windowIcon().pixmap(32, 32).toImage(), widgets::consoleIcon().pixmap(32, 32).toImage());
    // Nothing opens before the window is first shown.
    QVERIFY(!comm().PortOpen());
    // The probe would be refused if the window had already taken the port while being made.
    QVERIFY(portFree(1));
}

void TestBasic::controls_data()
{
    addDesignRows(kDesign);
}

void TestBasic::controls()
{
    compareDesign(*window_, lookup_);
    // A failed check inside a helper returns from the helper only. Without this stop the code
    // below would go on with a control that may be missing or of the wrong kind.
    if (QTest::currentTestFailed())
        return;
    // The row holds a pointer into kDesign, which is static and so outlives the test.
    QFETCH(const DesignRow*, design);
    QWidget* control = find(design->name);
    // lookup_ finds direct children only, so a control moved into a container would be missed by
    // the other tests as well.
    QCOMPARE(control->parentWidget(), window_.get());
    QVERIFY(control->isEnabled());
    QVERIFY(!control->isHidden());
    const QString caption = QString::fromUtf8(design->caption);
    switch (design->kind) {
    case DesignKind::Log: {
        auto* log = qobject_cast<widgets::LogView*>(control);
        // Keeps its newest kLogCapacity characters, give or take a block.
        log->appendText(QString(BasicPanel::kLogCapacity + widgets::LogView::kBlockLength, u'x'));
        // The single append is as long as the upper bound checked below, so the log may keep all
        // of it or cut it, but not below the capacity.
        QVERIFY(log->length() >= BasicPanel::kLogCapacity);
        QVERIFY(log->length() <= BasicPanel::kLogCapacity + widgets::LogView::kBlockLength);
        log->clear();
        break;
    }
    case DesignKind::DisplayText: {
        auto* field = qobject_cast<widgets::DisplayTextEdit*>(control);
        // At most 80 characters from the operator.
        enterText(field, TextEntry::Pasted, QString(81, u'x'));
        // 81 characters are pasted and 80 stay. The limit matters for the send, whose frame
        // carries the text's length in one byte.
        QCOMPARE(field->length(), 80);
        field->setText(caption);
        break;
    }
    case DesignKind::Button: {
        auto* button = qobject_cast<widgets::WrapButton*>(control);
        // The whole caption shows inside the button.
        const QRect area = button->captionArea();
        // boundingRect() may return a rectangle larger than the area it was given when the wrapped
        // caption does not fit, and contains() is then false.
        const QRect needed = button->fontMetrics().boundingRect(area, widgets::kWrapButtonTextFlags, caption);
        QVERIFY2(area.contains(needed),
                 qPrintable(QStringLiteral("%1 needs %2 x %3")
                                .arg(QString::fromLatin1(design->name))
                                .arg(needed.width())
                                .arg(needed.height())));
        break;
    }
    default:
        break;
    }
}

void TestBasic::tabOrder()
{
    // The last number of a design row is its place in the tab order, so the list starts with
    // Command3, Command1, Command2 and Text1, for places 0 to 3.
    const QStringList expected = namesByTab(kDesign, takesFocus);
    // The chain also holds the window itself and inner widgets of the controls. The filter keeps
    // only direct children that Tab can reach, so that the two lists can be compared.
    const QStringList chain = focusChain(find("Command3"), [this](const QWidget& widget) {
        return widget.parentWidget() == window_.get() && (widget.focusPolicy() & Qt::TabFocus);
    });
    QCOMPARE(chain, expected);

    // The keyboard starts at place 0 and Tab follows the order.
    load();
    // Key presses move the focus only in an active window, so being exposed is not enough here.
    QVERIFY(QTest::qWaitForWindowActive(window_.get(), kPatience));
    // As many steps as there are stops make one full round, which is why the focus is back on the
    // first control afterwards.
    QCOMPARE(tabThrough(expected.size()), expected);
    QCOMPARE(QApplication::focusWidget()->objectName(), expected.first());
}

void TestBasic::accessibleNames_data()
{
    // Every control of this window is one that both editions share.
    static_assert(std::size(kSharedAccessibleRows) == std::size(kDesign));
    // The assertion above compares the sizes of the two tables, so a control added to the design
    // without an accessible row stops the build, not just the test.
    addAccessibleColumns();
    addAccessibleRows(kSharedAccessibleRows);
}

void TestBasic::accessibleNames()
{
    load();
    compareAccessible(*window_, lookup_);
}

void TestBasic::freePortOne()
{
    load();
    // No box at all: with port 1 free the load handler has nothing to report.
    QCOMPARE(catcher_->count(), 0);
    QCOMPARE(comm().CommPort(), 1);
    QVERIFY(comm().PortOpen());
    QVERIFY(comm().DTREnable());
    QVERIFY(comm().RTSEnable());
    // Up from the opening on, never dropped on the way.
    QCOMPARE(modem(1).changes(), QStringList({"open", "DTR on", "RTS on"}));
    QVERIFY(modem(1).state().dtr);
    QVERIFY(modem(1).state().rts);
    QCOMPARE(comm().Settings(), QStringLiteral("9600,N,8,1"));
    QCOMPARE(comm().InputLen(), 0);
    // The window stopped at port 1 and did not take port 2 as well.
    QVERIFY(portFree(2));

    // A real send shows that the open port is the one on this line: its two bytes come out at the
    // other end of the pseudo-terminal.
    press("Command4");
    QCOMPARE(line_->read(2), hex("a001"));
}

void TestBasic::portOneHeldOpensPortTwo_data()
{
    // The two ways of being held are noticed differently: one by a lock file, the other with only
    // the device being open in another process.
    QTest::addColumn<bool>("outside");
    QTest::newRow("by another control, its lock file taken") << false;
    QTest::newRow("by another program, no lock file, no exclusive use") << true;
}

void TestBasic::portOneHeldOpensPortTwo()
{
    QFETCH(bool, outside);
    // Made in both cases but opened only when the holder is inside this program. Both holders are
    // locals of the test, so they keep port 1 until its end.
    serial::MSComm holder;
    std::optional<HoldingProcess> program;
    if (outside) {
        // Checked before the window loads: if the other process did not hold the device, port 1
        // would be free and the test would fail for the wrong reason.
        program.emplace(line_->devicePath(), HoldingProcess::Hold::Plain);
        QVERIFY2(program->isHolding(), qPrintable(program->error()));
    } else {
        holder.SetCommPort(1);
        holder.SetPortOpen(true);
    }

    load();
    QCOMPARE(catcher_->count(), 0);
    QCOMPARE(comm().CommPort(), 2);
    QVERIFY(comm().PortOpen());
    QVERIFY(comm().DTREnable());
    QVERIFY(comm().RTSEnable());
    QCOMPARE(modem(2).changes(), QStringList({"open", "DTR on", "RTS on"}));
    QVERIFY(modem(2).state().dtr);
    QVERIFY(modem(2).state().rts);
    // Port 1 is only opened by its holder; the refused attempt set no line.
    QCOMPARE(modem(1).changes(), QStringList({"open"}));
    // The settings of the first attempt stay in force.
    QCOMPARE(comm().Settings(), QStringLiteral("9600,N,8,1"));
    QCOMPARE(comm().InputLen(), 0);

    // The frame is read from port 2's line, which shows that sends follow the port that was opened
    // and not the first one tried.
    press("Command5");
    QCOMPARE(line2_->read(2), hex("a080"));
    // With an outside program the control was never opened, so its state is checked only in the
    // other case.
    QVERIFY(outside || holder.PortOpen());
}

void TestBasic::startFailure_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("number");
    QTest::newRow("alias to nothing") << QStringLiteral("/nonexistent/visor-test-port") << 8001;
    // The test's own program file serves as the target because it is sure to exist and is a
    // regular file.
    QTest::newRow("not a character device") << QCoreApplication::applicationFilePath() << 8003;
}

void TestBasic::startFailure()
{
    QFETCH(QString, target);
    QFETCH(int, number);
    // Points port 1's alias elsewhere before load(), because showing the window is what opens the
    // port.
    QVERIFY(aliases_->link(1, target));

    load();
    QCOMPARE(catcher_->count(), 1);
    const CaughtMessage& box = catcher_->messages().first();
    QCOMPARE(box.text, firstBoxText(number));
    // This failure has no detail text, unlike the refused lock in lockFolderRefusesPortOne.
    QCOMPARE(box.informativeText, QString());
    QCOMPARE(box.title, QStringLiteral("visor"));
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(window_->isVisible());
    QVERIFY(!comm().PortOpen());
    // Port 2 was not tried.
    QCOMPARE(comm().CommPort(), 1);
    QVERIFY(portFree(2));

    // Without a port, a send is reported and the program goes on.
    press("Command3");
    // The report may open only once the event loop turns, so the count is waited for and not read
    // at once. The load's own box was the first, hence 2.
    QTRY_COMPARE_WITH_TIMEOUT(catcher_->count(), 2, kPatience);
    // Only the number and the start are fixed; the words after the colon are left free.
    QVERIFY(catcher_->messages().at(1).text.startsWith(QStringLiteral("Erro 8007: ")));
    QVERIFY(window_->isVisible());
    QCOMPARE(logView("Text2")->text(), QString());
}

void TestBasic::bothPortsHeld()
{
    // Both holders must be open before load() and stay in scope until the end, as the window tries
    // port 1 and then port 2 while it loads.
    serial::MSComm holder1;
    holder1.SetCommPort(1);
    holder1.SetPortOpen(true);
    serial::MSComm holder2;
    holder2.SetCommPort(2);
    holder2.SetPortOpen(true);

    load();
    // One box for two refusals: port 1 being held only leads on to port 2, and the failure there
    // is what gets reported.
    QCOMPARE(catcher_->count(), 1);
    const CaughtMessage& box = catcher_->messages().first();
    QCOMPARE(box.text, QStringLiteral("Este programa executou um erro numero 8005 ao abrir a porta 2"));
    QCOMPARE(box.title, QStringLiteral("visor"));
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(window_->isVisible());
    QVERIFY(!comm().PortOpen());
    QVERIFY(holder1.PortOpen() && holder2.PortOpen());
}

Q_DECLARE_METATYPE(RefusingLockFolder::Refusal)

void TestBasic::lockFolderRefusesPortOne_data()
{
    QTest::addColumn<RefusingLockFolder::Refusal>("refusal");
    QTest::newRow("full") << RefusingLockFolder::Refusal::Full;
    QTest::newRow("no file can be made") << RefusingLockFolder::Refusal::NoFileLeft;
}

void TestBasic::lockFolderRefusesPortOne()
{
    QFETCH(RefusingLockFolder::Refusal, refusal);
    // Not every machine can set up such a folder. The reason is then shown as a skip, not as a
    // failure.
    if (const QString why = RefusingLockFolder::unavailable(); !why.isEmpty())
        QSKIP(qPrintable(why));
    // Has to exist before load() and as long as the window may use the folder, so it is a named
    // local and not a temporary.
    const RefusingLockFolder folder(refusal, {});
    QVERIFY2(folder.error().isEmpty(), qPrintable(folder.error()));

    load();
    // Port 1 is not held: its own failure is shown, and port 2 is not tried.
    QCOMPARE(catcher_->count(), 1);
    const CaughtMessage& box = catcher_->messages().first();
    QCOMPARE(box.text, firstBoxText(int(serial::CommErrorCode::LockRefused)));
    // The part after "LCK.." depends on the device, so the pattern takes a run of non-blanks
    // there. Both kinds of refusal must give the same message about free space.
    const QRegularExpression detail(
        QStringLiteral("^A pasta de travas /run/lock não aceitou o arquivo de trava "
                       "LCK\\.\\.[^ ]+\\.\\nNão há espaço livre no sistema de arquivos\\.$"));
    QVERIFY2(detail.match(box.informativeText).hasMatch(), qPrintable(box.informativeText));
    QCOMPARE(box.title, QStringLiteral("visor"));
    QVERIFY(window_->isVisible());
    QVERIFY(!comm().PortOpen());
    QCOMPARE(comm().CommPort(), 1);
}

void TestBasic::buttonFrames_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QByteArray>("frame");

    const QString asIs = kDisplayText.toString();
    // A write is a5, one byte with the count of characters, then the text: 39 characters give a5
    // 27. The other buttons send a0 and one fixed byte.
    QTest::newRow("write, the default text") << "Command3" << asIs << hex("a527") + kDisplayText.toLatin1();
    // An empty display still sends its header, with a count of 0.
    QTest::newRow("write, empty") << "Command3" << QString() << hex("a500");
    // 80 characters give the count 50 in hex. A0 and A5 inside the text go out as they are, with
    // no escaping, though frames begin with these same values.
    QTest::newRow("write, 80 characters with A0 and A5")
        << "Command3" << QStringLiteral("\u00A0\u00A5") + QString(78, u'x') << hex("a550a0a5") + QByteArray(78, 'x');
    // The text goes out in Windows-1252, where the euro sign is the single byte 80. Three
    // characters are thus three bytes, and the line break stays 0a.
    QTest::newRow("write, a line break and a euro sign") << "Command3" << QStringLiteral("a\n€") << hex("a503610a80");
    // These buttons ignore the display's text; the column is filled only because the rows share
    // it.
    QTest::newRow("clear") << "Command4" << asIs << hex("a001");
    QTest::newRow("line 1") << "Command5" << asIs << hex("a080");
    QTest::newRow("line 2") << "Command6" << asIs << hex("a0c0");
}

void TestBasic::buttonFrames()
{
    QFETCH(QString, button);
    QFETCH(QString, display);
    QFETCH(QByteArray, frame);

    load();
    displayField()->setText(display);
    press(button.toLatin1().constData());
    // Reads exactly the frame's length, so that a byte too many is left for the next check to
    // find.
    QCOMPARE(line_->read(frame.size()), frame);
    // One frame and nothing more; nothing logged.
    QCOMPARE(line_->read(1, std::chrono::milliseconds(200)), QByteArray());
    QCOMPARE(logView("Text2")->text(), QString());
    QCOMPARE(logView("Text3")->text(), QString());
    QCOMPARE(catcher_->count(), 0);
}

void TestBasic::receiving_data()
{
    QTest::addColumn<QList<Arrival>>("arrivals");
    // Text2 gets one blank and then the whole chunk, with control bytes as their picture
    // characters: 06 becomes U+2406. Text3 gets one blank and only the first byte, in hex without
    // a leading zero: " 6".
    QTest::newRow("ACK and two letters in one chunk")
        << QList<Arrival>{{hex("064142"), QStringLiteral(" \u2406AB"), QStringLiteral(" 6")}};
    // Two chunks give two entries, so both logs get a blank before B that the single chunk above
    // does not have.
    QTest::newRow("A, then B") << QList<Arrival>{{hex("41"), QStringLiteral(" A"), QStringLiteral(" 41")},
                                                 {hex("42"), QStringLiteral(" A B"), QStringLiteral(" 41 42")}};
    QTest::newRow("NAK") << QList<Arrival>{{hex("15"), QStringLiteral(" \u2415"), QStringLiteral(" 15")}};
    // The NUL does not end the text: it shows as U+2400 in Text2 and as "0" in Text3.
    QTest::newRow("header byte, then NUL")
        << QList<Arrival>{{hex("a5"), QStringLiteral(" \u00A5"), QStringLiteral(" A5")},
                          {hex("00"), QStringLiteral(" \u00A5 \u2400"), QStringLiteral(" A5 0")}};
    // The bytes are read as Windows-1252, so 80 is the euro sign U+20AC, while A0, E7 and FF keep
    // their values.
    QTest::newRow("no-break space and 1252 letters")
        << QList<Arrival>{{hex("a080e7ff"), QStringLiteral(" \u00A0\u20AC\u00E7\u00FF"), QStringLiteral(" A0")}};
}

void TestBasic::receiving()
{
    QFETCH(QList<Arrival>, arrivals);

    load();
    for (const Arrival& arrival : arrivals) {
        QVERIFY(line_->write(arrival.chunk));
        // Waiting here before the next write keeps the chunks apart; written together they could
        // arrive as one entry. Text2 is then compared without waiting, so it must be filled no
        // later than Text3.
        QTRY_COMPARE_WITH_TIMEOUT(logView("Text3")->text(), arrival.text3, kPatience);
        QCOMPARE(logView("Text2")->text(), arrival.text2);
    }
    // Nothing is echoed or answered.
    QCOMPARE(line_->read(1, std::chrono::milliseconds(200)), QByteArray());
    QCOMPARE(catcher_->count(), 0);
}

void TestBasic::otherEventChangesNothing()
{
    load();
    // The logs are given known text first, so that an added blank would show.
    logView("Text2")->setText(QStringLiteral(" A"));
    logView("Text3")->setText(QStringLiteral(" 41"));
    // Opened and nothing received yet: the event being notified is not 2.
    QCOMPARE_NE(comm().CommEvent(), serial::MSComm::kComEvReceive);
    // Raises the notification by hand, so that the handler runs with an event that is not a
    // reception.
    emit comm().OnComm();
    QCoreApplication::processEvents();
    // Reading Input would have logged an empty chunk.
    QCOMPARE(logView("Text2")->text(), QStringLiteral(" A"));
    QCOMPARE(logView("Text3")->text(), QStringLiteral(" 41"));
    QCOMPARE(catcher_->count(), 0);
}

void TestBasic::emptyChunk()
{
    load();
    QVERIFY(line_->write(hex("41")));
    QTRY_COMPARE_WITH_TIMEOUT(logView("Text3")->text(), QStringLiteral(" 41"), kPatience);
    // A notification of received bytes when none is waiting.
    QCOMPARE(comm().CommEvent(), serial::MSComm::kComEvReceive);
    // CommEvent still says "received" from the A, so the handler reads an empty input. Text2 gains
    // the entry's blank alone, giving " A ", while Text3 has no first byte to show and stays as it
    // is.
    emit comm().OnComm();
    QCoreApplication::processEvents();
    QCOMPARE(logView("Text2")->text(), QStringLiteral(" A "));
    QCOMPARE(logView("Text3")->text(), QStringLiteral(" 41"));
    QCOMPARE(catcher_->count(), 0);

    QVERIFY(line_->write(hex("42")));
    QTRY_COMPARE_WITH_TIMEOUT(logView("Text3")->text(), QStringLiteral(" 41 42"), kPatience);
    // Two blanks: one left by the empty chunk and one that starts the entry for B.
    QCOMPARE(logView("Text2")->text(), QStringLiteral(" A  B"));
}

void TestBasic::limparEmptiesBothLogs()
{
    load();
    QVERIFY(line_->write(hex("0615")));
    // Both bytes came in one chunk, so Text3 shows only the first of them.
    QTRY_COMPARE_WITH_TIMEOUT(logView("Text3")->text(), QStringLiteral(" 6"), kPatience);
    displayField()->setText(QStringLiteral("kept"));

    press("Command1");
    QCOMPARE(logView("Text2")->text(), QString());
    QCOMPARE(logView("Text3")->text(), QString());
    QCOMPARE(displayField()->text(), QStringLiteral("kept"));
    QVERIFY(comm().PortOpen());
    // Clearing the logs is local: unlike Command4 it sends nothing to the device.
    QCOMPARE(line_->read(1, std::chrono::milliseconds(200)), QByteArray());

    QVERIFY(line_->write(hex("41")));
    QTRY_COMPARE_WITH_TIMEOUT(logView("Text3")->text(), QStringLiteral(" 41"), kPatience);
    QCOMPARE(logView("Text2")->text(), QStringLiteral(" A"));
}

void TestBasic::logReadsBackWhatCame()
{
    load();
    widgets::LogView* log = logView("Text2");
    QString expected;
    for (int i = 0; i < 400; ++i) {
        // A blank, 1 to 7 copies of U+00A0, U+00A1 or U+00A2, then the number: i = 9 gives three
        // no-break spaces and "9". Qt's toPlainText() turns no-break spaces into plain ones, so
        // reading back that way would fail here.
        const QString entry = u' ' + QString(i % 7 + 1, QChar(u'\u00A0' + i % 3)) + QString::number(i);
        log->appendText(entry);
        expected += entry;
    }
    QTRY_VERIFY(showsAll(*log));
    // Long enough to be held in many blocks, and read back without their ends.
    QVERIFY(log->document()->blockCount() > 4);
    // An entry here has at most 11 characters, so 20 leaves room for one that runs past the
    // block's length.
    QVERIFY(longestBlock(*log) <= widgets::LogView::kBlockLength + 20);
    QCOMPARE(log->text(), expected);
    QCOMPARE(log->length(), expected.size());

    // Line breaks given by code stay what they were.
    log->appendText(QStringLiteral("\nx\r\ny"));
    // A CR LF pair is stored as one line break, so the text reads back one character shorter than
    // it was given.
    QCOMPARE(log->text(), expected + QStringLiteral("\nx\ny"));
    log->setText(QStringLiteral("a\nb"));
    QCOMPARE(log->text(), QStringLiteral("a\nb"));
    QCOMPARE(log->length(), 3);

    // Copying takes its own path out of the document, so it is checked apart from text(): a break
    // given by code must come out as a plain line feed.
    log->selectAll();
    log->copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("a\nb"));
}

void TestBasic::logBlocksDoNotShow()
{
    load();
    widgets::LogView* log = logView("Text3");
    QString all;
    for (int i = 0; i < 900; ++i) {
        // 37 is odd, so the values run through all 256 bytes before they repeat. Entries of one
        // and two digits mix, as 6 gives " DE" and 7 gives " 3", which lets line wraps fall at
        // varied places.
        const QString entry = u' ' + QString::number(i * 37 % 256, 16).toUpper();
        log->appendText(entry);
        all += entry;
    }
    QTRY_VERIFY(showsAll(*log));
    QVERIFY(log->document()->blockCount() > 4);

    // The same text as one paragraph, in a field of the same make and size.
    widgets::PlainField reference;
    // Scroll bars, font and size all change where lines wrap, so they are copied before the text
    // is set.
    reference.setVerticalScrollBarPolicy(log->verticalScrollBarPolicy());
    reference.setHorizontalScrollBarPolicy(log->horizontalScrollBarPolicy());
    reference.setFont(log->font());
    reference.setFixedSize(log->size());
    // Neither view draws a text cursor.
    reference.setFocusPolicy(Qt::NoFocus);
    log->clearFocus();
    reference.setText(all);
    reference.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reference, kPatience));
    QCOMPARE(reference.document()->blockCount(), 1);

    for (const bool bottom : {false, true}) {
        log->verticalScrollBar()->setValue(bottom ? log->verticalScrollBar()->maximum() : 0);
        reference.verticalScrollBar()->setValue(bottom ? reference.verticalScrollBar()->maximum() : 0);
        // Equal maxima mean that both fields wrapped the text into the same amount of scrolling; a
        // block end that broke a line early would add to it.
        QCOMPARE(log->verticalScrollBar()->maximum(), reference.verticalScrollBar()->maximum());
        // Only the viewports are compared, which leaves out the frame and the scroll bars.
        QCOMPARE(log->viewport()->grab().toImage(), reference.viewport()->grab().toImage());
    }
}

// One operator edit at the border between the first two blocks. The first three insert text there,
// and the last two erase across it.
enum class Edit { TypedBreak, PastedLines, ComposedLines, BackspaceAtBlockStart, DeleteAtBlockEnd };
Q_DECLARE_METATYPE(Edit)

void TestBasic::logEditing_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::newRow("Enter") << Edit::TypedBreak;
    QTest::newRow("pasted lines") << Edit::PastedLines;
    QTest::newRow("composed lines") << Edit::ComposedLines;
    QTest::newRow("Backspace at the start of a block") << Edit::BackspaceAtBlockStart;
    QTest::newRow("Delete at the end of a block") << Edit::DeleteAtBlockEnd;
}

void TestBasic::logEditing()
{
    QFETCH(Edit, edit);

    load();
    widgets::LogView* log = logView("Text2");
    QString before;
    for (int i = 0; i < 300; ++i) {
        const QString entry = QStringLiteral(" AB%1").arg(i);
        log->appendText(entry);
        before += entry;
    }
    QTRY_VERIFY(showsAll(*log));
    QVERIFY(log->document()->blockCount() > 2);
    const int blocks = log->document()->blockCount();
    // Positions in the document count the end of the first block, but the text read back does not
    // have it. If the first block held 500 characters, the second would start at position 501 and
    // at index 500 in the text.
    const QTextBlock second = log->document()->findBlockByNumber(1);
    // Where the second block starts, in the text as it reads back.
    const int at = second.position() - 1;

    log->setFocus();
    QTextCursor cursor(log->document());
    // The border has two cursor places: the end of the first block for Delete and the start of the
    // second for the rest. Both are the same index in the text.
    cursor.setPosition(edit == Edit::DeleteAtBlockEnd ? second.position() - 1 : second.position());
    log->setTextCursor(cursor);
    QString after = before;
    switch (edit) {
    case Edit::TypedBreak:
        QTest::keyClick(log, Qt::Key_Return);
        after.insert(at, u'\n');
        break;
    case Edit::PastedLines:
        // The three kinds of line end, LF, CR LF and a lone CR, all come out as one line feed.
        enterText(log, TextEntry::Pasted, QStringLiteral("x\ny\r\nz\r"));
        after.insert(at, QStringLiteral("x\ny\nz\n"));
        break;
    case Edit::ComposedLines:
        enterText(log, TextEntry::Composed, QStringLiteral("x\ny"));
        after.insert(at, QStringLiteral("x\ny"));
        break;
    case Edit::BackspaceAtBlockStart:
        QTest::keyClick(log, Qt::Key_Backspace);
        // Backspace must take a visible character, the last one of the first block. Removing only
        // the hidden block end would look to the operator as if the key did nothing.
        after.remove(at - 1, 1);
        break;
    case Edit::DeleteAtBlockEnd:
        QTest::keyClick(log, Qt::Key_Delete);
        // The counterpart of Backspace: Delete takes the first character of the second block, past
        // the hidden end.
        after.remove(at, 1);
        break;
    }
    QCOMPARE(log->text(), after);
    QCOMPARE(log->length(), after.size());
    // Operator edits never add a block, and take one only with a block end.
    const bool erased = edit == Edit::BackspaceAtBlockStart || edit == Edit::DeleteAtBlockEnd;
    // Breaks from the operator stay inside the block as characters. An erasure across the border
    // joins the two blocks, hence one fewer.
    QCOMPARE(log->document()->blockCount(), erased ? blocks - 1 : blocks);
}

void TestBasic::logCapacity_data()
{
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("entries");
    // The entries are a blank and a number, so 400 of them make 10*2 + 90*3 + 300*4 = 1490
    // characters. The last row's 900 make 3490, far below its capacity.
    QTest::newRow("one character") << 1 << 400;
    QTest::newRow("less than a block") << 300 << 600;
    QTest::newRow("several blocks") << 1700 << 2000;
    QTest::newRow("never reached") << 100000 << 900;
}

void TestBasic::logCapacity()
{
    QFETCH(int, capacity);
    QFETCH(int, entries);

    load();
    widgets::LogView* log = logView("Text2");
    log->setCapacity(capacity);
    QString all;
    bool cut = false;
    for (int i = 0; i < entries; ++i) {
        const QString entry = QStringLiteral(" %1").arg(i);
        log->appendText(entry);
        all += entry;
        // Within a block beyond the capacity, and exactly at it when cut.
        QVERIFY(log->length() <= capacity + widgets::LogView::kBlockLength);
        // Shorter than what was appended means that the start has been cut. From then on the log
        // must still hold at least its capacity.
        if (log->length() < all.size()) {
            cut = true;
            QVERIFY(log->length() >= capacity);
        }
        // What is left must be the tail of the whole text, checked after each append, so a cut in
        // the wrong place shows at the entry that caused it.
        QCOMPARE(log->text(), all.right(log->length()));
    }
    // A cut must have happened exactly when the total went more than a block beyond the capacity,
    // so the last row also shows that nothing is lost early.
    QCOMPARE(cut, all.size() > capacity + widgets::LogView::kBlockLength);
    // The newest entry stays in view.
    QCOMPARE(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum());

    // A smaller capacity applies at once.
    log->setCapacity((capacity + 1) / 2);
    QCOMPARE(log->text(), all.right((capacity + 1) / 2));
}

void TestBasic::logsKeepTheNewestMillion()
{
    load();
    // No blanks of its own, so the blanks in the log are the entries' own.
    QByteArray stream;
    for (int i = 0; stream.size() < 1'100'000; ++i)
        stream += static_cast<char>('a' + i % 26);
    // Digits do not occur in the letters before them, so seeing them at the end of the log means
    // that the whole stream has arrived.
    const QByteArray marker("0123456789");
    stream += marker;
    QVERIFY(line_->write(stream, std::chrono::seconds(600)));
    widgets::LogView* log = logView("Text2");
    // How the stream splits into chunks is not known, and each chunk adds a blank, perhaps in the
    // middle of the marker. The blanks are therefore removed before comparing.
    QTRY_VERIFY_WITH_TIMEOUT(log->text().remove(u' ').endsWith(QLatin1String(marker)), kPatience);

    QVERIFY(log->length() >= BasicPanel::kLogCapacity);
    QVERIFY(log->length() <= BasicPanel::kLogCapacity + widgets::LogView::kBlockLength);
    QVERIFY(QString::fromLatin1(stream).endsWith(log->text().remove(u' ')));
    // Each chunk adds one blank to either log, but Text2 also holds the chunk's bytes and so loses
    // its oldest entries sooner. Text3 can only have as many or more.
    const qsizetype entries = logView("Text3")->text().count(u' ');
    QVERIFY(entries >= log->text().count(u' '));
    // Chunks of up to a kilobyte still leave every block short.
    QVERIFY(longestBlock(*log) <= 2 * widgets::LogView::kBlockLength);
}

void TestBasic::endsAtOnce_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Sair") << QStringLiteral("Sair");
    QTest::newRow("closing the window") << QStringLiteral("close");
    // As "Sair" when the system asks: the port closed, its lock gone.
    QTest::newRow("SIGTERM") << QStringLiteral("SIGTERM");
    QTest::newRow("SIGINT") << QStringLiteral("SIGINT");
    QTest::newRow("SIGHUP, at logout") << QStringLiteral("SIGHUP");
}

void TestBasic::endsAtOnce()
{
    // load() is not called here: the window of this process stays unshown and holds no port, which
    // leaves port 1 to the child.
    QFETCH(QString, how);

    // The child takes port 1 through the aliases it inherits.
    const ChildOutcome child =
        runAsChild(QString::fromLatin1(kEndBy),
                   {{QString::fromLatin1(kEndByHow), how}, {QString::fromLatin1(kEndByDevice), line_->devicePath()}},
                   kPatience * 2);
    QVERIFY2(child.ended, qPrintable(child.failure));
    // Looked at from outside, after the child has gone: neither a lock file nor an open device may
    // be left behind.
    QCOMPARE(serialLockFiles(line_->devicePath()), QStringList());
    QVERIFY(!line_->isDeviceHeld());
    // The send left in the queue never went out.
    QCOMPARE(line_->read(2, std::chrono::milliseconds(500)), QByteArray());
}

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("visor"));
    // The child is this same program, so it must branch off before the tests, or it would run them
    // all itself. It needs the QApplication made above for its window.
    if (childPart() == QString::fromLatin1(kEndBy))
        return endBy(qEnvironmentVariable(kEndByHow));
    TestBasic test;
    // QTEST_MAIN would do this by itself; with a main of its own the program has to tell Qt Test
    // where its source lies.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_basic.moc"
