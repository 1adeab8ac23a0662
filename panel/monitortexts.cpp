// SPDX-License-Identifier: MIT
#include "panel/monitortexts.h"

#include "monitor/receive.h"

#include <QCheckBox>

namespace panel {

bool echoTicked(const QCheckBox& eco)
{
    // isChecked() is also true for a greyed (partially checked) box, so the state itself is
    // compared and only a full tick counts.
    return eco.checkState() == Qt::Checked;
}

QString uncountedText(const monitor::ChunkOutcome& outcome)
{
    if (outcome.nakCounter.outOfRange && outcome.errorCounter.outOfRange)
        return QStringLiteral("Os contadores \"Nack\" e \"Erro\" contêm números fora do alcance "
                              "e não foram incrementados.");
    if (outcome.nakCounter.outOfRange)
        return QStringLiteral("O contador \"Nack\" contém um número fora do alcance e não foi incrementado.");
    // Chosen without a test, so the outcome must have a counter out of range; with neither, the
    // text would still name "Erro".
    return QStringLiteral("O contador \"Erro\" contém um número fora do alcance e não foi incrementado.");
}

}  // namespace panel
