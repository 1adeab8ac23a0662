// SPDX-License-Identifier: MIT
#pragma once

#include "linekit/modemstate.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>
#include <termios.h>

// The guest's two serial devices on real drivers, and their host ends as
// guestrun plays them (tests/realdrivers/guest/lineserver.h), reached through the
// virtio-serial port that VISOR_GUEST_LINES names. For tests that run in the
// guest only.
enum class GuestDevice {
    Uart,     // a 16550A on ISA, /dev/ttyS1, the kernel's 8250 driver
    Adapter,  // an FTDI adapter on xHCI, /dev/ttyUSB0, ftdi_sio
};

QString devicePath(GuestDevice device);
// A serial device node with no UART behind it: it opens, then every request fails.
inline const QString kPortWithoutUart = QStringLiteral("/dev/ttyS2");

// Empty when this process runs in the guest with the host's ends at hand,
// otherwise why not.
QString whyNoGuest();

class HostEnd {
public:
    // What the host end received before is thrown away.
    explicit HostEnd(GuestDevice device);

    // Empty while the host end answers, otherwise what failed first.
    QString error() const { return error_; }

    bool write(const QByteArray& bytes);
    // What came from the guest, up to count bytes, waiting up to deadline
    // and running the Qt event loop meanwhile.
    QByteArray read(qsizetype count, std::chrono::milliseconds deadline = std::chrono::seconds(10));

    // The line as QEMU set the host end for the guest's settings.
    std::optional<termios> attributes();
    // The modem lines as QEMU passes them on, and what it asked of them since
    // this object was made.
    std::optional<linekit::ModemState> modemState();
    QStringList modemChanges();

    // The adapter pulled out: the guest has let go of it when this returns.
    // Empty, or why not.
    static QString pullAdapter();
    // The adapter plugged back into the same USB port; returns once its node
    // is back and may be opened, or why not.
    static QString plugAdapter(std::chrono::milliseconds deadline = std::chrono::seconds(30));
    // What rm52sim, on the host end of the UART, printed since last asked.
    static QByteArray simulatorOutput();

private:
    std::optional<QByteArray> ask(const QByteArray& request, std::chrono::milliseconds patience);

    QByteArray name_;
    int changesBefore_ = 0;
    QString error_;
};
