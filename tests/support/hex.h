// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

// Bytes written as hex digits ("A501"), for tables of frames and chunks.
inline QByteArray Hex(const char* hex)
{
    return QByteArray::fromHex(hex);
}
