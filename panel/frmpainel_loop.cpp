// SPDX-License-Identifier: MIT
// The display test loop of the visor1 window: the loop button, the timer's
// cycle and the fill label.

#include "panel/frmpainel.h"

#include "loop/looptexts.h"
#include "widgets/displaytextedit.h"
#include "widgets/messagebox.h"

#include <QLineEdit>
#include <optional>

namespace {

QString refusedRateText(const QString& typed)
{
    return QStringLiteral("Taxa inválida: \"%1\". Digite um número inteiro de 0 a %2 milissegundos.")
        .arg(typed)
        .arg(loop::kMaxRate);
}

}  // namespace

void FrmPainel::Command7_Click()
{
    if (LoopAtivo) {
        stopLoop();
        return;
    }
    if (Text1->length() == 0)
        Text1->setText(loop::kLoopDefaultText);
    const QString typed = Text4->text();
    const std::optional<int> rate = loop::convertRate(typed);
    if (!rate) {
        // Timer1 and LoopAtivo are untouched, so the loop stays stopped.
        widgets::showMessage(this, refusedRateText(typed));
        return;
    }
    Timer1.SetInterval(*rate);
    Timer1.SetEnabled(true);
    LoopAtivo = true;
}

void FrmPainel::Timer1_Timer()
{
    try {
        Command5_Click();
        Command3_Click();
    } catch (...) {
        // Stopped before the boundary reports, so a failing loop shows one
        // box and does not go on failing behind it.
        stopLoop();
        throw;
    }
}

void FrmPainel::Label5_Click()
{
    Text1->setText(loop::kFillText);
}

void FrmPainel::stopLoop()
{
    Timer1.SetEnabled(false);
    LoopAtivo = false;
}
