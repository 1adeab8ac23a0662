// SPDX-License-Identifier: MIT
#include "tests/realdrivers/guest/lineserver.h"

#include "tests/realdrivers/guest/hostline.h"
#include "tests/realdrivers/guest/machine.h"
#include "tests/realdrivers/guest/simulatorend.h"

#include <QStringList>
#include <utility>

namespace guest {

// Serves requests that arrive as lines on a local socket, an id, a verb and its arguments, with
// one-line answers that start with the same id. readRequests() splits the lines and serve()
// carries them out on a host line, the simulator or the machine's adapter. A read may have to
// wait, so it is kept in read_ until finishRead() finds enough bytes or the deadline passes.
// Answers can therefore come in another order than the requests. The lines, the simulator and the
// machine are borrowed and must outlive the server.
LineServer::LineServer(std::map<QString, HostLine*> lines, SimulatorEnd* simulator, Machine& machine, QObject* parent)
    : QObject(parent), lines_(std::move(lines)), simulator_(simulator), machine_(machine)
{
    connect(&socket_, &QLocalSocket::readyRead, this, &LineServer::readRequests);
    readDeadline_.setSingleShot(true);
    connect(&readDeadline_, &QTimer::timeout, this, [this] { finishRead(true); });
    for (const auto& [name, line] : lines_)
        connect(line, &HostLine::arrived, this, [this] { finishRead(false); });
}

void LineServer::connectTo(const QString& socket)
{
    socket_.connectToServer(socket);
}

HostLine* LineServer::line(const QByteArray& name) const
{
    const auto found = lines_.find(QString::fromLatin1(name));
    return found == lines_.end() ? nullptr : found->second;
}

void LineServer::answer(const QByteArray& id, const QByteArray& text)
{
    socket_.write(id + ' ' + text + '\n');
    socket_.flush();
}

void LineServer::readRequests()
{
    // One signal can bring several lines, so all complete ones are served; an unfinished line
    // stays in the socket until its rest arrives.
    while (socket_.canReadLine()) {
        const QList<QByteArray> words = socket_.readLine().trimmed().split(' ');
        // Without an id and a verb there is nothing to serve, and the line is dropped without an
        // answer.
        if (words.size() < 2)
            continue;
        serve(words.at(0), words.mid(1));
    }
}

void LineServer::serve(const QByteArray& id, const QList<QByteArray>& words)
{
    const QByteArray& verb = words.at(0);
    if (verb == "unplug" || verb == "plug") {
        // Captures a copy of the id, because the machine may call this after serve() has returned.
        auto done = [this, id](const QString& error) {
            answer(id, error.isEmpty() ? QByteArray("ok") : "error " + error.toUtf8());
        };
        if (verb == "unplug")
            machine_.unplugAdapter(done);
        else
            machine_.plugAdapter(done);
        return;
    }
    if (verb == "simulator") {
        if (!simulator_)
            answer(id, "error rm52sim plays no end here");
        else
            answer(id, "simulator " + simulator_->takeOutput().toHex());
        return;
    }
    HostLine* const end = words.size() >= 2 ? line(words.at(1)) : nullptr;
    if (!end) {
        answer(id, "error no such host end: " + words.value(1));
        return;
    }
    if (verb == "write" && words.size() == 3) {
        answer(id, end->write(QByteArray::fromHex(words.at(2))) ? QByteArray("ok") : "error the write did not end");
    } else if (verb == "read" && words.size() == 4) {
        // Only one read can wait at a time: a new one first ends the former with whatever bytes it
        // has.
        if (read_)
            finishRead(true);
        read_ = PendingRead{id, end, words.at(2).toLongLong()};
        readDeadline_.start(words.at(3).toInt());
        // Tries at once, since the bytes may have come before the request and no further arrived
        // signal would then announce them.
        finishRead(false);
    } else if (verb == "drop") {
        end->received().clear();
        answer(id, "ok");
    } else if (verb == "termios") {
        const std::optional<termios> line = end->attributes();
        if (!line) {
            answer(id, "error the line's settings cannot be read");
            return;
        }
        answer(id,
               QStringLiteral("termios %1 %2 %3 %4 %5 %6")
                   .arg(::cfgetispeed(&*line))
                   .arg(::cfgetospeed(&*line))
                   .arg(line->c_cflag)
                   .arg(line->c_iflag)
                   .arg(line->c_oflag)
                   .arg(line->c_lflag)
                   .toLatin1());
    } else if (verb == "modem") {
        answer(id, "modem " + end->modemState().toLatin1());
    } else if (verb == "changes") {
        // Spaces become underscores so that the whole list stays one word in an answer split at
        // spaces.
        answer(id, "changes " + end->modemChanges().join(u',').toLatin1().replace(' ', '_'));
    } else {
        answer(id, "error no such request: " + verb);
    }
}

void LineServer::finishRead(bool deadline)
{
    if (!read_)
        return;
    QByteArray& received = read_->line->received();
    // Before the deadline a short read goes on waiting. For a count of 5, 8 bytes give 5 and leave
    // 3 for the next read, while 3 bytes are handed over only at the deadline.
    if (!deadline && received.size() < read_->count)
        return;
    const QByteArray taken = received.left(read_->count);
    received.remove(0, taken.size());
    readDeadline_.stop();
    // Empties read_ while taking its id, so that later arrivals find no read to finish.
    answer(std::exchange(read_, std::nullopt)->id, "data " + taken.toHex());
}

}  // namespace guest
