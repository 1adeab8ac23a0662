// SPDX-License-Identifier: MIT
#include "serial/portnaming.h"

#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// The device an alias leads to, through every link on the way.
PortLocation FollowAlias(const QString& alias)
{
    char resolved[PATH_MAX];
    if (!::realpath(QFile::encodeName(alias).constData(), resolved))
        return {{}, alias, errno};
    const QByteArray bytes(resolved);
    const QString device = QFile::decodeName(bytes);
    // A device Qt cannot name as the system does would be another path.
    if (QFile::encodeName(device) != bytes)
        return {{}, alias, EILSEQ};
    return {device, alias};
}

}  // namespace

std::optional<PortLocation> LocatePort(int number)
{
    if (number < 1)
        return std::nullopt;
    const QString alias = AliasPath(number);
    if (!AliasesReadable())
        return PortLocation{{}, alias, EILSEQ};
    const QFileInfo aliasInfo(alias);
    if ((aliasInfo.isSymLink() || aliasInfo.exists()) && AliasesUsable())
        return FollowAlias(alias);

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
