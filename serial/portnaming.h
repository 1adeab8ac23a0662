// SPDX-License-Identifier: MIT
#pragma once

#include "serial/aliasfolder.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace serial {

// Which device a port number names. On Windows it is COM<N>. On Linux, in
// this order (portnaming_linux.cpp):
//  1. the alias aliasPath(N) (serial/aliasfolder.h), if it exists and the
//     folder may be used (when not, no alias is read): it is resolved to the
//     real device, so the lock file names the device itself and a second
//     opening through another alias is still seen as busy. An alias that
//     leads to no device is a missing device, never a reason to look
//     further; so is every number when the folder cannot be read at all;
//  2. otherwise the N-th serial port the machine lists, in natural order of
//     the device paths (/dev/ttyACM0, /dev/ttyS0, /dev/ttyS2, /dev/ttyS10,
//     /dev/ttyUSB0), with no number for a device that has no UART behind it
//     (numberedPorts).
struct PortLocation {
    QString device;       // what to open; empty when the alias leads to no device
    QString alias;        // the alias that named it; empty when none did
    int systemError = 0;  // why the alias leads to no device (ENOENT: it points nowhere)
};

// Natural order: runs of digits compare by their value, everything else by
// character code; texts equal in that sense fall back to plain order.
bool naturalLess(const QString& a, const QString& b);

// Linux: the devices listed that port numbers name, in natural order. A
// serial-core device (the 8250's /dev/ttyS*) whose kernel found no UART
// behind it is left out: its <ttyClass>/<name>/type reads 0, PORT_UNKNOWN
// (/dev/ttyS2 and /dev/ttyS3 on most PCs). The devices of other drivers (USB
// adapters, modems) have no such file and stay. ttyClass is /sys/class/tty.
QStringList numberedPorts(QStringList listed, const QString& ttyClass);

// Whether port numbers can be given aliases here (Linux); on Windows a number
// is its COM port and nothing else.
bool portAliasesApply();

// nullopt when the number is below 1 or nothing answers to it.
std::optional<PortLocation> locatePort(int number);

}  // namespace serial
