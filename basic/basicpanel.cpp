// SPDX-License-Identifier: MIT
#include "basic/basicpanel.h"

#include "edition/displayactions.h"
#include "edition/endprogram.h"
#include "edition/makecontrol.h"
#include "edition/portopen.h"
#include "edition/sharedcontrols.h"
#include "edition/windowframe.h"
#include "protocol/bytetext.h"
#include "widgets/displaytextedit.h"
#include "widgets/logview.h"
#include "widgets/messagebox.h"
#include "widgets/screenpace.h"
#include "widgets/twips.h"
#include "widgets/wrapbutton.h"

#include <QLabel>

namespace {

using edition::make;
using widgets::ControlPlace;
using widgets::Sizing;

// Builds a window in code and joins its buttons and serial control to their handlers. The
// constructor only makes, places and connects; the port opens in Form_Load, which the first
// setVisible(true) runs. From then on received bytes come in through OnComm, are held in BufferRx
// and end in the two logs, while the display buttons send through the same MSComm1. The "Sair"
// button and closing the window both go to edition::endProgram.
constexpr int kClientWidth = 6585;
constexpr int kClientHeight = 5715;
constexpr qint16 kFirstPort = 1;
constexpr qint16 kSecondPort = 2;

// Every control's place and size in twips and its place in the keyboard order.
constexpr ControlPlace kControls[] = {
    {"Label1", 120, 240, 855, 195, 9, Sizing::ToCaption},
    {"Label2", 3360, 240, 870, 195, 10, Sizing::ToCaption},
    {"Text2", 120, 480, 2895, 3375, 7},
    {"Text3", 3240, 480, 1695, 3375, 8},
    {"Command4", 5040, 480, 1455, 855, 4},
    {"Command5", 5040, 1680, 1455, 855, 5},
    {"Command6", 5040, 2880, 1455, 855, 6},
    {"Text1", 240, 4080, 3735, 495, 3},
    {"Command1", 5040, 4200, 1455, 375, 1},
    {"Command3", 720, 4680, 2655, 855, 0},
    {"Command2", 5040, 4680, 1455, 855, 2},
};

QString startFailureText(const serial::CommError& error)
{
    return QStringLiteral("Este programa executou um erro numero ") + QString::number(error.number());
}

// What only the lock folder can tell: the number alone would not say which
// folder refused the lock, or why. Empty for every other failure.
QString startFailureDetail(const serial::CommError& error)
{
    const QString lock = serial::lockRefusalText(error);
    // The cause goes on a second line and only under a lock text, so an empty result stays empty
    // instead of becoming a lone line break.
    return lock.isEmpty() ? lock : lock + u'\n' + serial::systemCauseText(error);
}

}  // namespace

// Members are initialised in the order the class declares them, so MSComm1 must stay declared
// before endSignals_, which takes it as an argument.
BasicPanel::BasicPanel(QWidget* parent) : QWidget(parent), boundary_(this), MSComm1(this), endSignals_(MSComm1, this)
{
    edition::setUpWindow(this, kClientWidth, kClientHeight);

    // Assigning through the base class fills in the shared pointers at once, Text2 and Text3 among
    // them; the lines below use these, so this must come first.
    static_cast<edition::LogsAndDisplayButtons&>(*this) = edition::makeLogsAndDisplayButtons(this);
    Text1 = edition::makeDisplayText(this);
    Command1 = make<widgets::WrapButton>(this, "Command1", QStringLiteral("Limpar"));
    Command3 = make<widgets::WrapButton>(this, "Command3", QStringLiteral("Escrever no display"));
    Command2 = make<widgets::WrapButton>(this, "Command2", QStringLiteral("Sair"));
    Text2->setCapacity(kLogCapacity);
    Text3->setCapacity(kLogCapacity);

    auto* pace = new widgets::ScreenPace(this);
    Text2->setPace(pace);
    Text3->setPace(pace);

    // Placing waits until the last control is made, as the table covers all eleven by name.
    widgets::applyPlaces(this, kControls);
    widgets::applyTabOrder(this, kControls);
    // The keyboard starts at tab place 0, not at the first control made.
    Command3->setFocus();

    MSComm1.setObjectName(QStringLiteral("MSComm1"));
    bind();
}

void BasicPanel::bind()
{
    boundary_.connectHandler(&MSComm1, &serial::MSComm::OnComm, this, &BasicPanel::MSComm1_OnComm);
    boundary_.connectHandler(Command1, &QPushButton::clicked, this, &BasicPanel::Command1_Click);
    boundary_.connectHandler(Command2, &QPushButton::clicked, this, &BasicPanel::Command2_Click);
    boundary_.connectHandler(Command3, &QPushButton::clicked, this, &BasicPanel::Command3_Click);
    boundary_.connectHandler(Command4, &QPushButton::clicked, this, &BasicPanel::Command4_Click);
    boundary_.connectHandler(Command5, &QPushButton::clicked, this, &BasicPanel::Command5_Click);
    boundary_.connectHandler(Command6, &QPushButton::clicked, this, &BasicPanel::Command6_Click);
    connect(&MSComm1, &serial::MSComm::failed, &boundary_, &edition::ErrorBoundary::report);
}

void BasicPanel::setVisible(bool visible)
{
    // The flag is set before the handler runs, so neither a nested call while a message box is
    // open nor a failed load makes it run twice. Hiding and showing the window later skips it.
    if (visible && !loaded_) {
        loaded_ = true;
        boundary_.run([this] { Form_Load(); });
    }
    QWidget::setVisible(visible);
}

void BasicPanel::closeEvent(QCloseEvent*)
{
    edition::endProgram(MSComm1);
}

void BasicPanel::Form_Load()
{
    try {
        edition::openPort(MSComm1, kFirstPort, edition::ModemLines::On);
    } catch (const serial::CommError& error) {
        // With port 1 held and port 2 free, the window works on port 2 and shows no message. An
        // error with another code is shown, and port 2 is not tried.
        if (error.code() == serial::CommErrorCode::PortAlreadyOpen)
            openSecondPort();
        else
            widgets::showMessage(this, startFailureText(error), startFailureDetail(error));
    }
}

void BasicPanel::openSecondPort()
{
    try {
        edition::openPort(MSComm1, kSecondPort, edition::ModemLines::On);
    } catch (const serial::CommError& error) {
        // Closing comes first, so the port is already shut while the message is on the screen.
        MSComm1.SetPortOpen(false);
        widgets::showMessage(this,
                             startFailureText(error) + QStringLiteral(" ao abrir a porta ")
                                 + QString::number(kSecondPort));
    }
}

void BasicPanel::MSComm1_OnComm()
{
    if (MSComm1.CommEvent() != serial::MSComm::kComEvReceive)
        return;
    BufferRx = MSComm1.Input();
    // The blank marks where each arrival begins. For a chunk of the single byte A, Text2 gains "
    // A" and Text3 gains " 41"; an empty chunk still adds its blank here.
    Text2->appendText(u' ' + protocol::logText(BufferRx));
    // An empty chunk has no first byte to show.
    if (BufferRx.isEmpty())
        return;
    // Plain char may be signed; the cast keeps a byte such as 0xE9 at 233 instead of -23.
    Text3->appendText(u' ' + protocol::hexText(static_cast<quint8>(BufferRx.front())));
}

void BasicPanel::Command1_Click()
{
    Text2->clear();
    Text3->clear();
}

void BasicPanel::Command2_Click()
{
    edition::endProgram(MSComm1);
}

void BasicPanel::Command3_Click()
{
    edition::writeText(MSComm1, Text1->text(), edition::FrameLength::Right);
}

void BasicPanel::Command4_Click()
{
    edition::clearDisplay(MSComm1);
}

void BasicPanel::Command5_Click()
{
    edition::goToLine1(MSComm1);
}

void BasicPanel::Command6_Click()
{
    edition::goToLine2(MSComm1);
}
