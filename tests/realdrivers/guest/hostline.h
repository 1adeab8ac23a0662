// SPDX-License-Identifier: MIT
#pragma once

#include "linekit/modemlines.h"
#include "linekit/pseudoterminal.h"

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <optional>
#include <termios.h>

namespace guest {

// The host's end of one of the guest's serial devices, played with the line
// kit: a pseudo-terminal whose device end QEMU opens as the device's chardev
// (-chardev serial), so that QEMU passes the guest's line settings and modem
// lines on to it, and whose far end this object reads into received() and
// writes. The device end is given modem lines, which the modem-line library
// preloaded into QEMU records.
class HostLine : public QObject {
    Q_OBJECT

public:
    explicit HostLine(QObject* parent = nullptr);

    // Empty when the line is in place, otherwise why not.
    QString error() const { return error_; }
    QString devicePath() const { return line_.devicePath(); }

    // What came from the guest and was not yet taken.
    QByteArray& received() { return received_; }
    bool write(const QByteArray& bytes);

    // The line as QEMU last set it for the guest; nullopt when unknown.
    std::optional<termios> attributes() const;
    // The modem lines as QEMU set them, in linekit's state text, and what
    // was asked of them in order.
    QString modemState() const;
    QStringList modemChanges() const;

signals:
    void arrived();

private:
    void readFarEnd();

    linekit::PseudoTerminal line_;
    std::optional<linekit::PtyModemLines> modem_;
    std::optional<QSocketNotifier> notifier_;
    QByteArray received_;
    QString error_;
};

}  // namespace guest
