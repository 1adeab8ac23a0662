// SPDX-License-Identifier: MIT
#include "edition/windowframe.h"

#include "widgets/consoleicon.h"
#include "widgets/twips.h"

#include <QString>
#include <QWidget>

namespace edition {

// Converts the twip sizes to pixels and fixes the window at them, so the user cannot resize it;
// child widgets without a font of their own inherit the one set here.
void setUpWindow(QWidget* window, int clientWidthTwips, int clientHeightTwips)
{
    window->setObjectName(QStringLiteral("frmPAINEL"));
    window->setWindowTitle(QStringLiteral("Teclado Zervik"));
    window->setWindowIcon(widgets::consoleIcon());
    window->setFixedSize(widgets::pixels(clientWidthTwips), widgets::pixels(clientHeightTwips));
    window->setFont(widgets::designFont(window->font()));
}

}  // namespace edition
