// SPDX-License-Identifier: MIT
// guestrun: runs one command in a QEMU guest (TCG) on this machine's root,
// with a 16550A and an FTDI adapter whose host ends it plays, for the tests
// on real serial drivers.
//   guestrun [--image DIR] [--uart-simulator RM52SIM] [--env NAME=VALUE]... [--cpus N]
//            [--memory MIB] [--boot-timeout S] [--timeout S] -- PROGRAM [ARGUMENTS]...
// --image boots another image folder than the one tests/realdrivers/guest/image.sh makes.
// The command runs in the current folder, as this user, with no capabilities
// and a bare environment but for QT_QPA_PLATFORM, the sanitizers' options and --env;
// its output is passed on, and its exit status is guestrun's. A guest that
// does not boot, or a command that does not end, in time fails with the
// reason and the end of the guest's console.

#include "tests/realdrivers/guest/hostline.h"
#include "tests/realdrivers/guest/lineserver.h"
#include "tests/realdrivers/guest/machine.h"
#include "tests/realdrivers/guest/simulatorend.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace guest;

namespace {

// Passed on to the command from guestrun's own environment; the guest's
// second stage gives it a bare one.
constexpr const char* kPassedOn[] = {"QT_QPA_PLATFORM", "ASAN_OPTIONS", "UBSAN_OPTIONS", "QT_LOGGING_RULES"};

// The defaults hold for options that are not given. An empty image means that image.sh is asked
// for the folder; an empty simulator means that a HostLine plays the UART's host end.
struct Options {
    QString image;
    QString simulator;
    QStringList environment;
    int cpus = 2;
    int memoryMiB = 1024;
    int bootTimeoutS = 300;
    int timeoutS = 1200;
    QStringList command;
};

// Does not return, so parseOptions() can call it in the middle of a decision and go on as if the
// word were valid.
[[noreturn]] void usage(const QString& why)
{
    std::fprintf(stderr,
                 "guestrun: %s\nusage: guestrun [--image DIR] [--uart-simulator RM52SIM] [--env NAME=VALUE]... "
                 "[--cpus N] "
                 "[--memory MIB] [--boot-timeout S] [--timeout S] -- PROGRAM [ARGUMENTS]...\n",
                 qPrintable(why));
    std::exit(2);
}

// Reads option and value in pairs up to --, after which everything belongs to the command, even
// words that look like options: "--cpus 4 -- prog --cpus 9" gives 4 cpus and the command prog
// --cpus 9.
Options parseOptions(const QStringList& arguments)
{
    Options options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& word = arguments.at(i);
        if (word == u"--") {
            options.command = arguments.mid(i + 1);
            break;
        }
        if (i + 1 >= arguments.size())
            usage(QStringLiteral("%1 needs a value").arg(word));
        const QString value = arguments.at(++i);
        // Stays true for the text options; only toInt() can clear it, so the check after the chain
        // covers just the numeric ones.
        bool number = true;
        if (word == u"--image")
            options.image = value;
        else if (word == u"--uart-simulator")
            options.simulator = value;
        else if (word == u"--env" && value.contains(u'='))
            options.environment << value;
        else if (word == u"--cpus")
            options.cpus = value.toInt(&number);
        else if (word == u"--memory")
            options.memoryMiB = value.toInt(&number);
        else if (word == u"--boot-timeout")
            options.bootTimeoutS = value.toInt(&number);
        else if (word == u"--timeout")
            options.timeoutS = value.toInt(&number);
        else
            usage(QStringLiteral("unknown option %1").arg(word));
        if (!number)
            usage(QStringLiteral("%1 takes a number").arg(word));
    }
    if (options.command.isEmpty())
        usage(QStringLiteral("no command"));
    return options;
}

// A word for sh, as it stands.
QString quoted(QString word)
{
    // Between single quotes sh takes everything literally but the quote itself, so each one closes
    // the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
    return u'\'' + word.replace(u'\'', QStringLiteral("'\\''")) + u'\'';
}

// A write that takes fewer bytes than given counts as a failure too. The file is closed on return.
bool writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// The image folder tests/realdrivers/guest/image.sh makes (once) and names.
QString imageFolder(QString& failure)
{
    QProcess image;
    // Only the error channel is passed on, so the user sees what the script reports there, while
    // its standard output is kept for the folder's name.
    image.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    image.start(QStringLiteral(GUEST_TOOLS_DIR "/image.sh"), {});
    // The long limit leaves room for a first call that has to make the image. A script that cannot
    // start, runs out of time, crashes or ends with another status than 0 is treated alike.
    if (!image.waitForFinished(15 * 60 * 1000) || image.exitStatus() != QProcess::NormalExit || image.exitCode() != 0) {
        failure = QStringLiteral("tests/realdrivers/guest/image.sh failed");
        return {};
    }
    return QString::fromLocal8Bit(image.readAllStandardOutput()).trimmed();
}

// One guest run from its preparation to its exit status. exec() makes the host ends and the
// command script, starts the machine and enters the event loop; from there the timers and the
// machine's signals drive it. stop() only records a reason and kills the machine, leaving it to
// finish() to report and to leave the loop. The options are held by reference and must outlive the
// object, as they do in main().
class Run : public QObject {
public:
    Run(const Options& options, const QString& runFolder) : options_(options), runFolder_(runFolder) {}

    int exec()
    {
        QString failure;
        const QString image = options_.image.isEmpty() ? imageFolder(failure) : options_.image;
        if (image.isEmpty())
            return fail(failure);
        if (!prepare(failure))
            return fail(failure);

        image_ = image;
        // Connected here and not in startMachine(), which can run twice and would then connect the
        // timer twice.
        connect(&bootDeadline_, &QTimer::timeout, this,
                [this] { stop(QStringLiteral("the guest did not boot within %1 s").arg(options_.bootTimeoutS)); });
        // The local timers live long enough because exec() does not return before the event loop
        // ends.
        QTimer deadline;
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, this,
                [this] { stop(QStringLiteral("the command did not end within %1 s").arg(options_.timeoutS)); });
        QTimer output;
        connect(&output, &QTimer::timeout, this, &Run::passOutput);
        clock_.start();
        startMachine();
        // Starts with the machine, so the command's limit includes the boot, and a second start of
        // the guest does not extend it.
        deadline.start(options_.timeoutS * 1000);
        output.start(200);
        return QCoreApplication::exec();
    }

private:
    // Builds a machine and a line server around the host ends and the run folder that prepare()
    // made. A second call after an early crash replaces the first two and keeps the rest.
    void startMachine()
    {
        MachineSetup setup;
        setup.imageFolder = image_;
        setup.stage2 = QStringLiteral(GUEST_TOOLS_DIR "/stage2.sh");
        setup.runFolder = runFolder_;
        // prepare() sets exactly one of simulator_ and uart_, so the other pointer is null here.
        setup.uartDevice = simulator_ ? simulator_->devicePath() : uart_->devicePath();
        setup.adapterDevice = adapter_->devicePath();
        setup.modemLibrary = QStringLiteral(MODEM_LINES_LIBRARY);
        setup.cpus = options_.cpus;
        setup.memoryMiB = options_.memoryMiB;
        // The old server works on the old machine, so it has to go before the assignment below
        // destroys that machine.
        server_.reset();
        machine_ = std::make_unique<Machine>(setup);

        // The uart entry is left out when the simulator plays that end, and the server then
        // answers requests for it with an error.
        std::map<QString, HostLine*> lines{{QStringLiteral("adapter"), adapter_.get()}};
        if (uart_)
            lines.emplace(QStringLiteral("uart"), uart_.get());
        server_ = std::make_unique<LineServer>(lines, simulator_.get(), *machine_);
        connect(machine_.get(), &Machine::booted, this, [this] {
            booted_ = true;
            bootDeadline_.stop();
            std::fprintf(stderr, "guestrun: booted in %.1f s\n", double(clock_.elapsed()) / 1000);
            server_->connectTo(machine_->linesSocket());
        });
        connect(machine_.get(), &Machine::ended, this,
                [this](int code, QProcess::ExitStatus status) { finish(code, status); });
        // Started only after the signals are connected, so that neither booted nor ended can be
        // missed.
        machine_->start();
        bootDeadline_.setSingleShot(true);
        bootDeadline_.start(options_.bootTimeoutS * 1000);
    }

    // Makes the host ends first, then the files command and user in the run folder. On failure it
    // returns false with the reason in failure, and no machine has been started.
    bool prepare(QString& failure)
    {
        adapter_ = std::make_unique<HostLine>();
        if (!adapter_->error().isEmpty()) {
            failure = QStringLiteral("the adapter's host end: ") + adapter_->error();
            return false;
        }
        if (!options_.simulator.isEmpty()) {
            simulator_ = std::make_unique<SimulatorEnd>(options_.simulator,
                                                        QDir(runFolder_).filePath(QStringLiteral("simulator")));
            failure = simulator_->error();
        } else {
            uart_ = std::make_unique<HostLine>();
            if (!uart_->error().isEmpty())
                failure = QStringLiteral("the UART's host end: ") + uart_->error();
        }
        if (!failure.isEmpty())
            return false;

        // The script is plain sh: cd, one export for each variable, then exec. If the guest cannot
        // enter the folder, the script ends with 125 before the command runs.
        QString script = QStringLiteral("cd %1 || exit 125\n").arg(quoted(QDir::currentPath()));
        QStringList environment;
        for (const char* name : kPassedOn) {
            if (qEnvironmentVariableIsSet(name))
                environment << QString::fromLatin1(name) + u'=' + qEnvironmentVariable(name);
        }
        // The --env values come last, so they override a variable of the same name passed on from
        // guestrun's own environment.
        for (const QString& variable : environment + options_.environment) {
            // Cuts at the first equals sign, so A=b=c exports A with the value b=c.
            const qsizetype equals = variable.indexOf(u'=');
            script += QStringLiteral("export %1=%2\n").arg(variable.left(equals), quoted(variable.mid(equals + 1)));
        }
        QStringList words;
        for (const QString& word : options_.command)
            words << quoted(word);
        // With exec the command replaces the shell, so its exit status is the script's own.
        script += QStringLiteral("exec ") + words.join(u' ') + u'\n';
        const QDir run(runFolder_);
        if (!writeFile(run.filePath(QStringLiteral("command")), script.toUtf8())
            || !writeFile(run.filePath(QStringLiteral("user")),
                          QStringLiteral("%1 %2\n").arg(::getuid()).arg(::getgid()).toLatin1())) {
            failure = QStringLiteral("cannot write the run folder %1").arg(runFolder_);
            return false;
        }
        return true;
    }

    // The command's output, as it grows in the run share.
    void passOutput()
    {
        // Opened anew on each call and read from where the last call stopped. While the file does
        // not exist yet, the call does nothing and the next tick tries again.
        QFile file(QDir(runFolder_).filePath(QStringLiteral("output")));
        if (!file.open(QIODevice::ReadOnly) || !file.seek(outputOffset_))
            return;
        const QByteArray more = file.readAll();
        outputOffset_ += more.size();
        std::fwrite(more.constData(), 1, size_t(more.size()), stdout);
        std::fflush(stdout);
    }

    // Serves failures before the event loop runs, when QCoreApplication::exit() would have no
    // effect; the 1 goes back through exec() to main().
    int fail(const QString& why)
    {
        std::fprintf(stderr, "guestrun: %s\n", qPrintable(why));
        return 1;
    }

    // The reason is stored before the kill, so that finish() takes the end for a stop: it then
    // neither starts the guest again nor reads a status file.
    void stop(const QString& why)
    {
        failure_ = why;
        machine_->kill();
    }

    void finish(int code, QProcess::ExitStatus status)
    {
        // QEMU itself crashed, seldom and only on a loaded machine, before
        // any of the command ran: once, the guest is started again.
        if (status == QProcess::CrashExit && !booted_ && failure_.isEmpty() && !restarted_) {
            restarted_ = true;
            std::fprintf(stderr, "guestrun: QEMU crashed (signal %d) before the guest booted: %s; starting it again\n",
                         code, qPrintable(machine_->qemuErrors()));
            // Queued because this runs inside a signal of machine_, and startMachine() destroys
            // that object; a direct call would delete the sender while it is still emitting.
            QMetaObject::invokeMethod(this, &Run::startMachine, Qt::QueuedConnection);
            return;
        }
        // Fetches what the command wrote after the timer's last tick, before the closing messages
        // are printed.
        passOutput();
        QFile statusFile(QDir(runFolder_).filePath(QStringLiteral("status")));
        bool known = false;
        int exitCode = 0;
        // known becomes true only for a status file that holds a number. A missing, empty or
        // unreadable one leaves it false, so a lost status is not taken for success.
        if (failure_.isEmpty() && statusFile.open(QIODevice::ReadOnly))
            exitCode = statusFile.readAll().trimmed().toInt(&known);
        if (!known) {
            // A reason set by stop() is kept. Otherwise a normal end of QEMU with code 0 means
            // that the guest went down without leaving a status, and anything else is reported as
            // QEMU's own failure.
            if (failure_.isEmpty())
                failure_ = status == QProcess::NormalExit && code == 0
                    ? QStringLiteral("the guest ended without the command's status")
                    : QStringLiteral("QEMU %1 %2: %3")
                          .arg(status == QProcess::CrashExit ? QStringLiteral("crashed with signal")
                                                             : QStringLiteral("ended with status"))
                          .arg(code)
                          .arg(machine_->qemuErrors());
            std::fprintf(stderr, "guestrun: %s\nguestrun: the guest's console ended with:\n%s\n", qPrintable(failure_),
                         qPrintable(machine_->consoleTail(30)));
            QCoreApplication::exit(1);
            return;
        }
        std::fprintf(stderr, "guestrun: the command ended with status %d after %.1f s in all\n", exitCode,
                     double(clock_.elapsed()) / 1000);
        QCoreApplication::exit(exitCode);
    }

    const Options& options_;
    QString runFolder_;
    std::unique_ptr<HostLine> uart_;
    std::unique_ptr<HostLine> adapter_;
    std::unique_ptr<SimulatorEnd> simulator_;
    std::unique_ptr<Machine> machine_;
    // Declared after machine_ and the host ends, so it is destroyed before the objects it uses.
    std::unique_ptr<LineServer> server_;
    QString image_;
    QTimer bootDeadline_;
    bool booted_ = false;
    bool restarted_ = false;
    QElapsedTimer clock_;
    QString failure_;
    // Bytes of the output file already passed on; the next read starts here.
    qint64 outputOffset_ = 0;
};

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const Options options = parseOptions(QCoreApplication::arguments());
    // Declared before the Run, so the folder outlives it and is removed with its contents when
    // main() returns.
    QTemporaryDir runFolder(QDir::temp().filePath(QStringLiteral("guestrun-XXXXXX")));
    if (!runFolder.isValid()) {
        std::fprintf(stderr, "guestrun: cannot make a run folder: %s\n", qPrintable(runFolder.errorString()));
        return 1;
    }
    Run run(options, runFolder.path());
    return run.exec();
}
