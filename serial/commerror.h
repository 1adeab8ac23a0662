// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <exception>
#include <optional>

namespace serial {

// Every failure of the serial control carries one of these numbers.
enum class CommErrorCode : int {
    NoDevice =
        8001,  // nothing behind the port number: no alias and no such listed port, or an alias that points nowhere
    AccessDenied = 8002,     // the OS refused the device for lack of permission (not because it is busy)
    NotSerialDevice = 8003,  // the device exists but is not a serial line (no terminal attributes)
    InvalidSettings = 8004,  // a malformed settings text, a value the device refuses, or a negative InputLen
    PortAlreadyOpen =
        8005,  // held by another program (its lock file is taken, or EBUSY), or already open in this control
    InvalidPortNumber = 8006,   // a port number below 1
    PortNotOpen = 8007,         // the operation needs an open port
    TransmitBufferFull = 8008,  // the bytes do not fit what is free of the 512-byte transmit buffer; none was sent
    DeviceGone = 8009,          // the device went away while open; holds until the port is closed and opened again
    IoError = 8010,             // anything else the OS reports
    LockRefused = 8011,         // the lock folder refused the lock file that claims the device
};

// Short Portuguese text of an error, as the windows show it.
QString commErrorText(CommErrorCode code);

// Another program that has a device open.
struct DeviceHolder {
    qint64 pid = 0;
    QString name;  // the program's name as the system lists it
};

class CommError : public std::exception {
public:
    // osDetail: what the OS or QSerialPort said, in English; it goes into
    // what(), for the log only.
    explicit CommError(CommErrorCode code, const QString& device = {}, const QString& osDetail = {},
                       int systemError = 0, const std::optional<DeviceHolder>& holder = std::nullopt,
                       const QString& lockFile = {});
    // An IoError without detail; lets the type travel in a QVariant (queued signals, QSignalSpy).
    CommError() : CommError(CommErrorCode::IoError) {}

    CommErrorCode code() const { return code_; }
    int number() const { return static_cast<int>(code_); }
    QString text() const { return commErrorText(code_); }
    // The device path involved; empty when there was none.
    QString device() const { return device_; }
    // The system's error number (errno) behind the failure; 0 when the
    // failure did not come from the system.
    int systemError() const { return systemError_; }
    // The program seen holding the device, for a port held by another program.
    std::optional<DeviceHolder> holder() const { return holder_; }
    // The lock file that could not be made, for LockRefused; empty otherwise.
    QString lockFile() const { return lockFile_; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    CommErrorCode code_;
    QString device_;
    int systemError_;
    std::optional<DeviceHolder> holder_;
    QString lockFile_;
    QByteArray what_;
};

// What a system error number (errno; on Windows the nearest errno) means, as
// a Portuguese sentence for the windows.
QString systemErrorText(int systemError);

// systemErrorText of the failure's system error; empty when the failure did
// not come from the system.
QString systemCauseText(const CommError& error);

// Which lock file the lock folder refused, in Portuguese, for LockRefused;
// empty for every other failure.
QString lockRefusalText(const CommError& error);

}  // namespace serial

Q_DECLARE_METATYPE(serial::CommError)
