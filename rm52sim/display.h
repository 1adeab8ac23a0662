// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

namespace rm52sim {

// The simulator's two-line character display, addressed the way a 2 x 40
// HD44780-style controller addresses its data memory: line 1 holds the
// addresses 0x00-0x27, line 2 the addresses 0x40-0x67.
class Display {
public:
    static constexpr int kLines = 2;
    static constexpr int kColumns = 40;
    static constexpr quint8 kLine1Start = 0x00;
    static constexpr quint8 kLine1End = 0x27;
    static constexpr quint8 kLine2Start = 0x40;
    static constexpr quint8 kLine2End = 0x67;
    static constexpr quint8 kClearInstruction = 0x01;
    static constexpr quint8 kSetAddressInstruction = 0x80;  // | address

    Display();

    // Spaces everywhere, address back to the start of line 1.
    void clear();

    // Takes the 7 address bits. An address between the lines goes on at the
    // start of line 2 and one past line 2 at the start of line 1, just as
    // writing past either line's end does.
    void setAddress(quint8 address);

    // One instruction byte: clear, set the address, or any other byte,
    // which the model accepts and ignores.
    void execute(quint8 instruction);

    // Writes each byte at the address and moves on, from the end of line 1
    // to the start of line 2 and from the end of line 2 to the start of line 1.
    void write(const QByteArray& text);

    quint8 address() const { return address_; }

    // Line 1 or 2, always kColumns bytes. Throws std::out_of_range otherwise.
    QByteArray line(int number) const;

    // The address that follows the given one on the display.
    static quint8 nextAddress(quint8 address);

    // The address setAddress really puts in place for the given one.
    static quint8 normalAddress(quint8 address);

    // 1-based line and column of a display address.
    static int lineOf(quint8 address);
    static int columnOf(quint8 address);

private:
    QByteArray cells_;  // line 1 then line 2
    quint8 address_ = kLine1Start;
};

}  // namespace rm52sim
