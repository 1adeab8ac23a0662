// SPDX-License-Identifier: MIT
#include "serial/linesettings.h"

#include <QRegularExpression>
#include <QStringList>
#include <initializer_list>
#include <utility>

namespace serial {

namespace {

// Matches the whole key, case included, so the caller trims it and raises its case first. An empty
// or unlisted key gives nullopt.
template <typename Value>
std::optional<Value> lookup(const QString& key, std::initializer_list<std::pair<QStringView, Value>> table)
{
    for (const auto& [name, value] : table) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

}  // namespace

// MSComm::applySettings parses the stored text again and dereferences the result unchecked, so the
// text returned here must itself always parse.
std::optional<LineSettings> parseLineSettings(const QString& text)
{
    // Empty fields are kept: "9600,N,8," has four fields and fails later at the stop bits, while
    // "9600,N,8" has three and fails here.
    const QStringList fields = text.split(u',');
    if (fields.size() != 4)
        return std::nullopt;

    // toInt alone would take a sign, as in "+9600"; the pattern allows digits only. toInt still
    // catches overflow (2147483648 clears ok), and the last test refuses 0.
    static const QRegularExpression kDigits(QStringLiteral("^[0-9]+$"));
    const QString baudText = fields.at(0).trimmed();
    bool ok = false;
    const qint32 baud = baudText.toInt(&ok);
    if (!kDigits.match(baudText).hasMatch() || !ok || baud < 1)
        return std::nullopt;

    const QString parityText = fields.at(1).trimmed().toUpper();
    const QString dataText = fields.at(2).trimmed();
    const QString stopText = fields.at(3).trimmed();
    const auto parity = lookup<QSerialPort::Parity>(parityText,
                                                    {{u"N", QSerialPort::NoParity},
                                                     {u"E", QSerialPort::EvenParity},
                                                     {u"O", QSerialPort::OddParity},
                                                     {u"M", QSerialPort::MarkParity},
                                                     {u"S", QSerialPort::SpaceParity}});
    const auto dataBits = lookup<QSerialPort::DataBits>(dataText,
                                                        {{u"5", QSerialPort::Data5},
                                                         {u"6", QSerialPort::Data6},
                                                         {u"7", QSerialPort::Data7},
                                                         {u"8", QSerialPort::Data8}});
    const auto stopBits = lookup<QSerialPort::StopBits>(
        stopText, {{u"1", QSerialPort::OneStop}, {u"1.5", QSerialPort::OneAndHalfStop}, {u"2", QSerialPort::TwoStop}});
    if (!parity || !dataBits || !stopBits)
        return std::nullopt;

    // The baud is written from its number, so leading zeros go: " 09600,n, 8,1" becomes
    // "9600,N,8,1".
    const QString normalized = QStringLiteral("%1,%2,%3,%4").arg(baud).arg(parityText, dataText, stopText);
    return LineSettings{baud, *parity, *dataBits, *stopBits, normalized};
}

}  // namespace serial
