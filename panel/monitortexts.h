// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QCheckBox;

namespace monitor {
struct ChunkOutcome;
}

namespace panel {

// How the receive monitor's window reads its echo option and words what the
// monitor could not do.

// The echo option echoes only when ticked; unticked and greyed do not.
bool echoTicked(const QCheckBox& eco);

// For an outcome that left a counter uncounted: which one, by its label
// ("Nack", "Erro"), in Portuguese.
QString uncountedText(const monitor::ChunkOutcome& outcome);

}  // namespace panel
