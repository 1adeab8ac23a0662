// SPDX-License-Identifier: MIT
#pragma once

#include "serial/commerror.h"

#include <QString>

// Texts that help the technician choose a port on the start screen.

// Which device each port number names now, for the port number's tooltip.
QString PortListText();

// What went wrong in a failed start, and on which device, in Portuguese:
// shown below the start's failure message.
QString StartFailureDetail(const CommError& error);
