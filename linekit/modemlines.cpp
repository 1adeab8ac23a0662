// SPDX-License-Identifier: MIT
#include "linekit/modemlines.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace linekit {

namespace {

// Keeps the modem lines of a pseudo-terminal in small files shared with the preloaded library. The
// constructor turns the device's major and minor numbers into a path and writes an all-off state
// there; the other members work on that path and on names made by adding a suffix to it. The state
// is read and changed through Locked, whose lock lasts for one look or one read-change-write,
// while the log and the failure requests are files used without a lock. The destructor removes
// them all.
QString stateFolder()
{
    // Static, so the folder outlives the call and goes at process exit; later calls find the
    // variable set below and return before making another.
    static std::unique_ptr<QTemporaryDir> made;
    if (!qEnvironmentVariableIsEmpty(linekit::kModemLinesVariable))
        return qEnvironmentVariable(linekit::kModemLinesVariable);
    made = std::make_unique<QTemporaryDir>();
    if (!made->isValid())
        return {};
    qputenv(linekit::kModemLinesVariable, QFile::encodeName(made->path()));
    return made->path();
}

// The state file, locked for the time of one look or change.
class Locked {
public:
    Locked(const QString& path, int lock) : fd_(::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC))
    {
        // A failed lock ends like a failed open, with fd_ at -1: read() then gives nullopt and
        // write() false.
        if (fd_ >= 0 && ::flock(fd_, lock) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~Locked()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

    std::optional<linekit::ModemState> read() const
    {
        char text[128] = {};
        const ssize_t got = fd_ < 0 ? -1 : ::pread(fd_, text, sizeof text - 1, 0);
        if (got <= 0)
            return std::nullopt;
        return linekit::parseModemState(std::string_view(text, size_t(got)));
    }
    bool write(const linekit::ModemState& state)
    {
        const std::string text = linekit::modemStateText(state);
        // Overwrites from offset 0 without truncating, which works because the state text has one
        // fixed length.
        return fd_ >= 0 && ::pwrite(fd_, text.data(), text.size(), 0) == ssize_t(text.size());
    }

private:
    int fd_;
};

}  // namespace

bool PtyModemLines::preloaded()
{
    return ::dlsym(RTLD_DEFAULT, "visor_modem_lines_preloaded") != nullptr;
}

PtyModemLines::PtyModemLines(const QString& device)
{
    const QString folder = stateFolder();
    struct stat node = {};
    if (folder.isEmpty()) {
        error_ = QStringLiteral("no folder for the modem lines");
        return;
    }
    if (::stat(QFile::encodeName(device).constData(), &node) != 0 || !S_ISCHR(node.st_mode)) {
        error_ = QStringLiteral("%1 is no device").arg(device);
        return;
    }
    path_ = QDir(folder).filePath(
        QString::fromStdString(linekit::modemLineName(::major(node.st_rdev), ::minor(node.st_rdev))));
    // The system reuses pseudo-terminal numbers, so a log left under the same name would show up
    // in changes().
    QFile::remove(path_ + QStringLiteral(".log"));
    QFile state(path_);
    // The library acts only on a device whose state file exists, so writing it is what gives the
    // device its lines.
    const std::string text = linekit::modemStateText({});
    if (!state.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || state.write(text.data(), qint64(text.size())) != qint64(text.size()))
        error_ = QStringLiteral("cannot write %1").arg(path_);
}

PtyModemLines::~PtyModemLines()
{
    // Without a path the loop would remove names such as ".log" from the current folder.
    if (path_.isEmpty())
        return;
    for (const QString& suffix :
         {QString(), QStringLiteral(".log"), QStringLiteral(".fail-DTR"), QStringLiteral(".fail-RTS")})
        QFile::remove(path_ + suffix);
}

linekit::ModemState PtyModemLines::state() const
{
    // An unreadable state comes back as all lines off, so a caller cannot tell the two apart here.
    return Locked(path_, LOCK_SH).read().value_or(linekit::ModemState{});
}

QStringList PtyModemLines::changes() const
{
    QFile log(path_ + QStringLiteral(".log"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

bool PtyModemLines::setFarEnd(bool cts, bool dsr, bool cd, bool ri)
{
    // Held exclusively from the read to the write: a DTR or RTS change by the library in between
    // would be overwritten with the old values.
    Locked locked(path_, LOCK_EX);
    std::optional<linekit::ModemState> state = locked.read();
    if (!state)
        return false;
    state->cts = cts;
    state->dsr = dsr;
    state->cd = cd;
    state->ri = ri;
    return locked.write(*state);
}

bool PtyModemLines::failNext(const QString& line)
{
    QFile ask(path_ + QStringLiteral(".fail-") + line);
    // Opening for writing creates the file, and its presence alone is the request; the library
    // deletes it when it fails the line.
    return ask.open(QIODevice::WriteOnly);
}

}  // namespace linekit
