// SPDX-License-Identifier: MIT
#include "tests/support/portline.h"

#include "linekit/modemlines.h"
#include "linekit/pseudoterminal.h"
#include "linekit/runtimealiases.h"

#include <optional>

namespace {

// One runtime folder for every line of the test program: each would point
// XDG_RUNTIME_DIR at its own.
linekit::RuntimeAliases& aliases()
{
    // A function-local static is built at the first call and lives until the program exits, so
    // aliases made for one line outlast that PortLine.
    static linekit::RuntimeAliases aliases;
    return aliases;
}

constexpr int kMissingPort = 3;

}  // namespace

// Members are destroyed in reverse order, so the modem lines go before the pseudo-terminal whose
// device path they were given. The optional stays empty until the alias is in place.
class PortLine::Far {
public:
    linekit::PseudoTerminal line;
    std::optional<linekit::PtyModemLines> modem;
};

PortLine::PortLine(int port) : far_(std::make_unique<Far>())
{
    if (!far_->line.isOpen()) {
        error_ = far_->line.error();
        return;
    }
    if (!aliases().isValid() || !aliases().link(port, far_->line.devicePath())) {
        error_ = QStringLiteral("no alias for port %1").arg(port);
        return;
    }
    // Comes last because it needs the device path of an open line. An error here makes isOpen()
    // false although the line and its alias exist.
    far_->modem.emplace(far_->line.devicePath());
    error_ = far_->modem->error();
}

PortLine::~PortLine() = default;

bool PortLine::write(const QByteArray& bytes, std::chrono::milliseconds deadline)
{
    return far_->line.write(bytes, deadline);
}

QByteArray PortLine::read(qsizetype count, std::chrono::milliseconds deadline)
{
    return far_->line.read(count, deadline);
}

bool PortLine::hangUp(std::chrono::milliseconds)
{
    // The same order as in destruction: modem lines first, then the line. From here on
    // modemState() gives nothing and modemChanges() an empty list. Nothing is waited for, so the
    // deadline goes unused.
    far_->modem.reset();
    far_->line.hangUp();
    return true;
}

std::optional<linekit::ModemState> PortLine::modemState() const
{
    if (!far_->modem)
        return std::nullopt;
    return far_->modem->state();
}

QStringList PortLine::modemChanges() const
{
    return far_->modem ? far_->modem->changes() : QStringList();
}

int PortLine::missingPort()
{
    aliases().link(kMissingPort, aliases().aliasPath(kMissingPort) + QStringLiteral(".unplugged"));
    return kMissingPort;
}

QString PortLine::whyHeldPortsOpen()
{
    return {};
}

QString PortLine::whyNothingComesIn()
{
    return {};
}

QString PortLine::whyNoModemLines()
{
    if (!linekit::PtyModemLines::preloaded())
        return QStringLiteral("the modem-line library is not preloaded (ctest preloads it)");
    return {};
}
