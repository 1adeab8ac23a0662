// SPDX-License-Identifier: MIT
#include "tests/support/pseudoterminal.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

namespace {

// Waits up to 10 ms for the far end, then lets Qt handle what is pending.
bool WaitForFarEnd(int fd, short events)
{
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, 10);
    QCoreApplication::processEvents();
    // A hang-up or error alone also makes poll return a positive count, so the asked-for event is
    // checked for itself. Events have been handled by now, and a handler may have closed the far
    // end; the callers' loops therefore test far_ again each round.
    return ready > 0 && (entry.revents & events);
}

}  // namespace

PseudoTerminal::PseudoTerminal()
{
    termios raw{};
    ::cfmakeraw(&raw);
    // CLOCAL keeps the device from depending on modem control lines, and CREAD turns its receiver
    // on.
    raw.c_cflag |= CLOCAL | CREAD;
    char name[256] = {};
    if (::openpty(&far_, &device_, name, &raw, nullptr) != 0) {
        error_ = qt_error_string(errno);
        // Both at -1 make isOpen() false and leave hangUp() nothing to close.
        far_ = device_ = -1;
        return;
    }
    ::fcntl(far_, F_SETFL, ::fcntl(far_, F_GETFL) | O_NONBLOCK);
    devicePath_ = QFile::decodeName(name);
}

PseudoTerminal::~PseudoTerminal()
{
    hangUp();
}

std::optional<termios> PseudoTerminal::attributes() const
{
    termios attributes{};
    if (device_ < 0 || ::tcgetattr(device_, &attributes) != 0)
        return std::nullopt;
    return attributes;
}

bool PseudoTerminal::setAttributes(const termios& attributes)
{
    return device_ >= 0 && ::tcsetattr(device_, TCSANOW, &attributes) == 0;
}

bool PseudoTerminal::write(const QByteArray& bytes, std::chrono::milliseconds deadline)
{
    const QDeadlineTimer timer(deadline);
    qsizetype done = 0;
    while (far_ >= 0 && done < bytes.size()) {
        const ssize_t written = ::write(far_, bytes.constData() + done, bytes.size() - done);
        if (written > 0) {
            done += written;
            continue;
        }
        // EAGAIN means the terminal's buffer is full and EINTR that a signal came between; both
        // are worth another try until the deadline.
        if (written < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (timer.hasExpired())
            return false;
        WaitForFarEnd(far_, POLLOUT);
    }
    // False too when the far end was closed during a wait. Empty bytes give true at once.
    return done == bytes.size();
}

QByteArray PseudoTerminal::read(qsizetype count, std::chrono::milliseconds deadline)
{
    const QDeadlineTimer timer(deadline);
    QByteArray received;
    while (far_ >= 0 && received.size() < count && !timer.hasExpired()) {
        if (!WaitForFarEnd(far_, POLLIN))
            continue;
        char chunk[4096];
        // Takes no more than is still missing, so surplus bytes stay for the next call. For a
        // count of 5000 the first read asks for at most 4096, and after a full chunk the next for
        // 904.
        const ssize_t got = ::read(far_, chunk, std::min<qsizetype>(sizeof chunk, count - received.size()));
        if (got > 0)
            received.append(chunk, got);
    }
    return received;
}

void PseudoTerminal::hangUp()
{
    if (far_ >= 0)
        ::close(far_);
    if (device_ >= 0)
        ::close(device_);
    // Makes a second call harmless, as when the destructor follows an explicit hangUp().
    far_ = device_ = -1;
}

RuntimeAliases::RuntimeAliases()
{
    // Kept as an optional so that a variable set to an empty value is told from one that was not
    // set.
    if (qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
        previous_ = qgetenv("XDG_RUNTIME_DIR");
    valid_ = dir_.isValid() && QDir(dir_.path()).mkdir(QStringLiteral("visor"))
          && qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir_.path()));
}

RuntimeAliases::~RuntimeAliases()
{
    // Runs before dir_ is destroyed, so the variable no longer names the folder when that is
    // deleted.
    if (previous_)
        qputenv("XDG_RUNTIME_DIR", *previous_);
    else
        qunsetenv("XDG_RUNTIME_DIR");
}

QString RuntimeAliases::aliasPath(int number) const
{
    return dir_.path() + QStringLiteral("/visor/com") + QString::number(number);
}

bool RuntimeAliases::link(int number, const QString& target)
{
    const QString alias = aliasPath(number);
    // QFile::link does not replace an existing name. Removing the alias deletes the link itself,
    // not its target.
    QFile::remove(alias);
    return QFile::link(target, alias);
}
