// SPDX-License-Identifier: MIT
#include "serial/portlist.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>
#include <optional>
#include <utility>

namespace serial {

// Collects ports in two passes: one counts up from 1 until a number has no answer, the other reads
// the alias folder for numbers beyond that gap. With two listed ports, an alias com7 and highest
// 10, the map holds 1, 2 and 7.
std::map<int, PortLocation> namedPorts(int highest)
{
    std::map<int, PortLocation> ports;
    if (!aliasesReadable())
        return ports;
    for (int number = 1; number <= highest; ++number) {
        std::optional<PortLocation> location = locatePort(number);
        if (!location)
            break;
        ports.emplace(number, *std::move(location));
    }
    // Nine digits at most always fit an int; com01 does not match.
    static const QRegularExpression kAliasName(QStringLiteral("^com([1-9][0-9]{0,8})$"));
    // QDir::System keeps links to devices and dangling links.
    const QStringList entries =
        QDir(aliasDirectory()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        const QRegularExpressionMatch match = kAliasName.match(entry);
        const int number = match.hasMatch() ? match.captured(1).toInt() : 0;
        if (number == 0 || number > highest || ports.contains(number))
            continue;
        if (std::optional<PortLocation> location = locatePort(number))
            ports.emplace(number, *std::move(location));
    }
    return ports;
}

}  // namespace serial
