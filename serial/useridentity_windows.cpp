// SPDX-License-Identifier: MIT
#include "serial/useridentity.h"

#include <QDir>
#include <QFileInfo>
#include <iterator>
#include <windows.h>

namespace serial {

uint effectiveUserId()
{
    // Qt gives no owner ids on Windows: every file's owner id is this value,
    // so the owner check neither passes nor fails on it.
    return QFileInfo(QDir::homePath()).ownerId();
}

QString effectiveUserName()
{
    wchar_t name[256 + 1];
    DWORD size = DWORD(std::size(name));
    if (::GetUserNameW(name, &size) && size > 0)
        return QString::fromWCharArray(name, int(size) - 1);
    return QStringLiteral("user");
}

QByteArray effectiveUserNameBytes()
{
    // Windows holds names as UTF-16 text: every one comes back whole.
    return effectiveUserName().toUtf8();
}

GroupMembership effectiveUserMembership(uint)
{
    // COM ports have no group of their own.
    return GroupMembership::None;
}

}  // namespace serial
