// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// Byte text: every text exchanged with the port is one byte per character in
// the Windows-1252 code page.
namespace protocol {

// The byte that stands for a character 1252 cannot hold.
inline constexpr char kReplacementByte = '?';

// Encodes a text as Windows-1252, each character (code point) as at most
// one byte. A letter and the combining marks after it are composed first
// (Unicode normalization form C: "e" and a combining acute accent become
// "é", byte E9); composition only ever joins, so a character that it would
// split in several (U+FB2C, Hebrew shin with dagesh and shin dot) is taken as
// it came. A character that 1252 cannot hold, one outside the Basic
// Multilingual Plane among them, becomes one "?".
QByteArray toByteText(const QString& text);

// Decodes bytes as Windows-1252, one character per byte for all 256 values.
// The five bytes 1252 leaves undefined decode to the C1 controls of the same
// code, so toByteText(fromByteText(b)) == b for every b.
QString fromByteText(const QByteArray& bytes);

// Upper-case hexadecimal without leading zeros or prefix: 0x00 -> "0",
// 0x0A -> "A", 0xFF -> "FF".
QString hexText(quint8 byte);

// The character a log shows for one received byte: C0 controls and DEL as
// their Control Pictures sign (U+2400..U+2421), so every byte stays visible
// and one byte stays one character; every other byte as its 1252 character.
QChar logChar(quint8 byte);

// logChar over a whole chunk.
QString logText(const QByteArray& bytes);

}  // namespace protocol
