// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace edition {

// File descriptors a window of either edition uses at most, with room to
// spare: the window system's connection, the toolkit's and GLib's event
// descriptors, fonts, the serial device, its lock file and the message box.
inline constexpr int kDescriptorsNeeded = 256;

// Raises the process's soft limit of open files to kDescriptorsNeeded when
// it is lower and the hard limit allows. Empty when the program has the
// room; otherwise why not, in Portuguese, naming the limit. Windows sets no
// such limit on a process: there it is always empty.
QString makeDescriptorRoom();

}  // namespace edition
