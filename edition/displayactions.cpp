// SPDX-License-Identifier: MIT
#include "edition/displayactions.h"

#include "protocol/bytetext.h"
#include "protocol/frames.h"
#include "serial/mscomm.h"

#include <QString>

namespace edition {

void WriteText(MSComm& port, const QString& text, FrameLength length)
{
    port.Output(protocol::BuildTextFrame(protocol::ToByteText(text), length == FrameLength::Wrong));
}

void ClearDisplay(MSComm& port)
{
    port.Output(protocol::BuildInstructionFrame(protocol::DisplayInstruction::Clear));
}

void GoToLine1(MSComm& port)
{
    port.Output(protocol::BuildInstructionFrame(protocol::DisplayInstruction::Line1));
}

void GoToLine2(MSComm& port)
{
    port.Output(protocol::BuildInstructionFrame(protocol::DisplayInstruction::Line2));
}

}  // namespace edition
