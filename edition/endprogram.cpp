// SPDX-License-Identifier: MIT
#include "edition/endprogram.h"

#include "serial/mscomm.h"

#include <QDebug>
#include <cstdio>
#include <cstdlib>

namespace edition {

void endProgram(serial::MSComm& port)
{
    try {
        port.SetPortOpen(false);
    } catch (const serial::CommError& error) {
        // The program ends all the same; the system closes the device with it.
        qWarning().noquote() << "Closing the port at the end failed:" << error.what();
    }
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
}

}  // namespace edition
