// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <optional>

namespace rm52sim {

inline constexpr int kDefaultTimeoutMs = 50;

// One thing the parser made of the incoming bytes.
struct ParseEvent {
    enum class Kind {
        Frame,      // a complete frame; bytes = the whole frame, header first
        StrayByte,  // a byte that begins no frame; bytes = that byte
        Timeout,    // a frame still incomplete a timeout after its last byte;
                    // bytes = what had come of it
    };
    Kind kind;
    QByteArray bytes;

    friend bool operator==(const ParseEvent&, const ParseEvent&) = default;
};

// Cuts the byte stream from the console into frames: 0xA0 + one instruction
// byte, or 0xA5 + a length byte + that many text bytes. The clock is the
// caller's: every call says what time it is, in milliseconds of any steady
// clock, so the parser never reads a clock or waits.
class FrameParser {
public:
    explicit FrameParser(int timeoutMs = kDefaultTimeoutMs);

    // Takes bytes that arrived at nowMs. A frame whose deadline has passed by
    // then times out first, and the new bytes start afresh.
    QList<ParseEvent> feed(const QByteArray& bytes, qint64 nowMs);

    // Times out the incomplete frame once nowMs has reached its deadline;
    // nothing happens before that.
    QList<ParseEvent> expire(qint64 nowMs);

    // When the incomplete frame times out: its last byte's time plus the
    // timeout. None while no frame is under way.
    std::optional<qint64> deadline() const;

private:
    void take(char byte, QList<ParseEvent>& events);

    int timeoutMs_;
    QByteArray partial_;  // the frame under way, empty between frames
    qint64 lastByteMs_ = 0;
};

}  // namespace rm52sim
