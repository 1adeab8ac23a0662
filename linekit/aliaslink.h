// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The one way the simulator, the tests and the benchmarks give a port number
// a device: a symbolic link at the alias path (serial/aliasfolder.h's
// aliasPath) to the device.
namespace linekit {

// Which link already at the alias's place may give way to the new one.
enum class AliasReplace {
    Stale,  // only a link whose target no longer exists
    Any,    // any link, whatever it points to
};

enum class AliasOutcome {
    Linked,    // the link is in place
    NotALink,  // something that is no symbolic link holds the place
    InUse,     // a link to something that exists holds the place (Stale only)
};

struct AliasResult {
    AliasOutcome outcome = AliasOutcome::Linked;
    // The target of the link that held the place: the one replaced, or the
    // one in use.
    QString previous;
};

// Links path to target. Throws std::system_error when the system refuses.
AliasResult linkAlias(const QString& path, const QString& target, AliasReplace replace);

}  // namespace linekit
