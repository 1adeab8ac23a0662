// SPDX-License-Identifier: MIT
#include "tests/support/lockfolder.h"

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString systemFailure(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), qt_error_string(errno));
}

// Writes a UUCP lock file (the pid in ten digits) for pid.
bool writeLock(const QString& path, long pid)
{
    QFile lock(path);
    return lock.open(QIODevice::WriteOnly)
        && lock.write(QByteArray::number(qint64(pid)).rightJustified(10, ' ') + '\n') == 11;
}

// Fills the folder's file system until it takes no byte more.
void fill(const QString& folder)
{
    QFile filler(folder + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly))
        return;
    const QByteArray block(4096, 'x');
    while (filler.write(block) > 0 && filler.flush()) {}
    filler.write("x", 1);
    filler.flush();
}

// Whether a mount of this list passes mounts on to others ("shared:N"); true
// when the list cannot be read.
bool sharesMounts(const QString& mountInfo)
{
    QFile list(mountInfo);
    if (!list.open(QIODevice::ReadOnly))
        return true;
    return list.readAll().contains(" shared:");
}

}  // namespace

QString RefusingLockFolder::unavailable()
{
    if (::geteuid() != 0)
        return QStringLiteral("making the lock folder refuse a lock file needs root (a mount namespace of its own)");
    return {};
}

QString RefusingLockFolder::lockName(const QString& device)
{
    QString name = device.startsWith(QStringLiteral("/dev/")) ? device.mid(5) : device;
    name.replace(u'/', u'_');
    return QStringLiteral("LCK..") + name;
}

RefusingLockFolder::RefusingLockFolder(Refusal refusal, const QString& device)
{
    if (!(error_ = unavailable()).isEmpty())
        return;
    // The calling thread's own: the other threads keep the machine's folders.
    if (::unshare(CLONE_NEWNS) != 0) {
        error_ = systemFailure("unshare");
        return;
    }
    // So that nothing mounted here reaches the machine's folders. In a
    // chroot "/" is no mount point and cannot be changed: there it is safe
    // only when no mount, the machine's own included, passes mounts on.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        && (errno != EINVAL || sharesMounts(QStringLiteral("/proc/self/mountinfo"))
            || sharesMounts(QStringLiteral("/proc/1/mountinfo")))) {
        error_ = systemFailure("mount --make-rprivate /");
        return;
    }
    const QByteArray target = QFile::encodeName(folder());
    const char* options = refusal == Refusal::NoFileLeft ? "size=64k,nr_inodes=1,mode=1777" : "size=8k,mode=1777";
    if (::mount("visor-test-lock", target.constData(), "tmpfs", 0, options) != 0) {
        error_ = systemFailure("mount tmpfs");
        return;
    }
    mounted_ = true;
    const QString lock = folder() + u'/' + lockName(device);
    switch (refusal) {
    case Refusal::Full:
        fill(folder());
        break;
    case Refusal::NoFileLeft:
        break;
    case Refusal::StaleReadOnly:
        // A pid above the kernel's highest names no process.
        if (!writeLock(lock, 0x7FFFFFFF)) {
            error_ = QStringLiteral("cannot write %1").arg(lock);
            return;
        }
        if (::mount(nullptr, target.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            error_ = systemFailure("mount -o remount,ro");
        break;
    case Refusal::HeldWhileFull: {
        const pid_t child = ::fork();
        if (child == 0) {
            ::pause();
            ::_exit(0);
        }
        holder_ = child;
        if (child < 0 || !writeLock(lock, child))
            error_ = QStringLiteral("cannot write %1 for a live program").arg(lock);
        fill(folder());
        break;
    }
    }
}

RefusingLockFolder::~RefusingLockFolder()
{
    if (mounted_)
        ::umount2(QFile::encodeName(folder()).constData(), MNT_DETACH);
    if (holder_ > 0) {
        ::kill(pid_t(holder_), SIGKILL);
        ::waitpid(pid_t(holder_), nullptr, 0);
    }
}
