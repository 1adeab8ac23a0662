// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>

namespace widgets {

// The console's own window icon: a keyboard terminal with its two-line
// display, 32 x 32 pixels in the 16 standard colours.
QIcon consoleIcon();

}  // namespace widgets
