// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

class QProcess;

// The test program run again as a child process, for a part the test cannot
// play in its own process: a second program on the same ports, or a program
// that ends. The child's main asks childPart() before it runs any test.

// The part this process plays when it is such a child.
std::optional<QString> childPart();

struct ChildOutcome {
    bool ended = false;  // finished by the deadline, normally, with exit code 0
    QString failure;     // otherwise, what went wrong
    QByteArray output;   // what it wrote to standard output; standard error goes to the test's
};

// Starts the test program as child playing part, with these environment
// variables besides the test's own, for a caller that talks to it while it
// runs: its standard input and output are the caller's to use, its standard
// error goes to the test's.
void startAsChild(QProcess& child, const QString& part, const QList<std::pair<QString, QString>>& environment);

// Runs the test program as a child playing part, with these environment
// variables besides the test's own, and waits up to patienceMs for its end.
ChildOutcome runAsChild(const QString& part, const QList<std::pair<QString, QString>>& environment, int patienceMs);
