// SPDX-License-Identifier: MIT
#include "serial/portdevice.h"

#include "serial/errortranslation.h"
#include "serial/lineprobe.h"
#include "serial/portnaming.h"

#include <optional>

namespace serial {

// Passes the number through one check after another: where it leads, whether the node can be used,
// whether another program holds it. The first that fails throws, so a path that comes back has
// passed them all.
QString portDevice(qint16 number)
{
    const std::optional<PortLocation> location = locatePort(number);
    if (!location)
        throw CommError(CommErrorCode::NoDevice, aliasPath(number),
                        QStringLiteral("no alias and no serial port number %1").arg(number));
    // A location without a device comes from an alias that leads nowhere or an alias folder that
    // cannot be read.
    if (location->device.isEmpty())
        throw aliasFailure(location->alias, location->systemError);
    if (const std::optional<CommError> failure = deviceNodeFailure(location->device, probeDeviceNode(location->device)))
        throw *failure;
    if (const std::optional<DeviceHolder> holder = probeDeviceHolder(location->device))
        throw heldDevice(location->device, *holder);
    return location->device;
}

}  // namespace serial
