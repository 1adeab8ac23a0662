// SPDX-License-Identifier: MIT
#include "serial/useridentity.h"

#include <pwd.h>
#include <unistd.h>

uint EffectiveUserId()
{
    return ::geteuid();
}

QString EffectiveUserName()
{
    if (const passwd* entry = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return QString::number(::geteuid());
}
