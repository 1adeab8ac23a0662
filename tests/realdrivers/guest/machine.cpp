// SPDX-License-Identifier: MIT
#include "tests/realdrivers/guest/machine.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStringList>
#include <utility>

namespace guest {

namespace {

// Builds QEMU's command line, runs it, and learns of the boot by polling the console log for the
// ready text. That find emits booted(), which in turn connects QMP, so the adapter can be pulled
// or plugged only after it. An unplug parks its callback in deleted_; the deletion event, an error
// answer, a timeout or a lost QMP connection, whichever comes first, takes it out and calls it.
// Call start() once per object, since it also makes signal connections that a second call would
// double.
const QString kAdapterId = QStringLiteral("ftdi");
constexpr int kUnplugPatienceMs = 20000;
const QByteArray kReadyLine = "visor-guest: ready";

// Id, bus, port and chardev must match the usb-serial device in start()'s arguments. The chardev
// "adapter" outlives the device, so the new one finds the same host end.
QJsonObject adapterDevice()
{
    // The same USB port each time, so that the guest sees the same adapter
    // come back.
    return {{QStringLiteral("driver"), QStringLiteral("usb-serial")},
            {QStringLiteral("id"), kAdapterId},
            {QStringLiteral("bus"), QStringLiteral("xhci.0")},
            {QStringLiteral("port"), QStringLiteral("1")},
            {QStringLiteral("chardev"), QStringLiteral("adapter")}};
}

}  // namespace

Machine::Machine(MachineSetup setup, QObject* parent) : QObject(parent), setup_(std::move(setup))
{
    consoleWatch_.setInterval(100);
    connect(&consoleWatch_, &QTimer::timeout, this, &Machine::watchConsole);
    deleteWait_.setSingleShot(true);
    // The callback leaves deleted_ before it runs, so it is called once and may itself ask for
    // another unplug.
    connect(&deleteWait_, &QTimer::timeout, this, [this] {
        if (deleted_)
            std::exchange(deleted_, nullptr)(QStringLiteral("the guest did not let go of the adapter in time"));
    });
    // Events for other devices pass by here too; only the adapter's id, with an unplug pending,
    // counts.
    connect(&qmp_, &Qmp::eventArrived, this, [this](const QString& name, const QJsonObject& data) {
        if (name == u"DEVICE_DELETED" && data.value(QStringLiteral("device")).toString() == kAdapterId && deleted_) {
            deleteWait_.stop();
            std::exchange(deleted_, nullptr)({});
        }
    });
    connect(&qemu_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        consoleWatch_.stop();
        emit ended(code, status);
    });
    // Kept as bytes and decoded in qemuErrors(), so a UTF-8 character split between two reads
    // stays whole.
    connect(&qemu_, &QProcess::readyReadStandardError, this, [this] { qemuErrors_ += qemu_.readAllStandardError(); });
}

Machine::~Machine()
{
    kill();
}

QString Machine::linesSocket() const
{
    return QDir(setup_.runFolder).filePath(QStringLiteral("lines.sock"));
}

void Machine::start()
{
    const QDir run(setup_.runFolder);
    const QString qmpSocket = run.filePath(QStringLiteral("qmp.sock"));
    // Under TCG; KVM is not to be relied on where this machine is itself virtual.
    QStringList arguments{
        QStringLiteral("-nodefaults"), QStringLiteral("-no-user-config"), QStringLiteral("-display"),
        QStringLiteral("none"), QStringLiteral("-no-reboot"), QStringLiteral("-M"), QStringLiteral("pc"),
        QStringLiteral("-accel"), QStringLiteral("tcg,thread=multi"), QStringLiteral("-smp"),
        QString::number(setup_.cpus), QStringLiteral("-m"), QString::number(setup_.memoryMiB),
        QStringLiteral("-kernel"), QDir(setup_.imageFolder).filePath(QStringLiteral("vmlinux")),
        QStringLiteral("-initrd"), QDir(setup_.imageFolder).filePath(QStringLiteral("initramfs.gz")),
        QStringLiteral("-append"), QStringLiteral("console=ttyS0 quiet panic=-1 visor.stage2=") + setup_.stage2,
        // multidevs=remap on each share, or the mounts inside the root stack wrongly.
        QStringLiteral("-fsdev"),
        QStringLiteral("local,id=root,path=/,security_model=none,readonly=on,multidevs=remap"),
        QStringLiteral("-device"), QStringLiteral("virtio-9p-pci,fsdev=root,mount_tag=root"), QStringLiteral("-fsdev"),
        QStringLiteral("local,id=run,path=%1,security_model=none,multidevs=remap").arg(setup_.runFolder),
        QStringLiteral("-device"), QStringLiteral("virtio-9p-pci,fsdev=run,mount_tag=run"), QStringLiteral("-chardev"),
        QStringLiteral("file,id=console,path=%1").arg(run.filePath(QStringLiteral("console.log"))),
        QStringLiteral("-device"), QStringLiteral("isa-serial,chardev=console,index=0"), QStringLiteral("-chardev"),
        QStringLiteral("serial,id=uart,path=%1").arg(setup_.uartDevice), QStringLiteral("-device"),
        QStringLiteral("isa-serial,chardev=uart,index=1"), QStringLiteral("-device"),
        QStringLiteral("qemu-xhci,id=xhci"), QStringLiteral("-chardev"),
        QStringLiteral("serial,id=adapter,path=%1").arg(setup_.adapterDevice), QStringLiteral("-device"),
        QStringLiteral("usb-serial,id=ftdi,bus=xhci.0,port=1,chardev=adapter"), QStringLiteral("-device"),
        QStringLiteral("virtio-serial-pci"), QStringLiteral("-chardev"),
        QStringLiteral("socket,id=lines,path=%1,server=on,wait=off").arg(linesSocket()), QStringLiteral("-device"),
        QStringLiteral("virtserialport,chardev=lines,name=visor.lines"), QStringLiteral("-qmp"),
        QStringLiteral("unix:%1,server=on,wait=off").arg(qmpSocket)};
    // Starts from this process's environment, so that PATH and the rest reach QEMU; only
    // LD_PRELOAD is replaced.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), setup_.modemLibrary);
    qemu_.setProcessEnvironment(environment);
    connect(&qmp_, &Qmp::lost, this, [this](const QString& why) {
        if (deleted_)
            std::exchange(deleted_, nullptr)(QStringLiteral("QMP: ") + why);
    });
    // The polling begins with the process, at the interval set in the constructor; if QEMU cannot
    // be started, it never begins.
    connect(&qemu_, &QProcess::started, &consoleWatch_, qOverload<>(&QTimer::start));
    // By the time the guest has booted, QEMU has long been listening on this socket, so one
    // attempt to connect is enough.
    connect(this, &Machine::booted, this, [this, qmpSocket] { qmp_.connectTo(qmpSocket); });
    qemu_.start(QStringLiteral("qemu-system-x86_64"), arguments);
}

void Machine::kill()
{
    if (qemu_.state() == QProcess::NotRunning)
        return;
    // QEMU gets no chance to shut down in order. The wait reaps it and lets the finished handler
    // run while the members it uses still exist.
    qemu_.kill();
    qemu_.waitForFinished();
}

QString Machine::console() const
{
    // A log that is not there yet reads as empty, so watchConsole() just looks again at its next
    // tick.
    QFile file(QDir(setup_.runFolder).filePath(QStringLiteral("console.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString Machine::consoleTail(int lines) const
{
    // The empty piece after a final newline counts as a line: of "a\nb\nc\n", split into four,
    // consoleTail(3) gives "b\nc\n". A shorter log comes back whole.
    QStringList all = console().split(u'\n');
    return all.mid(qMax(0, all.size() - lines)).join(u'\n');
}

QString Machine::qemuErrors()
{
    // Fetches what no signal has delivered yet. Nothing is cleared, so each call returns
    // everything since the start.
    qemuErrors_ += qemu_.readAllStandardError();
    return QString::fromUtf8(qemuErrors_).trimmed();
}

void Machine::watchConsole()
{
    // The whole log is searched each time, so a ready line caught half written is found at a later
    // tick.
    if (booted_ || !console().toUtf8().contains(kReadyLine))
        return;
    booted_ = true;
    consoleWatch_.stop();
    emit booted();
}

void Machine::unplugAdapter(std::function<void(const QString&)> done)
{
    if (!qmp_.isReady()) {
        done(QStringLiteral("QMP is not connected"));
        return;
    }
    // There is one slot for the callback: wait for done before asking for another unplug.
    deleted_ = std::move(done);
    qmp_.execute(QStringLiteral("device_del"), {{QStringLiteral("id"), kAdapterId}}, [this](const QString& error) {
        if (error.isEmpty()) {
            // An empty error only means that QEMU took the request. The guest must still release
            // the device, which DEVICE_DELETED reports, so the patience counts from here.
            deleteWait_.start(kUnplugPatienceMs);
        } else if (deleted_) {
            std::exchange(deleted_, nullptr)(error);
        }
    });
}

void Machine::plugAdapter(std::function<void(const QString&)> done)
{
    if (!qmp_.isReady()) {
        done(QStringLiteral("QMP is not connected"));
        return;
    }
    // Done follows QEMU's answer alone; the guest may not have made its device node by then.
    qmp_.execute(QStringLiteral("device_add"), adapterDevice(), std::move(done));
}

}  // namespace guest
