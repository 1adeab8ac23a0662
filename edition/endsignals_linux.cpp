// SPDX-License-Identifier: MIT
#include "edition/endsignals.h"

#include "edition/endprogram.h"

#include <QDebug>
#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace edition {
namespace {

constexpr std::array kEndSignals{SIGTERM, SIGINT, SIGHUP};

// A signal handler may only write a byte; the event loop reads it.
int wakeUp[2] = {-1, -1};
int instances = 0;
// Entry i holds the action that kEndSignals[i] had before install, so both loops must run in the
// same order.
std::array<struct sigaction, kEndSignals.size()> previous{};

extern "C" void noteEndSignal(int signal)
{
    // write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const char byte = char(signal);
    // A full pipe drops the byte without harm, since the bytes already waiting wake the notifier.
    [[maybe_unused]] const ssize_t written = ::write(wakeUp[1], &byte, 1);
    errno = saved;
}

bool install()
{
    // The pipe outlives restore, so a later install finds wakeUp[0] set and reuses it.
    if (wakeUp[0] < 0 && ::pipe2(wakeUp, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning().noquote() << "The program cannot end on SIGTERM, SIGINT and SIGHUP by itself:"
                             << std::strerror(errno);
        return false;
    }
    struct sigaction action = {};
    action.sa_handler = noteEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kEndSignals.size(); ++i)
        ::sigaction(kEndSignals[i], &action, &previous[i]);
    return true;
}

void restore()
{
    for (size_t i = 0; i < kEndSignals.size(); ++i)
        ::sigaction(kEndSignals[i], &previous[i], nullptr);
}

}  // namespace

EndSignals::EndSignals(serial::MSComm& port, QObject* parent) : QObject(parent), port_(port)
{
    // On failure notifier_ stays null, which tells the destructor that this object was never
    // counted.
    if (instances == 0 && !install())
        return;
    ++instances;
    notifier_ = new QSocketNotifier(wakeUp[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char pending[16];
        // The read end does not block, so the loop ends once the pipe is empty.
        while (::read(wakeUp[0], pending, sizeof pending) > 0) {}
        endProgram(port_);
    });
}

EndSignals::~EndSignals()
{
    // Only the last counted object puts the earlier actions back; with two alive, the first to go
    // just lowers the count to 1.
    if (notifier_ && --instances == 0)
        restore();
}

}  // namespace edition
