// SPDX-License-Identifier: MIT
#include "panel/frmpainel.h"

#include "edition/displayactions.h"
#include "edition/endprogram.h"
#include "edition/makecontrol.h"
#include "edition/portopen.h"
#include "edition/sharedcontrols.h"
#include "edition/windowframe.h"
#include "panel/porttexts.h"
#include "serial/portnumber.h"
#include "widgets/clickablelabel.h"
#include "widgets/counterfield.h"
#include "widgets/displaytextedit.h"
#include "widgets/logview.h"
#include "widgets/messagebox.h"
#include "widgets/screenpace.h"
#include "widgets/twips.h"
#include "widgets/wrapbutton.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace {

using edition::make;
using widgets::ControlPlace;
using widgets::Sizing;

// Builds the panel window and turns its buttons, timer and serial port events into handler calls.
// The constructor makes the controls, places them from one table and connects them through bind.
// The start frame Inicia lies over panel_, and showing or hiding it is what switches the panel off
// or on, by way of the event filter. Opening a port hides the frame; restarting stops the loop,
// closes the port and shows the frame again.
constexpr int kClientWidth = 7605;
constexpr int kClientHeight = 5715;
constexpr int kPortNumberLimit = 2;

// Every control's place and size in twips (the three of the start screen
// from the corner of Inicia) and its place in the keyboard order.
constexpr ControlPlace kControls[] = {
    {"Inicia", 90, 60, 7485, 5505, 15},
    {"Label4", 2850, 2430, 1455, 195, 17, Sizing::ToCaption},
    {"Text5", 4350, 2370, 675, 285, 18},
    {"CMDInicializar", 2820, 2760, 2235, 1245, 16},
    {"Label1", 120, 240, 855, 195, 9, Sizing::ToCaption},
    {"Label2", 3360, 240, 870, 195, 10, Sizing::ToCaption},
    {"Text2", 120, 480, 2895, 3375, 7},
    {"Text3", 3120, 480, 2835, 3375, 8},
    {"Command4", 6090, 480, 1455, 855, 4},
    {"Command5", 6090, 1410, 1455, 855, 5},
    {"Command6", 6090, 2340, 1455, 855, 6},
    {"Text6", 6720, 3300, 735, 315, 22},
    {"Label6", 6210, 3360, 435, 195, 23},
    {"Text7", 6720, 3690, 735, 315, 21},
    {"Label7", 6360, 3750, 285, 195, 24, Sizing::ToCaption},
    {"Text1", 120, 3930, 3735, 495, 3},
    {"Command1", 4500, 3930, 1455, 375, 1},
    {"Command8", 6090, 4050, 1455, 555, 19},
    {"Text4", 4710, 4440, 975, 315, 12},
    {"Label5", 1830, 4440, 1965, 195, 20, Sizing::ToCaption},
    {"Check1", 150, 4470, 1275, 225, 14},
    {"Label3", 3960, 4500, 735, 225, 13},
    {"Command2", 6090, 4680, 1455, 855, 2},
    {"Command3", 120, 4740, 2385, 735, 0},
    {"Command7", 4170, 4860, 1485, 645, 11},
    {"eco", 2700, 4980, 1155, 255, 25},
};

// The port number typed; a text that is no number fails like a refused number.
qint16 portNumber(const QString& typed)
{
    const std::optional<qint16> number = serial::convertPortNumber(typed);
    // Thrown as a CommError because that is what CMDInicializar_Click catches, so a mistyped
    // number ends in its message box with the start screen still up.
    if (!number)
        throw serial::CommError(serial::CommErrorCode::InvalidPortNumber, {},
                                QStringLiteral("not a number: \"%1\"").arg(typed));
    return *number;
}

}  // namespace

// The order of the steps counts: the controls must exist before the places and the tab order are
// applied and before bind connects them.
FrmPainel::FrmPainel(QWidget* parent)
    : QWidget(parent), boundary_(this), MSComm1(this), endSignals_(MSComm1, this), Timer1(this)
{
    // Twips are 1440 to the inch, so at 96 dpi 7605 by 5715 comes to 507 by 381 pixels.
    edition::setUpWindow(this, kClientWidth, kClientHeight);

    // Holds every control outside the start screen, so that followStartScreen can switch them all
    // with one call.
    panel_ = make<QWidget>(this, "painel");
    panel_->setGeometry(rect());
    // Assigns only the base-class part of this window, which fills the members declared there in
    // one step. It has to come before bind and the setPace calls use them.
    static_cast<edition::LogsAndDisplayButtons&>(*this) = edition::makeLogsAndDisplayButtons(panel_);
    Text6 = make<widgets::CounterField>(panel_, "Text6", QStringLiteral("0"));
    Label6 = make<QLabel>(panel_, "Label6", QStringLiteral("Nack"));
    Text7 = make<widgets::CounterField>(panel_, "Text7", QStringLiteral("0"));
    Label7 = make<QLabel>(panel_, "Label7", QStringLiteral("Erro"));
    Text1 = edition::makeDisplayText(panel_);
    Command1 = make<widgets::WrapButton>(panel_, "Command1", QStringLiteral("Limpar"));
    Command8 = make<widgets::WrapButton>(panel_, "Command8", QStringLiteral("Reiniciar a Porta Serial"));
    Text4 = make<QLineEdit>(panel_, "Text4", QStringLiteral("100"));
    Label5 = make<widgets::ClickableLabel>(panel_, "Label5", QStringLiteral("Preencher c/ 80 caracteres"));
    Check1 = make<QCheckBox>(panel_, "Check1", QStringLiteral("Enviar Errado"));
    Label3 = make<QLabel>(panel_, "Label3", QStringLiteral("Taxa (ms)"));
    Command2 = make<widgets::WrapButton>(panel_, "Command2", QStringLiteral("Sair"));
    Command3 = make<widgets::WrapButton>(panel_, "Command3", QStringLiteral("Escrever no display"));
    Command7 = make<widgets::WrapButton>(panel_, "Command7", QStringLiteral("Loop de envio p/ o Display"));
    eco = make<QCheckBox>(panel_, "eco", QStringLiteral("Eco"));

    // A sibling of panel_, not a child: disabling the panel would otherwise disable the start
    // screen along with it.
    Inicia = make<QGroupBox>(this, "Inicia", QStringLiteral("Porta serial"));
    // A frame is see-through by default; this one has to hide the panel.
    Inicia->setAutoFillBackground(true);
    Label4 = make<QLabel>(Inicia, "Label4", QStringLiteral("Porta Serial Numero:"));
    Text5 = make<QLineEdit>(Inicia, "Text5", QStringLiteral("1"));
    Text5->setMaxLength(kPortNumberLimit);
    CMDInicializar = make<widgets::WrapButton>(Inicia, "CMDInicializar", QStringLiteral("Inicia a Porta Serial"));
    Inicia->raise();

    // Assistive technology names each field after its label. No caption
    // holds an '&', so no label gains a shortcut, and a click on a label
    // still does nothing.
    Label6->setBuddy(Text6);
    Label7->setBuddy(Text7);
    Label3->setBuddy(Text4);
    Label4->setBuddy(Text5);

    // The names in kControls are the ones given to make above; a control renamed in one place must
    // be renamed in the other.
    widgets::applyPlaces(this, kControls);
    widgets::applyTabOrder(this, kControls);

    MSComm1.setObjectName(QStringLiteral("MSComm1"));
    Timer1.setObjectName(QStringLiteral("Timer1"));
    // Switched on, but an interval of 0 keeps it from ticking until the loop
    // gives it one.
    Timer1.SetInterval(0);
    Timer1.SetEnabled(true);

    Inicia->installEventFilter(this);
    // Called once by hand, because the frame's first Show event comes only when the window itself
    // is shown; until then the panel would be enabled.
    followStartScreen();
    bind();
    // One pace object serves both logs and both counters.
    auto* pace = new widgets::ScreenPace(this);
    Text2->setPace(pace);
    Text3->setPace(pace);
    Text6->setPace(pace);
    Text7->setPace(pace);
}

// To be called once: a second call would connect failed again, and a lost device would reach the
// report twice.
void FrmPainel::bind()
{
    boundary_.connectHandler(CMDInicializar, &QPushButton::clicked, this, &FrmPainel::CMDInicializar_Click);
    boundary_.connectHandler(Command8, &QPushButton::clicked, this, &FrmPainel::Command8_Click);
    boundary_.connectHandler(Command3, &QPushButton::clicked, this, &FrmPainel::Command3_Click);
    boundary_.connectHandler(Command4, &QPushButton::clicked, this, &FrmPainel::Command4_Click);
    boundary_.connectHandler(Command5, &QPushButton::clicked, this, &FrmPainel::Command5_Click);
    boundary_.connectHandler(Command6, &QPushButton::clicked, this, &FrmPainel::Command6_Click);
    boundary_.connectHandler(Command1, &QPushButton::clicked, this, &FrmPainel::Command1_Click);
    boundary_.connectHandler(Command2, &QPushButton::clicked, this, &FrmPainel::Command2_Click);
    boundary_.connectHandler(Command7, &QPushButton::clicked, this, &FrmPainel::Command7_Click);
    boundary_.connectHandler(Label5, &widgets::ClickableLabel::clicked, this, &FrmPainel::Label5_Click);
    boundary_.connectHandler(&Timer1, &loop::LoopTimer::Timer, this, &FrmPainel::Timer1_Timer);
    boundary_.connectHandler(&MSComm1, &serial::MSComm::OnComm, this, &FrmPainel::MSComm1_OnComm);
    // A lost device stops the loop before it is reported, so that no cycle
    // fails again behind the box.
    connect(&MSComm1, &serial::MSComm::failed, this, &FrmPainel::stopLoop);
    // Qt calls the slots of a signal in the order they were connected, so this line has to stay
    // below the one for stopLoop.
    connect(&MSComm1, &serial::MSComm::failed, &boundary_, &edition::ErrorBoundary::report);
}

// Lets the handlers just show or hide Inicia, with the panel following by itself. The event is
// only observed and goes on to the base class.
bool FrmPainel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Inicia && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        followStartScreen();
    return QWidget::eventFilter(watched, event);
}

void FrmPainel::followStartScreen()
{
    // isHidden asks whether the frame itself was hidden. isVisible would also be false while the
    // window is not yet on screen, and the call from the constructor would then enable the panel.
    const bool startScreen = !Inicia->isHidden();
    // Covering the controls stops the mouse only; disabling them keeps the keyboard out as well.
    panel_->setEnabled(!startScreen);
    if (!startScreen)
        return;
    // Asked for anew each time the start screen comes up, not just once at the start.
    Text5->setToolTip(panel::portListText());
    // The technician types the port number at once, over the one there.
    Text5->setFocus(Qt::OtherFocusReason);
    Text5->selectAll();
}

void FrmPainel::closeEvent(QCloseEvent*)
{
    edition::endProgram(MSComm1);
}

// On success, hiding the frame enables the panel through the event filter. On a CommError the
// frame stays and the technician can try another number.
void FrmPainel::CMDInicializar_Click()
{
    try {
        // A start that failed setting the modem lines left its port open
        // under the start screen; each start begins from a closed port, so
        // that pressing again is a whole new try.
        MSComm1.SetPortOpen(false);
        // portNumber runs before openPort is entered, so a text that is no number leaves the port
        // closed.
        edition::openPort(MSComm1, portNumber(Text5->text()), edition::ModemLines::Off);
        Inicia->hide();
    } catch (const serial::CommError& error) {
        widgets::showMessage(this,
                             QStringLiteral("Não Foi possivel iniciar a Porta Serial Numero ") + Text5->text()
                                 + QStringLiteral("."),
                             panel::startFailureDetail(error));
    }
}

// The loop stops first, so that no tick finds the port closed. Showing Inicia then disables the
// panel and puts the focus back on the port number.
void FrmPainel::Command8_Click()
{
    stopLoop();
    MSComm1.SetPortOpen(false);
    Inicia->show();
    Text3->clear();
    Text2->clear();
}

// Empties the two logs only; the counters in Text6 and Text7 keep their numbers, as they do in
// Command8_Click.
void FrmPainel::Command1_Click()
{
    Text2->clear();
    Text3->clear();
}

// Ends the program directly, by the same call as closeEvent, instead of closing the window first.
void FrmPainel::Command2_Click()
{
    edition::endProgram(MSComm1);
}

void FrmPainel::Command3_Click()
{
    // Compared with Unchecked, so a partly checked box would also send the wrong length.
    const bool wrongLength = Check1->checkState() != Qt::Unchecked;
    edition::writeText(MSComm1, Text1->text(), wrongLength ? edition::FrameLength::Wrong : edition::FrameLength::Right);
}

// This handler and the next two do not test whether the port is open. What holds them back before
// a start is the disabled panel.
void FrmPainel::Command4_Click()
{
    edition::clearDisplay(MSComm1);
}

void FrmPainel::Command5_Click()
{
    edition::goToLine1(MSComm1);
}

void FrmPainel::Command6_Click()
{
    edition::goToLine2(MSComm1);
}
