// SPDX-License-Identifier: MIT
#pragma once

class MSComm;

namespace edition {

// Ends the program at once: the port closes and the process ends without
// going back to the event loop, so no pending timer tick, notification or
// queued message gets another turn and nothing more reaches the line.
[[noreturn]] void EndProgram(MSComm& port);

}  // namespace edition
