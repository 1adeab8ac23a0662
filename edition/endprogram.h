// SPDX-License-Identifier: MIT
#pragma once

namespace serial {
class MSComm;
}

namespace edition {

// Ends the program at once: the port closes and the process ends without
// going back to the event loop, so no pending timer tick, notification or
// queued message gets another turn and nothing more reaches the line.
[[noreturn]] void endProgram(serial::MSComm& port);

}  // namespace edition
