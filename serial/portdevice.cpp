// SPDX-License-Identifier: MIT
#include "serial/portdevice.h"

#include "serial/errortranslation.h"
#include "serial/lineprobe.h"
#include "serial/portnaming.h"

#include <optional>

QString PortDevice(qint16 number)
{
    const std::optional<PortLocation> location = LocatePort(number);
    if (!location)
        throw CommError(CommErrorCode::NoDevice, AliasPath(number),
                        QStringLiteral("no alias and no serial port number %1").arg(number));
    if (location->device.isEmpty())
        throw AliasFailure(location->alias, location->systemError);
    if (const std::optional<CommError> failure = DeviceNodeFailure(location->device, ProbeDeviceNode(location->device)))
        throw *failure;
    if (const std::optional<DeviceHolder> holder = ProbeDeviceHolder(location->device))
        throw HeldDevice(location->device, *holder);
    return location->device;
}
