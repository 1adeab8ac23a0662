// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

namespace serial {
class MSComm;
}
class QSocketNotifier;

namespace edition {

// Ends the program as "Sair" does (endProgram) when the system asks it to
// end: SIGTERM, SIGINT or SIGHUP (a logout) on Linux, so that the port
// closes and its lock file goes. While at least one lives, those signals no
// longer end the process by themselves. Windows sends a window program no
// such signals and keeps no lock files: there it does nothing.
class EndSignals : public QObject {
    Q_OBJECT

public:
    EndSignals(serial::MSComm& port, QObject* parent);
    ~EndSignals() override;

private:
    serial::MSComm& port_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace edition
