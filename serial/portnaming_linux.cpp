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

// Whether the kernel leaves the device a port: not when it is a serial-core
// device with no UART behind it. Its type is read from sysfs, so the device
// itself is never opened; a type that cannot be read says nothing.
bool mayBePort(const QString& ttyClass, const QString& device)
{
    QFile type(ttyClass + u'/' + QFileInfo(device).fileName() + QStringLiteral("/type"));
    if (!type.open(QIODevice::ReadOnly))
        return true;
    bool isNumber = false;
    const int value = type.readAll().trimmed().toInt(&isNumber);
    return !isNumber || value != 0;
}

}  // namespace

QStringList numberedPorts(QStringList listed, const QString& ttyClass)
{
    listed.removeIf([&](const QString& device) { return !mayBePort(ttyClass, device); });
    std::sort(listed.begin(), listed.end(), naturalLess);
    return listed;
}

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

    // Qt lists the 8250's devices with no UART behind them or not by its
    // version and the kernel's (Qt 6.4.2 on Linux 6.1 leaves them out, Qt
    // 6.8.2 on Linux 6.12 lists them): the numbers count them on neither.
    // test_realcontrol's machinePortsCountOnlyRealOnes checks it on each.
    QStringList listed;
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts())
        listed << port.systemLocation();
    const QStringList devices = numberedPorts(listed, QStringLiteral("/sys/class/tty"));
    if (number > devices.size())
        return std::nullopt;
    return PortLocation{devices.at(number - 1), {}};
}

bool portAliasesApply()
{
    return true;
}

}  // namespace serial
