// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace rm52sim {

// The alias of port N where the console's serial layer looks it up
// (aliasPath), a symbolic link to the device, for as long as this object
// lives. A stale alias (its device gone) is replaced; an alias whose device is
// live is refused. Missing folders are made for the user alone; a folder the
// console would not trust (aliasDirectoryProblem) is refused. On destruction
// the alias is removed if it still points to the device.
class PortAlias {
public:
    PortAlias(int port, const QString& device);  // throws std::runtime_error
    ~PortAlias();
    PortAlias(const PortAlias&) = delete;
    PortAlias& operator=(const PortAlias&) = delete;

    const QString& path() const { return path_; }
    // The device a stale alias pointed to, when one was replaced.
    const QString& replacedTarget() const { return replacedTarget_; }

private:
    QString path_;
    QString device_;
    QString replacedTarget_;
};

}  // namespace rm52sim
