// SPDX-License-Identifier: MIT
#include "serial/portlock.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace serial {

namespace {

// Qt SerialPort (checked with 6.4.2 and 6.8.2) claims a device with the lock
// file LCK..<name> (the path after /dev/, '/' as '_') in the first of these
// folders that it may read and that holds that file already or that it may
// write to, and reports any failure to make it as a PermissionError.
// test_serial's lockFolderRefusals fails when Qt takes its lock elsewhere.
QStringList lockFolders()
{
    return {QStringLiteral("/var/lock"),         QStringLiteral("/etc/locks"), QStringLiteral("/var/spool/locks"),
            QStringLiteral("/var/spool/uucp"),   QStringLiteral("/tmp"),       QStringLiteral("/var/tmp"),
            QStringLiteral("/var/lock/lockdev"), QStringLiteral("/run/lock"),  QDir::tempPath()};
}

QString lockName(const QString& device)
{
    QString name = device.startsWith(QStringLiteral("/dev/")) ? device.mid(5) : device;
    name.replace(u'/', u'_');
    return QStringLiteral("LCK..") + name;
}

bool permits(const QString& path, int mode)
{
    return ::access(QFile::encodeName(path).constData(), mode) == 0;
}

// The process a lock file names, in either form of it: UUCP's pid in ten
// digits, or Qt's pid, program and host on lines of their own. 0 when the
// file names none; nullopt when it cannot be read.
std::optional<long> lockHolder(const QString& file)
{
    QFile lock(file);
    if (!lock.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const long pid = lock.readLine(64).trimmed().toLong(&ok);
    return ok ? pid : 0;
}

bool isAlive(long pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// Why a lock file that no live process holds could not be taken away.
int removalRefusal(const QString& folder, const QString& file)
{
    const QByteArray folderName = QFile::encodeName(folder);
    if (::access(folderName.constData(), W_OK | X_OK) != 0)
        return errno;
    struct stat folderNode = {};
    struct stat fileNode = {};
    // A folder with the sticky bit (/run/lock) keeps another user's files.
    if (::stat(folderName.constData(), &folderNode) == 0 && (folderNode.st_mode & S_ISVTX) != 0
        && ::stat(QFile::encodeName(file).constData(), &fileNode) == 0 && ::geteuid() != 0
        && fileNode.st_uid != ::geteuid() && folderNode.st_uid != ::geteuid())
        return EPERM;
    return EEXIST;
}

// Why a lock file cannot be made in folder: tried with a file of its own
// name beside it, as big as a lock file, removed at once. 0 when it can.
int creationRefusal(const QString& folder, const QString& name)
{
    const QByteArray probe =
        QFile::encodeName(folder + u'/' + name + QStringLiteral(".probe-") + QString::number(::getpid()));
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;
    const QByteArray content = QByteArray::number(qint64(::getpid())).rightJustified(10, ' ') + '\n';
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    const int error = written ? 0 : (errno != 0 ? errno : ENOSPC);
    ::close(fd);
    ::unlink(probe.constData());
    return error;
}

}  // namespace

std::optional<LockRefusal> probeLockRefusal(const QString& device)
{
    const QString name = lockName(device);
    QString folder;
    for (const QString& candidate : lockFolders()) {
        if (permits(candidate, R_OK) && (QFile::exists(candidate + u'/' + name) || permits(candidate, W_OK))) {
            folder = candidate;
            break;
        }
    }
    if (folder.isEmpty()) {
        const QString first = lockFolders().constFirst();
        const int refusal = ::access(QFile::encodeName(first).constData(), W_OK) == 0 ? EACCES : errno;
        return LockRefusal{QFileInfo(first).canonicalFilePath() + u'/' + name, refusal};
    }
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    const QString file = folder + u'/' + name;
    int refusal = 0;
    if (QFile::exists(file)) {
        // One that cannot be read is another program's all the same.
        const std::optional<long> holder = lockHolder(file);
        if (!holder || isAlive(*holder))
            return std::nullopt;
        refusal = removalRefusal(folder, file);
    } else {
        refusal = creationRefusal(folder, name);
    }
    if (refusal == 0)
        return std::nullopt;
    return LockRefusal{canonical + u'/' + name, refusal};
}

}  // namespace serial
