// SPDX-License-Identifier: MIT
#include "serial/aliasfolder.h"

#include "serial/useridentity.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

namespace serial {

namespace {

// The permission bits as chmod writes them, e.g. "0775".
QString modeText(QFileDevice::Permissions permissions)
{
    // Adds up one octal digit: read 4, write 2, execute 1. Read and write without execute give 6.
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
QString folderProblem(const QString& folder)
{
    const QFileInfo info(folder);
    // Must come before the other checks, because exists and isDir follow a link. A link that
    // points nowhere would otherwise pass as a folder not made yet.
    if (info.isSymLink())
        return QStringLiteral("%1 is a symbolic link").arg(folder);
    if (!info.exists())
        return {};
    if (!info.isDir())
        return QStringLiteral("%1 is not a folder").arg(folder);
    // Ownership is compared by number, not by name. The name serves the message alone, and the
    // number stands in when the system has no name for the owner.
    if (info.ownerId() != effectiveUserId()) {
        const QString owner = info.owner().isEmpty() ? QString::number(info.ownerId()) : info.owner();
        return QStringLiteral("%1 belongs to %2, not to %3").arg(folder, owner, effectiveUserName());
    }
    // Either write bit is enough to refuse: mode 0775 fails through the group's bit, while 0755
    // passes.
    if (info.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther))
        return QStringLiteral("others may write to %1 (mode %2)").arg(folder, modeText(info.permissions()));
    return {};
}

// Says each reason once, however often the aliases are looked at.
void sayOnce(const QString& text)
{
    // The lock covers both the lookup and the insertion, so two threads with the same text cannot
    // both print it. The full text is the key: the same problem with another path or owner counts
    // as new and is said again.
    static QMutex mutex;
    static QSet<QString> said;
    const QMutexLocker lock(&mutex);
    if (!said.contains(text)) {
        said.insert(text);
        qWarning().noquote() << text;
    }
}

// XDG_RUNTIME_DIR as the base directory rules take it: a relative path is
// invalid and ignored, as if the variable were unset. Empty then.
QByteArray runtimeDirectoryBytes()
{
    // The bytes are returned undecoded because aliasDirectoryUnnamed has to compare them with
    // their round trip through text. A variable set to nothing is handled like an unset one.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || QDir::isAbsolutePath(QFile::decodeName(runtime)))
        return runtime;
    sayOnce(QStringLiteral("XDG_RUNTIME_DIR=%1 é ignorado: não é um caminho absoluto, como as regras de diretórios "
                           "base do XDG exigem.")
                .arg(QFile::decodeName(runtime)));
    return {};
}

}  // namespace

// Builds the name and creates nothing. The environment is read again at each call, so a changed
// variable moves the folder from then on.
QString aliasDirectory()
{
    QString runtime = QFile::decodeName(runtimeDirectoryBytes());
    if (runtime.isEmpty())
        runtime = QDir::tempPath() + QStringLiteral("/runtime-") + effectiveUserName();
    return runtime + QStringLiteral("/visor");
}

QString aliasDirectoryUnnamed()
{
    // Qt holds paths as text: bytes that are no text in the system's
    // encoding would turn into another path.
    const auto named = [](const QByteArray& bytes) { return QFile::encodeName(QFile::decodeName(bytes)) == bytes; };
    // Checks just the parts that go into the path. With a usable XDG_RUNTIME_DIR the answer is
    // final here, since the temporary folder and the user's name play no part; both matter for the
    // fallback alone.
    if (const QByteArray runtime = runtimeDirectoryBytes(); !runtime.isEmpty())
        return named(runtime) ? QString() : QStringLiteral("XDG_RUNTIME_DIR");
    if (qEnvironmentVariableIsSet("TMPDIR") && !named(qgetenv("TMPDIR")))
        return QStringLiteral("TMPDIR");
    if (!named(effectiveUserNameBytes()))
        return QStringLiteral("the user's name");
    return {};
}

QString aliasDirectoryProblem()
{
    const QString aliases = aliasDirectory();
    // The upper folder comes first, for example /run/user/1000 and then /run/user/1000/visor:
    // whoever may write to the upper one could replace the lower. The first problem found is the
    // one returned.
    for (const QString& folder : {QFileInfo(aliases).path(), aliases}) {
        QString problem = folderProblem(folder);
        if (!problem.isEmpty())
            return problem;
    }
    return {};
}

bool aliasesReadable()
{
    const QString unnamed = aliasDirectoryUnnamed();
    if (unnamed.isEmpty())
        return true;
    // This is about the path's bytes alone; ownership and permissions are left to aliasesUsable.
    sayOnce(QStringLiteral("Port aliases cannot be read: %1 holds bytes that are not valid in the system's "
                           "encoding; every port number is refused.")
                .arg(unnamed));
    return false;
}

bool aliasesUsable()
{
    // Looked up afresh at each call, so a corrected mode or owner takes effect at the next one
    // without a restart.
    const QString problem = aliasDirectoryProblem();
    if (problem.isEmpty())
        return true;
    sayOnce(QStringLiteral("Port aliases in %1 are ignored: %2.").arg(aliasDirectory(), problem));
    return false;
}

// Joins text without looking at the disk: number 3 under /run/user/1000 gives
// /run/user/1000/visor/com3, whether or not that alias exists.
QString aliasPath(int number)
{
    return aliasDirectory() + QStringLiteral("/com") + QString::number(number);
}

}  // namespace serial
