// SPDX-License-Identifier: MIT
#include "linekit/pseudoterminal.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

namespace linekit {

namespace {

// Waits up to 10 ms for the far end, then lets Qt handle what is pending.
bool waitBriefly(int fd, short events)
{
    const bool ready = PseudoTerminal::waitForFarEnd(fd, events, 10);
    // Handlers run here may call hangUp(), so the loops in read() and write() test far_ again at
    // every turn.
    QCoreApplication::processEvents();
    return ready;
}

// Adds to the flags already set instead of replacing them; the command pair selects descriptor
// flags or file status flags.
bool addFlags(int fd, int getCommand, int setCommand, int flags)
{
    const int old = ::fcntl(fd, getCommand);
    return old >= 0 && ::fcntl(fd, setCommand, old | flags) >= 0;
}

}  // namespace

PseudoTerminal::PseudoTerminal()
{
    termios raw{};
    ::cfmakeraw(&raw);
    // CLOCAL ignores the modem control lines and CREAD enables receiving; cfmakeraw() sets neither
    // in the zeroed structure.
    raw.c_cflag |= CLOCAL | CREAD;
    ::cfsetspeed(&raw, B9600);
    char name[256] = {};
    int device = -1;
    if (::openpty(&far_, &device, name, &raw, nullptr) != 0) {
        error_ = QStringLiteral("cannot create a pseudo-terminal: %1").arg(qt_error_string(errno));
        far_ = -1;
        return;
    }
    // The device end was opened only to make the pair with its settings.
    ::close(device);
    // Programs started meanwhile (a second console, a child test) do not
    // inherit the far end.
    if (!addFlags(far_, F_GETFD, F_SETFD, FD_CLOEXEC) || !addFlags(far_, F_GETFL, F_SETFL, O_NONBLOCK)) {
        error_ = QStringLiteral("cannot set up the pseudo-terminal: %1").arg(qt_error_string(errno));
        // Comes after the message, since close() may change errno, and resets far_ so that
        // isOpen() is false.
        hangUp();
        return;
    }
    devicePath_ = QFile::decodeName(name);
}

PseudoTerminal::~PseudoTerminal()
{
    hangUp();
}

std::optional<termios> PseudoTerminal::attributes() const
{
    termios attributes{};
    if (far_ < 0 || ::tcgetattr(far_, &attributes) != 0)
        return std::nullopt;
    return attributes;
}

bool PseudoTerminal::setAttributes(const termios& attributes)
{
    return far_ >= 0 && ::tcsetattr(far_, TCSANOW, &attributes) == 0;
}

bool PseudoTerminal::isDeviceHeld() const
{
    // poll() reports POLLHUP whether asked for or not, and the zero timeout makes this a look
    // without waiting. No event at all counts as held.
    pollfd entry{far_, POLLIN, 0};
    return far_ >= 0 && ::poll(&entry, 1, 0) >= 0 && !(entry.revents & POLLHUP);
}

bool PseudoTerminal::waitForFarEnd(int farEnd, short events, int timeoutMs)
{
    pollfd entry{farEnd, events, 0};
    const int ready = ::poll(&entry, 1, timeoutMs);
    if (ready > 0 && (entry.revents & events))
        return true;
    // Tested after the wanted events, so bytes still readable at a hang-up are reported first.
    // poll() returns at once on a hang-up, and without the sleep the loops of read() and write()
    // could spin.
    if (ready > 0 && (entry.revents & POLLHUP))
        ::usleep(useconds_t(timeoutMs) * 1000);
    return false;
}

bool PseudoTerminal::write(const QByteArray& bytes, std::chrono::milliseconds deadline)
{
    const QDeadlineTimer timer(deadline);
    qsizetype done = 0;
    while (far_ >= 0 && done < bytes.size()) {
        const ssize_t written = ::write(far_, bytes.constData() + done, size_t(bytes.size() - done));
        if (written > 0) {
            done += written;
            continue;
        }
        // EAGAIN means that the non-blocking far end takes no more for now, and EINTR that a
        // signal came first; both are tried again, other errors end the write.
        if (written < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        // Looked at only when a write moved nothing, so even a zero deadline gets one attempt, and
        // steady progress may run past the deadline.
        if (timer.hasExpired())
            return false;
        waitBriefly(far_, POLLOUT);
    }
    return done == bytes.size();
}

QByteArray PseudoTerminal::read(qsizetype count, std::chrono::milliseconds deadline)
{
    const QDeadlineTimer timer(deadline);
    QByteArray received;
    while (far_ >= 0 && received.size() < count && !timer.hasExpired()) {
        if (!waitBriefly(far_, POLLIN))
            continue;
        char chunk[4096];
        // Never asks for more than is still missing: for a count of 5000, at most 4096 bytes and,
        // after a full chunk, at most 904. A failed read adds nothing and the loop goes on until
        // the deadline.
        const ssize_t got = ::read(far_, chunk, size_t(std::min<qsizetype>(sizeof chunk, count - received.size())));
        if (got > 0)
            received.append(chunk, got);
    }
    return received;
}

void PseudoTerminal::hangUp()
{
    if (far_ >= 0)
        ::close(far_);
    // Makes a second call harmless, such as the destructor's after an explicit hangUp(): the
    // number may belong to another file by then.
    far_ = -1;
}

}  // namespace linekit
