// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <optional>
#include <termios.h>

namespace linekit {

// A pseudo-terminal pair standing in for a serial line: the device end is
// what the serial control opens (devicePath()), the far end is played by the
// simulator, a test or a benchmark. The pair starts raw at 9600 baud, so
// nothing written to either end is echoed or translated. Only the far end is
// held here, as a terminal on a wire holds only its own end: the console
// sees nobody else holding the device. While nobody holds the device end,
// reading the far end fails with EIO and polling it gives POLLHUP; read()
// and write() wait that out. What the far end writes meanwhile waits for
// the next opening, as a pseudo-terminal keeps it.
class PseudoTerminal {
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // False when the pair could not be made; error() says why.
    bool isOpen() const { return far_ >= 0; }
    QString error() const { return error_; }
    QString devicePath() const { return devicePath_; }
    // The far end's descriptor, non-blocking, for a caller that serves it
    // from its own event loop or thread instead of through write() and read().
    int farEnd() const { return far_; }

    // The device end's line settings, as the serial control left them (a
    // pseudo-terminal's two ends share them).
    std::optional<termios> attributes() const;
    bool setAttributes(const termios& attributes);

    // Writes all bytes to the far end; false if not done by the deadline.
    bool write(const QByteArray& bytes, std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // Reads from the far end until count bytes came or the deadline passed,
    // running the Qt event loop meanwhile; returns what came.
    QByteArray read(qsizetype count, std::chrono::milliseconds deadline = std::chrono::seconds(10));

    // Closes the far end: the device end is hung up and its node disappears.
    void hangUp();

    // Whether someone holds the device end open now.
    bool isDeviceHeld() const;

    // Waits up to timeoutMs for events (POLLIN, POLLOUT) on a far end's
    // descriptor, for a far end served from a thread of its own; true when
    // they came. While nobody holds the device end, the far end reports a
    // hang-up at once: the wait then sleeps the time out instead.
    static bool waitForFarEnd(int farEnd, short events, int timeoutMs);

private:
    int far_ = -1;
    QString devicePath_;
    QString error_;
};

}  // namespace linekit
