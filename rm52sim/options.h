// SPDX-License-Identifier: MIT
#pragma once

#include "rm52sim/terminal.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace rm52sim {

struct SimOptions {
    bool help = false;
    int port = 0;
    bool print = false;  // plain mode asked for; it is also taken when stdout is no terminal
    QByteArray send;     // sent at start and, with everyMs, again and again
    int everyMs = 0;
    TerminalOptions terminal;
};

// A command line the simulator cannot run with; what() says why.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString& message);
};

// Parses the arguments (the program name first). Throws UsageError.
SimOptions parseOptions(const QStringList& arguments);

// The text of --help.
QString helpText();

// The bytes of a --send text: characters as Windows-1252 bytes, with the
// escapes \xHH (any byte), \n, \r, \t, \e (ESC) and \\. Throws UsageError.
QByteArray parseSendBytes(const QString& text);

}  // namespace rm52sim
