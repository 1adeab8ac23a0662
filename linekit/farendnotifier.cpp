// SPDX-License-Identifier: MIT
#include "linekit/farendnotifier.h"

#include <cerrno>
#include <system_error>
#include <unistd.h>

namespace linekit {
namespace {

// Soon enough for a console that opens the port and sends at once: what it
// sends waits in the pseudo-terminal meanwhile.
constexpr int kHeldAgainMs = 10;

}  // namespace

// Announces bytes at the far end through readyRead and drains them in readAll. When a read reports
// EIO, as Linux does once nobody holds the device, readAll swaps the notifier for a timer, and
// lookAgain swaps back when the device is held again.
FarEndNotifier::FarEndNotifier(const linekit::PseudoTerminal& line, QObject* parent)
    : QObject(parent), line_(line), notifier_(line.farEnd(), QSocketNotifier::Read)
{
    connect(&notifier_, &QSocketNotifier::activated, this, &FarEndNotifier::readyRead);
    heldAgain_.setInterval(kHeldAgainMs);
    connect(&heldAgain_, &QTimer::timeout, this, &FarEndNotifier::lookAgain);
}

QByteArray FarEndNotifier::readAll()
{
    QByteArray bytes;
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(line_.farEnd(), chunk, sizeof chunk);
        if (got > 0) {
            bytes.append(chunk, got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        // The usual way out of the loop, which relies on the descriptor being non-blocking.
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return bytes;
        if (got < 0 && errno == EIO) {
            // Left enabled, it would keep firing on the hung-up line.
            notifier_.setEnabled(false);
            heldAgain_.start();
            return bytes;
        }
        // A read of zero bytes sets no errno, so EPIPE is reported for it.
        throw std::system_error(got == 0 ? EPIPE : errno, std::generic_category(), "reading the line");
    }
}

void FarEndNotifier::lookAgain()
{
    if (!line_.isDeviceHeld())
        return;
    heldAgain_.stop();
    notifier_.setEnabled(true);
}

}  // namespace linekit
