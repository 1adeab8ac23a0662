// SPDX-License-Identifier: MIT
#include "serial/useridentity.h"

#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace serial {

// Tells who the process acts as, from its effective ids and the user and group databases. For a
// group, the rights the process holds now are looked at first and the databases only after.
uint effectiveUserId()
{
    return ::geteuid();
}

QByteArray effectiveUserNameBytes()
{
    if (const passwd* entry = ::getpwuid(::geteuid()))
        return QByteArray(entry->pw_name);
    return QByteArray::number(::geteuid());
}

QString effectiveUserName()
{
    return QString::fromLocal8Bit(effectiveUserNameBytes());
}

GroupMembership effectiveUserMembership(uint groupId)
{
    // Asked apart, since getgroups need not include the effective group.
    if (::getegid() == groupId)
        return GroupMembership::Active;
    // A size of 0 asks for the count alone.
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(count > 0 ? size_t(count) : 0);
    if (count > 0 && ::getgroups(count, groups.data()) == count) {
        for (const gid_t group : groups) {
            if (group == groupId)
                return GroupMembership::Active;
        }
    }
    const passwd* user = ::getpwuid(::geteuid());
    if (!user)
        return GroupMembership::None;
    // A group's member list often leaves out those who have it as primary group.
    if (user->pw_gid == groupId)
        return GroupMembership::AfterNextLogin;
    const QByteArray name(user->pw_name);
    if (const group* entry = ::getgrgid(groupId)) {
        for (char** member = entry->gr_mem; member && *member; ++member) {
            if (name == *member)
                return GroupMembership::AfterNextLogin;
        }
    }
    return GroupMembership::None;
}

}  // namespace serial
