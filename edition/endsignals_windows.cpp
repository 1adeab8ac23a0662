// SPDX-License-Identifier: MIT
#include "edition/endsignals.h"

namespace edition {

// Windows ends a window program through its window (closeEvent ends it as
// "Sair" does) and releases a port with the process; there is no lock file.
EndSignals::EndSignals(serial::MSComm& port, QObject* parent) : QObject(parent), port_(port) {}

EndSignals::~EndSignals() = default;

}  // namespace edition
