// SPDX-License-Identifier: MIT
#include "tests/realdrivers/guest/hostline.h"

#include <QTimer>
#include <cerrno>
#include <unistd.h>

namespace guest {

HostLine::HostLine(QObject* parent) : QObject(parent)
{
    if (!line_.isOpen()) {
        error_ = line_.error();
        return;
    }
    modem_.emplace(line_.devicePath());
    if (!modem_->error().isEmpty()) {
        error_ = modem_->error();
        return;
    }
    notifier_.emplace(line_.farEnd(), QSocketNotifier::Read);
    connect(&*notifier_, &QSocketNotifier::activated, this, &HostLine::readFarEnd);
}

bool HostLine::write(const QByteArray& bytes)
{
    return line_.write(bytes);
}

void HostLine::readFarEnd()
{
    bool came = false;
    for (;;) {
        char chunk[4096];
        const ssize_t got = ::read(line_.farEnd(), chunk, sizeof chunk);
        if (got > 0) {
            received_.append(chunk, got);
            came = true;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno != EAGAIN) {
            // Nobody holds the device end (QEMU not yet, or no more): the far
            // end hangs up until someone does; look again a little later.
            notifier_->setEnabled(false);
            QTimer::singleShot(100, this, [this] { notifier_->setEnabled(true); });
        }
        break;
    }
    if (came)
        emit arrived();
}

std::optional<termios> HostLine::attributes() const
{
    // On Linux the termios requests on a pseudo-terminal's far end act on
    // its device end.
    termios attributes{};
    if (!line_.isOpen() || ::tcgetattr(line_.farEnd(), &attributes) != 0)
        return std::nullopt;
    return attributes;
}

QString HostLine::modemState() const
{
    return QString::fromStdString(linekit::modemStateText(modem_->state())).trimmed();
}

QStringList HostLine::modemChanges() const
{
    return modem_->changes();
}

}  // namespace guest
