// SPDX-License-Identifier: MIT
#include "rm52sim/simulator.h"

#include "protocol/bytetext.h"

#include <QCoreApplication>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/signalfd.h>
#include <system_error>
#include <unistd.h>

namespace rm52sim {

namespace {

// The two keys that end the interactive view instead of being sent.
constexpr char kCtrlC = '\x03';
// Ctrl keeps the low five bits of the key: ']' is 0x5D, and 0x5D & 0x1F is 0x1D.
constexpr char kCtrlCloseBracket = '\x1d';

[[noreturn]] void throwErrno(const char* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// One set for both blocking and signalfd, so that the signals held back are exactly the ones read
// from the descriptor.
sigset_t quitSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

// Reads what a non-blocking descriptor holds now; false at its end.
bool readWaiting(int fd, QByteArray& bytes, const char* what)
{
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            bytes.append(chunk, n);
            continue;
        }
        if (n == 0)
            return false;
        // An interrupted read has delivered nothing and is simply tried again; running dry, below,
        // is the normal way out.
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return true;
        throwErrno(what);
    }
}

}  // namespace

QuitSignals::QuitSignals()
{
    const sigset_t set = quitSignalSet();
    // signalfd reports only signals that stay pending. Unblocked, they would take their default
    // action and end the process without running destructors, leaving the alias behind.
    if (::sigprocmask(SIG_BLOCK, &set, nullptr) < 0)
        throwErrno("cannot block the quit signals");
    fd_ = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd_ < 0)
        throwErrno("cannot receive the quit signals");
}

QuitSignals::~QuitSignals()
{
    ::close(fd_);
}

RawKeyboard::RawKeyboard()
{
    if (::tcgetattr(STDIN_FILENO, &saved_) < 0)
        throwErrno("cannot read the keyboard's terminal mode");
    // Works on a copy, so saved_ keeps the mode that the destructor puts back.
    termios raw = saved_;
    ::cfmakeraw(&raw);
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) < 0)
        throwErrno("cannot put the keyboard in raw mode");
    const int flags = ::fcntl(STDIN_FILENO, F_GETFL);
    // A constructor that throws gets no destructor call, so the terminal mode changed above has to
    // be put back here.
    if (flags < 0 || ::fcntl(STDIN_FILENO, F_SETFL, flags | O_NONBLOCK) < 0) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
        throwErrno("cannot read the keyboard without blocking");
    }
}

RawKeyboard::~RawKeyboard()
{
    // O_NONBLOCK belongs to the open file, which the shell that started the program may share, so
    // it must not outlive this object.
    const int flags = ::fcntl(STDIN_FILENO, F_GETFL);
    if (flags < 0 || ::fcntl(STDIN_FILENO, F_SETFL, flags & ~O_NONBLOCK) < 0
        || ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_) < 0) {
        std::perror("rm52sim: cannot restore the keyboard's terminal mode");
    }
}

Simulator::Simulator(const SimOptions& options, const PortAlias& alias, const linekit::PseudoTerminal& line,
                     Terminal& terminal, View& view, const QuitSignals& quitSignals, bool keys)
    : options_(options), alias_(alias), line_(line), terminal_(terminal), view_(view), lineNotifier_(line),
      signalNotifier_(quitSignals.fd(), QSocketNotifier::Read), keyDecoder_(QStringDecoder::System)
{
    clock_.start();
    // Each slot runs inside guarded(), because an exception must not travel through Qt's event
    // loop.
    connect(&lineNotifier_, &linekit::FarEndNotifier::readyRead, this, [this] { guarded([this] { readLine(); }); });
    connect(&signalNotifier_, &QSocketNotifier::activated, this, [this] { guarded([this] { readSignal(); }); });
    if (keys) {
        keyNotifier_.emplace(STDIN_FILENO, QSocketNotifier::Read);
        connect(&*keyNotifier_, &QSocketNotifier::activated, this, [this] { guarded([this] { readKeys(); }); });
    }
    // Single shot, because each deadline belongs to one partial frame; armTimeout() sets the timer
    // anew after each batch of bytes.
    timeout_.setSingleShot(true);
    timeout_.setTimerType(Qt::PreciseTimer);
    connect(&timeout_, &QTimer::timeout, this, [this] { guarded([this] { expireFrame(); }); });
    every_.setTimerType(Qt::PreciseTimer);
    connect(&every_, &QTimer::timeout, this, [this] { guarded([this] { sendKeys(options_.send); }); });
}

int Simulator::run()
{
    // Stays 1 if something throws before the event loop has started, when the exit() in fail() has
    // no loop to end.
    int status = 1;
    guarded([this, &status] {
        view_.started(alias_.path(), line_.devicePath());
        if (!options_.send.isEmpty())
            sendKeys(options_.send);
        if (options_.everyMs > 0)
            every_.start(options_.everyMs);
        status = QCoreApplication::exec();
    });
    return status;
}

// Runs the work and turns an exception into a message and exit code 1, so that run() returns
// normally and main() can destroy the alias and restore the keyboard.
template <typename Work>
void Simulator::guarded(Work work)
{
    try {
        work();
    } catch (const std::exception& error) {
        fail(error);
    }
}

void Simulator::fail(const std::exception& error)
{
    std::fprintf(stderr, "rm52sim: %s\n", error.what());
    QCoreApplication::exit(1);
}

void Simulator::readLine()
{
    const QByteArray bytes = lineNotifier_.readAll();
    if (bytes.isEmpty())
        return;
    const QList<Outcome> outcomes = terminal_.receive(bytes, now());
    // The reply goes out before the view is updated, so drawing does not delay the answer.
    reply(outcomes);
    view_.received(bytes, outcomes);
    armTimeout();
}

void Simulator::expireFrame()
{
    const QList<Outcome> outcomes = terminal_.expire(now());
    reply(outcomes);
    if (!outcomes.isEmpty())
        view_.received({}, outcomes);
    // Needed even when nothing expired: if the timer fires a little before the deadline, this arms
    // it for the rest.
    armTimeout();
}

void Simulator::reply(const QList<Outcome>& outcomes)
{
    const QByteArray dropped = writeLine(Terminal::replies(outcomes));
    if (!dropped.isEmpty())
        view_.repliesDropped(dropped);
}

void Simulator::readKeys()
{
    QByteArray typed;
    const bool open = readWaiting(STDIN_FILENO, typed, "cannot read the keyboard");
    // Keys typed before a quit key still go out; the quit key and the rest do not.
    const auto quitKey =
        std::find_if(typed.cbegin(), typed.cend(), [](char c) { return c == kCtrlC || c == kCtrlCloseBracket; });
    // Settled before truncate(), which changes the end that quitKey is compared with.
    const bool quit = quitKey != typed.cend();
    // For "ab", Ctrl-C, "c" the quit key is at index 2, so "ab" remains. Without a quit key the
    // length stays the same.
    typed.truncate(quitKey - typed.cbegin());
    // The decoder keeps its state between calls, so a multi-byte character split over two reads
    // still comes out whole.
    const QByteArray bytes = protocol::toByteText(keyDecoder_(typed));
    if (!bytes.isEmpty())
        sendKeys(bytes);
    // At end of input the descriptor stays readable and would wake the loop endlessly, so its
    // notifier is switched off; the simulator itself runs on.
    if (quit)
        QCoreApplication::exit(0);
    else if (!open)
        keyNotifier_->setEnabled(false);
}

void Simulator::sendKeys(const QByteArray& bytes)
{
    const QByteArray dropped = writeLine(bytes);
    // The dropped bytes are a tail of the input: with 5 bytes and 2 dropped, the first 3 are shown
    // as sent.
    view_.sent(bytes.left(bytes.size() - dropped.size()), dropped);
}

QByteArray Simulator::writeLine(const QByteArray& bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        // A write may take only part of the bytes, so the next round continues after those already
        // written.
        const ssize_t n = ::write(line_.farEnd(), bytes.constData() + written, size_t(bytes.size() - written));
        if (n >= 0) {
            written += n;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            break;  // nobody drains the line: what it cannot take is lost, as on a wire
        throwErrno("cannot write to the line");
    }
    return bytes.mid(written);
}

void Simulator::readSignal()
{
    signalfd_siginfo info;
    const ssize_t n = ::read(signalNotifier_.socket(), &info, sizeof info);
    // EAGAIN only means that no signal record was waiting, so it is no failure.
    if (n < 0 && errno != EAGAIN)
        throwErrno("cannot read the quit signal");
    QCoreApplication::exit(0);
}

void Simulator::armTimeout()
{
    const std::optional<qint64> deadline = terminal_.deadline();
    if (!deadline) {
        timeout_.stop();
        return;
    }
    // With a deadline of 150, the timer gets 30 at time 120. At 160 the difference is -10, raised
    // to 0 so that the overdue frame expires on the next turn of the loop.
    timeout_.start(int(std::max<qint64>(0, *deadline - now())));
}

}  // namespace rm52sim
