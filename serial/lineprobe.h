// SPDX-License-Identifier: MIT
#pragma once

#include "serial/commerror.h"

#include <QSerialPort>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <utility>

namespace serial {

// What the system tells of a serial device beyond what QSerialPort asks:
// one implementation per system (lineprobe_linux.cpp, lineprobe_windows.cpp),
// chosen by the build. Each answer carries the system's error number (errno;
// on Windows its error code as the nearest errno) where it failed;
// serial/errortranslation.h says what the control makes of it.

// What QSerialPort::handle() gives: a descriptor on Linux, a HANDLE on Windows.
using SerialHandle = decltype(std::declval<QSerialPort&>().handle());

// Bytes the driver holds for the device but has not sent.
struct DriverQueueProbe {
    qint64 bytes = 0;     // 0 where the driver cannot tell
    int systemError = 0;  // 0 when the driver answered or cannot tell
};
DriverQueueProbe probeDriverQueue(SerialHandle handle);

// Whether the open device has hung up: its other end closed, its adapter
// pulled out.
bool probeHangUp(SerialHandle handle);

// What the device path itself tells before it is opened.
struct DeviceNodeProbe {
    int systemError = 0;           // why the node could not be looked at; 0 when it could
    bool characterDevice = false;  // meaningful when systemError is 0
};
DeviceNodeProbe probeDeviceNode(const QString& device);

// What the path of a device that has hung up tells once the system is done
// with it. The system hangs a device up just before it removes the node of
// one that goes (a USB adapter pulled out), so a node still there is looked
// at again for a moment before it counts as staying.
DeviceNodeProbe probeLostDeviceNode(const QString& device);

// Another process that has the device open, whether or not it took a lock
// file or exclusive use: by any path to the same device. Only the processes
// this one may look into are seen (on Linux those of the same user; all of
// them for root); nullopt when none of those holds it. On Windows the system
// itself refuses a second opening, so nothing is looked for.
std::optional<DeviceHolder> probeDeviceHolder(const QString& device);

// Why the system would refuse this process the device for reading and
// writing (a permission error number); 0 when it would not.
int probeAccessRefusal(const QString& device);

// The error number of this thread's last failed system call, as the answers
// above carry it.
int lastSystemError();

}  // namespace serial
