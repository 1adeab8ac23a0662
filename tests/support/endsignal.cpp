// SPDX-License-Identifier: MIT
#include "tests/support/endsignal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <csignal>

// Lets a test end a child by a signal looked up by name, with a deadline on the wait, and look on
// disk for the serial device's lock files.
QStringList serialLockFiles(const QString& device)
{
    // Qt names the lock after the device's path below /dev, '/' as '_'.
    QString name = device;
    if (name.startsWith(QStringLiteral("/dev/")))
        name = name.mid(5);
    // /dev/pts/3 gives LCK..pts_3.
    name = QStringLiteral("LCK..") + name.replace(u'/', u'_');
    QStringList found;
    for (const QString& folder :
         {QStringLiteral("/var/lock"), QStringLiteral("/etc/locks"), QStringLiteral("/var/spool/locks"),
          QStringLiteral("/var/spool/uucp"), QStringLiteral("/tmp"), QStringLiteral("/var/tmp"),
          QStringLiteral("/var/lock/lockdev"), QStringLiteral("/run/lock"), QDir::tempPath()}) {
        const QString path = folder + u'/' + name;
        // One folder may link to another, as /var/lock often does to /run/lock; canonical paths
        // list such a file once.
        if (QFileInfo::exists(path) && !found.contains(QFileInfo(path).canonicalFilePath()))
            found << QFileInfo(path).canonicalFilePath();
    }
    return found;
}

int raiseAndAwaitEnd(int signal, int patienceMs)
{
    // Under the signal's default action the process ends here; only a handled or ignored signal
    // reaches the loop.
    std::raise(signal);
    // Set before exec(), which blocks; an exit() called before the loop runs would do nothing.
    QTimer::singleShot(patienceMs, [] { QCoreApplication::exit(3); });
    return QCoreApplication::exec();
}

int signalNamed(const QString& name)
{
    if (name == u"SIGTERM")
        return SIGTERM;
    if (name == u"SIGINT")
        return SIGINT;
    if (name == u"SIGHUP")
        return SIGHUP;
    return 0;
}
