// SPDX-License-Identifier: MIT
#include "monitor/receive.h"

#include "monitor/counter.h"
#include "protocol/bytetext.h"
#include "protocol/frames.h"

#include <array>

namespace monitor {
namespace {

// Works out in one pass over a chunk what the two logs, the two counters and the echo are to
// receive. processChunk writes both log texts through raw pointers into strings sized beforehand,
// tallies the replies and gathers the echo frames. The counter texts are computed after the loop,
// once per tally instead of once per byte.
constexpr std::array<char16_t, 16> kHexDigits = {
    u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9', u'A', u'B', u'C', u'D', u'E', u'F',
};

// One frame per byte value, built once; each echo shares its frame's data
// instead of building a new one.
const QByteArray& echoFrame(quint8 byte)
{
    static const std::array<QByteArray, 256> kFrames = [] {
        std::array<QByteArray, 256> built;
        for (int value = 0; value < 256; ++value)
            built[value] = protocol::BuildTextFrame(QByteArray(1, char(value)), false);
        return built;
    }();
    return kFrames[byte];
}

CounterResult count(const QString& text, qsizetype count)
{
    // addOnes would return the same text here, but the result would be marked as changed and the
    // field written for nothing.
    if (count == 0)
        return {text, false, false};
    std::optional<QString> sum = addOnes(text, count);
    if (!sum)
        return {text, false, true};
    return {std::move(*sum), true, false};
}

}  // namespace

bool trimsLogs(qsizetype hexLogLength)
{
    // So 600 trims, 601 to 1000 do not, and 1001 does.
    return hexLogLength == kTrimAtLength || hexLogLength > kTrimBeyondLength;
}

ChunkOutcome processChunk(const QByteArray& chunk, const MonitorFields& fields)
{
    ChunkOutcome outcome;
    outcome.trimLogs = trimsLogs(fields.hexLogLength);

    const qsizetype length = chunk.size();
    // The string starts uninitialised: the blank and one character per byte must fill it exactly.
    outcome.textLogEntry = QString(1 + length, Qt::Uninitialized);
    QChar* text = outcome.textLogEntry.data();
    *text++ = u' ';

    // At most a blank and two digits per byte; cut to size at the end.
    outcome.hexLogEntries = QString(3 * length, Qt::Uninitialized);
    QChar* const hexStart = outcome.hexLogEntries.data();
    QChar* hex = hexStart;

    const bool echo = fields.echo;
    if (echo)
        outcome.echoFrames.reserve(length);

    qsizetype naks = 0;
    qsizetype others = 0;
    for (const char c : chunk) {
        const auto byte = quint8(c);
        *text++ = protocol::logChar(byte);
        *hex++ = u' ';
        // Bytes below 16 get a single digit: 0x0A becomes " A", 0x1B becomes " 1B".
        if (byte >= 0x10)
            *hex++ = kHexDigits[byte >> 4];
        *hex++ = kHexDigits[byte & 0x0F];
        switch (protocol::ClassifyReply(byte)) {
        case protocol::ReplyKind::Ack:
            break;
        case protocol::ReplyKind::Nak:
            ++naks;
            break;
        case protocol::ReplyKind::Other:
            ++others;
            if (echo)
                outcome.echoFrames.append(echoFrame(byte));
            break;
        }
    }
    // The bytes 05 41 reserve six characters but fill five, " 5 41"; the unwritten rest must go.
    outcome.hexLogEntries.truncate(hex - hexStart);

    outcome.nakCounter = count(fields.nakCounter, naks);
    outcome.errorCounter = count(fields.errorCounter, others);
    return outcome;
}

bool leftUncounted(const ChunkOutcome& outcome)
{
    return outcome.nakCounter.outOfRange || outcome.errorCounter.outOfRange;
}

}  // namespace monitor
