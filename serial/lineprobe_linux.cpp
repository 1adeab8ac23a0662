// SPDX-License-Identifier: MIT
#include "serial/lineprobe.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

DriverQueueProbe ProbeDriverQueue(SerialHandle handle)
{
    int queued = 0;
    if (::ioctl(handle, TIOCOUTQ, &queued) == 0)
        return {queued, 0};
    const int error = errno;
    // Devices that keep no such count.
    if (error == ENOTTY || error == EINVAL)
        return {};
    return {0, error};
}

bool ProbeHangUp(SerialHandle handle)
{
    pollfd entry{handle, POLLOUT, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

DeviceNodeProbe ProbeDeviceNode(const QString& device)
{
    struct stat node {};
    if (::stat(QFile::encodeName(device).constData(), &node) != 0)
        return {errno, false};
    return {0, S_ISCHR(node.st_mode)};
}

int ProbeAccessRefusal(const QString& device)
{
    if (::faccessat(AT_FDCWD, QFile::encodeName(device).constData(), R_OK | W_OK, AT_EACCESS) == 0)
        return 0;
    const int error = errno;
    return error == EACCES || error == EPERM || error == EROFS ? error : 0;
}

int LastSystemError()
{
    return errno;
}
