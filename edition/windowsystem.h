// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace edition {

// Which display the window system was asked for, in Portuguese, for the
// line that says it could not be opened: on Linux the values of DISPLAY and
// WAYLAND_DISPLAY (or that they are not set), on Windows the desktop.
QString requestedDisplay();

}  // namespace edition
