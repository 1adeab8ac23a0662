// SPDX-License-Identifier: MIT
#include "tools/rm52sim/portline.h"

#include "serial/aliasfolder.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

namespace rm52sim {

namespace {

// Opens a pseudo-terminal and publishes its slave device under the path where a port's alias is
// looked up. Each class does its whole work in the constructor and undoes it in the destructor.
// PortAlias needs the device name that PseudoTerminal finds, so the terminal is made first.
// ThrowErrno reads errno, so it must come straight after the call that failed.
[[noreturn]] void ThrowErrno(const QString& what)
{
    throw std::system_error(errno, std::generic_category(), what.toStdString());
}

void AddFlags(int fd, int getCommand, int setCommand, int flags, const char* what)
{
    // The set command replaces all the flags, so the old ones are read first and kept.
    const int old = ::fcntl(fd, getCommand);
    if (old < 0 || ::fcntl(fd, setCommand, old | flags) < 0)
        ThrowErrno(QString::fromLatin1(what));
}

// The target of a symbolic link; empty when path is no symbolic link.
QString LinkTarget(const QString& path)
{
    return QFileInfo(path).isSymLink() ? QFile::symLinkTarget(path) : QString();
}

// Makes folder and any missing folder above it, each for the user alone
// (mode 0700), so that the console trusts the aliases in it.
void MakeOwnFolder(const QString& folder)
{
    // Ends the recursion at the first folder that exists. With only /a present, /a/b/c makes /a/b
    // and then /a/b/c.
    if (QFileInfo(folder).isDir())
        return;
    const QString parent = QFileInfo(folder).path();
    // The root is its own parent; without this test the recursion would not end there.
    if (parent != folder)
        MakeOwnFolder(parent);
    // Another process may make the folder after the check above, so EEXIST counts as success.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) < 0 && errno != EEXIST)
        ThrowErrno(QStringLiteral("cannot create %1").arg(folder));
}

}  // namespace

PseudoTerminal::PseudoTerminal()
{
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) < 0)
        ThrowErrno(QStringLiteral("cannot create a pseudo-terminal"));
    // No destructor runs for an object whose constructor throws, so both descriptors are closed by
    // hand on failure.
    try {
        AddFlags(master_, F_GETFD, F_SETFD, FD_CLOEXEC, "cannot set up the pseudo-terminal");
        AddFlags(slave_, F_GETFD, F_SETFD, FD_CLOEXEC, "cannot set up the pseudo-terminal");
        // Only the master is made non-blocking: a read or write there that cannot go on fails at
        // once instead of stalling the simulator.
        AddFlags(master_, F_GETFL, F_SETFL, O_NONBLOCK, "cannot set up the pseudo-terminal");
        // Raw mode passes bytes through unchanged, with no echo, line editing or newline
        // translation to disturb the protocol.
        termios mode{};
        if (::tcgetattr(slave_, &mode) < 0)
            ThrowErrno(QStringLiteral("cannot read the pseudo-terminal's mode"));
        ::cfmakeraw(&mode);
        ::cfsetspeed(&mode, B9600);
        if (::tcsetattr(slave_, TCSANOW, &mode) < 0)
            ThrowErrno(QStringLiteral("cannot make the pseudo-terminal raw"));
        const char* name = ::ptsname(master_);
        if (!name)
            ThrowErrno(QStringLiteral("cannot name the pseudo-terminal"));
        device_ = QString::fromLocal8Bit(name);
    } catch (...) {
        ::close(slave_);
        ::close(master_);
        throw;
    }
}

PseudoTerminal::~PseudoTerminal()
{
    ::close(slave_);
    ::close(master_);
}

PortAlias::PortAlias(int port, const QString& device)
    : path_(AliasPath(port))
    , device_(device)
{
    const QString directory = QFileInfo(path_).path();
    MakeOwnFolder(directory);
    // MakeOwnFolder leaves an existing folder as it is, so the folder's state is checked
    // afterwards.
    const QString problem = AliasDirectoryProblem();
    if (!problem.isEmpty()) {
        throw std::runtime_error(
            QStringLiteral("the console ignores the aliases in %1: %2; "
                           "remove that folder or make it yours alone (chmod 700)")
                .arg(directory, problem)
                .toStdString());
    }
    const QByteArray target = QFile::encodeName(device);
    const QByteArray link = QFile::encodeName(path_);
    // symlink never replaces an existing name, so creating the link is itself the test for a free
    // one. Each pass makes the alias, throws, or removes a stale alias and tries again; an alias
    // that another process makes in between is met on the next pass.
    while (::symlink(target.constData(), link.constData()) < 0) {
        if (errno != EEXIST)
            ThrowErrno(QStringLiteral("cannot create the alias %1").arg(path_));
        const QString existing = LinkTarget(path_);
        if (existing.isEmpty()) {
            throw std::runtime_error(QStringLiteral("%1 exists and is not a port alias; remove it or choose another --port")
                                         .arg(path_)
                                         .toStdString());
        }
        // A pseudo-terminal's device node goes away with the terminal, so a target that still
        // exists means a live port.
        if (QFileInfo::exists(existing)) {
            throw std::runtime_error(
                QStringLiteral("port %1 is in use: %2 points to %3, which is open (another rm52sim?); "
                               "stop that one or choose another --port")
                    .arg(port)
                    .arg(path_, existing)
                    .toStdString());
        }
        // ENOENT means that someone else has removed the alias already, which serves as well.
        if (::unlink(link.constData()) < 0 && errno != ENOENT)
            ThrowErrno(QStringLiteral("cannot remove the stale alias %1").arg(path_));
        replacedTarget_ = existing;
    }
}

PortAlias::~PortAlias()
{
    if (LinkTarget(path_) != device_)
        return;  // someone else's alias by now: not ours to remove
    // A destructor must not throw, so a failure is only printed.
    if (::unlink(QFile::encodeName(path_).constData()) < 0)
        std::fprintf(stderr, "rm52sim: cannot remove the alias %s: %s\n", qPrintable(path_), std::strerror(errno));
}

}  // namespace rm52sim
