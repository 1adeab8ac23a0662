// SPDX-License-Identifier: MIT
#include "serial/aliasfolder.h"

#include "serial/useridentity.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

namespace {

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
    if (info.ownerId() != EffectiveUserId()) {
        const QString owner = info.owner().isEmpty() ? QString::number(info.ownerId()) : info.owner();
        return QStringLiteral("%1 belongs to %2, not to %3").arg(folder, owner, EffectiveUserName());
    }
    if (info.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther))
        return QStringLiteral("others may write to %1 (mode %2)").arg(folder, ModeText(info.permissions()));
    return {};
}

}  // namespace

QString AliasDirectory()
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime = QDir::tempPath() + QStringLiteral("/runtime-") + EffectiveUserName();
    return runtime + QStringLiteral("/visor");
}

QString AliasDirectoryUnnamed()
{
    // Qt holds paths as text: bytes that are no text in the system's
    // encoding would turn into another path.
    const auto named = [](const QByteArray& bytes) { return QFile::encodeName(QFile::decodeName(bytes)) == bytes; };
    if (qEnvironmentVariableIsSet("XDG_RUNTIME_DIR") && !qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return named(qgetenv("XDG_RUNTIME_DIR")) ? QString() : QStringLiteral("XDG_RUNTIME_DIR");
    if (qEnvironmentVariableIsSet("TMPDIR") && !named(qgetenv("TMPDIR")))
        return QStringLiteral("TMPDIR");
    if (!named(EffectiveUserNameBytes()))
        return QStringLiteral("the user's name");
    return {};
}

QString AliasDirectoryProblem()
{
    const QString aliases = AliasDirectory();
    for (const QString& folder : {QFileInfo(aliases).path(), aliases}) {
        QString problem = FolderProblem(folder);
        if (!problem.isEmpty())
            return problem;
    }
    return {};
}

namespace {

// Says each reason once, however often the aliases are looked at.
void SayOnce(const QString& text)
{
    static QMutex mutex;
    static QSet<QString> said;
    const QMutexLocker lock(&mutex);
    if (!said.contains(text)) {
        said.insert(text);
        qWarning().noquote() << text;
    }
}

}  // namespace

bool AliasesReadable()
{
    const QString unnamed = AliasDirectoryUnnamed();
    if (unnamed.isEmpty())
        return true;
    SayOnce(QStringLiteral("Port aliases cannot be read: %1 holds bytes that are not valid in the system's "
                           "encoding; every port number is refused.")
                .arg(unnamed));
    return false;
}

bool AliasesUsable()
{
    const QString problem = AliasDirectoryProblem();
    if (problem.isEmpty())
        return true;
    SayOnce(QStringLiteral("Port aliases in %1 are ignored: %2.").arg(AliasDirectory(), problem));
    return false;
}

QString AliasPath(int number)
{
    return AliasDirectory() + QStringLiteral("/com") + QString::number(number);
}
