// SPDX-License-Identifier: MIT
#pragma once

#include <QSerialPort>
#include <QString>
#include <optional>

namespace serial {

// A serial line as the settings text "baud,parity,data,stop" gives it.
struct LineSettings {
    qint32 baud;
    QSerialPort::Parity parity;
    QSerialPort::DataBits dataBits;
    QSerialPort::StopBits stopBits;
    // The text in the form "9600,N,8,1".
    QString text;
};

// Reads "baud,parity,data,stop": baud a positive whole number, parity one of
// N E O M S, data 5 to 8, stop 1, 1.5 or 2. Blanks around the fields and
// lower-case parity are accepted. nullopt for anything else.
std::optional<LineSettings> parseLineSettings(const QString& text);

}  // namespace serial
