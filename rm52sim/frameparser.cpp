// SPDX-License-Identifier: MIT
#include "rm52sim/frameparser.h"

#include "protocol/frames.h"

namespace rm52sim {

namespace {

// Cuts the byte stream into parse events, one byte at a time. feed() first lets expire() flush an
// overdue partial frame, then passes each new byte to take(), which grows partial_ until
// complete() finds it whole. Both ways of ending a frame empty partial_, so the next byte is again
// judged as a header.
constexpr qsizetype kHeaderAndLength = 2;

// Whether the bytes gathered so far make a whole frame.
bool complete(const QByteArray& partial)
{
    if (partial.size() < 2)
        return false;
    if (quint8(partial[0]) == protocol::kInstructionFrameHeader)
        return true;
    // For A5 03 this waits for 2 + 3 = 5 bytes; A5 00 is whole at two.
    return partial.size() == kHeaderAndLength + quint8(partial[1]);
}

}  // namespace

FrameParser::FrameParser(int timeoutMs) : timeoutMs_(timeoutMs) {}

QList<ParseEvent> FrameParser::feed(const QByteArray& bytes, qint64 nowMs)
{
    QList<ParseEvent> events = expire(nowMs);
    for (const char byte : bytes)
        take(byte, events);
    lastByteMs_ = nowMs;
    return events;
}

QList<ParseEvent> FrameParser::expire(qint64 nowMs)
{
    const std::optional<qint64> due = deadline();
    // The deadline itself counts as late: last byte at 100, timeout 50, expiry from 150 on.
    if (!due || nowMs < *due)
        return {};
    QList<ParseEvent> events{{ParseEvent::Kind::Timeout, partial_}};
    partial_.clear();
    return events;
}

std::optional<qint64> FrameParser::deadline() const
{
    if (partial_.isEmpty())
        return std::nullopt;
    return lastByteMs_ + timeoutMs_;
}

void FrameParser::take(char byte, QList<ParseEvent>& events)
{
    if (partial_.isEmpty()) {
        const quint8 header = quint8(byte);
        if (header != protocol::kInstructionFrameHeader && header != protocol::kTextFrameHeader) {
            events.append({ParseEvent::Kind::StrayByte, QByteArray(1, byte)});
            return;
        }
    }
    partial_.append(byte);
    if (complete(partial_)) {
        events.append({ParseEvent::Kind::Frame, partial_});
        partial_.clear();
    }
}

}  // namespace rm52sim
