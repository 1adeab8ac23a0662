// SPDX-License-Identifier: MIT
#pragma once

#include "rm52sim/display.h"
#include "rm52sim/frameparser.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace rm52sim {

struct TerminalOptions {
    int timeoutMs = kDefaultTimeoutMs;
    int nakEvery = 0;     // every nakEvery-th complete frame is rejected; 0: none
    bool silent = false;  // answer nothing at all
};

struct Counts {
    qint64 frames = 0;  // complete frames, rejected ones included
    qint64 acks = 0;    // ACK bytes sent back
    qint64 naks = 0;    // NAK bytes sent back

    friend bool operator==(const Counts&, const Counts&) = default;
};

// What became of one parse event.
struct Outcome {
    ParseEvent event;
    bool rejected = false;           // a complete frame refused under nakEvery
    std::optional<Display> display;  // after the frame, when it wrote or cleared it
    std::optional<quint8> reply;     // the byte sent back; none when silent
};

// The simulated terminal: the frame parser in front of the display, with the
// reply policy. A complete frame is carried out and answered with ACK unless
// it is rejected under nakEvery, in which case it is answered with NAK and
// left undone. A stray byte or a timed-out frame is answered with NAK.
class Terminal {
public:
    explicit Terminal(const TerminalOptions& options = {});

    // The clock works as FrameParser's.
    QList<Outcome> receive(const QByteArray& bytes, qint64 nowMs);
    QList<Outcome> expire(qint64 nowMs);
    std::optional<qint64> deadline() const { return parser_.deadline(); }

    const Display& currentDisplay() const { return display_; }
    const Counts& currentCounts() const { return counts_; }
    const TerminalOptions& options() const { return options_; }

    // The bytes to send back for the outcomes, in order.
    static QByteArray replies(const QList<Outcome>& outcomes);

private:
    QList<Outcome> handle(const QList<ParseEvent>& events);
    Outcome handle(const ParseEvent& event);
    void answer(Outcome& outcome, quint8 reply);

    TerminalOptions options_;
    FrameParser parser_;
    Display display_;
    Counts counts_;
};

// Bytes as upper-case two-digit hexadecimal separated by blanks: "A5 03 61".
QString hexBytes(const QByteArray& bytes);

// One line on both display lines: display "<line 1>" "<line 2>", a character
// per byte as the console's logs show them (controls as Control Pictures).
QString displayReport(const Display& display);

// One line on a reply: "reply ACK frame A5 01 61", "reply NAK stray 41",
// "reply NAK timeout A5 04 61", "reply NAK rejected A0 80". None for an
// outcome that sent nothing back.
std::optional<QString> replyReport(const Outcome& outcome);

}  // namespace rm52sim
