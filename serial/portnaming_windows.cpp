// SPDX-License-Identifier: MIT
#include "serial/portnaming.h"

// On Windows the number a technician types is the COM number itself: no
// aliases, no ordering. Whether COM<N> exists, the opening tells.
std::optional<PortLocation> LocatePort(int number)
{
    if (number < 1)
        return std::nullopt;
    return PortLocation{QStringLiteral("COM%1").arg(number), {}};
}

bool PortAliasesApply()
{
    return false;
}
