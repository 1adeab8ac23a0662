// SPDX-License-Identifier: MIT
#include "rm52sim/display.h"

#include <stdexcept>
#include <string>

namespace rm52sim {

namespace {

int cellOf(quint8 address)
{
    return Display::lineOf(address) == 1 ? address - Display::kLine1Start
                                         : Display::kColumns + address - Display::kLine2Start;
}

}  // namespace

Display::Display() : cells_(kLines * kColumns, ' ') {}

void Display::clear()
{
    cells_.fill(' ');
    address_ = kLine1Start;
}

void Display::setAddress(quint8 address)
{
    address_ = normalAddress(address);
}

void Display::execute(quint8 instruction)
{
    // The top bit decides first and the other seven are the address, so 0xC0 moves to 0x40.
    if (instruction & kSetAddressInstruction)
        setAddress(instruction & ~kSetAddressInstruction);
    else if (instruction == kClearInstruction)
        clear();
}

void Display::write(const QByteArray& text)
{
    for (const char byte : text) {
        // setAddress and nextAddress keep address_ on a line, so the index stays within 0 to 79;
        // past 80 bytes the text overwrites its own start.
        cells_[cellOf(address_)] = byte;
        address_ = nextAddress(address_);
    }
}

QByteArray Display::line(int number) const
{
    if (number < 1 || number > kLines)
        throw std::out_of_range("the display has no line " + std::to_string(number));
    return cells_.mid((number - 1) * kColumns, kColumns);
}

quint8 Display::nextAddress(quint8 address)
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

quint8 Display::normalAddress(quint8 address)
{
    address &= 0x7F;
    if (address > kLine1End && address < kLine2Start)
        return kLine2Start;
    if (address > kLine2End)
        return kLine1Start;
    return address;
}

int Display::lineOf(quint8 address)
{
    return address >= kLine2Start ? 2 : 1;
}

int Display::columnOf(quint8 address)
{
    // Address 0x45 is cell 45, and 45 % 40 + 1 gives column 6.
    return cellOf(address) % kColumns + 1;
}

}  // namespace rm52sim
