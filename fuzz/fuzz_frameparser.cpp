// SPDX-License-Identifier: MIT
// The simulator's frame parser over random bytes arriving at random times:
// every byte fed comes out in exactly one event, in order; frames are whole;
// stray bytes begin no frame; a timed-out frame is a true prefix of one.
#include "protocol/frames.h"
#include "rm52sim/frameparser.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using rm52sim::ParseEvent;

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "broken rule: %s\n", what);
        std::abort();
    }
}

bool isHeader(char byte)
{
    return quint8(byte) == protocol::kInstructionFrameHeader || quint8(byte) == protocol::kTextFrameHeader;
}

// The size a frame beginning with these bytes has, once enough of it is known.
qsizetype frameSize(const QByteArray& bytes)
{
    if (quint8(bytes[0]) == protocol::kInstructionFrameHeader)
        return 2;
    return bytes.size() < 2 ? 2 : 2 + quint8(bytes[1]);
}

void checkEvents(const QList<ParseEvent>& events, QByteArray& out)
{
    for (const ParseEvent& event : events) {
        check(!event.bytes.isEmpty(), "an event carries bytes");
        switch (event.kind) {
        case ParseEvent::Kind::Frame:
            check(isHeader(event.bytes[0]) && event.bytes.size() == frameSize(event.bytes), "whole frame");
            break;
        case ParseEvent::Kind::StrayByte:
            check(event.bytes.size() == 1 && !isHeader(event.bytes[0]), "stray byte begins no frame");
            break;
        case ParseEvent::Kind::Timeout:
            check(isHeader(event.bytes[0]) && event.bytes.size() < frameSize(event.bytes),
                  "timed-out frame is incomplete");
            break;
        }
        out += event.bytes;
    }
}

}  // namespace

// libFuzzer calls its entry point by this name.
// NOLINTNEXTLINE(readability-identifier-naming)
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    rm52sim::FrameParser parser(1 + data[0] % 100);
    QByteArray in, out;
    qint64 now = 0;
    size_t at = 1;
    while (at < size) {
        // A control byte: how long the line was quiet, and how many bytes follow.
        const uint8_t control = data[at++];
        now += (control & 0x0F) * 10;
        checkEvents(parser.expire(now), out);
        const size_t count = std::min<size_t>(control >> 4, size - at);
        const QByteArray bytes(reinterpret_cast<const char*>(data + at), qsizetype(count));
        at += count;
        in += bytes;
        checkEvents(parser.feed(bytes, now), out);
        if (const std::optional<qint64> deadline = parser.deadline())
            check(*deadline > now || count == 0, "deadline after the last byte");
    }
    checkEvents(parser.expire(now + 1000), out);
    check(!parser.deadline().has_value(), "nothing under way after a long quiet");
    check(out == in, "every byte in exactly one event, in order");
    return 0;
}
