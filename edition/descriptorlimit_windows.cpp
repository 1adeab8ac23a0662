// SPDX-License-Identifier: MIT
#include "edition/descriptorlimit.h"

namespace edition {

// A Windows process has no limit of open handles to raise.
QString makeDescriptorRoom()
{
    return {};
}

}  // namespace edition
