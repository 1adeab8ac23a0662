// SPDX-License-Identifier: MIT
#pragma once

#include "edition/endsignals.h"
#include "edition/errorboundary.h"
#include "edition/sharedcontrols.h"
#include "serial/mscomm.h"

#include <QByteArray>
#include <QWidget>

class QLabel;

namespace widgets {
class DisplayTextEdit;
class LogView;
class WrapButton;
}  // namespace widgets

// frmPAINEL, the one window of visor. The first time it is shown, and before
// it appears, its load handler opens port 1 (port 2 when port 1 is held by
// another program) with DTR and RTS on. It logs every arrival as text in
// Text2 and as the hex code of its first byte in Text3, and has six buttons.
//
// The window owns every panel field, BufferRx and the serial control
// MSComm1. Each handler, the load handler included, runs behind the window's
// error boundary.
//
// The controls, their handlers and the window's state keep the design's
// names (Text1, Command3_Click, MSComm1, BufferRx), so that each
// handler can be held against the design; everything else follows the
// project's C++ naming. The logs, their labels and the display buttons,
// which both windows have alike, are members of the shared controls.
class BasicPanel : public QWidget, private edition::LogsAndDisplayButtons {
    Q_OBJECT

public:
    // Most characters each log keeps; the oldest go first.
    static constexpr qsizetype kLogCapacity = 1'000'000;

    explicit BasicPanel(QWidget* parent = nullptr);

    // Runs the load handler before the window is first shown.
    void setVisible(bool visible) override;

public slots:
    void MSComm1_OnComm();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    void Command6_Click();

protected:
    // Closing the window ends the program, at once like "Sair".
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Load();
    // Port 2, after port 1 said it is held elsewhere. The load handler's trap
    // does not cover it; its failure is reported here and leaves the port
    // closed.
    void openSecondPort();
    void bind();

    widgets::DisplayTextEdit* Text1;
    widgets::WrapButton* Command1;
    widgets::WrapButton* Command3;
    widgets::WrapButton* Command2;

    QByteArray BufferRx;
    bool loaded_ = false;

    edition::ErrorBoundary boundary_;
    serial::MSComm MSComm1;
    edition::EndSignals endSignals_;
};
