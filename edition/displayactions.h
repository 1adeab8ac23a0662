// SPDX-License-Identifier: MIT
#pragma once

namespace serial {
class MSComm;
}
class QString;

// The four sends of the display buttons, the same in both editions. Each
// sends one frame; a failure of the control is thrown to the handler's
// error boundary.
namespace edition {

// Whether the text frame's length byte is the wrong one, for testing the
// terminal's refusal.
enum class FrameLength { Right, Wrong };

// "Escrever no display": the text as a text frame.
void writeText(serial::MSComm& port, const QString& text, FrameLength length);
// "Limpar Display".
void clearDisplay(serial::MSComm& port);
// "Posicionhar 1º Linha Display".
void goToLine1(serial::MSComm& port);
// "Posicionhar 2º Linha Display".
void goToLine2(serial::MSComm& port);

}  // namespace edition
