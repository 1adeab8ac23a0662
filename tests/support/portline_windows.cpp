// SPDX-License-Identifier: MIT
#include "tests/support/portline.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <windows.h>

// The exchange with the far end that tests/windows/test.sh holds on the Linux
// side of Wine: it appends what it reads from the line of COM<N> to line<N>.rx,
// and writes to the line each file line<N>.tx.* (in name order) and then
// deletes it. A file appears whole, by renaming. (com<N>.rx would name the
// device COM<N> itself.) line<N>.modem names the line's modem-line files
// (linekit/modemstate.h), which the modem-line library preloaded into Wine
// keeps in the same folder.
namespace {

// Beyond the ports Wine's mount manager keeps (COM1 to COM256), so the
// prefix's dosdevices link, which points nowhere, is all that names it.
constexpr int kMissingPort = 299;

QString exchangeFolder()
{
    return qEnvironmentVariable("VISOR_FAR_END");
}

// The contents of a file of the exchange; empty when it cannot be read.
QByteArray readWhole(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class PortLine::Far {
public:
    QString rx;
    QString txPrefix;
    QString hangUp;
    // The modem lines' state file; empty when the far end gives none.
    QString modem;
    qint64 offset = 0;
    qint64 modemOffset = 0;
    int sent = 0;
};

PortLine::PortLine(int port) : far_(std::make_unique<Far>())
{
    const QString folder = exchangeFolder();
    if (folder.isEmpty() || !QDir(folder).exists()) {
        error_ = QStringLiteral("no far-end exchange folder (VISOR_FAR_END; run tests/windows/test.sh)");
        return;
    }
    const QString base = QDir(folder).filePath(QStringLiteral("line%1").arg(port));
    far_->rx = base + QStringLiteral(".rx");
    far_->txPrefix = base + QStringLiteral(".tx.%1.").arg(QCoreApplication::applicationPid());
    far_->hangUp = base + QStringLiteral(".hangup");
    if (!QFile::exists(far_->rx)) {
        error_ = QStringLiteral("COM%1 has no far end").arg(port);
        return;
    }
    // What came before this line's time belongs to an earlier test.
    far_->offset = QFileInfo(far_->rx).size();
    if (const QByteArray name = readWhole(base + QStringLiteral(".modem")); !name.isEmpty()) {
        far_->modem = QDir(folder).filePath(QString::fromLatin1(name));
        far_->modemOffset = QFileInfo(far_->modem + QStringLiteral(".log")).size();
    }
}

PortLine::~PortLine() = default;

bool PortLine::write(const QByteArray& bytes, std::chrono::milliseconds deadline)
{
    const QString name = far_->txPrefix + QStringLiteral("%1").arg(far_->sent++, 8, 10, QLatin1Char('0'));
    QFile file(name + QStringLiteral(".part"));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    if (!file.rename(name))
        return false;
    // Done once the far end has taken the file.
    const QDeadlineTimer timer(deadline);
    while (QFile::exists(name)) {
        if (timer.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QThread::msleep(1);
    }
    return true;
}

QByteArray PortLine::read(qsizetype count, std::chrono::milliseconds deadline)
{
    const QDeadlineTimer timer(deadline);
    QByteArray received;
    QFile file(far_->rx);
    while (received.size() < count && !timer.hasExpired()) {
        if (file.open(QIODevice::ReadOnly)) {
            file.seek(far_->offset);
            const QByteArray got = file.read(count - received.size());
            file.close();
            far_->offset += got.size();
            received += got;
        }
        if (received.size() < count) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            QThread::msleep(1);
        }
    }
    return received;
}

bool PortLine::hangUp(std::chrono::milliseconds deadline)
{
    QFile ask(far_->hangUp);
    if (!ask.open(QIODevice::WriteOnly))
        return false;
    ask.close();
    // Done once the far end has a new line in place.
    const QDeadlineTimer timer(deadline);
    while (QFile::exists(far_->hangUp)) {
        if (timer.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QThread::msleep(1);
    }
    return true;
}

std::optional<linekit::ModemState> PortLine::modemState() const
{
    if (far_->modem.isEmpty())
        return std::nullopt;
    return linekit::parseModemState(readWhole(far_->modem).toStdString());
}

QStringList PortLine::modemChanges() const
{
    const QByteArray log = readWhole(far_->modem + QStringLiteral(".log")).mid(far_->modemOffset);
    return QString::fromLatin1(log).split(u'\n', Qt::SkipEmptyParts);
}

int PortLine::missingPort()
{
    return kMissingPort;
}

namespace {

// Wine names itself in ntdll.
bool underWine()
{
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

}  // namespace

QString PortLine::whyHeldPortsOpen()
{
    // Windows itself opens a COM port once at a time; Wine does not enforce
    // share mode 0 for serial devices.
    if (underWine())
        return QStringLiteral("under Wine a second CreateFileW of a held COM port succeeds");
    return {};
}

QString PortLine::whyNothingComesIn()
{
    // QSerialPort reads once WaitCommEvent reports EV_RXCHAR. Wine's wait for
    // comm events asks the modem status (TIOCMGET) at every wake-up, which a
    // pseudo-terminal refuses unless the modem-line library answers for it;
    // refused, Wine ends the wait and the event never comes.
    if (underWine() && !whyNoModemLines().isEmpty())
        return QStringLiteral("under Wine WaitCommEvent reports no EV_RXCHAR on a pseudo-terminal without modem lines");
    return {};
}

QString PortLine::whyNoModemLines()
{
    if (!QFile::exists(QDir(exchangeFolder()).filePath(QStringLiteral("line1.modem"))))
        return QStringLiteral("the far end gives no modem lines (tests/windows/test.sh gives them)");
    return {};
}
