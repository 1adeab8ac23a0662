// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// What one data notification does to the panel, worked out in memory so the
// window touches each field once per notification, while the result is the
// one a byte-by-byte pass over the fields gives.
namespace monitor {

// The logs are emptied when the hex log holds exactly this many characters...
inline constexpr qsizetype kTrimAtLength = 600;
// ...or more than this many, tested once before a notification appends.
inline constexpr qsizetype kTrimBeyondLength = 1000;

bool trimsLogs(qsizetype hexLogLength);

// The fields a notification reads, as they stand when it arrives.
struct MonitorFields {
    qsizetype hexLogLength = 0;  // characters in the hex log
    QString nakCounter;          // text of the NAK counter
    QString errorCounter;        // text of the counter of bytes other than ACK and NAK
    bool echo = false;           // each byte other than ACK and NAK goes back as a text frame
};

struct CounterResult {
    QString text;             // the field's text after the chunk
    bool changed = false;     // counted and written: the field takes `text`
    bool outOfRange = false;  // bytes to count, but its number is beyond a double: left as it was
};

struct ChunkOutcome {
    bool trimLogs = false;         // empty the hex log, then the text log, before appending
    QString textLogEntry;          // append to the text log: a blank and the chunk as log text
    QString hexLogEntries;         // append to the hex log: a blank and the hex text of each byte
    CounterResult nakCounter;      // NAK bytes
    CounterResult errorCounter;    // bytes other than ACK and NAK
    QList<QByteArray> echoFrames;  // for `Output`, one call each, in byte order
};

// The whole notification for one chunk of received bytes. Every byte of the
// chunk is handled, however long it is. Does not throw for any chunk or
// counter text.
ChunkOutcome processChunk(const QByteArray& chunk, const MonitorFields& fields);

// True when a counter of the outcome had bytes to count but was left as it
// was. The window reports it once the whole chunk is on the panel, so the
// report never cuts a chunk short.
bool leftUncounted(const ChunkOutcome& outcome);

}  // namespace monitor
