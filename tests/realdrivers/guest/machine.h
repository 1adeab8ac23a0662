// SPDX-License-Identifier: MIT
#pragma once

#include "tests/realdrivers/guest/qmp.h"

#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>
#include <functional>

namespace guest {

// What the guest is made of.
struct MachineSetup {
    QString imageFolder;    // tests/realdrivers/guest/image.sh's folder: vmlinux, initramfs.gz
    QString stage2;         // the second stage's path on the machine's root
    QString runFolder;      // shared read-write with the guest as "run"
    QString uartDevice;     // the host end QEMU opens for the 16550A (/dev/ttyS1)
    QString adapterDevice;  // and for the FTDI adapter (/dev/ttyUSB0)
    QString modemLibrary;   // preloaded into QEMU, so that the host ends get modem lines
    int cpus = 2;
    int memoryMiB = 1024;
};

// The QEMU guest under TCG: Debian's kernel on this machine's root, read-only
// over virtio-9p, a 16550A on ISA and an FTDI adapter on xHCI, each on its
// host end, the kernel's console in the run folder's console.log, and QMP,
// through which the adapter is pulled out and plugged back.
class Machine : public QObject {
    Q_OBJECT

public:
    explicit Machine(MachineSetup setup, QObject* parent = nullptr);
    ~Machine() override;

    // Starts QEMU; booted() or ended() follows.
    void start();
    void kill();
    QString linesSocket() const;
    // The last lines the guest's kernel console showed.
    QString consoleTail(int lines) const;
    // What QEMU itself said on standard error.
    QString qemuErrors();

    // The adapter pulled out (done once the guest has let go of it) and
    // plugged back into the same USB port; done gets an empty text or why not.
    void unplugAdapter(std::function<void(const QString&)> done);
    void plugAdapter(std::function<void(const QString&)> done);

signals:
    // The second stage is about to run the command.
    void booted();
    void ended(int exitCode, QProcess::ExitStatus status);

private:
    QString console() const;
    void watchConsole();

    MachineSetup setup_;
    QProcess qemu_;
    Qmp qmp_;
    QTimer consoleWatch_;
    QTimer deleteWait_;
    bool booted_ = false;
    std::function<void(const QString&)> deleted_;
    QByteArray qemuErrors_;
};

}  // namespace guest
