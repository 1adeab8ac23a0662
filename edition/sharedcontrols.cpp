// SPDX-License-Identifier: MIT
#include "edition/sharedcontrols.h"

#include "edition/makecontrol.h"
#include "widgets/displaytextedit.h"
#include "widgets/logview.h"
#include "widgets/wrapbutton.h"

#include <QLabel>

namespace edition {

namespace {

// Builds the controls both windows share and hands them back for the caller to place and connect.
// The parent given to each control owns it, so the returned pointers are good only while that
// parent lives.
constexpr int kDisplayTextLimit = 80;

}  // namespace

LogsAndDisplayButtons makeLogsAndDisplayButtons(QWidget* parent)
{
    // Qt's default tab order follows creation order too, so moving one of these lines changes the
    // keyboard path as well as the stacking.
    auto* label1 = make<QLabel>(parent, "Label1", QStringLiteral("Código ASC"));
    auto* label2 = make<QLabel>(parent, "Label2", QStringLiteral("Código HEX"));
    auto* text2 = make<widgets::LogView>(parent, "Text2");
    auto* text3 = make<widgets::LogView>(parent, "Text3");
    auto* command4 = make<widgets::WrapButton>(parent, "Command4", QStringLiteral("Limpar Display"));
    auto* command5 = make<widgets::WrapButton>(parent, "Command5", QStringLiteral("Posicionhar 1º Linha Display"));
    auto* command6 = make<widgets::WrapButton>(parent, "Command6", QStringLiteral("Posicionhar 2º Linha Display"));
    // No caption holds an '&', so no label gains a shortcut.
    label1->setBuddy(text2);
    label2->setBuddy(text3);
    // Filled by position: swapping two controls of the same type would still compile.
    return {label1, label2, text2, text3, command4, command5, command6};
}

widgets::DisplayTextEdit* makeDisplayText(QWidget* parent)
{
    auto* text1 = make<widgets::DisplayTextEdit>(parent, "Text1", kDisplayTextLimit);
    // These 39 characters, counting the blank at each end, fit the limit of 80.
    text1->setText(QStringLiteral(" TEXTE DO DISPLAY TECLADO RM 52 ZERVIK "));
    text1->setAccessibleName(QStringLiteral("Texto do display"));
    return text1;
}

}  // namespace edition
