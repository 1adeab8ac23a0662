// SPDX-License-Identifier: MIT
#pragma once

#include "serial/commerror.h"
#include "serial/hangupwatch.h"
#include "serial/transmitbudget.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

namespace serial {

// The serial communications control: one per window, its operations named as
// the programs use them. Every failing operation throws CommError.
//
// Opening resolves the port number (serial/portnaming.h) and opens the device
// raw with the current Settings and no flow control; the modem lines stay as
// the driver left them until DTREnable or RTSEnable is set. Receive buffer
// 1024 bytes (the rest waits in the kernel), transmit buffer 512 bytes,
// receive threshold 1.
//
// When the device goes away while open (a pseudo-terminal's other end closed,
// a USB adapter unplugged) the control closes it at once and emits failed
// once; PortOpen stays true and Output, Input, DTREnable and RTSEnable throw
// DeviceGone until the port is closed and opened again.
class MSComm : public QObject {
    Q_OBJECT

public:
    // CommEvent code of "bytes received".
    static constexpr qint16 kComEvReceive = 2;
    static constexpr int kReceiveBufferSize = 1024;
    static constexpr int kTransmitBufferSize = TransmitBudget::kSize;

    explicit MSComm(QObject* parent = nullptr);
    ~MSComm() override;

    // "baud,parity,data,stop": baud a positive whole number, parity one of
    // N E O M S, data 5 to 8, stop 1, 1.5 or 2 (1.5 acts as 1 where the
    // driver has no such setting). Blanks around the fields and lower-case
    // parity are accepted; Settings() gives the text back in the form
    // "9600,N,8,1". Applied at once when the port is open; a line the device
    // refuses (pseudo-terminals hold only 8 bits, no parity) is InvalidSettings,
    // at opening or here, and then the previous settings stay.
    void SetSettings(const QString& settings);
    QString Settings() const;

    // Bytes one Input takes at most; 0 takes all waiting. Negative: InvalidSettings.
    void SetInputLen(qint16 length);
    qint16 InputLen() const;

    // Below 1: InvalidPortNumber. While open: PortAlreadyOpen.
    void SetCommPort(qint16 port);
    qint16 CommPort() const;

    // true opens the numbered port (already open: PortAlreadyOpen); false
    // closes it, and does nothing when it is closed.
    void SetPortOpen(bool open);
    bool PortOpen() const;

    // Modem lines, false at first: what the program last set. Applied at once
    // when open, never by opening; devices without modem lines accept them
    // and change nothing.
    void SetDTREnable(bool enable);
    bool DTREnable() const;
    void SetRTSEnable(bool enable);
    bool RTSEnable() const;

    // Sends all the bytes or none: TransmitBufferFull when they do not fit
    // what is free of the transmit buffer. Bytes go out in call order.
    void Output(const QByteArray& bytes);
    // The bytes waiting, at most InputLen of them (all with InputLen 0).
    QByteArray Input();

    // Bytes still in the transmit buffer: those not yet handed to the driver
    // plus, where the driver tells, those it has not yet sent.
    int OutBufferCount() const;

    // Code of the event being notified.
    qint16 CommEvent() const;

signals:
    // Raised for each event on the control's thread; read CommEvent first.
    void OnComm();
    // Raised once, queued, when the device goes away or another failure
    // happens outside any operation.
    void failed(const CommError& error);

private:
    void requireLiveDevice() const;
    // Puts a settings text, known to be valid, on the open device.
    void applySettings(const QString& settings);
    enum class ModemLine { Dtr, Rts };
    void applyModemLine(ModemLine line, bool enable);
    void handleReadyRead();
    void handlePortError(QSerialPort::SerialPortError error);
    void handleHangUp();
    // Reports a failure outside any operation once, queued, and drops the device.
    void reportAsynchronously(const CommError& failure);
    [[noreturn]] void throwPortFailure(CommErrorCode operationCode);
    // A failure Qt reported on the open device; a lost device's cause read afresh.
    CommError portFailure(CommErrorCode code, int systemError) const;
    void dropDevice();
    // What the transmit buffer holds, as an upper bound.
    qint64 heldForOutput(TransmitBudget::DriverCount count);
    // Bytes the driver holds but has not sent; 0 where it cannot tell.
    qint64 driverQueue() const;

    QSerialPort* port_;
    QString settings_ = QStringLiteral("9600,N,8,1");
    qint16 inputLen_ = 0;
    qint16 commPort_ = 1;
    bool open_ = false;
    bool gone_ = false;
    bool dtrEnable_ = false;
    bool rtsEnable_ = false;
    // Set while an operation talks to the device: its failures are thrown,
    // not treated as asynchronous.
    bool inOperation_ = false;
    // errno as Qt last reported a failure; 0 when it reported none since
    // the current operation began.
    int systemError_ = 0;
    qint16 commEvent_ = 0;
    QString device_;
    TransmitBudget budget_;
    HangUpWatch hangUpWatch_{[this] { handleHangUp(); }};
};

}  // namespace serial
