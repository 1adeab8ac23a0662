// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The system's lock folder (/run/lock, /var/lock's target) made to refuse
// lock files, for this process's thread alone: a small file system of its
// own over it, in a mount namespace of the calling thread's own, so that
// the machine's lock folder and every other program stay as they were.
// Linux, as root (making a mount namespace needs it); for as long as it
// lives.
class RefusingLockFolder {
public:
    enum class Refusal {
        Full,           // no space left for a lock file's pid
        NoFileLeft,     // no file can be made at all
        StaleReadOnly,  // read-only, with a dead program's lock file for the device
        HeldWhileFull,  // full, with a live program's lock file for the device
    };

    // device: the device whose lock file StaleReadOnly and HeldWhileFull make.
    RefusingLockFolder(Refusal refusal, const QString& device);
    ~RefusingLockFolder();
    RefusingLockFolder(const RefusingLockFolder&) = delete;
    RefusingLockFolder& operator=(const RefusingLockFolder&) = delete;

    // Why the folder could not be made so; empty when it is.
    QString error() const { return error_; }
    // Whether this process may make one at all; when not, why not.
    static QString unavailable();
    static QString folder() { return QStringLiteral("/run/lock"); }
    // The device's lock file name, LCK..pts_3 for /dev/pts/3.
    static QString lockName(const QString& device);

private:
    QString error_;
    bool mounted_ = false;
    long holder_ = -1;  // the live program of HeldWhileFull
};
