// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

// A program ended by the system (SIGTERM, SIGINT, SIGHUP), as a test of the
// windows' children sees it. Linux only.

// The lock files Qt SerialPort 6.4 keeps for an open device, LCK..<name> in
// one of its lock folders, that exist now.
QStringList serialLockFiles(const QString& device);

// In a child: raises signal, then runs the event loop. Returns 3 when the
// program has not ended by patienceMs.
int raiseAndAwaitEnd(int signal, int patienceMs);

// The signal a test row names: "SIGTERM", "SIGINT" or "SIGHUP"; 0 for any
// other text.
int signalNamed(const QString& name);
