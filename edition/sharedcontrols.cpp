// SPDX-License-Identifier: MIT
#include "edition/sharedcontrols.h"

#include "edition/makecontrol.h"
#include "widgets/logview.h"
#include "widgets/wrapbutton.h"

#include <QLabel>

namespace edition {

LogsAndDisplayButtons MakeLogsAndDisplayButtons(QWidget* parent)
{
    auto* label1 = Make<QLabel>(parent, "Label1", QStringLiteral("Código ASC"));
    auto* label2 = Make<QLabel>(parent, "Label2", QStringLiteral("Código HEX"));
    auto* text2 = Make<widgets::LogView>(parent, "Text2");
    auto* text3 = Make<widgets::LogView>(parent, "Text3");
    auto* command4 = Make<widgets::WrapButton>(parent, "Command4", QStringLiteral("Limpar Display"));
    auto* command5 = Make<widgets::WrapButton>(parent, "Command5", QStringLiteral("Posicionhar 1º Linha Display"));
    auto* command6 = Make<widgets::WrapButton>(parent, "Command6", QStringLiteral("Posicionhar 2º Linha Display"));
    return {label1, label2, text2, text3, command4, command5, command6};
}

}  // namespace edition
