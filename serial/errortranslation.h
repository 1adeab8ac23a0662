// SPDX-License-Identifier: MIT
#pragma once

#include "serial/commerror.h"
#include "serial/lineprobe.h"
#include "serial/portlock.h"

#include <QSerialPort>
#include <QString>
#include <optional>

namespace serial {

// How the serial control turns what Qt and the system report into its own
// errors: by Qt's error codes and the system's error numbers (errno), never
// by the words of a message.

// Whether Qt's error means the device went away while open.
bool isLostDeviceError(QSerialPort::SerialPortError error);

// A failed operation on the open device: DeviceGone when the device went
// away, otherwise the operation's own code.
CommErrorCode portFailureCode(QSerialPort::SerialPortError error, CommErrorCode operationCode);

// A write the driver could not take yet, which Qt tries again by itself.
bool isDeferredWrite(QSerialPort::SerialPortError error, int systemError);

// Why the device node rules out opening it; nullopt when it does not.
std::optional<CommError> deviceNodeFailure(const QString& device, const DeviceNodeProbe& probe);

// An alias that leads to no device: the system's error number says why
// (ENOENT when it points nowhere, ELOOP for a loop of links, EILSEQ when
// its folder's name cannot be given to the system).
CommError aliasFailure(const QString& alias, int systemError);

// A device another program holds open.
CommError heldDevice(const QString& device, const DeviceHolder& holder);

// The system's error number to show for a device that went away while
// open. Qt reports a lost device with whatever errno an earlier call left
// (a hang-up sets none), so only the causes of a lost device are kept: a
// node that is gone is ENOENT, any other stale number EIO.
int lostDeviceCause(int reported, const DeviceNodeProbe& probe);

// A failed question to the driver about its output queue; a hung-up
// terminal answers with EIO.
CommError driverQueueFailure(const QString& device, int systemError);

// Why Qt could not open the device. accessRefusal is probeAccessRefusal's
// answer and lockRefusal probeLockRefusal's: Qt reports a permission error
// alike for a lock file held by another program, a lock folder that refuses
// the lock file, a device in exclusive use and a permission refused; only
// the last shows in the device's permissions, and the lock folder tells the
// second.
CommError openFailure(QSerialPort::SerialPortError error, const QString& device, const QString& detail, int systemError,
                      int accessRefusal, const std::optional<LockRefusal>& lockRefusal = std::nullopt);

}  // namespace serial
