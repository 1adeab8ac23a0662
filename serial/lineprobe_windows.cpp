// SPDX-License-Identifier: MIT
#include "serial/lineprobe.h"

#include <cerrno>
#include <windows.h>

namespace serial {

namespace {

// The errno nearest to a Windows error code, as the translation rules know
// them. Once a port is open, Windows answers for an adapter pulled out with
// one of several codes; each is the device gone (EIO).
int nearestErrno(DWORD error)
{
    switch (error) {
    case ERROR_SUCCESS:
        return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_SHARING_VIOLATION:
        return EBUSY;
    case ERROR_INVALID_PARAMETER:
        return EINVAL;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
        return ENOTTY;
    case ERROR_IO_PENDING:
        return EAGAIN;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_HANDLE:
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_NOT_READY:
    case ERROR_OPERATION_ABORTED:
    case ERROR_DEVICE_REMOVED:
    case ERROR_DEVICE_NOT_CONNECTED:
    default:
        return EIO;
    }
}

}  // namespace

DriverQueueProbe probeDriverQueue(SerialHandle handle)
{
    DWORD errors = 0;
    COMSTAT status{};
    if (::ClearCommError(handle, &errors, &status))
        return {qint64(status.cbOutQue), 0};
    const int error = nearestErrno(::GetLastError());
    if (error == ENOTTY)
        return {};
    return {0, error};
}

bool probeHangUp(SerialHandle handle)
{
    DWORD errors = 0;
    COMSTAT status{};
    return !::ClearCommError(handle, &errors, &status) && nearestErrno(::GetLastError()) == EIO;
}

DeviceNodeProbe probeDeviceNode(const QString&)
{
    // A COM name has no node to look at before it is opened; the opening
    // itself tells a missing port from one that is no serial line.
    return {0, true};
}

DeviceNodeProbe probeLostDeviceNode(const QString& device)
{
    return probeDeviceNode(device);
}

std::optional<DeviceHolder> probeDeviceHolder(const QString&)
{
    return std::nullopt;
}

int probeAccessRefusal(const QString&)
{
    // Windows refuses a port another program holds as access denied, and
    // has no permissions on COM ports besides: the refusal is the port in use.
    return 0;
}

int lastSystemError()
{
    return nearestErrno(::GetLastError());
}

}  // namespace serial
