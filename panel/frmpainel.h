// SPDX-License-Identifier: MIT
#pragma once

#include "edition/endsignals.h"
#include "edition/errorboundary.h"
#include "edition/sharedcontrols.h"
#include "loop/looptimer.h"
#include "serial/mscomm.h"

#include <QByteArray>
#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace widgets {
class ClickableLabel;
class CounterField;
class DisplayTextEdit;
class LogView;
class WrapButton;
}  // namespace widgets

// frmPAINEL, the one window of visor1. It opens on the start screen, the
// frame Inicia, where the operator types the port number; once the port is
// open the frame is hidden and the test panel behind it is in use. While the
// frame is shown, the covered panel is disabled, so nothing under it takes
// the focus or a key; whenever the frame shows, the focus goes to Text5 with
// its text selected.
//
// The window owns every panel field, LoopAtivo, BufferRx and the serial
// control MSComm1. Each control event runs one handler, behind the window's
// error boundary.
//
// The controls, their handlers and the window's state keep the design's
// names (Text1, Command3_Click, MSComm1, LoopAtivo, BufferRx), so that each
// handler can be held against the design; everything else follows the
// project's C++ naming. The logs, their labels and the display buttons,
// which both windows have alike, are members of the shared controls.
class FrmPainel : public QWidget, private edition::LogsAndDisplayButtons {
    Q_OBJECT

public:
    explicit FrmPainel(QWidget* parent = nullptr);

    // LoopAtivo: true exactly while the display test loop runs.
    bool isLoopAtivo() const { return LoopAtivo; }

public slots:
    void CMDInicializar_Click();
    void Command8_Click();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    void Command6_Click();
    void Command7_Click();
    void Timer1_Timer();
    void Label5_Click();
    void MSComm1_OnComm();

protected:
    // Closing the window ends the program, at once like "Sair".
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void bind();
    void followStartScreen();
    // Timer1 off, then LoopAtivo false: the two steps that stop the loop.
    void stopLoop();

    // The test panel; Inicia lies above it.
    QWidget* panel_;
    widgets::CounterField* Text6;
    QLabel* Label6;
    widgets::CounterField* Text7;
    QLabel* Label7;
    widgets::DisplayTextEdit* Text1;
    widgets::WrapButton* Command1;
    widgets::WrapButton* Command8;
    QLineEdit* Text4;
    widgets::ClickableLabel* Label5;
    QCheckBox* Check1;
    QLabel* Label3;
    widgets::WrapButton* Command2;
    widgets::WrapButton* Command3;
    widgets::WrapButton* Command7;
    QCheckBox* eco;

    // The start screen.
    QGroupBox* Inicia;
    QLabel* Label4;
    QLineEdit* Text5;
    widgets::WrapButton* CMDInicializar;

    bool LoopAtivo = false;
    QByteArray BufferRx;
    // An echo did not fit the transmit buffer, which has not drained since.
    bool echoesHeldUp_ = false;

    edition::ErrorBoundary boundary_;
    serial::MSComm MSComm1;
    edition::EndSignals endSignals_;
    loop::LoopTimer Timer1;
};
