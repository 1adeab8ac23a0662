// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

namespace guest {

// rm52sim as the host's end of a guest device: the program in plain mode on
// a runtime folder of its own; QEMU opens the device end it publishes.
class SimulatorEnd {
public:
    // Starts program and waits for its alias; error() says what failed.
    SimulatorEnd(const QString& program, const QString& runtimeFolder);
    ~SimulatorEnd();
    SimulatorEnd(const SimulatorEnd&) = delete;
    SimulatorEnd& operator=(const SimulatorEnd&) = delete;

    QString error() const { return error_; }
    QString devicePath() const { return device_; }
    // What the program printed since the last call.
    QByteArray takeOutput();

private:
    QProcess process_;
    QByteArray output_;
    QString device_;
    QString error_;
};

}  // namespace guest
