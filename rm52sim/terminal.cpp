// SPDX-License-Identifier: MIT
#include "rm52sim/terminal.h"

#include "protocol/bytetext.h"
#include "protocol/frames.h"

namespace rm52sim {

// Runs parse events through the reply policy and the display, then formats the results as text.
// receive() and expire() both pass the parser's events to handle(), which makes one Outcome per
// event, in order. Only a frame that is not rejected reaches display_. answer() is the one place
// that sets a reply and counts it, and replies() later gathers those bytes for the line.
Terminal::Terminal(const TerminalOptions& options) : options_(options), parser_(options.timeoutMs) {}

QList<Outcome> Terminal::receive(const QByteArray& bytes, qint64 nowMs)
{
    return handle(parser_.feed(bytes, nowMs));
}

QList<Outcome> Terminal::expire(qint64 nowMs)
{
    return handle(parser_.expire(nowMs));
}

QByteArray Terminal::replies(const QList<Outcome>& outcomes)
{
    QByteArray replies;
    for (const Outcome& outcome : outcomes) {
        if (outcome.reply)
            replies.append(char(*outcome.reply));
    }
    return replies;
}

QList<Outcome> Terminal::handle(const QList<ParseEvent>& events)
{
    QList<Outcome> outcomes;
    outcomes.reserve(events.size());
    for (const ParseEvent& event : events)
        outcomes.append(handle(event));
    return outcomes;
}

Outcome Terminal::handle(const ParseEvent& event)
{
    Outcome outcome;
    outcome.event = event;
    // Stray bytes and timeouts leave the frame count alone, so they do not shift which frame
    // nakEvery hits.
    if (event.kind != ParseEvent::Kind::Frame) {
        answer(outcome, protocol::kNakByte);
        return outcome;
    }
    ++counts_.frames;
    // The frame is counted first, so nakEvery 3 rejects frames 3, 6, 9; testing for 0 first also
    // avoids a division by zero.
    if (options_.nakEvery > 0 && counts_.frames % options_.nakEvery == 0) {
        outcome.rejected = true;
        answer(outcome, protocol::kNakByte);
        return outcome;
    }
    const QByteArray& frame = event.bytes;
    bool written;
    if (quint8(frame[0]) == protocol::kTextFrameHeader) {
        const QByteArray text = frame.mid(2);
        display_.write(text);
        // A text frame of length 0 is still acknowledged, but carries no display in its outcome.
        written = !text.isEmpty();
    } else {
        const quint8 instruction = quint8(frame[1]);
        display_.execute(instruction);
        written = instruction == Display::kClearInstruction;
    }
    // Stores a copy, so later frames of the same batch do not alter what this outcome shows.
    if (written)
        outcome.display = display_;
    answer(outcome, protocol::kAckByte);
    return outcome;
}

void Terminal::answer(Outcome& outcome, quint8 reply)
{
    // Returning here leaves reply empty and the ACK and NAK counts unchanged, while the frame
    // itself has still been carried out.
    if (options_.silent)
        return;
    outcome.reply = reply;
    ++(reply == protocol::kAckByte ? counts_.acks : counts_.naks);
}

QString hexBytes(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QString displayReport(const Display& display)
{
    return QStringLiteral("display \"%1\" \"%2\"")
        .arg(protocol::logText(display.line(1)), protocol::logText(display.line(2)));
}

std::optional<QString> replyReport(const Outcome& outcome)
{
    if (!outcome.reply)
        return std::nullopt;
    const QString answer = *outcome.reply == protocol::kAckByte ? QStringLiteral("ACK") : QStringLiteral("NAK");
    QString cause;
    switch (outcome.event.kind) {
    case ParseEvent::Kind::Frame:
        cause = outcome.rejected ? QStringLiteral("rejected") : QStringLiteral("frame");
        break;
    case ParseEvent::Kind::StrayByte:
        cause = QStringLiteral("stray");
        break;
    case ParseEvent::Kind::Timeout:
        cause = QStringLiteral("timeout");
        break;
    }
    return QStringLiteral("reply %1 %2 %3").arg(answer, cause, hexBytes(outcome.event.bytes));
}

}  // namespace rm52sim
