// SPDX-License-Identifier: MIT
#include "serial/lineprobe.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace serial {

DriverQueueProbe probeDriverQueue(SerialHandle handle)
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

bool probeHangUp(SerialHandle handle)
{
    pollfd entry{handle, POLLOUT, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

DeviceNodeProbe probeDeviceNode(const QString& device)
{
    struct stat node = {};
    if (::stat(QFile::encodeName(device).constData(), &node) != 0)
        return {errno, false};
    return {0, S_ISCHR(node.st_mode)};
}

DeviceNodeProbe probeLostDeviceNode(const QString& device)
{
    // The node goes within the driver's disconnect; half a second covers a
    // loaded machine many times over.
    constexpr int kLooks = 50;
    constexpr timespec kPause{0, 10'000'000};
    DeviceNodeProbe probe = probeDeviceNode(device);
    for (int look = 1; look < kLooks && probe.systemError == 0; ++look) {
        ::nanosleep(&kPause, nullptr);
        probe = probeDeviceNode(device);
    }
    return probe;
}

namespace {

struct CloseDirectory {
    void operator()(DIR* directory) const { ::closedir(directory); }
};
using Directory = std::unique_ptr<DIR, CloseDirectory>;

Directory openDirectory(int parent, const char* name)
{
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    DIR* directory = ::fdopendir(fd);
    if (!directory)
        ::close(fd);
    return Directory(directory);
}

// The process id a /proc entry names; 0 for entries that are no process.
long processId(const char* name)
{
    char* end = nullptr;
    const long pid = std::strtol(name, &end, 10);
    return end != name && *end == '\0' ? pid : 0;
}

bool holdsDevice(int proc, const char* pid, dev_t device)
{
    const QByteArray fdFolder = QByteArray(pid) + "/fd";
    // The folder of a process of another user is closed to this one.
    const Directory fds = openDirectory(proc, fdFolder.constData());
    if (!fds)
        return false;
    const int folder = ::dirfd(fds.get());
    while (const dirent* entry = ::readdir(fds.get())) {
        struct stat node = {};
        if (entry->d_name[0] != '.' && ::fstatat(folder, entry->d_name, &node, 0) == 0 && S_ISCHR(node.st_mode)
            && node.st_rdev == device)
            return true;
    }
    return false;
}

// Whether the kernel's terminal drivers answer for this device, by
// /proc/tty/drivers ("serial /dev/ttyS 4 64-111 serial"); true when that
// cannot be read, so that a holder is never overlooked for want of it.
bool isTerminalDevice(dev_t device)
{
    QFile drivers(QStringLiteral("/proc/tty/drivers"));
    if (!drivers.open(QIODevice::ReadOnly))
        return true;
    const unsigned deviceMajor = major(device);
    const unsigned deviceMinor = minor(device);
    for (const QByteArray& line : drivers.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 5 || fields.at(2).toUInt() != deviceMajor)
            continue;
        const QList<QByteArray> range = fields.at(3).split('-');
        const unsigned first = range.first().toUInt();
        const unsigned last = range.last().toUInt();
        if (deviceMinor >= first && deviceMinor <= last)
            return true;
    }
    return false;
}

QString processName(int proc, const char* pid)
{
    const QByteArray path = QByteArray(pid) + "/comm";
    const int fd = ::openat(proc, path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char name[64] = {};
    const ssize_t got = ::read(fd, name, sizeof name - 1);
    ::close(fd);
    return got > 0 ? QString::fromLocal8Bit(name, got).trimmed() : QString();
}

}  // namespace

std::optional<DeviceHolder> probeDeviceHolder(const QString& device)
{
    struct stat target = {};
    // Only a terminal shares what comes in; any other device fails to open
    // as no serial line, however many hold it (/dev/null).
    if (::stat(QFile::encodeName(device).constData(), &target) != 0 || !S_ISCHR(target.st_mode)
        || !isTerminalDevice(target.st_rdev))
        return std::nullopt;
    const Directory proc = openDirectory(AT_FDCWD, "/proc");
    if (!proc)
        return std::nullopt;
    const long self = ::getpid();
    while (const dirent* entry = ::readdir(proc.get())) {
        const long pid = processId(entry->d_name);
        if (pid == 0 || pid == self)
            continue;
        if (holdsDevice(::dirfd(proc.get()), entry->d_name, target.st_rdev))
            return DeviceHolder{pid, processName(::dirfd(proc.get()), entry->d_name)};
    }
    return std::nullopt;
}

int probeAccessRefusal(const QString& device)
{
    if (::faccessat(AT_FDCWD, QFile::encodeName(device).constData(), R_OK | W_OK, AT_EACCESS) == 0)
        return 0;
    const int error = errno;
    return error == EACCES || error == EPERM || error == EROFS ? error : 0;
}

int lastSystemError()
{
    return errno;
}

}  // namespace serial
