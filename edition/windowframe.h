// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

namespace edition {

// What the window frmPAINEL is in both editions: its name, the title
// "Teclado Zervik", the console's icon, the design font and a fixed client
// area, given in twips.
void setUpWindow(QWidget* window, int clientWidthTwips, int clientHeightTwips);

}  // namespace edition
