// SPDX-License-Identifier: MIT
#include "tests/realdrivers/guest/simulatorend.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStringList>
#include <utility>

namespace guest {

namespace {

// Starts the simulator, blocks until its first line names the device, and keeps all later output
// for takeOutput(). Check error() after construction: when it is set, devicePath() is empty. The
// destructor asks the program to end and kills it if it lingers.
constexpr int kStartPatienceMs = 30000;

}  // namespace

SimulatorEnd::SimulatorEnd(const QString& program, const QString& runtimeFolder)
{
    if (!QDir().mkpath(runtimeFolder)
        || !QFile::setPermissions(runtimeFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        error_ = QStringLiteral("cannot make the simulator's runtime folder %1").arg(runtimeFolder);
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
    process_.setProcessEnvironment(environment);
    // Standard error goes straight to this process's own, so it cannot mix with the line parsed
    // below.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(program, {QStringLiteral("--port"), QStringLiteral("1"), QStringLiteral("--print")});
    // Its first line: "port com1 <alias> <device>".
    const QDeadlineTimer deadline(kStartPatienceMs);
    // The remaining time shrinks to 0, never below, so the loop cannot wait forever; it also ends
    // when the program does.
    while (!output_.contains('\n') && process_.waitForReadyRead(int(deadline.remainingTime())))
        output_ += process_.readAllStandardOutput();
    const qsizetype end = output_.indexOf('\n');
    const QStringList words = QString::fromUtf8(output_.left(end)).split(u' ');
    if (end < 0 || words.size() != 4 || words.at(0) != u"port") {
        error_ = QStringLiteral("%1 published no port: %2").arg(program, QString::fromUtf8(output_));
        return;
    }
    device_ = words.at(3);
    // What came along with the first line stays, as the start of the output.
    output_.remove(0, end + 1);
}

SimulatorEnd::~SimulatorEnd()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished();
    }
}

QByteArray SimulatorEnd::takeOutput()
{
    output_ += process_.readAllStandardOutput();
    return std::exchange(output_, {});
}

}  // namespace guest
