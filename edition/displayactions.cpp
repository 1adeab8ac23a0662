// SPDX-License-Identifier: MIT
#include "edition/displayactions.h"

#include "protocol/bytetext.h"
#include "protocol/frames.h"
#include "serial/mscomm.h"

#include <QString>

namespace edition {

void writeText(serial::MSComm& port, const QString& text, FrameLength length)
{
    // The text becomes bytes before it is framed. Wrong passes true to the builder and Right
    // passes false, so only the flag differs between the two.
    port.Output(protocol::BuildTextFrame(protocol::toByteText(text), length == FrameLength::Wrong));
}

void clearDisplay(serial::MSComm& port)
{
    // Like the two line moves below, this differs only in the instruction it frames.
    port.Output(protocol::BuildInstructionFrame(protocol::DisplayInstruction::Clear));
}

void goToLine1(serial::MSComm& port)
{
    port.Output(protocol::BuildInstructionFrame(protocol::DisplayInstruction::Line1));
}

void goToLine2(serial::MSComm& port)
{
    port.Output(protocol::BuildInstructionFrame(protocol::DisplayInstruction::Line2));
}

}  // namespace edition
