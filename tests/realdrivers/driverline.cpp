// SPDX-License-Identifier: MIT
#include "tests/realdrivers/driverline.h"

#include "serial/mscomm.h"

#include <QSerialPort>
#include <sys/ioctl.h>

namespace {

// Finds the QSerialPort among a control's child objects and puts the termios and modem-line
// requests on its handle. A missing or closed port gives -1, which both callers turn into nullopt
// before asking the driver. The descriptor stays the port's and is not closed here.
int descriptor(const serial::MSComm& comm)
{
    const auto* port = comm.findChild<QSerialPort*>();
    return port && port->isOpen() ? int(port->handle()) : -1;
}

}  // namespace

std::optional<termios> driverLine(const serial::MSComm& comm)
{
    termios line{};
    const int fd = descriptor(comm);
    if (fd < 0 || ::tcgetattr(fd, &line) != 0)
        return std::nullopt;
    return line;
}

std::optional<int> driverModemBits(const serial::MSComm& comm)
{
    int bits = 0;
    const int fd = descriptor(comm);
    if (fd < 0 || ::ioctl(fd, TIOCMGET, &bits) != 0)
        return std::nullopt;
    return bits;
}
