// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

namespace serial {
class MSComm;
}

namespace edition {

// The state both modem lines, DTR and RTS, are left in once the port is open.
enum class ModemLines { Off, On };

// Opens port number at 9600 baud, no parity, 8 data bits, 1 stop bit, whole
// input on every read, then sets the modem lines. Throws the control's
// CommError for the caller to report in its own words.
void openPort(serial::MSComm& port, qint16 number, ModemLines lines);

}  // namespace edition
