// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <stdexcept>

// The two frames the console sends to the terminal and the meaning of the
// single bytes it sends back.
namespace protocol {

inline constexpr quint8 kTextFrameHeader = 0xA5;
inline constexpr quint8 kInstructionFrameHeader = 0xA0;
inline constexpr quint8 kAckByte = 0x06;
inline constexpr quint8 kNakByte = 0x15;

// Display-controller instructions the console sends.
enum class DisplayInstruction : quint8 {
    Clear = 0x01,  // clear the display
    Line1 = 0x80,  // set the data address to 0x00, start of line 1
    Line2 = 0xC0,  // set the data address to 0x40, start of line 2
};

// Meaning of one byte received from the terminal.
enum class ReplyKind {
    Ack,    // 0x06, acknowledgement
    Nak,    // 0x15, rejection
    Other,  // a key code or an unexpected byte
};

// Raised when a text's length value would not fit the one length byte.
class FrameTooLong : public std::length_error {
public:
    explicit FrameTooLong(qsizetype length);
};

// 0xA5, the length byte (text length, plus one when wrongLength), the text.
// The frame always carries exactly the given bytes; only the length byte
// lies with wrongLength. Throws FrameTooLong rather than wrap the length.
QByteArray BuildTextFrame(const QByteArray& text, bool wrongLength);

// 0xA0 and the instruction byte.
QByteArray BuildInstructionFrame(DisplayInstruction instruction);

ReplyKind ClassifyReply(quint8 byte);

}  // namespace protocol
