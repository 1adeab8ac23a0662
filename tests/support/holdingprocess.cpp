// SPDX-License-Identifier: MIT
#include "tests/support/holdingprocess.h"

#include <QFile>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

HoldingProcess::HoldingProcess(const QString& path, Hold hold)
{
    const QByteArray name = QFile::encodeName(path);
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        error_ = QStringLiteral("pipe: %1").arg(qt_error_string(errno));
        return;
    }
    int release[2];
    if (::pipe2(release, O_CLOEXEC) != 0) {
        error_ = QStringLiteral("pipe: %1").arg(qt_error_string(errno));
        ::close(ready[0]);
        ::close(ready[1]);
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        // Only calls that are safe between fork and exec.
        ::close(ready[0]);
        ::close(release[1]);
        const int fd = ::open(name.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        bool held = fd >= 0;
        if (held && hold == Hold::FileLock)
            held = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (held && hold == Hold::ExclusiveUse)
            held = ::ioctl(fd, TIOCEXCL) == 0;
        const char answer = held ? 'y' : char(errno);
        [[maybe_unused]] const ssize_t written = ::write(ready[1], &answer, 1);
        if (!held)
            ::_exit(1);
        // Held until the test lets go. A pseudo-terminal's device end
        // outlives its last opener while the far end holds the master, and
        // would stay exclusive, which a UART's is not once its last opener
        // is gone: the holder clears what it set as it goes.
        char go = 0;
        while (::read(release[0], &go, 1) < 0 && errno == EINTR) {}
        if (hold == Hold::ExclusiveUse)
            ::ioctl(fd, TIOCNXCL);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    if (pid_ < 0) {
        error_ = QStringLiteral("fork: %1").arg(qt_error_string(errno));
        ::close(ready[0]);
        return;
    }
    char answer = 0;
    pollfd entry{ready[0], POLLIN, 0};
    if (::poll(&entry, 1, 10000) != 1 || ::read(ready[0], &answer, 1) != 1)
        error_ = QStringLiteral("the holder did not answer");
    else if (answer != 'y')
        error_ = QStringLiteral("the holder could not hold %1: %2").arg(path, qt_error_string(answer));
    ::close(ready[0]);
}

HoldingProcess::~HoldingProcess()
{
    // A holder that did not answer may be gone, and a write to its pipe
    // would raise SIGPIPE here.
    if (pid_ > 0 && (!error_.isEmpty() || ::write(release_, "", 1) != 1))
        ::kill(pid_, SIGKILL);
    if (release_ >= 0)
        ::close(release_);
    if (pid_ > 0)
        ::waitpid(pid_, nullptr, 0);
}
