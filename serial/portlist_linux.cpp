// SPDX-License-Identifier: MIT
#include "serial/portlist.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>
#include <optional>
#include <utility>

std::map<int, PortLocation> NamedPorts(int highest)
{
    std::map<int, PortLocation> ports;
    if (!AliasesReadable())
        return ports;
    for (int number = 1; number <= highest; ++number) {
        std::optional<PortLocation> location = LocatePort(number);
        if (!location)
            break;
        ports.emplace(number, *std::move(location));
    }
    static const QRegularExpression aliasName(QStringLiteral("^com([1-9][0-9]{0,8})$"));
    const QStringList entries =
        QDir(AliasDirectory()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        const QRegularExpressionMatch match = aliasName.match(entry);
        const int number = match.hasMatch() ? match.captured(1).toInt() : 0;
        if (number == 0 || number > highest || ports.contains(number))
            continue;
        if (std::optional<PortLocation> location = LocatePort(number))
            ports.emplace(number, *std::move(location));
    }
    return ports;
}
