// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>
#include <functional>
#include <optional>

namespace serial {

// The 512-byte transmit buffer: what it holds is Qt's own queue plus the
// driver's, and asking the driver costs a system call. Only Qt moves bytes
// from its queue into the driver's, so while Qt's queue holds what it held
// when the driver was asked, plus what was written since, the driver's
// queue can only have drained: the count asked then still bounds it, and
// an echo per received byte costs no system call.
class TransmitBudget {
public:
    static constexpr int kSize = 512;

    // Whether Held may use the driver's count asked earlier.
    enum class DriverCount { Remembered, AskedAnew };

    // Asks the driver how many bytes it holds; may throw.
    using AskDriver = std::function<qint64()>;

    // What the buffer holds, as an upper bound, with qtQueued the bytes in
    // Qt's queue now.
    qint64 held(qint64 qtQueued, DriverCount count, const AskDriver& askDriver);
    // Whether bytes more fit besides held.
    static bool fits(qsizetype bytes, qint64 held) { return bytes <= kSize - held; }
    // After a write of written bytes, with Qt's queue before and after it.
    void wrote(qint64 queuedBefore, qint64 written, qint64 queuedAfter);
    // After Qt was asked to pass its queue on to the driver, with its queue
    // before and after.
    void passedOn(qint64 queuedBefore, qint64 queuedAfter);
    // Forgets the driver's count (the port closed or opened).
    void forget();

private:
    // The driver's output queue as last asked, and Qt's own queue as it
    // stood after that (with what was written since).
    std::optional<qint64> driverQueue_;
    qint64 qtQueueSinceAsked_ = 0;
};

}  // namespace serial
