// SPDX-License-Identifier: MIT
#pragma once

#include "linekit/farendnotifier.h"
#include "linekit/pseudoterminal.h"
#include "rm52sim/options.h"
#include "rm52sim/portalias.h"
#include "rm52sim/terminal.h"
#include "rm52sim/view.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <QTimer>
#include <optional>
#include <termios.h>

namespace rm52sim {

// SIGINT, SIGTERM and SIGHUP as readable events on a descriptor, so that
// they end the event loop like any other event and the alias is removed.
// Blocks the signals in the calling thread; build it before any thread starts.
class QuitSignals {
public:
    QuitSignals();  // throws std::system_error
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// Standard input in raw mode for as long as this object lives, so that each
// key arrives as soon as it is typed and nothing is echoed.
class RawKeyboard {
public:
    RawKeyboard();  // throws std::system_error
    ~RawKeyboard();
    RawKeyboard(const RawKeyboard&) = delete;
    RawKeyboard& operator=(const RawKeyboard&) = delete;

private:
    termios saved_{};
};

// The event loop's side of the simulator: bytes from the line go to the
// terminal model and its replies go back, the frame timeout runs on a timer,
// keys and the --send bytes go to the line, and a quit signal ends it all.
class Simulator : public QObject {
    Q_OBJECT

public:
    // keys: whether standard input is read as the terminal's keyboard.
    Simulator(const SimOptions& options, const PortAlias& alias, const linekit::PseudoTerminal& line,
              Terminal& terminal, View& view, const QuitSignals& quitSignals, bool keys);

    // Runs until a quit signal or key (0) or a failure (1, said on stderr).
    int run();

private:
    template <typename Work>
    void guarded(Work work);
    void fail(const std::exception& error);

    void readLine();
    void readKeys();
    void readSignal();
    void expireFrame();
    void sendKeys(const QByteArray& bytes);
    void reply(const QList<Outcome>& outcomes);
    QByteArray writeLine(const QByteArray& bytes);  // returns what the line did not take
    void armTimeout();
    qint64 now() const { return clock_.elapsed(); }

    const SimOptions& options_;
    const PortAlias& alias_;
    const linekit::PseudoTerminal& line_;
    Terminal& terminal_;
    View& view_;
    QElapsedTimer clock_;
    linekit::FarEndNotifier lineNotifier_;
    QSocketNotifier signalNotifier_;
    std::optional<QSocketNotifier> keyNotifier_;
    QStringDecoder keyDecoder_;
    QTimer timeout_;
    QTimer every_;
};

}  // namespace rm52sim
