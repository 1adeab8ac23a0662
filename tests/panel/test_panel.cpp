// SPDX-License-Identifier: MIT
#include "linekit/modemlines.h"
#include "linekit/pseudoterminal.h"
#include "loop/looptexts.h"
#include "loop/looptimer.h"
#include "panel/frmpainel.h"
#include "panel/porttexts.h"
#include "serial/mscomm.h"
#include "tests/guisupport/accessiblerows.h"
#include "tests/guisupport/designtable.h"
#include "tests/guisupport/findcontrol.h"
#include "tests/guisupport/focuschain.h"
#include "tests/guisupport/messagecatcher.h"
#include "tests/guisupport/textentry.h"
#include "tests/guisupport/windowfixture.h"
#include "tests/support/endsignal.h"
#include "tests/support/hex.h"
#include "tests/support/holdingprocess.h"
#include "tests/support/patience.h"
#include "tests/support/selfchild.h"
#include "widgets/clickablelabel.h"
#include "widgets/consoleicon.h"
#include "widgets/displaytextedit.h"
#include "widgets/logview.h"
#include "widgets/wrapbutton.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QTemporaryFile>
#include <QTest>
#include <cerrno>
#include <grp.h>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

// The window as designed: the three start-screen controls measured from the
// corner of Inicia.
const DesignRow kDesign[] = {
    {"Inicia", DesignKind::Frame, "Porta serial", 90, 60, 7485, 5505, 15},
    {"Label4", DesignKind::Label, "Porta Serial Numero:", 2850, 2430, 1455, 195, 17, "Inicia", DesignFit::ToCaption},
    {"Text5", DesignKind::Field, "1", 4350, 2370, 675, 285, 18, "Inicia"},
    {"CMDInicializar", DesignKind::Button, "Inicia a Porta Serial", 2820, 2760, 2235, 1245, 16, "Inicia"},
    {"Label1", DesignKind::Label, "Código ASC", 120, 240, 855, 195, 9, "", DesignFit::ToCaption},
    {"Label2", DesignKind::Label, "Código HEX", 3360, 240, 870, 195, 10, "", DesignFit::ToCaption},
    {"Text2", DesignKind::Log, "", 120, 480, 2895, 3375, 7},
    {"Text3", DesignKind::Log, "", 3120, 480, 2835, 3375, 8},
    {"Command4", DesignKind::Button, "Limpar Display", 6090, 480, 1455, 855, 4},
    {"Command5", DesignKind::Button, "Posicionhar 1º Linha Display", 6090, 1410, 1455, 855, 5},
    {"Command6", DesignKind::Button, "Posicionhar 2º Linha Display", 6090, 2340, 1455, 855, 6},
    {"Text6", DesignKind::Field, "0", 6720, 3300, 735, 315, 22},
    {"Label6", DesignKind::Label, "Nack", 6210, 3360, 435, 195, 23},
    {"Text7", DesignKind::Field, "0", 6720, 3690, 735, 315, 21},
    {"Label7", DesignKind::Label, "Erro", 6360, 3750, 285, 195, 24, "", DesignFit::ToCaption},
    {"Text1", DesignKind::DisplayText, " TEXTE DO DISPLAY TECLADO RM 52 ZERVIK ", 120, 3930, 3735, 495, 3},
    {"Command1", DesignKind::Button, "Limpar", 4500, 3930, 1455, 375, 1},
    {"Command8", DesignKind::Button, "Reiniciar a Porta Serial", 6090, 4050, 1455, 555, 19},
    {"Text4", DesignKind::Field, "100", 4710, 4440, 975, 315, 12},
    {"Label5", DesignKind::Label, "Preencher c/ 80 caracteres", 1830, 4440, 1965, 195, 20, "", DesignFit::ToCaption},
    {"Check1", DesignKind::CheckBox, "Enviar Errado", 150, 4470, 1275, 225, 14},
    {"Label3", DesignKind::Label, "Taxa (ms)", 3960, 4500, 735, 225, 13},
    {"Command2", DesignKind::Button, "Sair", 6090, 4680, 1455, 855, 2},
    {"Command3", DesignKind::Button, "Escrever no display", 120, 4740, 2385, 735, 0},
    {"Command7", DesignKind::Button, "Loop de envio p/ o Display", 4170, 4860, 1485, 645, 11},
    {"eco", DesignKind::CheckBox, "Eco", 2700, 4980, 1155, 255, 25},
};

// The design text of Text1, 39 characters counting the leading and trailing space, so its frame
// carries the length byte 0x27. It has to match the Text1 row of kDesign and the literal that
// onlyLabel5ReactsToClicks puts back.
const QString kDefaultText = QStringLiteral(" TEXTE DO DISPLAY TECLADO RM 52 ZERVIK ");
// The fixed head of the failure box's main text. The tests append the entry exactly as typed and a
// full stop, so the entry "-1" gives "... Numero -1." and an empty entry leaves just the full stop
// after the space.
const QString kFailure = QStringLiteral("Não Foi possivel iniciar a Porta Serial Numero ");
// These two names are the channel between endsAtOnce, which sets them for the child, and
// runEnding, which reads them. One carries the port number to type, the other the device path
// whose lock is looked up.
const char kEndingPortVariable[] = "PANEL_TEST_PORT";
const char kEndingDeviceVariable[] = "PANEL_TEST_DEVICE";
// The port number tied to the fixture's line. Some rows and checks spell it out, such as "3" in
// startFailures_data, " 3" in restartThenStartAgain and "3 = " in portNumberTooltip, so changing
// it here means changing those too. Numbers 4 and 7 are linked for other purposes and must stay
// different from it.
constexpr int kPort = 3;
// Shared by both processes: the child presses Command3 this many times, and the parent builds the
// longest output it accepts from the same count.
constexpr int kQueuedFrames = 5;

// Builds the expected bytes of a text frame: 0xA5, a length byte, then the text. The length is
// passed in and not taken from the text, because the "wrong length" rows expect one more than is
// there, for example 0x28 in front of 39 characters.
QByteArray textFrame(quint8 length, const QByteArray& text)
{
    return QByteArray(1, char(0xA5)) + char(length) + text;
}

// The child process run by endsAtOnce: start on the port, queue frames, end
// the program one of the two ways. Any return means it did not end at once.
int runEnding(const QString& how)
{
    // The child builds its own window without the fixture, so nothing here depends on the Qt Test
    // slots. Each exit code names the point reached: 4 the window was not exposed, 2 the start
    // screen is still up, 5 no lock file was found, 3 the program outlived the request to end.
    FrmPainel window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 4;
    window.findChild<QLineEdit*>(QStringLiteral("Text5"))->setText(qEnvironmentVariable(kEndingPortVariable));
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("CMDInicializar")), Qt::LeftButton);
    // The frame going away is the sign of a good start. Without this check a failed start would
    // queue no frames, and the parent would take the silence for a clean end.
    if (!window.findChild<QGroupBox*>(QStringLiteral("Inicia"))->isHidden())
        return 2;
    // The words "Sair" and "close" give zero here and fall through to the queued frames below. The
    // signal rows queue nothing; what they examine is the lock and the device after the end.
    if (const int signal = signalNamed(how)) {
        // The program holds the device's lock, which must go with it.
        if (serialLockFiles(qEnvironmentVariable(kEndingDeviceVariable)).isEmpty())
            return 5;
        // The lock was seen just before, so when the parent later finds no lock file, it was
        // removed by the ending and was not absent from the start.
        return raiseAndAwaitEnd(signal, kPatience);
    }
    auto* write = window.findChild<QPushButton*>(QStringLiteral("Command3"));
    for (int i = 0; i < kQueuedFrames; ++i)
        QTest::mouseClick(write, Qt::LeftButton);
    // Would send once more if the event loop got another turn.
    QTimer::singleShot(0, &window, [&window] { window.Command4_Click(); });
    // A word that is neither a signal name nor "Sair" closes the window, which is how the row
    // "close" gets here.
    if (how == u"Sair")
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("Command2")), Qt::LeftButton);
    else
        window.close();
    // Reached if the press or the close came back to this function. This turn of the event loop
    // lets the zero timer fire, so its A0 01 would follow the queued frames and the parent's
    // comparison would fail as well as the exit code.
    QApplication::processEvents();
    return 3;
}

}  // namespace

// Lets accessHint_data use the enum as a column type and QFETCH read it back. The macro has to
// stand outside the unnamed namespace and before the first such use.
Q_DECLARE_METATYPE(serial::GroupMembership)

class TestPanel : public QObject, private WindowFixture<FrmPainel> {
    Q_OBJECT

private slots:
    // Qt Test picks these slots by name: initTestCase runs once before the tests, init and cleanup
    // run around each data row, and a slot ending in _data fills the table of the slot it is named
    // after. Renaming one of a pair separates the two.
    void initTestCase();
    void init();
    void cleanup();

    void window();
    void controls_data();
    void controls();
    void captionsFit();
    void tabOrder();
    void keyboardFollowsTabOrder();
    void startScreenFocusesThePortNumber();
    void accessibleNames_data();
    void accessibleNames();
    void startScreenCoversThePanel();
    void goodStartOpensThePort();
    void buttonBytes_data();
    void buttonBytes();
    void enteredTextOneBytePerCharacter_data();
    void enteredTextOneBytePerCharacter();
    void startFailures_data();
    void startFailures();
    void heldPortOpensOnceReleased();
    void modemLineFailure_data();
    void modemLineFailure();
    void restartThenStartAgain();
    void portNumberTooltip();
    void accessHint_data();
    void accessHint();
    void accessDeniedReadsTheDevice();
    void startFailureCauses_data();
    void startFailureCauses();
    void fieldLimits_data();
    void fieldLimits();
    void onlyLabel5ReactsToClicks();
    void sendWithPortClosedIsReportedOnce();
    void lostDeviceIsReported();
    void endsAtOnce_data();
    void endsAtOnce();

private:
    // Uses isHidden() and not isVisible(): the first tells whether the frame itself was hidden,
    // while the second would also be false whenever the window around it is not shown.
    bool startScreen() const { return !find("Inicia")->isHidden(); }
    QStringList fields() const;
};

void TestPanel::initTestCase()
{
    // The aliases are made once and stay for all tests of the run, so a test that links another
    // number has to leave the later ones undisturbed.
    QVERIFY(makeAliases());
    // goodStartOpensThePort, modemLineFailure and restartThenStartAgain read the recorded DTR and
    // RTS changes, which depend on this library. Failing here makes Qt Test skip the tests, so a
    // run by hand without the preload stops with this one message and not with many puzzling ones.
    QVERIFY2(linekit::PtyModemLines::preloaded(), "the modem-line library is not preloaded (ctest preloads it)");
}

void TestPanel::init()
{
    // Every row gets a fresh window, so no text, tick or open port carries over from the row
    // before. The wait is for an active window because keyboard focus, which several tests check,
    // goes to the active window. An empty string means success.
    const QString failure = openWindow(kPort, Wait::Active, kPatience);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestPanel::cleanup()
{
    // Also runs after endsAtOnce, which has already destroyed window_ itself, so this call has to
    // accept that there is no window left.
    closeWindow();
}

// Everything the operator can see or change, to tell that nothing changed.
QStringList TestPanel::fields() const
{
    // Each control adds its caption with "+" when visible or "-" when not, and a check box adds
    // its state as a further entry: a ticked, visible eco gives "Eco+" and "2". For fields the
    // caption is the entered text, so an edit shows up too. The port's open state comes last. Two
    // lists are equal only if none of this differs.
    QStringList fields;
    for (const DesignRow& row : kDesign) {
        QWidget* control = find(row.name);
        fields << caption(control) + (control->isVisible() ? u'+' : u'-');
        if (auto* box = qobject_cast<QCheckBox*>(control))
            fields << QString::number(box->checkState());
    }
    fields << QString::number(comm().PortOpen());
    return fields;
}

void TestPanel::window()
{
    QCOMPARE(window_->objectName(), QStringLiteral("frmPAINEL"));
    QVERIFY(window_->isWindow());
    QCOMPARE(window_->windowTitle(), QStringLiteral("Teclado Zervik"));
    // Size, minimum and maximum being equal is what keeps the operator from resizing the window,
    // which the fixed positions in kDesign rely on.
    QCOMPARE(window_->size(), QSize(507, 381));
    QCOMPARE(window_->minimumSize(), QSize(507, 381));
    QCOMPARE(window_->maximumSize(), QSize(507, 381));

    // The console's own icon, whose size and colours test_consoleicon holds.
    QCOMPARE(window_->windowIcon().pixmap(32, 32).toImage(), widgets::consoleIcon().pixmap(32, 32).toImage());

    // Enabled and ticking are separate states: the timer starts out enabled, but with an interval
    // of 0 it does not tick. Setting an interval above zero is therefore enough to matter, and
    // nothing is sent by the timer before that.
    auto* timer = find<loop::LoopTimer>("Timer1");
    QVERIFY(timer->Enabled());
    QCOMPARE(timer->Interval(), 0);
    QVERIFY(!timer->isTicking());
    QVERIFY(!comm().PortOpen());
    QVERIFY(startScreen());
}

void TestPanel::controls_data()
{
    // Makes one data row per control. The rows carry pointers into kDesign, which controls()
    // fetches again, so the table has to live as long as the run; at namespace scope it does.
    addDesignRows(kDesign);
}

void TestPanel::controls()
{
    compareDesign(*window_, lookup_);
    // A failed check inside compareDesign returns from that function alone. Without this test the
    // body would go on with a control already known to be wrong, and report follow-up failures.
    if (QTest::currentTestFailed())
        return;
    QFETCH(const DesignRow*, design);
    QWidget* control = find(design->name);
    const QByteArray name(design->name);
    switch (design->kind) {
    case DesignKind::Label:
        // Label5 has the highlight colour because it is the one label that answers a click, which
        // onlyLabel5ReactsToClicks verifies. The others keep the normal text colour.
        QCOMPARE(control->foregroundRole(), name == "Label5" ? QPalette::Highlight : QPalette::WindowText);
        break;
    case DesignKind::Field:
        // Two characters hold port numbers up to 99 and also entries such as " 3" or "-1", which
        // other tests type. 32767 is the default of QLineEdit, so the remaining fields have no
        // limit of their own.
        QCOMPARE(qobject_cast<QLineEdit*>(control)->maxLength(), name == "Text5" ? 2 : 32767);
        break;
    case DesignKind::CheckBox:
        QCOMPARE(qobject_cast<QCheckBox*>(control)->checkState(), Qt::Unchecked);
        break;
    default:
        break;
    }
}

void TestPanel::captionsFit()
{
    start(QString::number(kPort));
    QVERIFY(!startScreen());
    // Collects the controls that lie directly on the window, in window coordinates, for the
    // overlap check below. The frame and what it holds are left out, since the frame is meant to
    // lie over the others.
    QList<QPair<QString, QRect>> places;
    for (const DesignRow& design : kDesign) {
        QWidget* control = find(design.name);
        const QString caption = QString::fromUtf8(design.caption);
        const QFontMetrics metrics = control->fontMetrics();
        // Buttons wrap their captions, so the space needed is measured with the same text flags
        // the button uses, inside the area it reserves for the caption. Measuring a single line
        // would wrongly fail long ones such as "Posicionhar 1º Linha Display".
        if (auto* button = qobject_cast<widgets::WrapButton*>(control)) {
            const QRect area = button->captionArea();
            QVERIFY2(area.contains(metrics.boundingRect(area, widgets::kWrapButtonTextFlags, caption)), design.name);
        } else if (auto* box = qobject_cast<QCheckBox*>(control)) {
            // The style decides how much width the tick square takes, so it is asked for the
            // rectangle left over for the text. Comparing with the full width of the box would
            // miss a caption cut off on the right.
            QStyleOptionButton option;
            option.initFrom(box);
            option.text = caption;
            const QRect text = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
            QVERIFY2(metrics.horizontalAdvance(caption) <= text.width(), design.name);
            QVERIFY2(metrics.height() <= box->height(), design.name);
        } else if (qobject_cast<QLabel*>(control)) {
            // Labels show one line, so plain width and height are enough. Fields, logs and the
            // frame reach none of these branches and are checked for overlap at most.
            QVERIFY2(metrics.horizontalAdvance(caption) <= control->width(), design.name);
            QVERIFY2(metrics.height() <= control->height(), design.name);
        }
        // Reads the first character of the parent's name: an empty name ends at once and means the
        // control sits on the window itself. The string may be empty but not null.
        if (!*design.within && design.kind != DesignKind::Frame)
            places << qMakePair(QString::fromLatin1(design.name),
                                QRect(control->mapTo(window_.get(), QPoint()), control->size()));
    }
    // Labels that grew to their captions still leave every other control alone.
    for (int i = 0; i < places.size(); ++i)
        for (int j = i + 1; j < places.size(); ++j)
            QVERIFY2(!places[i].second.intersects(places[j].second),
                     qPrintable(places[i].first + " overlaps " + places[j].first));
}

void TestPanel::tabOrder()
{
    // The expected order comes from the tab numbers in kDesign, which may have gaps: Text3 has 8
    // and Command7, the next on the panel, has 11. Only the order counts, not the values.
    const QStringList expected = namesByTab(kDesign, takesFocus);
    // Starts at the control with the lowest tab number, Command3 with 0, so both lists begin at
    // the same place. Widgets without an object name are passed over, because inner parts of a
    // control can take focus but are not in the design table.
    const QStringList chain = focusChain(find(expected.first().toLatin1().constData()), [](const QWidget& widget) {
        return widget.focusPolicy() != Qt::NoFocus && !widget.objectName().isEmpty();
    });
    QCOMPARE(chain, expected);
}

void TestPanel::keyboardFollowsTabOrder()
{
    // On the start screen Tab goes round the two controls of the frame.
    QCOMPARE(tabThrough(4), QStringList({"Text5", "CMDInicializar", "Text5", "CMDInicializar"}));

    start(QString::number(kPort));
    QVERIFY(!startScreen());
    // Puts the focus on a known first stop, because tabThrough begins its list with the control
    // that has the focus now.
    find("Command3")->setFocus(Qt::TabFocusReason);
    // Sixteen stops in the order of their tab numbers, then Command3 again to show that the ring
    // closes. Text5 and CMDInicializar have numbers 18 and 16 but do not appear, since their frame
    // is hidden by now.
    const QStringList expected = {"Command3", "Command1", "Command2", "Text1",    "Command4", "Command5",
                                  "Command6", "Text2",    "Text3",    "Command7", "Text4",    "Check1",
                                  "Command8", "Text7",    "Text6",    "eco",      "Command3"};
    QCOMPARE(tabThrough(expected.size()), expected);
}

void TestPanel::startScreenFocusesThePortNumber()
{
    auto* field = find<QLineEdit>("Text5");
    QCOMPARE(QApplication::focusWidget(), field);
    // The number is selected and not merely focused; that is why the digits typed further down
    // replace the "1" and do not join it to make "13" or "31".
    QCOMPARE(field->selectedText(), QStringLiteral("1"));

    // No default button: Enter in the field starts nothing.
    MessageCatcher catcher;
    // Taken before the key press, so the comparison covers captions, visibility, ticks and the
    // port state in one go. An Enter that started the port would change at least the visibility of
    // the panel's controls or raise a box.
    QStringList before = fields();
    QTest::keyClick(field, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(fields(), before);
    QVERIFY(startScreen());

    // The number typed at once takes the place of the one there.
    QTest::keyClicks(QApplication::focusWidget(), QString::number(kPort));
    QCOMPARE(field->text(), QString::number(kPort));
    QTest::mouseClick(find<QPushButton>("CMDInicializar"), Qt::LeftButton);
    QVERIFY(!startScreen());

    QTest::mouseClick(find<QPushButton>("Command8"), Qt::LeftButton);
    QVERIFY(startScreen());
    QCOMPARE(QApplication::focusWidget(), field);
    QCOMPARE(field->selectedText(), QString::number(kPort));
    // A new snapshot is needed, as Text5 now holds the number typed above. The keypad's Enter is a
    // different key code from Return, so it is tried separately.
    before = fields();
    QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
    QCoreApplication::processEvents();
    QCOMPARE(fields(), before);
    // The catcher has been watching since the first Enter, so this covers both key presses, the
    // good start and the restart.
    QCOMPARE(catcher.count(), 0);
}

void TestPanel::accessibleNames_data()
{
    // The controls of this edition alone; the frame labels what it holds.
    const AccessibleRow own[] = {
        {"Inicia", QAccessible::Grouping, "Porta serial"},
        {"Label4", QAccessible::StaticText, "Porta Serial Numero:", "Inicia"},
        {"Text5", QAccessible::EditableText, "Porta Serial Numero:", "Label4 Inicia"},
        {"CMDInicializar", QAccessible::Button, "Inicia a Porta Serial", "Inicia"},
        {"Text6", QAccessible::EditableText, "Nack", "Label6"},
        {"Label6", QAccessible::StaticText, "Nack"},
        {"Text7", QAccessible::EditableText, "Erro", "Label7"},
        {"Label7", QAccessible::StaticText, "Erro"},
        {"Command8", QAccessible::Button, "Reiniciar a Porta Serial"},
        {"Text4", QAccessible::EditableText, "Taxa (ms)", "Label3"},
        {"Label5", QAccessible::StaticText, "Preencher c/ 80 caracteres"},
        {"Check1", QAccessible::CheckBox, "Enviar Errado"},
        {"Label3", QAccessible::StaticText, "Taxa (ms)"},
        {"Command7", QAccessible::Button, "Loop de envio p/ o Display"},
        {"eco", QAccessible::CheckBox, "Eco"},
    };
    // Ties the two tables together at build time: 26 design rows against the 15 here plus the
    // shared ones. A control added to kDesign without an accessible row stops the build. Only the
    // counts are compared, so a misspelt name is left to the test itself.
    static_assert(std::size(kSharedAccessibleRows) + std::size(own) == std::size(kDesign));
    addAccessibleColumns();
    addAccessibleRows(kSharedAccessibleRows);
    addAccessibleRows(own);
}

void TestPanel::accessibleNames()
{
    start(QString::number(kPort));
    compareAccessible(*window_, lookup_);
}

void TestPanel::startScreenCoversThePanel()
{
    QWidget* frame = find("Inicia");
    const QRect cover(frame->mapTo(window_.get(), QPoint()), frame->size());
    // A control counts as covered if its whole rectangle lies within the frame and the topmost
    // widget at its centre is the frame or something inside it. The second part catches a frame
    // that is large enough but stacked beneath the control.
    auto covered = [&](const DesignRow& design) {
        QWidget* control = find(design.name);
        const QRect place(control->mapTo(window_.get(), QPoint()), control->size());
        QWidget* top = window_->childAt(place.center());
        return cover.contains(place) && top && (top == frame || frame->isAncestorOf(top));
    };
    for (const DesignRow& design : kDesign) {
        if (*design.within || design.kind == DesignKind::Frame)
            continue;
        QWidget* control = find(design.name);
        QVERIFY2(covered(design), design.name);
        // Being out of sight is not enough: a covered control that accepted the focus could still
        // be worked from the keyboard. The request is made directly, without Tab, so the tab order
        // cannot hide the problem.
        control->setFocus(Qt::TabFocusReason);
        QVERIFY2(!control->hasFocus(), design.name);
    }
    // Enter on a covered button does nothing: it cannot have the focus.
    QTest::keyClick(window_.get(), Qt::Key_Space);
    QVERIFY(startScreen());

    start(QString::number(kPort));
    QVERIFY(!startScreen());
    for (const DesignRow& design : kDesign) {
        if (*design.within || design.kind == DesignKind::Frame)
            continue;
        QWidget* control = find(design.name);
        // The topmost widget may be an inner part of the control, such as the surface of a
        // scrolling text, so a descendant is accepted as well as the control itself.
        QWidget* top = window_->childAt(control->mapTo(window_.get(), control->rect().center()));
        QVERIFY2(top == control || control->isAncestorOf(top), design.name);
        QVERIFY2(control->isEnabled(), design.name);
    }
}

void TestPanel::goodStartOpensThePort()
{
    MessageCatcher catcher;
    start(QString::number(kPort));
    QCOMPARE(catcher.count(), 0);
    QVERIFY(!startScreen());
    QVERIFY(comm().PortOpen());
    QCOMPARE(comm().CommPort(), kPort);
    QCOMPARE(comm().Settings(), QStringLiteral("9600,N,8,1"));
    QCOMPARE(comm().InputLen(), 0);
    QVERIFY(!comm().DTREnable());
    // Both lines are to be off in the control's settings and, by the checks that follow, on the
    // line itself. The recorded changes also fix the order: first the opening, then DTR, then RTS.
    QVERIFY(!comm().RTSEnable());
    // Held off from the moment the port opens.
    QCOMPARE(modem(kPort).changes(), QStringList({"open", "DTR off", "RTS off"}));
    QVERIFY(!modem(kPort).state().dtr);
    QVERIFY(!modem(kPort).state().rts);
    const std::optional<termios> line = line_->attributes();
    QVERIFY(line);
    QCOMPARE(cfgetospeed(&*line), speed_t(B9600));
    // The mask picks out character size, parity and stop bits together. CS8 alone means eight
    // bits, no parity and one stop bit, which is the "N,8,1" of the settings string.
    QCOMPARE(line->c_cflag & (CSIZE | PARENB | CSTOPB), tcflag_t(CS8));

    QTest::mouseClick(find<QPushButton>("Command4"), Qt::LeftButton);
    QCOMPARE(line_->read(2), hex("A001"));
}

void TestPanel::buttonBytes_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("check");
    QTest::addColumn<QByteArray>("frame");

    // One byte per character, which is also how the length byte is counted. The text is plain
    // ASCII, so its bytes are the same in Latin-1.
    const QByteArray defaultBytes = kDefaultText.toLatin1();
    const QString eighty = QStringLiteral("01234567890123456789012345678901234567890123456789"
                                          "012345678901234567890123456789");
    QTest::newRow("write, default text") << "Command3" << kDefaultText << int(Qt::Unchecked)
                                         << textFrame(0x27, defaultBytes);
    // The tick in Check1 raises the length byte by one and leaves the text alone: 39 characters go
    // out behind 0x28 in place of 0x27.
    QTest::newRow("write, wrong length") << "Command3" << kDefaultText << int(Qt::Checked)
                                         << textFrame(0x28, defaultBytes);
    QTest::newRow("write, partly ticked counts as ticked")
        << "Command3" << kDefaultText << int(Qt::PartiallyChecked) << textFrame(0x28, defaultBytes);
    QTest::newRow("write, 80 characters")
        << "Command3" << eighty << int(Qt::Unchecked) << textFrame(0x50, eighty.toLatin1());
    // Eighty characters are 0x50, and with the tick 0x51. The length therefore goes past the size
    // of the field and is not held at 80.
    QTest::newRow("write, 80 characters, wrong length")
        << "Command3" << eighty << int(Qt::Checked) << textFrame(0x51, eighty.toLatin1());
    // An empty text still sends a frame, just the start byte and a zero length.
    QTest::newRow("write, empty") << "Command3"
                                  << "" << int(Qt::Unchecked) << hex("A500");
    // Six characters, so the length is 06 and the bytes are 61 A0 62 A5 0A 63. The yen sign has
    // the same value as the start byte and goes out unescaped, so a reader of the stream has to go
    // by the length; the line break counts as one byte, 0A.
    QTest::newRow("write, no-break space, yen sign, line break")
        << "Command3" << QStringLiteral("a\u00A0b\u00A5\nc") << int(Qt::Unchecked) << hex("A50661A062A50A63");
    // The three command rows run with Check1 ticked to show that the tick affects text frames
    // alone; their two bytes stay the same.
    QTest::newRow("clear display") << "Command4" << kDefaultText << int(Qt::Checked) << hex("A001");
    QTest::newRow("line 1") << "Command5" << kDefaultText << int(Qt::Checked) << hex("A080");
    QTest::newRow("line 2") << "Command6" << kDefaultText << int(Qt::Checked) << hex("A0C0");
}

void TestPanel::buttonBytes()
{
    QFETCH(QString, button);
    QFETCH(QString, text);
    QFETCH(int, check);
    QFETCH(QByteArray, frame);

    start(QString::number(kPort));
    QVERIFY(!startScreen());
    find<widgets::DisplayTextEdit>("Text1")->setText(text);
    auto* box = find<QCheckBox>("Check1");
    box->setTristate(check == Qt::PartiallyChecked);
    box->setCheckState(Qt::CheckState(check));
    // Taken after the text and the tick are set, so it holds the state just before the press, and
    // the later comparison shows the press's own effect.
    const QStringList before = fields();

    QTest::mouseClick(find<QPushButton>(button.toLatin1().constData()), Qt::LeftButton);
    QCOMPARE(line_->read(frame.size()), frame);
    QCOMPARE(fields(), before);
    // Each press sends its frame again, and only that.
    QTest::mouseClick(find<QPushButton>(button.toLatin1().constData()), Qt::LeftButton);
    // The known A0 01 serves as an end mark. The read asks for exactly one frame and this mark, so
    // a stray byte sent between the two presses would push the mark out of place and fail the
    // comparison.
    QTest::mouseClick(find<QPushButton>("Command4"), Qt::LeftButton);
    QCOMPARE(line_->read(frame.size() + 2), frame + hex("A001"));
}

void TestPanel::enteredTextOneBytePerCharacter_data()
{
    // The way of entry travels as an int, which Qt Test can store and print without registering
    // the enum; the test casts it back.
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("entered");
    QTest::addColumn<QByteArray>("frame");

    const auto times = [](const QString& text, int count) {
        QString all;
        for (int i = 0; i < count; ++i)
            all += text;
        return all;
    };
    // This Hebrew letter has a canonical decomposition but is excluded from recomposition, so
    // normalising to composed form turns one character into three. The row expects 80 to stay 80,
    // each sent as "?" because Latin-1 lacks the letter.
    const QString shin = QStringLiteral("\uFB2C");
    // Lies outside the 16-bit range, so QString stores it as two units. The row expects it to
    // count as one character and go out as one "?": of 81 entered, 80 remain and the length is
    // 0x50, not 0xA0.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    const std::pair<TextEntry, const char*> entries[] = {{TextEntry::Pasted, "pasted"}, {TextEntry::Typed, "typed"}};
    for (const auto& [entry, name] : entries) {
        const int e = static_cast<int>(entry);
        QTest::addRow("%s, 80 characters composition would split", name)
            << e << times(shin, 80) << textFrame(0x50, QByteArray(80, '?'));
        QTest::addRow("%s, 81 emoji: the field takes 80", name)
            << e << times(emoji, 81) << textFrame(0x50, QByteArray(80, '?'));
        // Each pair is an "e" and a combining accent, so 41 pairs are 82 characters. The limit
        // keeps 80 of them, which is 40 pairs, and these are sent as 40 single bytes E9 behind the
        // length 0x28. Forty-one bytes would mean the limit was applied after composing.
        QTest::addRow("%s, letters and their accents composed", name)
            << e << times(QStringLiteral("e\u0301"), 41) << textFrame(0x28, QByteArray(40, char(0xE9)));
    }
}

void TestPanel::enteredTextOneBytePerCharacter()
{
    QFETCH(int, entry);
    QFETCH(QString, entered);
    QFETCH(QByteArray, frame);

    start(QString::number(kPort));
    QVERIFY(!startScreen());
    QWidget* text = find("Text1");
    text->setFocus(Qt::TabFocusReason);
    // Empties the field through the keyboard, as an operator would, so the design text does not
    // use up part of the 80 characters.
    QTest::keySequence(text, QKeySequence::SelectAll);
    QTest::keyClick(text, Qt::Key_Delete);
    enterText(text, TextEntry(entry), entered);
    QTest::mouseClick(find<QPushButton>("Command3"), Qt::LeftButton);
    // Both sides are turned into spaced hex, so that a mismatch in 80 equal bytes can be read in
    // the failure message.
    QCOMPARE(line_->read(frame.size()).toHex(' '), frame.toHex(' '));
}

void TestPanel::startFailures_data()
{
    QTest::addColumn<QString>("typed");
    // Names the obstacle that the test sets up before the start: "missing", "held", "held
    // outside", or empty for entries that are refused as numbers and need no device.
    QTest::addColumn<QString>("prepare");
    QTest::addColumn<QString>("detail");  // %1: the device

    const QString refused = QStringLiteral("Número de porta inválido.\nDigite um número inteiro de 1 em diante.");
    QTest::newRow("empty") << ""
                           << "" << refused;
    QTest::newRow("a letter") << "x"
                              << "" << refused;
    QTest::newRow("zero") << "0"
                          << "" << refused;
    QTest::newRow("minus one") << "-1"
                               << "" << refused;
    QTest::newRow("a missing device") << "4"
                                      << "missing"
                                      << "Porta serial inexistente: %1\n"
                                         "Confira o número: a dica do campo mostra o dispositivo de cada número.\n"
                                         "O sistema não encontra o dispositivo.";
    QTest::newRow("held by another program") << "3"
                                             << "held"
                                             << "Porta já aberta por outro programa: %1\n"
                                                "Outro programa está usando a porta; feche-o e tente de novo.\n"
                                                "O dispositivo está em uso por outro programa.";
    // Here the holder takes no lock, so the box can name the program and its process number, while
    // the row above gets the general wording. The expected text contains the name test_panel, so
    // it depends on what the holding process is called.
    QTest::newRow("held by another program without a lock")
        << "3"
        << "held outside"
        << "Porta já aberta por outro programa: %1\n"
           "Outro programa (test_panel, processo %2) está usando a porta; feche-o e tente de novo.\n"
           "O dispositivo está em uso por outro programa.";
}

void TestPanel::startFailures()
{
    QFETCH(QString, typed);
    QFETCH(QString, prepare);
    QFETCH(QString, detail);

    // Both holders are declared outside the branches so that they keep the device until the
    // function ends. Declared inside, they would let go before start() runs, and the start would
    // succeed.
    serial::MSComm holder;
    std::optional<HoldingProcess> program;
    if (prepare == u"held outside") {
        program.emplace(line_->devicePath(), HoldingProcess::Hold::Plain);
        QVERIFY2(program->isHolding(), qPrintable(program->error()));
    } else if (prepare == u"missing") {
        // Not a vanished pseudo-terminal: another program could be given its number.
        QVERIFY(aliases_->link(4, aliases_->aliasPath(4) + QStringLiteral(".absent")));
    } else if (prepare == u"held") {
        // Opens the same port from a second control, which leaves a lock behind. That is enough
        // for the start to take the port as held by another program.
        holder.SetCommPort(kPort);
        holder.SetPortOpen(true);
    }

    MessageCatcher catcher;
    start(typed);
    QCOMPARE(catcher.count(), 1);
    const CaughtMessage& box = catcher.messages().first();
    QCOMPARE(box.text, kFailure + typed + u'.');
    QCOMPARE(box.title, QStringLiteral("visor1"));
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // The place markers are filled in here because device paths and the process number are not
    // known when the table is built. The missing port is reported by its alias, the held ones by
    // the real device path. Rows without markers are left alone.
    if (prepare == u"missing")
        detail = detail.arg(aliases_->aliasPath(4));
    else if (prepare == u"held")
        detail = detail.arg(line_->devicePath());
    else if (prepare == u"held outside")
        detail = detail.arg(line_->devicePath(), QString::number(program->pid()));
    QCOMPARE(box.informativeText, detail);
    QVERIFY(startScreen());
    QVERIFY(!comm().PortOpen());
    // The refused entry stays in the field, so the operator can correct it and does not have to
    // type it anew.
    QCOMPARE(find<QLineEdit>("Text5")->text(), typed);
}

void TestPanel::heldPortOpensOnceReleased()
{
    serial::MSComm holder;
    holder.SetCommPort(kPort);
    holder.SetPortOpen(true);
    MessageCatcher catcher;
    start(QString::number(kPort));
    QCOMPARE(catcher.count(), 1);
    QVERIFY(startScreen());

    // After the release the button is pressed without entering the number again, so this also
    // shows that the first failure left Text5 usable. The count staying at 1 means the second
    // start raised no further box.
    holder.SetPortOpen(false);
    QTest::mouseClick(find<QPushButton>("CMDInicializar"), Qt::LeftButton);
    QCOMPARE(catcher.count(), 1);
    QVERIFY(!startScreen());
    QVERIFY(comm().PortOpen());
}

void TestPanel::modemLineFailure_data()
{
    QTest::addColumn<QString>("failing");
    // The changes recorded up to the failing step. DTR comes before RTS, so a DTR failure leaves
    // no trace of RTS, while an RTS failure comes after a completed "DTR off".
    QTest::addColumn<QStringList>("firstStart");

    QTest::newRow("DTR, step 5") << "DTR" << QStringList({"open", "DTR failed"});
    QTest::newRow("RTS, step 6") << "RTS" << QStringList({"open", "DTR off", "RTS failed"});
}

void TestPanel::modemLineFailure()
{
    QFETCH(QString, failing);
    QFETCH(QStringList, firstStart);

    // Set before the start, and it affects one request: the same step succeeds at the second press
    // below.
    QVERIFY(modem(kPort).failNext(failing));
    MessageCatcher catcher;
    start(QString::number(kPort));
    QCOMPARE(catcher.count(), 1);
    QCOMPARE(catcher.messages().first().text, kFailure + QString::number(kPort) + u'.');
    QVERIFY(startScreen());
    // Nothing done before the failing step is undone.
    QVERIFY(comm().PortOpen());
    QCOMPARE(modem(kPort).changes(), firstStart);

    // Pressing again starts anew from a closed port, and reaches the panel.
    QTest::mouseClick(find<QPushButton>("CMDInicializar"), Qt::LeftButton);
    QCOMPARE(catcher.count(), 1);
    QVERIFY(!startScreen());
    // The record keeps growing over both starts. The second "open" proves that the port left open
    // by the failed start was closed first, since otherwise the lines would have been set on the
    // old opening.
    QCOMPARE(modem(kPort).changes(), firstStart + QStringList({"open", "DTR off", "RTS off"}));
    QCOMPARE(modem(kPort).state(), linekit::ModemState{});
    QTest::mouseClick(find<QPushButton>("Command4"), Qt::LeftButton);
    QCOMPARE(line_->read(2), hex("A001"));
}

void TestPanel::restartThenStartAgain()
{
    // The leading space is deliberate: the entry still means port 3, and the check after the
    // restart expects it back unchanged, space included.
    start(QStringLiteral(" 3"));
    QVERIFY(!startScreen());
    // Gives the controls values unlike their initial ones, so that the checks after the restart
    // can tell what was cleared from what was kept. With initial values both would look alike.
    find<widgets::LogView>("Text2")->appendText(QStringLiteral(" A"));
    find<widgets::LogView>("Text3")->appendText(QStringLiteral(" 41"));
    find<QLineEdit>("Text6")->setText(QStringLiteral("4"));
    find<QLineEdit>("Text7")->setText(QStringLiteral("2"));
    find<QLineEdit>("Text4")->setText(QStringLiteral("250"));
    find<widgets::DisplayTextEdit>("Text1")->setText(QStringLiteral("abc"));
    find<QCheckBox>("Check1")->setChecked(true);
    find<QCheckBox>("eco")->setChecked(true);
    auto* timer = find<loop::LoopTimer>("Timer1");
    // With an interval and the enabled flag set, the timer really runs, so the check after the
    // restart shows that it was stopped and had not merely been idle.
    timer->SetInterval(50);
    timer->SetEnabled(true);

    MessageCatcher catcher;
    QTest::mouseClick(find<QPushButton>("Command8"), Qt::LeftButton);
    QVERIFY(startScreen());
    QVERIFY(!comm().PortOpen());
    QVERIFY(!timer->Enabled());
    QCOMPARE(find<widgets::LogView>("Text2")->text(), QString());
    QCOMPARE(find<widgets::LogView>("Text3")->text(), QString());
    // The state after the first restart, with logs empty, port closed and fields kept. The second
    // restart is measured against it.
    const QStringList kept = fields();
    QCOMPARE(find<QLineEdit>("Text5")->text(), QStringLiteral(" 3"));
    QCOMPARE(find<QLineEdit>("Text6")->text(), QStringLiteral("4"));
    QCOMPARE(find<QLineEdit>("Text7")->text(), QStringLiteral("2"));
    QCOMPARE(find<QLineEdit>("Text4")->text(), QStringLiteral("250"));
    QCOMPARE(find<widgets::DisplayTextEdit>("Text1")->text(), QStringLiteral("abc"));
    QVERIFY(find<QCheckBox>("Check1")->isChecked());
    QVERIFY(find<QCheckBox>("eco")->isChecked());

    // A second restart finds the port closed and changes nothing.
    emit find<QPushButton>("Command8")->clicked();
    // Lets posted work run before the comparison, so that a late effect of the second restart
    // would still be noticed.
    QCoreApplication::processEvents();
    QCOMPARE(fields(), kept);

    QTest::mouseClick(find<QPushButton>("CMDInicializar"), Qt::LeftButton);
    QVERIFY(!startScreen());
    QCOMPARE(comm().CommPort(), kPort);
    // The driver raised both lines again at the new opening; the start holds them off.
    QCOMPARE(modem(kPort).changes(), QStringList({"open", "DTR off", "RTS off", "open", "DTR off", "RTS off"}));
    QCOMPARE(modem(kPort).state(), linekit::ModemState{});
    QTest::mouseClick(find<QPushButton>("Command5"), Qt::LeftButton);
    // These are the first bytes on the line in this test, so the match also shows that neither the
    // restart nor the running timer had sent a frame before.
    QCOMPARE(line_->read(2), hex("A080"));
    QCOMPARE(find<QLineEdit>("Text6")->text(), QStringLiteral("4"));
    QCOMPARE(find<QLineEdit>("Text7")->text(), QStringLiteral("2"));
    QCOMPARE(catcher.count(), 0);
}

void TestPanel::portNumberTooltip()
{
    auto* field = find<QLineEdit>("Text5");
    // The hint lists a port as number, real device and alias. The operator types the number, and
    // this line tells which device it stands for.
    QVERIFY2(field->toolTip().contains(
                 QStringLiteral("3 = %1  (apelido %2)").arg(line_->devicePath(), aliases_->aliasPath(kPort))),
             qPrintable(field->toolTip()));

    // A port that appears while the panel is in use shows once the start
    // screen comes back.
    start(QString::number(kPort));
    // Has to stay alive until the end of the test, since its device is what the new alias points
    // to and what the hint is expected to list.
    linekit::PseudoTerminal adapter;
    QVERIFY(aliases_->link(7, adapter.devicePath()));
    // The hint is not refreshed while the panel is in use; it still shows the list from before the
    // link. Pressing Command8 brings the start screen back, and with it a new list.
    QVERIFY(!field->toolTip().contains(QStringLiteral("7 = ")));
    QTest::mouseClick(find<QPushButton>("Command8"), Qt::LeftButton);
    QVERIFY2(field->toolTip().contains(QStringLiteral("7 = %1").arg(adapter.devicePath())),
             qPrintable(field->toolTip()));
    // The aliases are shared by the whole run, so number 7 is taken away again and later tests do
    // not find an additional port.
    QFile::remove(aliases_->aliasPath(7));
}

void TestPanel::accessHint_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("groupMayReadWrite");
    QTest::addColumn<serial::GroupMembership>("membership");
    QTest::addColumn<QString>("hint");

    // The advice to join the group is expected in just one of the rows: the group may read and
    // write, and the user is not in it. Where joining would not help, the text with the
    // permissions is expected instead.
    const QString join = QStringLiteral("O usuário precisa pertencer ao grupo \"dialout\", dono do dispositivo "
                                        "(por exemplo dialout), e entrar de novo no sistema.");
    const QString refused = QStringLiteral("As permissões do dispositivo (%1, dono root, grupo dialout) não dão "
                                           "acesso ao usuário.");
    QTest::newRow("the group may, the user is outside it")
        << "rw-rw----" << true << serial::GroupMembership::None << join;
    // The user is already listed in the group, but the running session does not have it yet.
    // Telling them to join would send them to do what is done; logging in again is the step that
    // remains.
    QTest::newRow("the group may, the user is in it from the next login")
        << "rw-rw----" << true << serial::GroupMembership::AfterNextLogin
        << QStringLiteral("O usuário já pertence ao grupo \"dialout\", dono do dispositivo, mas só depois de entrar "
                          "de novo no sistema.");
    // The permissions look sufficient and the user has the group, so the group cannot be the
    // reason. The box then states the permissions as they are and gives no advice about groups.
    QTest::newRow("the group may, the user has it already")
        << "rw-rw----" << true << serial::GroupMembership::Active << refused.arg("rw-rw----");
    QTest::newRow("only the owner may") << "rw-------" << false << serial::GroupMembership::None
                                        << refused.arg("rw-------");
    // Reading alone does not help, as a serial port needs both directions. Membership would not
    // change anything, so no group is recommended.
    QTest::newRow("the group may only read")
        << "rw-r-----" << false << serial::GroupMembership::None << refused.arg("rw-r-----");
}

void TestPanel::accessHint()
{
    QFETCH(QString, mode);
    QFETCH(bool, groupMayReadWrite);
    QFETCH(serial::GroupMembership, membership);
    QFETCH(QString, hint);
    // The function gets the facts as a value and touches no device, so these cases run without
    // root or a real group. The members are given by position: mode, owner, group, the group's
    // rights and the user's membership.
    QCOMPARE(panel::accessHint({mode, "root", "dialout", groupMayReadWrite, membership}), hint);
}

void TestPanel::accessDeniedReadsTheDevice()
{
    // The device's own node decides: one only its owner may use names no
    // group to join.
    QTemporaryFile device;
    QVERIFY(device.open());
    // An ordinary temporary file plays the device here, since what counts is its owner, group and
    // permissions. Mode rw------- makes it one that joining a group would not open.
    QVERIFY(device.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    const QFileInfo node(device.fileName());
    // The text is built anew at each call, so the second use below sees the changed group and
    // permissions. Storing the string once would test the first state twice.
    const auto detail = [&device] {
        return panel::startFailureDetail(serial::CommError(serial::CommErrorCode::AccessDenied, device.fileName(),
                                                           QStringLiteral("Permission denied"), EACCES));
    };
    QCOMPARE(detail(),
             QStringLiteral("Acesso negado à porta serial: %1\n"
                            "As permissões do dispositivo (rw-------, dono %2, grupo %3) não dão acesso "
                            "ao usuário.\n"
                            "O sistema nega o acesso ao dispositivo.")
                 .arg(device.fileName(), node.owner(), node.group()));

    // A group that may read and write it, which the user is not in.
    const group* dialout = ::getgrnam("dialout");
    // Three things must hold for the second half: root, to hand the file to another group; an
    // existing group dialout; and an effective user outside that group. Otherwise the test is
    // marked as skipped, though the first half has already been checked.
    if (::geteuid() != 0 || !dialout
        || serial::effectiveUserMembership(dialout->gr_gid) != serial::GroupMembership::None)
        QSKIP("giving the device to a group the user is not in needs root and the group dialout");
    // A user id of -1 tells chown to leave the owner as it is, so just the group changes.
    QCOMPARE(::chown(QFile::encodeName(device.fileName()).constData(), uid_t(-1), dialout->gr_gid), 0);
    QVERIFY(device.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup));
    QVERIFY2(detail().contains(QStringLiteral("pertencer ao grupo \"dialout\"")), qPrintable(detail()));
}

void TestPanel::startFailureCauses_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("osDetail");
    QTest::addColumn<int>("systemError");
    QTest::addColumn<QString>("detail");

    const QString tty = QStringLiteral("/dev/ttyS0");
    // A path that does not exist, so there is no owner or group to read from it. The "access
    // denied" row uses it to get the general advice without a group's name, the counterpart to
    // accessDeniedReadsTheDevice.
    const QString absent = QStringLiteral("/nonexistent/ttyUSB0");
    const QString check = QStringLiteral("Confira o número: a dica do campo mostra o dispositivo de cada número.\n");
    QTest::newRow("not found") << int(serial::CommErrorCode::NoDevice) << absent << "No such file or directory"
                               << ENOENT
                               << "Porta serial inexistente: " + absent + "\n" + check
            + "O sistema não encontra o dispositivo.";
    // With a system error of 0 there is no cause to put into words, so the closing sentence is
    // left out. The advice is then the last line, and chopped(1) removes its line break.
    QTest::newRow("no port of that number")
        << int(serial::CommErrorCode::NoDevice) << absent << "no serial port number 9" << 0
        << "Porta serial inexistente: " + absent + "\n" + check.chopped(1);
    // The text goes from the cause with the device, to the advice, to the system's reason in
    // Portuguese, here for EBUSY. Causes without advice, such as the input/output error, have just
    // the first and last of these.
    QTest::newRow("held by another program")
        << int(serial::CommErrorCode::PortAlreadyOpen) << tty << "Permission error while locking the device" << EBUSY
        << "Porta já aberta por outro programa: " + tty
            + "\nOutro programa está usando a porta; feche-o e tente de novo."
              "\nO dispositivo está em uso por outro programa.";
    QTest::newRow("access denied") << int(serial::CommErrorCode::AccessDenied) << absent << "Permission denied"
                                   << EACCES
                                   << "Acesso negado à porta serial: " + absent
            + "\nO usuário precisa pertencer ao grupo dono do dispositivo (em geral "
              "dialout) e entrar de novo no sistema.\n"
              "O sistema nega o acesso ao dispositivo.";
    QTest::newRow("not a serial device") << int(serial::CommErrorCode::NotSerialDevice) << "/dev/null"
                                         << "Inappropriate ioctl for device" << ENOTTY
                                         << "O dispositivo não é uma porta serial: /dev/null\n"
                                            "O dispositivo não aceita os comandos de uma porta serial.";
    QTest::newRow("settings refused") << int(serial::CommErrorCode::InvalidSettings) << tty << "Invalid argument"
                                      << EINVAL
                                      << "Configuração inválida: " + tty
            + "\nO dispositivo recusa a configuração da linha.";
    QTest::newRow("any other") << int(serial::CommErrorCode::IoError) << tty << "Input/output error" << EIO
                               << "Erro de entrada e saída na porta serial: " + tty
            + "\nO dispositivo respondeu com erro de entrada e saída.";
    QTest::newRow("gone while starting") << int(serial::CommErrorCode::DeviceGone) << tty << "Resource error" << ENXIO
                                         << "Dispositivo desconectado: " + tty
            + "\nNenhum equipamento responde por trás do dispositivo.";
    // Without a device the first line names no path, and the text is the same one that
    // startFailures expects for a refused entry.
    QTest::newRow("a number refused") << int(serial::CommErrorCode::InvalidPortNumber) << ""
                                      << "not a number: \"x\"" << 0
                                      << "Número de porta inválido.\nDigite um número inteiro de 1 em diante.";
}

void TestPanel::startFailureCauses()
{
    QFETCH(int, code);
    QFETCH(QString, device);
    QFETCH(QString, osDetail);
    QFETCH(int, systemError);
    QFETCH(QString, detail);

    // The box text is made from the error value alone, so each cause can be checked without
    // bringing about the real fault.
    const QString shown =
        panel::startFailureDetail(serial::CommError(serial::CommErrorCode(code), device, osDetail, systemError));
    QCOMPARE(shown, detail);
    // The system's own English words never reach the box.
    QVERIFY(!shown.contains(osDetail));
}

void TestPanel::fieldLimits_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("entered");
    QTest::addColumn<QString>("result");

    // Seventy-nine digits and "ab" make 81 characters. The limit of 80 has to keep the "a" and
    // drop the "b", which shows that the cut is made at the end and that the entry is not refused
    // as a whole.
    const QString s79(79, u'7');
    const std::pair<TextEntry, const char*> entries[] = {{TextEntry::Typed, "typed"},
                                                         {TextEntry::Pasted, "pasted"},
                                                         {TextEntry::Dropped, "dropped"}};
    for (const auto& [entry, name] : entries) {
        // Dragged text is tried along with typing and pasting, because each can reach the field by
        // its own way and would need the limit there as well. "123" in Text5 has to end as "12".
        QTest::addRow("Text5, %s", name) << "Text5" << int(entry) << "123"
                                         << "12";
        QTest::addRow("Text1, %s", name) << "Text1" << int(entry) << s79 + "ab" << s79 + "a";
    }
}

void TestPanel::fieldLimits()
{
    QFETCH(QString, field);
    QFETCH(int, entry);
    QFETCH(QString, entered);
    QFETCH(QString, result);

    // Text1 lies beneath the start screen and cannot take the focus until the port is started.
    // Text5 is the reverse: it is reachable only before the start.
    if (field == u"Text1") {
        start(QString::number(kPort));
        QVERIFY(!startScreen());
    }
    QWidget* control = find(field.toLatin1().constData());
    control->setFocus(Qt::TabFocusReason);
    // Without the focus the keys below might do nothing, and the comparison would then fail for a
    // reason unrelated to the limit.
    QVERIFY(control->hasFocus());
    QTest::keySequence(control, QKeySequence::SelectAll);
    QTest::keyClick(control, Qt::Key_Delete);
    enterText(control, TextEntry(entry), entered);
    QCOMPARE(caption(control), result);
}

void TestPanel::onlyLabel5ReactsToClicks()
{
    // Label4 lies on the start screen; the others need the panel.
    const QStringList before = fields();
    QTest::mouseClick(find("Label4"), Qt::LeftButton);
    QCOMPARE(fields(), before);

    start(QString::number(kPort));
    QVERIFY(!startScreen());
    // Counts the clicks that Label5 reports. The signal alone would not show that something came
    // of it, so the loop also looks at the display text.
    QSignalSpy fill(find<widgets::ClickableLabel>("Label5"), &widgets::ClickableLabel::clicked);
    const QStringList panel = fields();
    for (const DesignRow& design : kDesign) {
        if (design.kind != DesignKind::Label || *design.within)
            continue;
        QWidget* label = find(design.name);
        QTest::mouseClick(label, Qt::LeftButton);
        const bool reacts = QByteArray(design.name) == "Label5";
        // Asks the label's class whether it has such a signal at all. A label that could be
        // clicked but is connected to nothing would otherwise pass unnoticed.
        QCOMPARE(label->metaObject()->indexOfSignal("clicked()") >= 0, reacts);
        QCOMPARE(fill.count(), reacts ? 1 : 0);
        if (reacts) {
            // Its one effect: the fill text in the display text, nothing else.
            auto* text1 = find<widgets::DisplayTextEdit>("Text1");
            QCOMPARE(text1->text(), loop::kFillText);
            // Puts the design text back, so that the comparison with the earlier snapshot finds
            // everything else unchanged, and the labels after this one start from the same state.
            text1->setText(QStringLiteral(" TEXTE DO DISPLAY TECLADO RM 52 ZERVIK "));
        }
        QCOMPARE(fields(), panel);
        // Sets the count back to zero for the next label; without it the click on Label5 would be
        // counted again for those that follow it in the table.
        fill.clear();
    }
}

void TestPanel::sendWithPortClosedIsReportedOnce()
{
    MessageCatcher catcher;
    // Does more than silence the warning: Qt Test fails the test if the message does not come. It
    // thus proves that the second press did raise an error and that this one was dropped while the
    // first box was pending.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Not shown, another error box is pending: Erro 8007"));
    // The buttons lie covered; their signals run the handlers all the same.
    emit find<QPushButton>("Command3")->clicked();
    emit find<QPushButton>("Command6")->clicked();
    // The box comes through the event loop and not during the press, so the count is waited for.
    // By then both presses have been handled, and one box is the result.
    QTRY_COMPARE_WITH_TIMEOUT(catcher.count(), 1, kPatience);
    QCOMPARE(catcher.messages().first().text, QStringLiteral("Erro 8007: A porta não está aberta"));
    QCOMPARE(catcher.messages().first().title, QStringLiteral("visor1"));
    QCOMPARE(catcher.messages().first().icon, QMessageBox::NoIcon);

    // The program goes on.
    start(QString::number(kPort));
    QVERIFY(!startScreen());
    QTest::mouseClick(find<QPushButton>("Command6"), Qt::LeftButton);
    QCOMPARE(line_->read(2), hex("A0C0"));
    QCOMPARE(catcher.count(), 1);
}

void TestPanel::lostDeviceIsReported()
{
    MessageCatcher catcher;
    start(QString::number(kPort));
    QVERIFY(!startScreen());
    // Read before the line is hung up, since the box is expected to begin its details with this
    // path.
    const QString device = line_->devicePath();
    line_->hangUp();
    // Nothing has been sent at this point: the loss is noticed by the open port itself and
    // reported while the event loop runs.
    QTRY_COMPARE_WITH_TIMEOUT(catcher.count(), 1, kPatience);
    QCOMPARE(catcher.messages().first().text, QStringLiteral("Erro 8009: Dispositivo desconectado"));
    QVERIFY(catcher.messages().first().informativeText.startsWith(device));

    // The loss is not reported just once. A send after it raises a second box with the same text,
    // and the panel stays up, so it is the operator who goes back to the start screen.
    QTest::mouseClick(find<QPushButton>("Command4"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(catcher.count(), 2, kPatience);
    QCOMPARE(catcher.messages().at(1).text, QStringLiteral("Erro 8009: Dispositivo desconectado"));
    QVERIFY(!startScreen());
}

void TestPanel::endsAtOnce_data()
{
    // The word is handed to the child unchanged, where runEnding turns it into a press of
    // Command2, a closed window or a signal.
    QTest::addColumn<QString>("how");
    QTest::newRow("Sair") << "Sair";
    QTest::newRow("closing the window") << "close";
    // As "Sair" when the system asks: the port closed, its lock gone.
    QTest::newRow("SIGTERM") << "SIGTERM";
    QTest::newRow("SIGINT") << "SIGINT";
    QTest::newRow("SIGHUP, at logout") << "SIGHUP";
}

void TestPanel::endsAtOnce()
{
    QFETCH(QString, how);

    // The child opens the port by its alias; this window stays off it.
    window_.reset();
    // The child gets the port number to type and the device path through the environment. It needs
    // the path as well because the lock is looked up by device, not by number.
    const ChildOutcome child = runAsChild(how,
                                          {{QString::fromLatin1(kEndingPortVariable), QString::number(kPort)},
                                           {QString::fromLatin1(kEndingDeviceVariable), line_->devicePath()}},
                                          120000);
    // Returning from runEnding counts as a failure too, and its exit code then tells which step
    // was not reached.
    QVERIFY2(child.ended, qPrintable(child.failure));
    // Looked up from this process after the child is gone. A lock or an open handle left behind
    // would make the next start report the port as held.
    QCOMPARE(serialLockFiles(line_->devicePath()), QStringList());
    QVERIFY(!line_->isDeviceHeld());

    // At most the frames queued before the end, and nothing after them.
    QByteArray queued;
    for (int i = 0; i < kQueuedFrames; ++i)
        queued += textFrame(0x27, kDefaultText.toLatin1());
    // Five frames of 41 bytes are 205, and the read asks for 207. The two extra bytes leave room
    // for the A0 01 of the child's timer, which would make the result longer than the queued
    // frames and fail the check. Fewer bytes are fine, also none, as in the signal rows.
    const QByteArray received = line_->read(queued.size() + 2, std::chrono::seconds(1));
    QVERIFY(queued.startsWith(received));
}

// Written out in place of the usual Qt Test macro, because the same program is also the child of
// endsAtOnce and has to choose its part before the tests begin.
int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // Set before the branch, so parent and child both run under this name. It is the same word
    // that startFailures and sendWithPortClosedIsReportedOnce expect as the title of the boxes.
    QApplication::setApplicationName(QStringLiteral("visor1"));
    // Holds a value when this process was started as the child, and then its word says how to end.
    // The return keeps the child from running the tests, and so from starting children of its own.
    if (const std::optional<QString> how = childPart())
        return runEnding(*how);
    TestPanel test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_panel.moc"
