// SPDX-License-Identifier: MIT
#pragma once

#include "linekit/pseudoterminal.h"

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

namespace linekit {

// Tells when the far end of a pseudo-terminal has bytes, for a far end
// served from an event loop (the simulator, the tests' terminal model). While
// nobody holds the device end, the far end hangs up and would be readable at
// every turn with nothing to read: then it is looked at on a timer instead,
// until someone opens the device end again.
class FarEndNotifier : public QObject {
    Q_OBJECT

public:
    explicit FarEndNotifier(const linekit::PseudoTerminal& line, QObject* parent = nullptr);

    // Takes what the far end holds now. Throws std::system_error when the
    // far end fails for another reason than nobody holding the device end.
    QByteArray readAll();

signals:
    void readyRead();

private:
    void lookAgain();

    const linekit::PseudoTerminal& line_;
    QSocketNotifier notifier_;
    QTimer heldAgain_;
};

}  // namespace linekit
