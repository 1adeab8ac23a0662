// SPDX-License-Identifier: MIT
// The receive monitor of the visor1 window: what the serial control
// announces, logged, counted and echoed.

#include "panel/frmpainel.h"

#include "monitor/receive.h"
#include "panel/monitortexts.h"
#include "widgets/counterfield.h"
#include "widgets/logview.h"

#include <QCheckBox>
#include <optional>

// The receive monitor. The chunk is worked out in memory first, so each field
// is touched once however many bytes arrived; the panel ends up exactly as a
// byte-by-byte pass over the fields would leave it.
void FrmPainel::MSComm1_OnComm()
{
    if (MSComm1.CommEvent() != serial::MSComm::kComEvReceive)
        return;
    BufferRx = MSComm1.Input();

    const monitor::ChunkOutcome outcome =
        monitor::processChunk(BufferRx, {Text3->length(), Text6->text(), Text7->text(), panel::echoTicked(*eco)});
    if (outcome.trimLogs) {
        Text3->clear();
        Text2->clear();
    }
    Text2->appendText(outcome.textLogEntry);
    Text3->appendText(outcome.hexLogEntries);
    if (outcome.nakCounter.changed)
        Text6->setText(outcome.nakCounter.text);
    if (outcome.errorCounter.changed)
        Text7->setText(outcome.errorCounter.text);

    // A failed echo must not cost the rest of the chunk: everything is on the
    // panel already. The echoes stop at the first failure, so what reached
    // the line is the echoes of the chunk's first bytes, in order.
    std::optional<serial::CommError> echoFailure;
    try {
        // A line too full for the echoes is reported once, not at every chunk
        // that arrives while it stays full (a few bytes may trickle out
        // meanwhile), and again only after it has drained.
        if (echoesHeldUp_ && !outcome.echoFrames.isEmpty() && MSComm1.OutBufferCount() == 0)
            echoesHeldUp_ = false;
        for (const QByteArray& frame : outcome.echoFrames)
            MSComm1.Output(frame);
    } catch (const serial::CommError& error) {
        echoFailure = error;
    }
    if (echoFailure) {
        const bool full = echoFailure->code() == serial::CommErrorCode::TransmitBufferFull;
        if (!(full && echoesHeldUp_))
            boundary_.report(*echoFailure);
        echoesHeldUp_ = full;
    }

    if (monitor::leftUncounted(outcome))
        boundary_.reportText(panel::uncountedText(outcome));
}
