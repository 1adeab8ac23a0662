// SPDX-License-Identifier: MIT
#include "protocol/bytetext.h"

#include <QList>
#include <array>

namespace protocol {
namespace {

// 0x80..0x9F, where Windows-1252 differs from Latin-1. The five undefined
// codes keep their C1 control so every byte decodes to a distinct character.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QChar decodeByte(quint8 byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return QChar(kHighControls[byte - 0x80]);
    return QChar(byte);
}

int encodeChar(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return int(c);
    for (int i = 0; i < int(kHighControls.size()); ++i) {
        if (kHighControls[i] == c)
            return 0x80 + i;
    }
    return -1;
}

// Where the combining marks that follow points[start] end.
qsizetype marksEnd(const QList<uint>& points, qsizetype start)
{
    qsizetype end = start + 1;
    while (end < points.size() && QChar::combiningClass(char32_t(points.at(end))) != 0)
        ++end;
    return end;
}

}  // namespace

QByteArray toByteText(const QString& typed)
{
    const QList<uint> points = typed.toUcs4();
    QByteArray bytes;
    bytes.reserve(points.size());
    for (qsizetype start = 0; start < points.size();) {
        const qsizetype end = marksEnd(points, start);
        // A letter and its combining accents have one 1252 byte when
        // composed; a character that composition would split in several
        // (U+FB2C, U+0958) stays as it came.
        const QList<uint> sequence = points.mid(start, end - start);
        QString text;
        for (const uint point : sequence)
            text.append(QChar::fromUcs4(char32_t(point)));
        QList<uint> composed = text.normalized(QString::NormalizationForm_C).toUcs4();
        if (composed.size() > sequence.size())
            composed = sequence;
        for (const uint point : composed) {
            const int code = encodeChar(char32_t(point));
            bytes.append(code < 0 ? kReplacementByte : char(code));
        }
        start = end;
    }
    return bytes;
}

QString fromByteText(const QByteArray& bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char b : bytes)
        *out++ = decodeByte(quint8(b));
    return text;
}

QString hexText(quint8 byte)
{
    return QString::number(byte, 16).toUpper();
}

QChar logChar(quint8 byte)
{
    if (byte < 0x20)
        return QChar(char16_t(0x2400 + byte));
    if (byte == 0x7F)
        return QChar(char16_t(0x2421));
    return decodeByte(byte);
}

QString logText(const QByteArray& bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char b : bytes)
        *out++ = logChar(quint8(b));
    return text;
}

}  // namespace protocol
