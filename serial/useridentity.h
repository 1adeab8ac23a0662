// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

namespace serial {

// Who runs this process, as the alias folder checks need it.

// The effective user's id.
uint effectiveUserId();

// The effective user's login name; the id as text when it has none.
QString effectiveUserName();

// The same name as the system holds it.
QByteArray effectiveUserNameBytes();

// How the effective user belongs to a group.
enum class GroupMembership {
    Active,          // this process has the group's rights
    AfterNextLogin,  // the group lists the user, but this login began before
    None,
};
GroupMembership effectiveUserMembership(uint groupId);

}  // namespace serial
