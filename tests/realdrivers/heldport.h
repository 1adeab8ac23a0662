// SPDX-License-Identifier: MIT
#pragma once

#include <QProcess>
#include <QString>
#include <optional>

// A port number held open by another program: the test program run again,
// as a child that opens the port with the serial control, says so, and
// holds it until its standard input closes. Each test program's main asks
// holdPortPart() first.
class HeldPort {
public:
    explicit HeldPort(int port);
    ~HeldPort();
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;

    // Empty once the child holds the port, otherwise why it does not.
    QString error() const { return error_; }

private:
    QProcess child_;
    QString error_;
};

// The child's part when this process is such a child: its exit status.
std::optional<int> holdPortPart(int argc, char* argv[]);
