// SPDX-License-Identifier: MIT
#include "serial/portnaming.h"

namespace serial {

// On Windows the number a technician types is the COM number itself: no
// aliases, no ordering. Whether COM<N> exists, the opening tells.
std::optional<PortLocation> locatePort(int number)
{
    if (number < 1)
        return std::nullopt;
    return PortLocation{QStringLiteral("COM%1").arg(number), {}};
}

bool portAliasesApply()
{
    return false;
}

}  // namespace serial
