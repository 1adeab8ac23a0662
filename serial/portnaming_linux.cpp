// SPDX-License-Identifier: MIT
#include "serial/portnaming.h"

#include <QFileInfo>
#include <QSerialPortInfo>
#include <QStringList>
#include <algorithm>

std::optional<PortLocation> LocatePort(int number)
{
    if (number < 1)
        return std::nullopt;
    const QString alias = AliasPath(number);
    const QFileInfo aliasInfo(alias);
    if ((aliasInfo.isSymLink() || aliasInfo.exists()) && AliasesUsable())
        return PortLocation{aliasInfo.canonicalFilePath(), alias};

    QStringList devices;
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts())
        devices << port.systemLocation();
    std::sort(devices.begin(), devices.end(), NaturalLess);
    if (number > devices.size())
        return std::nullopt;
    return PortLocation{devices.at(number - 1), {}};
}

bool PortAliasesApply()
{
    return true;
}
