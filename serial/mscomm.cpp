// SPDX-License-Identifier: MIT
#include "serial/mscomm.h"

#include "serial/portnaming.h"

#include <QFile>
#include <QMetaObject>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QStringList>
#include <cerrno>
#include <initializer_list>
#include <optional>
#include <utility>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

struct LineSettings {
    qint32 baud;
    QSerialPort::Parity parity;
    QSerialPort::DataBits dataBits;
    QSerialPort::StopBits stopBits;
    QString text;
};

template <typename Value>
std::optional<Value> Lookup(const QString& key, std::initializer_list<std::pair<QStringView, Value>> table)
{
    for (const auto& [name, value] : table) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

std::optional<LineSettings> ParseSettings(const QString& text)
{
    const QStringList fields = text.split(u',');
    if (fields.size() != 4)
        return std::nullopt;

    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    const QString baudText = fields.at(0).trimmed();
    bool ok = false;
    const qint32 baud = baudText.toInt(&ok);
    if (!digits.match(baudText).hasMatch() || !ok || baud < 1)
        return std::nullopt;

    const QString parityText = fields.at(1).trimmed().toUpper();
    const QString dataText = fields.at(2).trimmed();
    const QString stopText = fields.at(3).trimmed();
    const auto parity = Lookup<QSerialPort::Parity>(parityText, {{u"N", QSerialPort::NoParity},
                                                                 {u"E", QSerialPort::EvenParity},
                                                                 {u"O", QSerialPort::OddParity},
                                                                 {u"M", QSerialPort::MarkParity},
                                                                 {u"S", QSerialPort::SpaceParity}});
    const auto dataBits = Lookup<QSerialPort::DataBits>(dataText, {{u"5", QSerialPort::Data5},
                                                                   {u"6", QSerialPort::Data6},
                                                                   {u"7", QSerialPort::Data7},
                                                                   {u"8", QSerialPort::Data8}});
    const auto stopBits = Lookup<QSerialPort::StopBits>(stopText, {{u"1", QSerialPort::OneStop},
                                                                   {u"1.5", QSerialPort::OneAndHalfStop},
                                                                   {u"2", QSerialPort::TwoStop}});
    if (!parity || !dataBits || !stopBits)
        return std::nullopt;

    const QString normalized = QStringLiteral("%1,%2,%3,%4").arg(baud).arg(parityText, dataText, stopText);
    return LineSettings{baud, *parity, *dataBits, *stopBits, normalized};
}

bool IsLostDeviceError(QSerialPort::SerialPortError error)
{
    return error == QSerialPort::ReadError || error == QSerialPort::WriteError
        || error == QSerialPort::ResourceError;
}

// Bytes the driver holds but has not sent; 0 where it cannot tell.
qint64 DriverQueue(const QSerialPort& port, const QString& device)
{
#if defined(Q_OS_UNIX) && defined(TIOCOUTQ)
    int queued = 0;
    if (::ioctl(port.handle(), TIOCOUTQ, &queued) == 0)
        return queued;
    const int error = errno;
    if (error == ENOTTY || error == EINVAL)
        return 0;
    // A hung-up terminal answers its queries with EIO.
    throw CommError(error == EIO ? CommErrorCode::DeviceGone : CommErrorCode::IoError, device,
                    qt_error_string(error), error);
#else
    Q_UNUSED(port);
    Q_UNUSED(device);
    return 0;
#endif
}

// Whether the device has hung up: its other end closed, its adapter pulled out.
bool HungUp(const QSerialPort& port)
{
#ifdef Q_OS_UNIX
    pollfd entry{port.handle(), POLLOUT, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    Q_UNUSED(port);
    return false;
#endif
}

// Catches what the device path itself tells before Qt opens it: a missing
// node, or one that is no character device at all.
void CheckDeviceNode(const QString& device)
{
#ifdef Q_OS_UNIX
    struct stat node {};
    if (::stat(QFile::encodeName(device).constData(), &node) != 0) {
        const int error = errno;
        CommErrorCode code = CommErrorCode::IoError;
        if (error == ENOENT || error == ENOTDIR)
            code = CommErrorCode::NoDevice;
        else if (error == EACCES)
            code = CommErrorCode::AccessDenied;
        throw CommError(code, device, qt_error_string(error), error);
    }
    if (!S_ISCHR(node.st_mode))
        throw CommError(CommErrorCode::NotSerialDevice, device, QStringLiteral("not a character device"), ENOTTY);
#else
    Q_UNUSED(device);
#endif
}

// Why the system would refuse this process the device for reading and
// writing; 0 when it would not.
int AccessRefusal(const QString& device)
{
#ifdef Q_OS_UNIX
    if (::faccessat(AT_FDCWD, QFile::encodeName(device).constData(), R_OK | W_OK, AT_EACCESS) == 0)
        return 0;
    const int error = errno;
    return error == EACCES || error == EPERM || error == EROFS ? error : 0;
#else
    Q_UNUSED(device);
    return 0;
#endif
}

}  // namespace

MSComm::MSComm(QObject* parent) : QObject(parent), port_(new QSerialPort(this))
{
    qRegisterMetaType<CommError>();
    connect(port_, &QSerialPort::readyRead, this, &MSComm::HandleReadyRead);
    connect(port_, &QSerialPort::errorOccurred, this, &MSComm::HandlePortError);
}

MSComm::~MSComm()
{
    port_->disconnect(this);
    if (port_->isOpen())
        port_->close();
}

void MSComm::SetSettings(const QString& settings)
{
    const std::optional<LineSettings> line = ParseSettings(settings);
    if (!line)
        throw CommError(CommErrorCode::InvalidSettings, device_, QStringLiteral("\"%1\"").arg(settings));
    if (open_ && !gone_) {
        try {
            ApplySettings(line->text);
        } catch (const CommError&) {
            // The device may have taken part of the line; put the last one back.
            ApplySettings(settings_);
            throw;
        }
    }
    settings_ = line->text;
}

QString MSComm::Settings() const
{
    return settings_;
}

void MSComm::SetInputLen(qint16 length)
{
    if (length < 0)
        throw CommError(CommErrorCode::InvalidSettings, device_, QStringLiteral("InputLen %1").arg(length));
    inputLen_ = length;
}

qint16 MSComm::InputLen() const
{
    return inputLen_;
}

void MSComm::SetCommPort(qint16 port)
{
    if (port < 1)
        throw CommError(CommErrorCode::InvalidPortNumber, {}, QString::number(port));
    if (open_)
        throw CommError(CommErrorCode::PortAlreadyOpen, device_);
    commPort_ = port;
}

qint16 MSComm::CommPort() const
{
    return commPort_;
}

void MSComm::SetPortOpen(bool open)
{
    if (!open) {
        if (port_->isOpen()) {
            const QScopedValueRollback guard(inOperation_, true);
            port_->close();
        }
        open_ = false;
        gone_ = false;
        commEvent_ = 0;
        device_.clear();
        driverQueue_.reset();
        return;
    }
    if (open_)
        throw CommError(CommErrorCode::PortAlreadyOpen, device_, QStringLiteral("already open in this control"));

    const std::optional<PortLocation> location = LocatePort(commPort_);
    if (!location)
        throw CommError(CommErrorCode::NoDevice, AliasPath(commPort_),
                        QStringLiteral("no alias and no serial port number %1").arg(commPort_));
    if (location->device.isEmpty())
        throw CommError(CommErrorCode::NoDevice, location->alias, QStringLiteral("alias points nowhere"), ENOENT);
    CheckDeviceNode(location->device);

    {
        const QScopedValueRollback guard(inOperation_, true);
        // Open with a known line; the chosen settings follow, so that a value
        // the device refuses is told apart from a device that is no serial line.
        port_->setPortName(location->device);
        port_->setBaudRate(QSerialPort::Baud9600);
        port_->setParity(QSerialPort::NoParity);
        port_->setDataBits(QSerialPort::Data8);
        port_->setStopBits(QSerialPort::OneStop);
        port_->setFlowControl(QSerialPort::NoFlowControl);
        port_->setReadBufferSize(ReceiveBufferSize);
        systemError_ = 0;
        if (!port_->open(QIODevice::ReadWrite))
            throw OpenFailure(location->device);
    }
    device_ = location->device;
    open_ = true;
    gone_ = false;
    commEvent_ = 0;
    driverQueue_.reset();
    try {
        ApplySettings(settings_);
        ApplyModemLine(true, dtrEnable_);
        ApplyModemLine(false, rtsEnable_);
    } catch (const CommError&) {
        SetPortOpen(false);
        throw;
    }
}

bool MSComm::PortOpen() const
{
    return open_;
}

void MSComm::SetDTREnable(bool enable)
{
    dtrEnable_ = enable;
    if (!open_)
        return;
    RequireLiveDevice();
    ApplyModemLine(true, enable);
}

bool MSComm::DTREnable() const
{
    return dtrEnable_;
}

void MSComm::SetRTSEnable(bool enable)
{
    rtsEnable_ = enable;
    if (!open_)
        return;
    RequireLiveDevice();
    ApplyModemLine(false, enable);
}

bool MSComm::RTSEnable() const
{
    return rtsEnable_;
}

void MSComm::Output(const QByteArray& bytes)
{
    RequireLiveDevice();
    qint64 held = 0;
    try {
        held = HeldForOutput(false);
        // A remembered count may be high; asked anew before a refusal.
        if (bytes.size() > TransmitBufferSize - held)
            held = HeldForOutput(true);
    } catch (const CommError& error) {
        if (error.code() == CommErrorCode::DeviceGone)
            DropDevice();
        throw;
    }
    // QSerialPort queues without limit; the check keeps a frame whole or out.
    if (bytes.size() > TransmitBufferSize - held)
        throw CommError(CommErrorCode::TransmitBufferFull, device_,
                        QStringLiteral("%1 bytes, %2 held").arg(bytes.size()).arg(held));
    if (bytes.isEmpty())
        return;
    const QScopedValueRollback guard(inOperation_, true);
    systemError_ = 0;
    const qint64 queuedBefore = port_->bytesToWrite();
    if (port_->write(bytes) != bytes.size())
        ThrowPortFailure(CommErrorCode::IoError);
    // Our bytes wait in Qt's queue; if Qt already passed some on, the
    // driver's count is no longer a bound.
    if (port_->bytesToWrite() == queuedBefore + bytes.size())
        qtQueueSinceAsked_ = port_->bytesToWrite();
    else
        driverQueue_.reset();
}

qint64 MSComm::HeldForOutput(bool fresh)
{
    // Only Qt moves bytes from its queue into the driver's. While Qt's queue
    // holds what it held when the driver was asked, plus what Output added,
    // the driver's queue can only have drained: the count asked then still
    // bounds it, and an echo per received byte costs no system call.
    const qint64 queued = port_->bytesToWrite();
    if (fresh || !driverQueue_ || queued != qtQueueSinceAsked_) {
        driverQueue_.reset();
        driverQueue_ = DriverQueue(*port_, device_);
        qtQueueSinceAsked_ = queued;
    }
    return queued + *driverQueue_;
}

QByteArray MSComm::Input()
{
    RequireLiveDevice();
    const QScopedValueRollback guard(inOperation_, true);
    return inputLen_ == 0 ? port_->readAll() : port_->read(inputLen_);
}

int MSComm::InBufferCount() const
{
    RequireLiveDevice();
    return static_cast<int>(port_->bytesAvailable());
}

int MSComm::OutBufferCount() const
{
    RequireLiveDevice();
    return static_cast<int>(port_->bytesToWrite() + DriverQueue(*port_, device_));
}

qint16 MSComm::CommEvent() const
{
    return commEvent_;
}

void MSComm::RequireLiveDevice() const
{
    if (!open_)
        throw CommError(CommErrorCode::PortNotOpen);
    if (gone_)
        throw CommError(CommErrorCode::DeviceGone, device_);
}

void MSComm::ApplySettings(const QString& settings)
{
    const LineSettings line = *ParseSettings(settings);
    const QScopedValueRollback guard(inOperation_, true);
    systemError_ = 0;
    if (!port_->setBaudRate(line.baud) || !port_->setParity(line.parity) || !port_->setDataBits(line.dataBits)
        || !port_->setStopBits(line.stopBits) || !port_->setFlowControl(QSerialPort::NoFlowControl))
        ThrowPortFailure(CommErrorCode::InvalidSettings);
}

void MSComm::ApplyModemLine(bool dtr, bool enable)
{
    const QScopedValueRollback guard(inOperation_, true);
    systemError_ = 0;
    const bool done = dtr ? port_->setDataTerminalReady(enable) : port_->setRequestToSend(enable);
    if (done)
        return;
    // Devices without modem lines (pseudo-terminals, some adapters) say so;
    // for them the line simply does not exist.
    if (port_->error() == QSerialPort::UnsupportedOperationError) {
        port_->clearError();
        return;
    }
    ThrowPortFailure(CommErrorCode::IoError);
}

void MSComm::HandleReadyRead()
{
    if (!open_ || gone_)
        return;
    commEvent_ = comEvReceive;
    emit OnComm();
}

void MSComm::HandlePortError(QSerialPort::SerialPortError error)
{
    // Qt reports at once after the failing call, so errno is still its own.
    const int systemError = errno;
    if (error == QSerialPort::NoError)
        return;
    systemError_ = systemError;
    if (inOperation_ || !open_ || gone_)
        return;
    const QString detail = port_->errorString();
    // A write the driver could not take yet; Qt tries again when it can. A
    // hang-up can bring the same errno, as Qt reads nothing from the device
    // and reports whatever errno an earlier call left.
    if (error == QSerialPort::ResourceError && systemError == EAGAIN && !HungUp(*port_))
        return;
    // Once the device is gone QSerialPort reports the error on every turn of
    // the event loop; closing on the first report ends that.
    const CommError failure(IsLostDeviceError(error) ? CommErrorCode::DeviceGone : CommErrorCode::IoError, device_,
                            detail, systemError);
    DropDevice();
    QMetaObject::invokeMethod(this, [this, failure] { emit Failed(failure); }, Qt::QueuedConnection);
}

void MSComm::ThrowPortFailure(CommErrorCode fallback)
{
    const QSerialPort::SerialPortError error = port_->error();
    const CommErrorCode code = IsLostDeviceError(error) ? CommErrorCode::DeviceGone : fallback;
    // A line that Qt refuses without asking the device is refused all the same.
    const int systemError = systemError_ == 0 && code == CommErrorCode::InvalidSettings ? EINVAL : systemError_;
    const CommError failure(code, device_, port_->errorString(), systemError);
    if (failure.code() == CommErrorCode::DeviceGone)
        DropDevice();
    throw failure;
}

CommError MSComm::OpenFailure(const QString& device) const
{
    const QString detail = port_->errorString();
    switch (port_->error()) {
    case QSerialPort::DeviceNotFoundError:
        return CommError(CommErrorCode::NoDevice, device, detail, systemError_);
    case QSerialPort::PermissionError: {
        // Qt says the same of a lock file held by another program, of a
        // device in exclusive use and of a permission refused; only the last
        // shows in the device's permissions. Windows refuses a port in use
        // as access denied.
        const int refusal = AccessRefusal(device);
        if (refusal != 0)
            return CommError(CommErrorCode::AccessDenied, device, detail, refusal);
        return CommError(CommErrorCode::PortAlreadyOpen, device, detail, EBUSY);
    }
    case QSerialPort::UnsupportedOperationError:
        return CommError(CommErrorCode::NotSerialDevice, device, detail, systemError_);
    default:
        return CommError(CommErrorCode::IoError, device, detail, systemError_);
    }
}

void MSComm::DropDevice()
{
    gone_ = true;
    if (port_->isOpen()) {
        const QScopedValueRollback guard(inOperation_, true);
        port_->close();
    }
}
