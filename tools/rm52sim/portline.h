// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace rm52sim {

// A pseudo-terminal in raw mode. The simulator works the master side; the
// slave side is the port the console opens. The slave stays open here too,
// so that the console may close and reopen the port without the master
// seeing a hang-up.
class PseudoTerminal {
public:
    PseudoTerminal();  // throws std::system_error
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    int master() const { return master_; }
    const QString& device() const { return device_; }

private:
    int master_ = -1;
    int slave_ = -1;
    QString device_;
};

// The alias of port N where the console's serial layer looks it up
// (AliasPath), a symbolic link to the device, for as long as this object lives. A stale alias (its device gone)
// is replaced; an alias whose device is live is refused. Missing folders are
// made for the user alone; a folder the console would not trust
// (AliasDirectoryProblem) is refused. On destruction the alias is removed if
// it still points to the device.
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
