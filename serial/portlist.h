// SPDX-License-Identifier: MIT
#pragma once

#include "serial/portnaming.h"

#include <map>

namespace serial {

// The ports that the numbers 1 to highest name now, by number. On Linux the
// listed ports answer from 1 up without a gap and aliases may stand
// anywhere, and none is named when the aliases cannot be read; on Windows
// each COM port the system lists stands at its number.
std::map<int, PortLocation> namedPorts(int highest);

}  // namespace serial
