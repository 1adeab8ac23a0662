// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <sys/types.h>

// Another program that holds a device open behind the console's back, as a
// generic terminal program may: a child of the test that opens the device
// and waits until it is ended. Linux only.
class HoldingProcess {
public:
    enum class Hold {
        Plain,         // no lock file, no exclusive use
        FileLock,      // flock() on the device, as some terminal programs take
        ExclusiveUse,  // TIOCEXCL, which refuses later openings but by root
    };

    HoldingProcess(const QString& path, Hold hold);
    ~HoldingProcess();
    HoldingProcess(const HoldingProcess&) = delete;
    HoldingProcess& operator=(const HoldingProcess&) = delete;

    // False when the child could not open and hold the device; error() says why.
    bool isHolding() const { return error_.isEmpty(); }
    QString error() const { return error_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    // The holder lets go when a byte comes down it.
    int release_ = -1;
    QString error_;
};
