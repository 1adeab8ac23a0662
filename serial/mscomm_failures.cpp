// SPDX-License-Identifier: MIT
// How the serial control meets failures on the open device: those of its
// own operations, thrown, and those Qt reports outside them, emitted once.
#include "serial/mscomm.h"

#include "serial/errortranslation.h"
#include "serial/lineprobe.h"

#include <QMetaObject>
#include <QScopedValueRollback>
#include <cerrno>

namespace serial {

void MSComm::requireLiveDevice() const
{
    if (!open_)
        throw CommError(CommErrorCode::PortNotOpen);
    if (gone_)
        throw CommError(CommErrorCode::DeviceGone, device_);
}

void MSComm::handlePortError(QSerialPort::SerialPortError error)
{
    // Qt reports at once after the failing call, so the error is still its own.
    const int systemError = lastSystemError();
    if (error == QSerialPort::NoError)
        return;
    systemError_ = systemError;
    if (inOperation_ || !open_ || gone_)
        return;
    // A write the driver could not take yet; Qt tries again when it can. A
    // hang-up can bring the same errno, as Qt reads nothing from the device
    // and reports whatever errno an earlier call left. Whatever Qt calls a
    // failure on a device that has hung up, the device is gone.
    const bool hungUp = probeHangUp(port_->handle());
    if (isDeferredWrite(error, systemError) && !hungUp)
        return;
    reportAsynchronously(
        portFailure(hungUp ? CommErrorCode::DeviceGone : portFailureCode(error, CommErrorCode::IoError), systemError));
}

void MSComm::handleHangUp()
{
    if (!open_ || gone_)
        return;
    reportAsynchronously(CommError(CommErrorCode::DeviceGone, device_, QStringLiteral("the device hung up"),
                                   lostDeviceCause(EIO, probeLostDeviceNode(device_))));
}

void MSComm::reportAsynchronously(const CommError& failure)
{
    // Once the device is gone QSerialPort reports the error on every turn of
    // the event loop, or reads on every turn; closing on the first report ends that.
    dropDevice();
    const auto reportFailure = [this, failure] { emit failed(failure); };
    QMetaObject::invokeMethod(this, reportFailure, Qt::QueuedConnection);
}

void MSComm::throwPortFailure(CommErrorCode operationCode)
{
    const CommErrorCode code =
        probeHangUp(port_->handle()) ? CommErrorCode::DeviceGone : portFailureCode(port_->error(), operationCode);
    // A line that Qt refuses without asking the device is refused all the same.
    const CommError failure =
        portFailure(code, systemError_ == 0 && code == CommErrorCode::InvalidSettings ? EINVAL : systemError_);
    if (failure.code() == CommErrorCode::DeviceGone)
        dropDevice();
    throw failure;
}

CommError MSComm::portFailure(CommErrorCode code, int systemError) const
{
    if (code == CommErrorCode::DeviceGone)
        systemError = lostDeviceCause(systemError, probeLostDeviceNode(device_));
    return CommError(code, device_, port_->errorString(), systemError);
}

void MSComm::dropDevice()
{
    gone_ = true;
    hangUpWatch_.stop();
    if (port_->isOpen()) {
        const QScopedValueRollback guard(inOperation_, true);
        port_->close();
    }
}

}  // namespace serial
