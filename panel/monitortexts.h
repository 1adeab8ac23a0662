// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QCheckBox;

namespace monitor {
struct ChunkOutcome;
}

// How the receive monitor's window reads its echo option and words what the
// monitor could not do.

// The echo option echoes only when ticked; unticked and greyed do not.
bool EchoTicked(const QCheckBox& eco);

// For an outcome that left a counter uncounted: which one, by its label
// ("Nack", "Erro"), in Portuguese.
QString UncountedText(const monitor::ChunkOutcome& outcome);
