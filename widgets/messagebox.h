// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QWidget;

namespace widgets {

// A modal message box with an OK button only and no icon, bearing the
// program's title (the application name). informativeText, when given, is
// shown below the text. Returns when the operator has closed it.
void showMessage(QWidget* parent, const QString& text, const QString& informativeText = {});

}  // namespace widgets
