// SPDX-License-Identifier: MIT
#include "serial/transmitbudget.h"

namespace serial {

qint64 TransmitBudget::held(qint64 qtQueued, DriverCount count, const AskDriver& askDriver)
{
    if (count == DriverCount::AskedAnew || !driverQueue_ || qtQueued != qtQueueSinceAsked_) {
        // Left unknown if the driver fails to answer.
        driverQueue_.reset();
        driverQueue_ = askDriver();
        qtQueueSinceAsked_ = qtQueued;
    }
    return qtQueued + *driverQueue_;
}

void TransmitBudget::wrote(qint64 queuedBefore, qint64 written, qint64 queuedAfter)
{
    // The bytes wait in Qt's queue; if Qt already passed some on, the
    // driver's count is no longer a bound.
    if (queuedAfter == queuedBefore + written)
        qtQueueSinceAsked_ = queuedAfter;
    else
        driverQueue_.reset();
}

void TransmitBudget::passedOn(qint64 queuedBefore, qint64 queuedAfter)
{
    // What left Qt's queue went into the driver's: the count asked then,
    // plus what went in, still bounds the driver's queue.
    if (driverQueue_ && queuedBefore == qtQueueSinceAsked_ && queuedAfter <= queuedBefore) {
        *driverQueue_ += queuedBefore - queuedAfter;
        qtQueueSinceAsked_ = queuedAfter;
    } else {
        driverQueue_.reset();
    }
}

void TransmitBudget::forget()
{
    driverQueue_.reset();
}

}  // namespace serial
