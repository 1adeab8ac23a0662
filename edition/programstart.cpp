// SPDX-License-Identifier: MIT
#include "edition/programstart.h"

#include "edition/descriptorlimit.h"
#include "edition/windowsystem.h"

#include <QByteArray>
#include <QList>
#include <QMessageLogger>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace edition {

namespace {

// A message Qt gave while the application was being made.
struct HeldMessage {
    QtMsgType type;
    QByteArray file;
    int line;
    QByteArray function;
    QByteArray category;
    QString text;
};

QString& programName()
{
    static QString name;
    return name;
}

QList<HeldMessage>& heldMessages()
{
    static QList<HeldMessage> held;
    return held;
}

[[noreturn]] void endBeforeWindow(const QString& why)
{
    const QByteArray line = (programName() + QStringLiteral(": ") + why + u'\n').toLocal8Bit();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
    std::_Exit(kStartFailureStatus);
}

// Qt (checked with 6.4.2 and 6.8.2) ends a start whose window system cannot
// be reached with a fatal message, after warnings of its own in English: the
// line says it instead, and the program ends without the abort that follows
// a fatal message. test_app's noWindowSystem fails when Qt ends otherwise.
void holdWhileStarting(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg)
        endBeforeWindow(QStringLiteral("não foi possível abrir a tela (%1).").arg(requestedDisplay()));
    heldMessages().append({type, context.file, context.line, context.function, context.category, text});
}

// Gives the held messages to the handler in force, as if they came now.
void passOnHeldMessages()
{
    for (const HeldMessage& held : std::as_const(heldMessages())) {
        const QMessageLogger logger(held.file.isNull() ? nullptr : held.file.constData(), held.line,
                                    held.function.isNull() ? nullptr : held.function.constData(),
                                    held.category.isNull() ? nullptr : held.category.constData());
        switch (held.type) {
        case QtDebugMsg:
            logger.debug().noquote() << held.text;
            break;
        case QtInfoMsg:
            logger.info().noquote() << held.text;
            break;
        case QtWarningMsg:
            logger.warning().noquote() << held.text;
            break;
        case QtCriticalMsg:
        case QtFatalMsg:
            logger.critical().noquote() << held.text;
            break;
        }
    }
    heldMessages().clear();
}

}  // namespace

std::unique_ptr<QApplication> startProgram(int& argc, char** argv, const QString& name)
{
    programName() = name;
    if (const QString why = makeDescriptorRoom(); !why.isEmpty())
        endBeforeWindow(why);
    const QtMessageHandler previous = qInstallMessageHandler(holdWhileStarting);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previous);
    passOnHeldMessages();
    // The name titles the message boxes; a display name would also be
    // appended to every window title on X11.
    QApplication::setApplicationName(name);
    return application;
}

}  // namespace edition
