// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <optional>

namespace serial {

// A lock folder that refused the lock file claiming a device: one
// implementation per system (portlock_linux.cpp, portlock_windows.cpp).
struct LockRefusal {
    QString file;         // the lock file that could not be made, in its folder as the system names it
    int systemError = 0;  // why the folder refused it (ENOSPC when full)
};

// Asked after Qt refused to open device for a permission error that the
// device's own permissions do not explain: whether the lock folder refused
// the device's lock file, and why. nullopt when a lock file can be made
// there, or when a live process holds it: then another program holds the
// device. Windows takes no lock files: nullopt there.
std::optional<LockRefusal> probeLockRefusal(const QString& device);

}  // namespace serial
