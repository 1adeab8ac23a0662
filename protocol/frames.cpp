// SPDX-License-Identifier: MIT
#include "protocol/frames.h"

#include <string>

namespace protocol {

FrameTooLong::FrameTooLong(qsizetype length)
    : std::length_error("text of " + std::to_string(length)
                        + " bytes does not fit the one-byte length of a write-text frame")
{
}

QByteArray BuildTextFrame(const QByteArray& text, bool wrongLength)
{
    // The limit applies to the value sent, not to the text: 255 bytes fit as 0xFF, but with
    // wrongLength the value is 256 and the frame is refused, while the exception still reports
    // 255.
    const qsizetype lengthValue = text.size() + (wrongLength ? 1 : 0);
    if (lengthValue > 0xFF)
        throw FrameTooLong(text.size());
    QByteArray frame;
    frame.reserve(2 + text.size());
    frame.append(char(kTextFrameHeader));
    frame.append(char(lengthValue));
    frame.append(text);
    return frame;
}

QByteArray BuildInstructionFrame(DisplayInstruction instruction)
{
    // Starting from an empty QByteArray makes each + append a byte; two chars alone would be added
    // as integers.
    return QByteArray{} + char(kInstructionFrameHeader) + char(instruction);
}

ReplyKind ClassifyReply(quint8 byte)
{
    switch (byte) {
    case kAckByte:
        return ReplyKind::Ack;
    case kNakByte:
        return ReplyKind::Nak;
    default:
        return ReplyKind::Other;
    }
}

}  // namespace protocol
