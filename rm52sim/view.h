// SPDX-License-Identifier: MIT
#pragma once

#include "rm52sim/terminal.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace rm52sim {

// What the simulator shows of its work. Every call may throw
// std::system_error when the output cannot be written.
class View {
public:
    virtual ~View() = default;
    // The alias is published and the line is ready.
    virtual void started(const QString& alias, const QString& device) = 0;
    // Bytes came from the console (none for a timeout) and this became of them.
    virtual void received(const QByteArray& bytes, const QList<Outcome>& outcomes) = 0;
    // Key bytes went to the console; dropped are those the line did not take.
    virtual void sent(const QByteArray& sent, const QByteArray& dropped) = 0;
    // Replies the line did not take.
    virtual void repliesDropped(const QByteArray& dropped) = 0;
};

// Plain lines for scripts, each flushed at once:
//   port com1 <alias> <device>
//   display "<line 1>" "<line 2>"   after every frame that writes or clears
//   reply ACK frame A5 03 61 62 63  one per reply
//   sent 61 62                      keys sent
//   dropped 61                      bytes the line did not take
class PrintView : public View {
public:
    explicit PrintView(int port);
    void started(const QString& alias, const QString& device) override;
    void received(const QByteArray& bytes, const QList<Outcome>& outcomes) override;
    void sent(const QByteArray& sent, const QByteArray& dropped) override;
    void repliesDropped(const QByteArray& dropped) override;

private:
    int port_;
};

// The interactive view: the display in a box with the cursor marked, the
// counts and the last bytes each way, redrawn in place on the alternate
// screen with ANSI escapes.
class ScreenView : public View {
public:
    ScreenView(const Terminal& terminal, int port);
    ~ScreenView() override;
    void started(const QString& alias, const QString& device) override;
    void received(const QByteArray& bytes, const QList<Outcome>& outcomes) override;
    void sent(const QByteArray& sent, const QByteArray& dropped) override;
    void repliesDropped(const QByteArray& dropped) override;

private:
    void redraw();

    const Terminal& terminal_;
    int port_;
    QString line_;
    QByteArray received_;
    QByteArray sent_;
    qint64 dropped_ = 0;
};

}  // namespace rm52sim
