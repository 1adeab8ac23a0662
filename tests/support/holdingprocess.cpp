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
    pid_ = ::fork();
    if (pid_ == 0) {
        // Only calls that are safe between fork and exec.
        ::close(ready[0]);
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
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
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
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}
