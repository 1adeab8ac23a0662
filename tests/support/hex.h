// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

// Bytes written as hex digits ("A501"), for tables of frames and chunks.
inline QByteArray hex(const char* hex)
{
    return QByteArray::fromHex(hex);
}

// The 256 byte values, 0 first.
inline QByteArray everyByteValue()
{
    QByteArray bytes;
    for (int value = 0; value < 256; ++value)
        bytes.append(char(value));
    return bytes;
}
