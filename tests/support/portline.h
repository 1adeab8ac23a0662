// SPDX-License-Identifier: MIT
#pragma once

#include "linekit/modemstate.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>

// The far end of the serial line that a port number names, played by a test
// that runs on Linux and on Windows alike. On Linux it is a pseudo-terminal
// under the alias com<N> of a runtime folder the test program shares
// (portline_linux.cpp). On Windows it is the far end that
// tests/windows/test.sh holds for COM<N>, reached through the exchange folder
// VISOR_FAR_END names (portline_windows.cpp).
class PortLine {
public:
    explicit PortLine(int port);
    ~PortLine();
    PortLine(const PortLine&) = delete;
    PortLine& operator=(const PortLine&) = delete;

    // False when the far end cannot be had; error() says why.
    bool isOpen() const { return error_.isEmpty(); }
    QString error() const { return error_; }

    // Writes all bytes to the far end; false if not done by the deadline.
    bool write(const QByteArray& bytes, std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // Reads from the far end until count bytes came or the deadline passed,
    // running the Qt event loop meanwhile; returns what came.
    QByteArray read(qsizetype count, std::chrono::milliseconds deadline = std::chrono::seconds(10));

    // Hangs the line up, as an adapter pulled out: the device goes. On
    // Windows a new one takes its place under the same COM name, as the
    // adapter plugged in again; false if that was not done by the deadline.
    bool hangUp(std::chrono::milliseconds deadline = std::chrono::seconds(10));

    // The line's modem lines as the far end sees them, and what was asked of
    // them in order since this object was made ("open", "DTR off", ...);
    // nothing where whyNoModemLines says why.
    std::optional<linekit::ModemState> modemState() const;
    QStringList modemChanges() const;

    // A port number whose device is missing (an adapter pulled out): a
    // dangling alias on Linux, a COM link to nothing on Windows.
    static int missingPort();

    // Empty when this system refuses to open a port that is held already,
    // otherwise why it does not.
    static QString whyHeldPortsOpen();

    // Empty when what the far end writes reaches the serial control on this
    // system, otherwise why it does not.
    static QString whyNothingComesIn();

    // Empty when the far end has modem lines on this system, otherwise why not.
    static QString whyNoModemLines();

private:
    class Far;
    std::unique_ptr<Far> far_;
    QString error_;
};
