// SPDX-License-Identifier: MIT
#include "serial/portnaming.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSerialPortInfo>
#include <QSet>
#include <QStringList>
#include <algorithm>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace {

QString UserName()
{
#ifdef Q_OS_UNIX
    if (const passwd* entry = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return QString::number(::geteuid());
#else
    return qEnvironmentVariable("USERNAME");
#endif
}

// The permission bits as chmod writes them, e.g. "0775".
QString ModeText(QFileDevice::Permissions permissions)
{
    const auto bits = [permissions](QFileDevice::Permission read, QFileDevice::Permission write,
                                    QFileDevice::Permission execute) {
        return (permissions.testFlag(read) ? 4 : 0) + (permissions.testFlag(write) ? 2 : 0)
             + (permissions.testFlag(execute) ? 1 : 0);
    };
    return QStringLiteral("0%1%2%3")
        .arg(bits(QFileDevice::ReadOwner, QFileDevice::WriteOwner, QFileDevice::ExeOwner))
        .arg(bits(QFileDevice::ReadGroup, QFileDevice::WriteGroup, QFileDevice::ExeGroup))
        .arg(bits(QFileDevice::ReadOther, QFileDevice::WriteOther, QFileDevice::ExeOther));
}

// Why folder may not hold the user's aliases; empty when it may or is not there.
QString FolderProblem(const QString& folder)
{
    const QFileInfo info(folder);
    if (info.isSymLink())
        return QStringLiteral("%1 is a symbolic link").arg(folder);
    if (!info.exists())
        return {};
    if (!info.isDir())
        return QStringLiteral("%1 is not a folder").arg(folder);
#ifdef Q_OS_UNIX
    if (info.ownerId() != ::geteuid()) {
        const QString owner = info.owner().isEmpty() ? QString::number(info.ownerId()) : info.owner();
        return QStringLiteral("%1 belongs to %2, not to %3").arg(folder, owner, UserName());
    }
#endif
    if (info.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther))
        return QStringLiteral("others may write to %1 (mode %2)").arg(folder, ModeText(info.permissions()));
    return {};
}

// Whether an alias may be read; when not, says why once for each reason.
bool AliasesUsable()
{
    const QString problem = AliasDirectoryProblem();
    if (problem.isEmpty())
        return true;
    static QMutex mutex;
    static QSet<QString> said;
    const QMutexLocker lock(&mutex);
    if (!said.contains(problem)) {
        said.insert(problem);
        qWarning().noquote() << QStringLiteral("Port aliases in %1 are ignored: %2.").arg(AliasDirectory(), problem);
    }
    return false;
}

// Length of the run of digits (or of non-digits) starting at from.
qsizetype RunLength(const QString& text, qsizetype from)
{
    const bool digits = text.at(from).isDigit();
    qsizetype end = from;
    while (end < text.size() && text.at(end).isDigit() == digits)
        ++end;
    return end - from;
}

// Compares two runs of digits by value: leading zeros dropped, then the
// longer is larger, then digit by digit.
int CompareNumbers(QStringView a, QStringView b)
{
    while (a.size() > 1 && a.front() == u'0')
        a = a.mid(1);
    while (b.size() > 1 && b.front() == u'0')
        b = b.mid(1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

}  // namespace

QString AliasDirectory()
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime = QDir::tempPath() + QStringLiteral("/runtime-") + UserName();
    return runtime + QStringLiteral("/visor");
}

QString AliasDirectoryProblem()
{
    if (!qEnvironmentVariable("XDG_RUNTIME_DIR").isEmpty())
        return {};
    const QString aliases = AliasDirectory();
    for (const QString& folder : {QFileInfo(aliases).path(), aliases}) {
        QString problem = FolderProblem(folder);
        if (!problem.isEmpty())
            return problem;
    }
    return {};
}

QString AliasPath(int number)
{
    return AliasDirectory() + QStringLiteral("/com") + QString::number(number);
}

bool NaturalLess(const QString& a, const QString& b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const qsizetype runA = RunLength(a, i);
        const qsizetype runB = RunLength(b, j);
        const QStringView partA = QStringView(a).mid(i, runA);
        const QStringView partB = QStringView(b).mid(j, runB);
        const bool numbers = a.at(i).isDigit() && b.at(j).isDigit();
        const int order = numbers ? CompareNumbers(partA, partB) : partA.compare(partB);
        if (order != 0)
            return order < 0;
        i += runA;
        j += runB;
    }
    if ((i < a.size()) != (j < b.size()))
        return j < b.size();
    return a < b;
}

std::optional<PortLocation> LocatePort(int number)
{
    if (number < 1)
        return std::nullopt;
#ifdef Q_OS_WIN
    return PortLocation{QStringLiteral("COM") + QString::number(number), {}};
#else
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
#endif
}
