// SPDX-License-Identifier: MIT
#include "linekit/aliaslink.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <system_error>
#include <unistd.h>

namespace linekit {

namespace {

// Makes a symbolic link by trying first and examining the place only when symlink finds it taken.
// A link that may give way is removed and the attempt repeated; other failures throw.
[[noreturn]] void throwErrno(const QString& what)
{
    throw std::system_error(errno, std::generic_category(), what.toStdString());
}

}  // namespace

AliasResult linkAlias(const QString& path, const QString& target, AliasReplace replace)
{
    const QByteArray link = QFile::encodeName(path);
    const QByteArray to = QFile::encodeName(target);
    AliasResult result;
    while (::symlink(to.constData(), link.constData()) < 0) {
        if (errno != EEXIST)
            throwErrno(QStringLiteral("cannot create the alias %1").arg(path));
        if (!QFileInfo(path).isSymLink())
            return {AliasOutcome::NotALink, {}};
        // The target comes back as an absolute path, so a relative one is judged from the link's
        // folder.
        result.previous = QFile::symLinkTarget(path);
        if (replace == AliasReplace::Stale && QFileInfo::exists(result.previous))
            return {AliasOutcome::InUse, result.previous};
        // ENOENT means the link has already gone, so the loop just tries again.
        if (::unlink(link.constData()) < 0 && errno != ENOENT)
            throwErrno(QStringLiteral("cannot remove the alias %1").arg(path));
    }
    return result;
}

}  // namespace linekit
