// SPDX-License-Identifier: MIT
#include "serial/mscomm.h"

#include "serial/errortranslation.h"
#include "serial/lineprobe.h"
#include "serial/linesettings.h"
#include "serial/portdevice.h"

#include <QScopedValueRollback>
#include <cerrno>
#include <optional>

namespace serial {

MSComm::MSComm(QObject* parent) : QObject(parent), port_(new QSerialPort(this))
{
    qRegisterMetaType<CommError>();
    connect(port_, &QSerialPort::readyRead, this, &MSComm::handleReadyRead);
    connect(port_, &QSerialPort::errorOccurred, this, &MSComm::handlePortError);
}

MSComm::~MSComm()
{
    port_->disconnect(this);
    if (port_->isOpen())
        port_->close();
}

void MSComm::SetSettings(const QString& settings)
{
    const std::optional<LineSettings> line = parseLineSettings(settings);
    if (!line)
        throw CommError(CommErrorCode::InvalidSettings, device_, QStringLiteral("\"%1\"").arg(settings));
    if (open_ && !gone_) {
        try {
            applySettings(line->text);
        } catch (const CommError&) {
            // The device may have taken part of the line; put the last one back.
            applySettings(settings_);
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
        hangUpWatch_.stop();
        if (port_->isOpen()) {
            const QScopedValueRollback guard(inOperation_, true);
            port_->close();
        }
        open_ = false;
        gone_ = false;
        commEvent_ = 0;
        device_.clear();
        budget_.forget();
        return;
    }
    if (open_)
        throw CommError(CommErrorCode::PortAlreadyOpen, device_, QStringLiteral("already open in this control"));

    const QString device = portDevice(commPort_);
    {
        const QScopedValueRollback guard(inOperation_, true);
        // Open with a known line; the chosen settings follow, so that a value
        // the device refuses is told apart from a device that is no serial line.
        port_->setPortName(device);
        port_->setBaudRate(QSerialPort::Baud9600);
        port_->setParity(QSerialPort::NoParity);
        port_->setDataBits(QSerialPort::Data8);
        port_->setStopBits(QSerialPort::OneStop);
        port_->setFlowControl(QSerialPort::NoFlowControl);
        port_->setReadBufferSize(kReceiveBufferSize);
        systemError_ = 0;
        if (!port_->open(QIODevice::ReadWrite)) {
            const QSerialPort::SerialPortError error = port_->error();
            const int refusal = error == QSerialPort::PermissionError ? probeAccessRefusal(device) : 0;
            const std::optional<LockRefusal> lock =
                error == QSerialPort::PermissionError && refusal == 0 ? probeLockRefusal(device) : std::nullopt;
            throw openFailure(error, device, port_->errorString(), systemError_, refusal, lock);
        }
        if (const int watchError = hangUpWatch_.start(port_->handle())) {
            port_->close();
            throw CommError(CommErrorCode::IoError, device, QStringLiteral("cannot watch for a hang-up"), watchError);
        }
    }
    device_ = device;
    open_ = true;
    gone_ = false;
    commEvent_ = 0;
    budget_.forget();
    // The modem lines stay as the driver raised them at opening: a line
    // changes only when the program sets it, so that a terminal powered or
    // reset through DTR or RTS sees no drop while the port comes up.
    try {
        applySettings(settings_);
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
    requireLiveDevice();
    applyModemLine(ModemLine::Dtr, enable);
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
    requireLiveDevice();
    applyModemLine(ModemLine::Rts, enable);
}

bool MSComm::RTSEnable() const
{
    return rtsEnable_;
}

void MSComm::Output(const QByteArray& bytes)
{
    requireLiveDevice();
    qint64 held = 0;
    try {
        held = heldForOutput(TransmitBudget::DriverCount::Remembered);
        // A remembered count may be high; asked anew before a refusal.
        if (!TransmitBudget::fits(bytes.size(), held))
            held = heldForOutput(TransmitBudget::DriverCount::AskedAnew);
    } catch (const CommError& error) {
        if (error.code() == CommErrorCode::DeviceGone)
            dropDevice();
        throw;
    }
    // QSerialPort queues without limit; the check keeps a frame whole or out.
    if (!TransmitBudget::fits(bytes.size(), held))
        throw CommError(CommErrorCode::TransmitBufferFull, device_,
                        QStringLiteral("%1 bytes, %2 held").arg(bytes.size()).arg(held));
    if (bytes.isEmpty())
        return;
    const QScopedValueRollback guard(inOperation_, true);
    systemError_ = 0;
    const qint64 queuedBefore = port_->bytesToWrite();
    if (port_->write(bytes) != bytes.size())
        throwPortFailure(CommErrorCode::IoError);
    budget_.wrote(queuedBefore, bytes.size(), port_->bytesToWrite());
}

qint64 MSComm::heldForOutput(TransmitBudget::DriverCount count)
{
    return budget_.held(port_->bytesToWrite(), count, [this] { return driverQueue(); });
}

qint64 MSComm::driverQueue() const
{
    const DriverQueueProbe probe = probeDriverQueue(port_->handle());
    if (probe.systemError == 0)
        return probe.bytes;
    const CommError failure = driverQueueFailure(device_, probe.systemError);
    // A device gone names its cause as it stands once it is out.
    if (failure.code() == CommErrorCode::DeviceGone)
        throw portFailure(CommErrorCode::DeviceGone, probe.systemError);
    throw failure;
}

QByteArray MSComm::Input()
{
    requireLiveDevice();
    const QScopedValueRollback guard(inOperation_, true);
    return inputLen_ == 0 ? port_->readAll() : port_->read(inputLen_);
}

int MSComm::OutBufferCount() const
{
    requireLiveDevice();
    return static_cast<int>(port_->bytesToWrite() + driverQueue());
}

qint16 MSComm::CommEvent() const
{
    return commEvent_;
}

void MSComm::applySettings(const QString& settings)
{
    const LineSettings line = *parseLineSettings(settings);
    const QScopedValueRollback guard(inOperation_, true);
    systemError_ = 0;
    if (!port_->setBaudRate(line.baud) || !port_->setParity(line.parity) || !port_->setDataBits(line.dataBits)
        || !port_->setStopBits(line.stopBits) || !port_->setFlowControl(QSerialPort::NoFlowControl))
        throwPortFailure(CommErrorCode::InvalidSettings);
}

void MSComm::applyModemLine(ModemLine line, bool enable)
{
    const QScopedValueRollback guard(inOperation_, true);
    systemError_ = 0;
    const bool done = line == ModemLine::Dtr ? port_->setDataTerminalReady(enable) : port_->setRequestToSend(enable);
    if (done)
        return;
    // Devices without modem lines (pseudo-terminals, some adapters) say so:
    // through Qt as an unsupported operation, or, on Windows, through the
    // system as a function the device lacks (ENOTTY here). For them the line
    // simply does not exist.
    if (port_->error() == QSerialPort::UnsupportedOperationError || systemError_ == ENOTTY) {
        port_->clearError();
        return;
    }
    throwPortFailure(CommErrorCode::IoError);
}

void MSComm::handleReadyRead()
{
    if (!open_ || gone_)
        return;
    commEvent_ = kComEvReceive;
    emit OnComm();
    // What the handler wrote (an echo per key) goes to the driver now, in
    // one write: Qt would pass it on at a later turn of the event loop,
    // behind whatever that turn brings first (a repaint). A failure on the
    // way is reported as when Qt passes it on itself.
    if (open_ && !gone_ && port_->bytesToWrite() > 0) {
        const qint64 queued = port_->bytesToWrite();
        port_->flush();
        budget_.passedOn(queued, port_->bytesToWrite());
    }
}

}  // namespace serial
