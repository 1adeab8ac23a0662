// SPDX-License-Identifier: MIT
#pragma once

#include "serial/commerror.h"
#include "serial/useridentity.h"

#include <QString>

namespace panel {

// Texts that help the technician choose a port on the start screen.

// Which device each port number names now, for the port number's tooltip.
QString portListText();

// What went wrong in a failed start, and on which device, in Portuguese:
// shown below the start's failure message.
QString startFailureDetail(const serial::CommError& error);

// What a device's node says of who may use it.
struct DeviceAccess {
    QString mode;  // the permission bits as ls shows them, "rw-rw----"
    QString owner;
    QString group;  // empty when the node could not be looked at
    bool groupMayReadWrite = false;
    serial::GroupMembership membership = serial::GroupMembership::None;
};
DeviceAccess probeDeviceAccess(const QString& device);

// What a user refused a device can do about it, in Portuguese: join the
// device's group only when that group may read and write it.
QString accessHint(const DeviceAccess& access);

}  // namespace panel
