// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <termios.h>

class MSComm;

// What the real driver tells of the device that a serial control holds open,
// asked through the control's own descriptor: another opening would be
// refused (the control holds the device exclusively) or would change what
// it reads. nullopt while the control holds none, or when the driver refuses.
std::optional<termios> DriverLine(const MSComm& comm);
// The modem-line bits (TIOCM_DTR, TIOCM_RTS, ...) as TIOCMGET gives them.
std::optional<int> DriverModemBits(const MSComm& comm);
