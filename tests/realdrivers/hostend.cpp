// SPDX-License-Identifier: MIT
#include "tests/realdrivers/hostend.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// Turns calls in the guest into text requests on one shared channel and their answers back into
// values. HostEnd's member calls go through its own ask(), which records the first failure in
// error_; the static ones use the channel directly and report only through what they return.
// Waiting runs the Qt event loop on the calling thread, so the code under test keeps working
// meanwhile.
constexpr char kLinesVariable[] = "VISOR_GUEST_LINES";
// Beyond a request's own wait: the host's event loop, a loaded machine.
constexpr std::chrono::milliseconds kAnswerPatience{20000};

// The channel to guestrun, one for the process: the port opens once at a time.
class Channel {
public:
    // Opened at the first call and shared from then on by every HostEnd.
    static Channel& instance()
    {
        static Channel channel;
        return channel;
    }

    QString error() const { return error_; }

    // The answer to request, without its id; nullopt on failure, error() says why.
    std::optional<QByteArray> ask(const QByteArray& request, std::chrono::milliseconds patience)
    {
        if (fd_ < 0)
            return std::nullopt;
        // The number ties an answer to its request: "read uart 2 500" may go out as "7 read uart 2
        // 500", and "7 data a080" then comes back as "data a080".
        const QByteArray id = QByteArray::number(++lastId_);
        const QByteArray line = id + ' ' + request + '\n';
        const QDeadlineTimer deadline(patience + kAnswerPatience);
        qsizetype done = 0;
        // The port does not block, so a write may take part of the line; done marks where the next
        // one goes on.
        while (done < line.size()) {
            const ssize_t written = ::write(fd_, line.constData() + done, size_t(line.size() - done));
            if (written > 0) {
                done += written;
            } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
                error_ = QStringLiteral("writing to guestrun: %1").arg(qt_error_string(errno));
                return std::nullopt;
            } else if (!wait(POLLOUT, deadline)) {
                error_ = QStringLiteral("guestrun took no request in time");
                return std::nullopt;
            }
        }
        for (;;) {
            qsizetype end;
            // Whole lines already buffered are used up before more is read. The id is compared
            // with its space, so request 1 does not take the answer to 12.
            while ((end = buffer_.indexOf('\n')) >= 0) {
                const QByteArray answer = buffer_.left(end);
                buffer_.remove(0, end + 1);
                // Answers to requests of an earlier test that gave up on them.
                if (answer.startsWith(id + ' '))
                    return answer.mid(id.size() + 1);
            }
            char chunk[4096];
            const ssize_t got = ::read(fd_, chunk, sizeof chunk);
            if (got > 0) {
                buffer_.append(chunk, got);
                continue;
            }
            if (got < 0 && errno != EAGAIN && errno != EINTR) {
                error_ = QStringLiteral("reading from guestrun: %1").arg(qt_error_string(errno));
                return std::nullopt;
            }
            // A read of 0 bytes also lands here: it is not taken as the end, only as nothing yet,
            // until the deadline passes.
            if (!wait(POLLIN, deadline)) {
                error_ = QStringLiteral("guestrun did not answer \"%1\" in time").arg(QString::fromLatin1(request));
                return std::nullopt;
            }
        }
    }

private:
    Channel()
    {
        const QByteArray path = qgetenv(kLinesVariable);
        if (path.isEmpty()) {
            error_ = QStringLiteral("%1 is not set: run in the guest, under guestrun").arg(kLinesVariable);
            return;
        }
        // Non-blocking, so that wait() and its deadline decide how long a request may last.
        fd_ = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0)
            error_ = QStringLiteral("cannot open %1: %2").arg(QString::fromLocal8Bit(path), qt_error_string(errno));
    }

    // Waits up to 10 ms, then lets Qt handle what is pending: the console
    // under test runs on this thread.
    bool wait(short events, const QDeadlineTimer& deadline)
    {
        if (deadline.hasExpired())
            return false;
        // The short poll bounds how long Qt's events can be held up while nothing arrives.
        pollfd entry{fd_, events, 0};
        ::poll(&entry, 1, 10);
        QCoreApplication::processEvents();
        return true;
    }

    int fd_ = -1;
    qint64 lastId_ = 0;
    QByteArray buffer_;
    QString error_;
};

// The words after the answer's first, which must be expected; nullopt otherwise.
std::optional<QByteArray> payload(const std::optional<QByteArray>& answer, const QByteArray& expected)
{
    if (!answer)
        return std::nullopt;
    // A bare word is a good answer with nothing in it: "data" gives empty bytes, "data a080" gives
    // "a080", and "error x" gives nullopt.
    if (*answer == expected)
        return QByteArray();
    if (!answer->startsWith(expected + ' '))
        return std::nullopt;
    return answer->mid(expected.size() + 1);
}

}  // namespace

QString devicePath(GuestDevice device)
{
    return device == GuestDevice::Uart ? QStringLiteral("/dev/ttyS1") : QStringLiteral("/dev/ttyUSB0");
}

QString whyNoGuest()
{
    // The first call tries to open the channel, so this can be asked before any HostEnd is made.
    return Channel::instance().error();
}

HostEnd::HostEnd(GuestDevice device) : name_(device == GuestDevice::Uart ? "uart" : "adapter")
{
    if (!ask("drop " + name_, {}))
        return;
    // The host's list of changes goes on across objects, so its length now marks where this
    // object's own begin.
    changesBefore_ = int(modemChanges().size());
}

std::optional<QByteArray> HostEnd::ask(const QByteArray& request, std::chrono::milliseconds patience)
{
    std::optional<QByteArray> answer = Channel::instance().ask(request, patience);
    // Only the first failure is kept, as later ones often follow from it.
    if (!answer && error_.isEmpty())
        error_ = Channel::instance().error();
    if (answer && answer->startsWith("error ")) {
        if (error_.isEmpty())
            error_ = QString::fromUtf8(answer->mid(6));
        return std::nullopt;
    }
    return answer;
}

bool HostEnd::write(const QByteArray& bytes)
{
    // A failed request is nullopt, which does not equal "ok", so it gives false.
    return ask("write " + name_ + ' ' + bytes.toHex(), {}) == "ok";
}

QByteArray HostEnd::read(qsizetype count, std::chrono::milliseconds deadline)
{
    // The deadline goes to the host as its waiting time and to the channel as patience: with 10 s,
    // the channel gives up only after 30 s, leaving the host time to answer with fewer bytes.
    const std::optional<QByteArray> data =
        payload(ask("read " + name_ + ' ' + QByteArray::number(count) + ' ' + QByteArray::number(deadline.count()),
                    deadline),
                "data");
    return data ? QByteArray::fromHex(*data) : QByteArray();
}

std::optional<termios> HostEnd::attributes()
{
    const std::optional<QByteArray> words = payload(ask("termios " + name_, {}), "termios");
    if (!words)
        return std::nullopt;
    const QList<QByteArray> values = words->split(' ');
    if (values.size() != 6)
        return std::nullopt;
    // The values stand in the order of the protocol's termios answer. Fields it does not carry,
    // such as c_cc, stay zero.
    termios line{};
    ::cfsetispeed(&line, speed_t(values.at(0).toUInt()));
    ::cfsetospeed(&line, speed_t(values.at(1).toUInt()));
    line.c_cflag = tcflag_t(values.at(2).toUInt());
    line.c_iflag = tcflag_t(values.at(3).toUInt());
    line.c_oflag = tcflag_t(values.at(4).toUInt());
    line.c_lflag = tcflag_t(values.at(5).toUInt());
    return line;
}

std::optional<linekit::ModemState> HostEnd::modemState()
{
    const std::optional<QByteArray> text = payload(ask("modem " + name_, {}), "modem");
    if (!text)
        return std::nullopt;
    // The channel cut the newline off; it is put back so that the parser gets a complete line.
    return linekit::parseModemState((*text + '\n').toStdString());
}

QStringList HostEnd::modemChanges()
{
    const std::optional<QByteArray> text = payload(ask("changes " + name_, {}), "changes");
    if (!text)
        return {};
    // Skipping empty parts makes an empty answer count as no changes instead of one.
    const QStringList all = QString::fromLatin1(*text).replace(u'_', u' ').split(u',', Qt::SkipEmptyParts);
    // With 5 changes before this object and 7 now, the last 2 are returned.
    return all.mid(changesBefore_);
}

QString HostEnd::pullAdapter()
{
    const std::optional<QByteArray> answer = Channel::instance().ask("unplug", {});
    if (!answer)
        return Channel::instance().error();
    // An "error ..." answer is returned whole, prefix included.
    return *answer == "ok" ? QString() : QString::fromUtf8(*answer);
}

QString HostEnd::plugAdapter(std::chrono::milliseconds deadline)
{
    const std::optional<QByteArray> answer = Channel::instance().ask("plug", {});
    if (!answer)
        return Channel::instance().error();
    if (*answer != "ok")
        return QString::fromUtf8(*answer);
    // The node comes with the driver's probe, and its group a moment later.
    const QByteArray path = QFile::encodeName(devicePath(GuestDevice::Adapter));
    // The time counts from the host's "ok", not from the request.
    const QDeadlineTimer timer(deadline);
    // Asks for read and write access, not mere existence, since the node appears before its group
    // allows opening it.
    while (::access(path.constData(), R_OK | W_OK) != 0) {
        if (timer.hasExpired())
            return QStringLiteral("%1 did not come back in time").arg(devicePath(GuestDevice::Adapter));
        QCoreApplication::processEvents();
        ::usleep(10000);
    }
    return {};
}

QByteArray HostEnd::simulatorOutput()
{
    const std::optional<QByteArray> hex = payload(Channel::instance().ask("simulator", {}), "simulator");
    // A failed request looks the same here as a simulator that printed nothing.
    return hex ? QByteArray::fromHex(*hex) : QByteArray();
}
