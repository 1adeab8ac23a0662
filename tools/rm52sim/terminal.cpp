// SPDX-License-Identifier: MIT
#include "tools/rm52sim/terminal.h"

#include "protocol/bytetext.h"
#include "protocol/frames.h"

namespace rm52sim {

// Plays the terminal's side of the line: received bytes go through the parser, and each event it
// reports becomes an Outcome with the reply due and, where text was written or cleared, a copy of
// the display. Receive handles bytes as they come and Expire the passing of time; both end in the
// same Handle. Replies then gathers the bytes to send. Parser, display and counts carry over from
// call to call.
Terminal::Terminal(const TerminalOptions& options) : options_(options), parser_(options.timeoutMs) {}

QList<Outcome> Terminal::Receive(const QByteArray& bytes, qint64 nowMs)
{
    return Handle(parser_.Feed(bytes, nowMs));
}

QList<Outcome> Terminal::Expire(qint64 nowMs)
{
    return Handle(parser_.Expire(nowMs));
}

QByteArray Terminal::Replies(const QList<Outcome>& outcomes)
{
    QByteArray replies;
    for (const Outcome& outcome : outcomes) {
        if (outcome.reply)
            replies.append(char(*outcome.reply));
    }
    return replies;
}

QList<Outcome> Terminal::Handle(const QList<ParseEvent>& events)
{
    QList<Outcome> outcomes;
    outcomes.reserve(events.size());
    for (const ParseEvent& event : events)
        outcomes.append(Handle(event));
    return outcomes;
}

Outcome Terminal::Handle(const ParseEvent& event)
{
    Outcome outcome;
    outcome.event = event;
    // Stray bytes and timeouts get a NAK but are not counted as frames, so they do not shift the
    // nakEvery cycle.
    if (event.kind != ParseEvent::Kind::Frame) {
        Answer(outcome, protocol::kNakByte);
        return outcome;
    }
    ++counts_.frames;
    // With nakEvery at 3, frames 3, 6 and 9 are refused and leave the display untouched. The test
    // for a positive value comes first, as it also prevents a division by zero.
    if (options_.nakEvery > 0 && counts_.frames % options_.nakEvery == 0) {
        outcome.rejected = true;
        Answer(outcome, protocol::kNakByte);
        return outcome;
    }
    const QByteArray& frame = event.bytes;
    bool written;
    if (quint8(frame[0]) == protocol::kTextFrameHeader) {
        const QByteArray text = frame.mid(2);
        display_.Write(text);
        written = !text.isEmpty();
    } else {
        const quint8 instruction = quint8(frame[1]);
        display_.Execute(instruction);
        // Moving the address changes no character, so only a clear counts as written.
        written = instruction == Display::kClearInstruction;
    }
    // A copy, so that later frames in the same batch do not change what this outcome shows.
    if (written)
        outcome.display = display_;
    Answer(outcome, protocol::kAckByte);
    return outcome;
}

void Terminal::Answer(Outcome& outcome, quint8 reply)
{
    // A silent terminal leaves reply empty and counts neither ACK nor NAK, though its frames are
    // still counted.
    if (options_.silent)
        return;
    outcome.reply = reply;
    ++(reply == protocol::kAckByte ? counts_.acks : counts_.naks);
}

QString HexBytes(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QString DisplayReport(const Display& display)
{
    return QStringLiteral("display \"%1\" \"%2\"")
        .arg(protocol::LogText(display.Line(1)), protocol::LogText(display.Line(2)));
}

std::optional<QString> ReplyReport(const Outcome& outcome)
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
    // A stray byte 0x41 reads "reply NAK stray 41".
    return QStringLiteral("reply %1 %2 %3").arg(answer, cause, HexBytes(outcome.event.bytes));
}

}  // namespace rm52sim
