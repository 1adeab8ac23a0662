// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <optional>
#include <termios.h>

// A pseudo-terminal pair for tests: the device end is what the serial control
// opens (devicePath()), the far end is played by the test. The pair starts
// raw, so nothing the test writes or reads is echoed or translated.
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
    // The far end's descriptor, non-blocking, for a test that serves it from
    // the event loop instead of through write() and read().
    int farEnd() const { return far_; }

    // The device end's line settings, as the serial control left them.
    std::optional<termios> attributes() const;
    bool setAttributes(const termios& attributes);

    // Writes all bytes to the far end; false if not done by the deadline.
    bool write(const QByteArray& bytes, std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // Reads from the far end until count bytes came or the deadline passed,
    // running the Qt event loop meanwhile; returns what came.
    QByteArray read(qsizetype count, std::chrono::milliseconds deadline = std::chrono::seconds(10));

    // Closes the far end: the device end is hung up and its node disappears.
    void hangUp();

private:
    int far_ = -1;
    // Held so that the far end stays readable while no one else has the device open.
    int device_ = -1;
    QString devicePath_;
    QString error_;
};

// A temporary runtime directory that XDG_RUNTIME_DIR points at while it lives
// (the previous value comes back afterwards), with the port aliases
// visor/com<N> in it.
class RuntimeAliases {
public:
    RuntimeAliases();
    ~RuntimeAliases();
    RuntimeAliases(const RuntimeAliases&) = delete;
    RuntimeAliases& operator=(const RuntimeAliases&) = delete;

    bool isValid() const { return valid_; }
    QString aliasPath(int number) const;
    // Makes com<number> a symlink to target, replacing any earlier alias.
    bool link(int number, const QString& target);

private:
    QTemporaryDir dir_;
    bool valid_ = false;
    std::optional<QByteArray> previous_;
};
