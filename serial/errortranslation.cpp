// SPDX-License-Identifier: MIT
#include "serial/errortranslation.h"

#include <cerrno>
#include <system_error>

namespace serial {

namespace {

// The text of an error number, the same on every system: the number is an errno
// wherever it came from.
QString errorNumberText(int systemError)
{
    // The generic category reads the number as an errno. On Windows the system category would take
    // it for a Windows error code and give another text.
    return QString::fromStdString(std::generic_category().message(systemError));
}

// What a path that leads to no device is, by the system's error number.
CommErrorCode pathFailureCode(int systemError)
{
    // Shared by device nodes and aliases, so the same cause gives the same code for both. The
    // first group holds the ways a path can fail to resolve. EACCES stays apart because the device
    // may well exist behind a folder the user cannot enter.
    switch (systemError) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
    case EILSEQ:
        return CommErrorCode::NoDevice;
    case EACCES:
        return CommErrorCode::AccessDenied;
    default:
        return CommErrorCode::IoError;
    }
}

}  // namespace

bool isLostDeviceError(QSerialPort::SerialPortError error)
{
    // ResourceError counts as a loss here even when it is just a write put off with EAGAIN. A
    // caller handling a write error has to ask isDeferredWrite first, or a full driver queue would
    // look like a pulled adapter.
    return error == QSerialPort::ReadError || error == QSerialPort::WriteError || error == QSerialPort::ResourceError;
}

CommErrorCode portFailureCode(QSerialPort::SerialPortError error, CommErrorCode operationCode)
{
    // The loss outranks the operation: a WriteError gives DeviceGone whatever operationCode says.
    return isLostDeviceError(error) ? CommErrorCode::DeviceGone : operationCode;
}

bool isDeferredWrite(QSerialPort::SerialPortError error, int systemError)
{
    // Both halves are needed: a ResourceError with another number, such as EIO, is not a write to
    // be tried again.
    return error == QSerialPort::ResourceError && systemError == EAGAIN;
}

std::optional<CommError> deviceNodeFailure(const QString& device, const DeviceNodeProbe& probe)
{
    // The system error is looked at first, because characterDevice describes a node only when the
    // probe could reach one.
    if (probe.systemError != 0)
        return CommError(pathFailureCode(probe.systemError), device, errorNumberText(probe.systemError),
                         probe.systemError);
    // No call failed here, so ENOTTY is supplied to give systemCauseText a fitting sentence.
    if (!probe.characterDevice)
        return CommError(CommErrorCode::NotSerialDevice, device, QStringLiteral("not a character device"), ENOTTY);
    return std::nullopt;
}

CommError aliasFailure(const QString& alias, int systemError)
{
    // The alias path itself is stored as the device, since there is no target to name. ENOENT
    // gives 8001, EACCES 8002.
    return CommError(pathFailureCode(systemError), alias,
                     QStringLiteral("alias leads to no device: %1").arg(errorNumberText(systemError)), systemError);
}

CommError heldDevice(const QString& device, const DeviceHolder& holder)
{
    // The holder goes in twice: as words in the detail for the log, and as a value that holder()
    // returns for the windows.
    return CommError(CommErrorCode::PortAlreadyOpen, device,
                     QStringLiteral("held by %1 (process %2)").arg(holder.name, QString::number(holder.pid)), EBUSY,
                     holder);
}

int lostDeviceCause(int reported, const DeviceNodeProbe& probe)
{
    // The probe outranks the reported number. ENOTDIR means that part of the path has gone too, so
    // both become ENOENT. Other probe errors do not decide the matter.
    if (probe.systemError == ENOENT || probe.systemError == ENOTDIR)
        return ENOENT;
    // With the node still there, a reported ENODEV is kept, while a leftover EAGAIN becomes EIO.
    switch (reported) {
    case EIO:
    case ENXIO:
    case ENODEV:
    case EPROTO:
        return reported;
    default:
        return EIO;
    }
}

CommError driverQueueFailure(const QString& device, int systemError)
{
    // EIO alone counts as a loss in this place; another number, such as EBADF, stays an IoError
    // with its own text.
    const CommErrorCode code = systemError == EIO ? CommErrorCode::DeviceGone : CommErrorCode::IoError;
    return CommError(code, device, errorNumberText(systemError), systemError);
}

CommError openFailure(QSerialPort::SerialPortError error, const QString& device, const QString& detail, int systemError,
                      int accessRefusal, const std::optional<LockRefusal>& lockRefusal)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return CommError(CommErrorCode::NoDevice, device, detail, systemError);
    case QSerialPort::PermissionError:
        // A permission error is settled by elimination, and the order matters: the device's own
        // refusal first, then the lock folder's. Each brings its own error number, which replaces
        // the systemError passed in.
        if (accessRefusal != 0)
            return CommError(CommErrorCode::AccessDenied, device, detail, accessRefusal);
        if (lockRefusal)
            return CommError(CommErrorCode::LockRefused, device, detail, lockRefusal->systemError, std::nullopt,
                             lockRefusal->file);
        // What remains is a device in use. EBUSY is supplied so that the cause shown agrees with
        // the code.
        return CommError(CommErrorCode::PortAlreadyOpen, device, detail, EBUSY);
    case QSerialPort::UnsupportedOperationError:
        return CommError(CommErrorCode::NotSerialDevice, device, detail, systemError);
    case QSerialPort::ResourceError:
        // A node that opens but whose driver answers EIO at once has no
        // device behind it: a serial port with no UART (/dev/ttyS2 on most
        // PCs), a pseudo-terminal whose far end is gone.
        if (systemError == EIO)
            return CommError(CommErrorCode::NoDevice, device, detail, systemError);
        // Unlike portFailureCode, this does not answer DeviceGone for a ResourceError, because the
        // port was not open yet and there was nothing to lose.
        return CommError(CommErrorCode::IoError, device, detail, systemError);
    default:
        return CommError(CommErrorCode::IoError, device, detail, systemError);
    }
}

}  // namespace serial
