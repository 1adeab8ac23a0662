// SPDX-License-Identifier: MIT
#include "tests/support/portline.h"

#include "linekit/pseudoterminal.h"
#include "linekit/runtimealiases.h"

namespace {

// One runtime folder for every line of the test program: each would point
// XDG_RUNTIME_DIR at its own.
RuntimeAliases& Aliases()
{
    static RuntimeAliases aliases;
    return aliases;
}

constexpr int kMissingPort = 3;

}  // namespace

class PortLine::Far {
public:
    PseudoTerminal line;
};

PortLine::PortLine(int port) : far_(std::make_unique<Far>())
{
    if (!far_->line.isOpen())
        error_ = far_->line.error();
    else if (!Aliases().isValid() || !Aliases().link(port, far_->line.devicePath()))
        error_ = QStringLiteral("no alias for port %1").arg(port);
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

int PortLine::MissingPort()
{
    Aliases().link(kMissingPort, Aliases().aliasPath(kMissingPort) + QStringLiteral(".unplugged"));
    return kMissingPort;
}

QString PortLine::WhyHeldPortsOpen()
{
    return {};
}

QString PortLine::WhyNothingComesIn()
{
    return {};
}
