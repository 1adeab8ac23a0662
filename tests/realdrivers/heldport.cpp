// SPDX-License-Identifier: MIT
#include "tests/realdrivers/heldport.h"

#include "serial/commerror.h"
#include "serial/mscomm.h"
#include "tests/support/patience.h"
#include "tests/support/selfchild.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

namespace {

// Runs on both sides of a pipe: the parent starts this program again with the port number in its
// environment, and the child answers "held" or the reason it failed. The child keeps the port
// until the parent closes its standard input.
constexpr char kPart[] = "hold port";
constexpr char kPortVariable[] = "VISOR_HELD_PORT";

}  // namespace

HeldPort::HeldPort(int port)
{
    startAsChild(child_, QString::fromLatin1(kPart), {{QString::fromLatin1(kPortVariable), QString::number(port)}});
    const QDeadlineTimer deadline(kPatience);
    QByteArray said;
    // Ends at the first whole line, at the deadline, or when the child exits.
    while (!said.contains('\n') && child_.waitForReadyRead(int(deadline.remainingTime())))
        said += child_.readAllStandardOutput();
    if (said.trimmed() != "held")
        error_ = QStringLiteral("the other program did not hold port %1: %2").arg(port).arg(QString::fromUtf8(said));
}

HeldPort::~HeldPort()
{
    // The child reads end of file, leaves its event loop and so closes the port.
    child_.closeWriteChannel();
    if (!child_.waitForFinished(kPatience))
        child_.kill();
}

std::optional<int> holdPortPart(int argc, char* argv[])
{
    // Nullopt tells main to go on as the ordinary test program.
    if (childPart() != QString::fromLatin1(kPart))
        return std::nullopt;
    QCoreApplication app(argc, argv);
    serial::MSComm comm;
    try {
        comm.SetCommPort(qint16(qEnvironmentVariableIntValue(kPortVariable)));
        comm.SetPortOpen(true);
    } catch (const serial::CommError& error) {
        std::printf("%s\n", error.what());
        return 1;
    }
    std::printf("held\n");
    // Standard output is a pipe here and buffered; unflushed, "held" would not reach the waiting
    // parent.
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char byte;
        // Bytes that arrive are read and ignored; end of file or an error quits.
        if (::read(STDIN_FILENO, &byte, 1) <= 0)
            QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}
