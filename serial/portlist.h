// SPDX-License-Identifier: MIT
#pragma once

#include "serial/portnaming.h"

#include <map>

// The ports that the numbers 1 to highest name now, by number. The listed
// ports answer from 1 up without a gap; aliases may stand anywhere.
std::map<int, PortLocation> NamedPorts(int highest);
