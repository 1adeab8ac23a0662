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

namespace serial {

namespace {

// The device an alias leads to, through every link on the way.
PortLocation followAlias(const QString& alias)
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

std::optional<PortLocation> locatePort(int number)
{
    if (number < 1)
        return std::nullopt;
    const QString alias = aliasPath(number);
    if (!aliasesReadable())
        return PortLocation{{}, alias, EILSEQ};
    const QFileInfo aliasInfo(alias);
    if ((aliasInfo.isSymLink() || aliasInfo.exists()) && aliasesUsable())
        return followAlias(alias);

    QStringList devices;
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts())
        devices << port.systemLocation();
    std::sort(devices.begin(), devices.end(), naturalLess);
    if (number > devices.size())
        return std::nullopt;
    return PortLocation{devices.at(number - 1), {}};
}

bool portAliasesApply()
{
    return true;
}

}  // namespace serial
