// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

// What the system tells of a serial device beyond what QSerialPort asks:
// one implementation per system (lineprobe_linux.cpp, lineprobe_windows.cpp),
// chosen by the build. Each answer carries the system's error number (errno;
// on Windows its error code as the nearest errno) where it failed;
// serial/errortranslation.h says what the control makes of it.

// Bytes the driver holds for the device but has not sent.
struct DriverQueueProbe {
    qint64 bytes = 0;     // 0 where the driver cannot tell
    int systemError = 0;  // 0 when the driver answered or cannot tell
};
DriverQueueProbe ProbeDriverQueue(qintptr handle);

// Whether the open device has hung up: its other end closed, its adapter
// pulled out.
bool ProbeHangUp(qintptr handle);

// What the device path itself tells before it is opened.
struct DeviceNodeProbe {
    int systemError = 0;           // why the node could not be looked at; 0 when it could
    bool characterDevice = false;  // meaningful when systemError is 0
};
DeviceNodeProbe ProbeDeviceNode(const QString& device);

// Why the system would refuse this process the device for reading and
// writing (a permission error number); 0 when it would not.
int ProbeAccessRefusal(const QString& device);

// The error number of this thread's last failed system call, as the answers
// above carry it.
int LastSystemError();
