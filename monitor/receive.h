// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <stdexcept>

// What one data notification does to the panel, worked out in memory so the
// window touches each field once per notification, while the result is the
// one a byte-by-byte pass over the fields gives.
namespace monitor {

// The logs are emptied when the hex log holds exactly this many characters...
inline constexpr qsizetype kTrimAtLength = 600;
// ...or more than this many, tested once before a notification appends.
inline constexpr qsizetype kTrimBeyondLength = 1000;

// The echo option's value that echoes; any other value does not.
inline constexpr int kEcoSet = 1;

bool TrimsLogs(qsizetype hexLogLength);

// The fields a notification reads, as they stand when it arrives.
struct MonitorFields {
    qsizetype hexLogLength = 0;  // characters in the hex log `Text3`
    QString text6;               // "Nack" counter text
    QString text7;               // "Erro" counter text
    int eco = 0;                 // value of the echo option `eco`
};

struct CounterResult {
    QString text;             // the field's text after the chunk
    bool changed = false;     // counted and written: the field takes `text`
    bool outOfRange = false;  // bytes to count, but its number is beyond a double: left as it was
};

struct ChunkOutcome {
    bool trimLogs = false;       // empty `Text3`, then `Text2`, before appending
    QString textLogEntry;        // append to `Text2`: a blank and the chunk as log text
    QString hexLogEntries;       // append to `Text3`: a blank and the hex text of each byte
    CounterResult text6;         // NAK bytes
    CounterResult text7;         // bytes other than ACK and NAK
    QList<QByteArray> echoFrames;  // for `Output`, one call each, in byte order
};

// The whole notification for one chunk (`BufferRx`). Every byte of the
// chunk is handled, however long it is. Does not throw for any chunk or
// counter text.
ChunkOutcome ProcessChunk(const QByteArray& chunk, const MonitorFields& fields);

// Raised for a counter that had bytes to count but could not be counted.
class CounterOutOfRange : public std::range_error {
public:
    using std::range_error::range_error;
};

// Throws CounterOutOfRange (message in Portuguese, UTF-8, naming the
// counters by their labels) when a counter of the outcome was left uncounted.
// The window calls it once the whole chunk is on the panel, so the report
// never cuts a chunk short.
void CheckCounted(const ChunkOutcome& outcome);

}  // namespace monitor
