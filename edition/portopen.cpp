// SPDX-License-Identifier: MIT
#include "edition/portopen.h"

#include "serial/mscomm.h"

#include <QString>

namespace edition {

// Sets the line settings, read length and port number before opening, then drives DTR and RTS; a
// step that throws skips the rest.
void openPort(serial::MSComm& port, qint16 number, ModemLines lines)
{
    const bool on = lines == ModemLines::On;
    port.SetSettings(QStringLiteral("9600,N,8,1"));
    port.SetInputLen(0);
    port.SetCommPort(number);
    port.SetPortOpen(true);
    port.SetDTREnable(on);
    port.SetRTSEnable(on);
}

}  // namespace edition
