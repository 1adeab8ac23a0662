// SPDX-License-Identifier: MIT
#include "edition/descriptorlimit.h"

#include <cerrno>
#include <cstring>
#include <sys/resource.h>

namespace edition {

QString makeDescriptorRoom()
{
    constexpr rlim_t kNeeded = kDescriptorsNeeded;
    rlimit limit{};
    // An unreadable limit counts as enough room, so a failed getrlimit also returns empty.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= kNeeded)
        return {};
    // Only the soft limit is raised here, and it cannot pass the hard one: with 128 soft and 200
    // hard, 256 is out of reach.
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < kNeeded)
        return QStringLiteral("o limite de arquivos abertos (ulimit -n) é %1 e o limite rígido (ulimit -Hn), %2, não "
                              "deixa subi-lo aos %3 de que o programa precisa.")
            .arg(limit.rlim_cur)
            .arg(limit.rlim_max)
            .arg(kNeeded);
    // Kept for the message below, because rlim_cur is overwritten before setrlimit can fail. From
    // 128 soft and 4096 hard, the call asks for 256 and leaves 4096 as it is.
    const rlim_t before = limit.rlim_cur;
    limit.rlim_cur = kNeeded;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
        return QStringLiteral(
                   "o limite de arquivos abertos (ulimit -n) é %1 e o sistema não deixa subi-lo aos %2 de que "
                   "o programa precisa (%3).")
            .arg(before)
            .arg(kNeeded)
            .arg(QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}

}  // namespace edition
