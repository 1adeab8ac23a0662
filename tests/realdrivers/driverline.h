// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <termios.h>

namespace serial {
class MSComm;
}

// What the real driver tells of the device that a serial control holds open,
// asked through the control's own descriptor: another opening would be
// refused (the control holds the device exclusively) or would change what
// it reads. nullopt while the control holds none, or when the driver refuses.
std::optional<termios> driverLine(const serial::MSComm& comm);
// The modem-line bits (TIOCM_DTR, TIOCM_RTS, ...) as TIOCMGET gives them.
std::optional<int> driverModemBits(const serial::MSComm& comm);
