// SPDX-License-Identifier: MIT
#include "edition/windowsystem.h"

namespace edition {

// A window program always starts on the desktop of its session.
QString requestedDisplay()
{
    return QStringLiteral("a área de trabalho do Windows");
}

}  // namespace edition
