// SPDX-License-Identifier: MIT
#include "tools/rm52sim/display.h"

#include <stdexcept>
#include <string>

namespace rm52sim {

namespace {

int CellOf(quint8 address)
{
    return Display::LineOf(address) == 1 ? address - Display::kLine1Start
                                         : Display::kColumns + address - Display::kLine2Start;
}

}  // namespace

Display::Display() : cells_(kLines * kColumns, ' ') {}

void Display::Clear()
{
    cells_.fill(' ');
    address_ = kLine1Start;
}

void Display::SetAddress(quint8 address)
{
    address_ = NormalAddress(address);
}

void Display::Execute(quint8 instruction)
{
    // The set-address bit is tested first, and the other bits are then the address. An instruction
    // of neither kind changes nothing.
    if (instruction & kSetAddressInstruction)
        SetAddress(instruction & ~kSetAddressInstruction);
    else if (instruction == kClearInstruction)
        Clear();
}

void Display::Write(const QByteArray& text)
{
    // Text that passes the end of a line runs on to the start of the other one and overwrites what
    // is there.
    for (const char byte : text) {
        cells_[CellOf(address_)] = byte;
        address_ = NextAddress(address_);
    }
}

QByteArray Display::Line(int number) const
{
    if (number < 1 || number > kLines)
        throw std::out_of_range("the display has no line " + std::to_string(number));
    return cells_.mid((number - 1) * kColumns, kColumns);
}

quint8 Display::NextAddress(quint8 address)
{
    switch (address) {
    case kLine1End:
        return kLine2Start;
    case kLine2End:
        return kLine1Start;
    default:
        return address + 1;
    }
}

quint8 Display::NormalAddress(quint8 address)
{
    address &= 0x7F;
    if (address > kLine1End && address < kLine2Start)
        return kLine2Start;
    if (address > kLine2End)
        return kLine1Start;
    return address;
}

int Display::LineOf(quint8 address)
{
    return address >= kLine2Start ? 2 : 1;
}

int Display::ColumnOf(quint8 address)
{
    return CellOf(address) % kColumns + 1;
}

}  // namespace rm52sim
