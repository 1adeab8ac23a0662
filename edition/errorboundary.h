// SPDX-License-Identifier: MIT
#pragma once

#include "serial/commerror.h"

#include <QObject>
#include <QWidget>
#include <exception>
#include <optional>
#include <utility>

namespace edition {

// What a window does with an error that escapes one of its handlers: the
// handler ends there, and once it has returned the error is shown in a modal
// box "Erro <número>: <texto>" with the device and the system's cause below,
// the program's title, OK only. Any other error shows as "Erro: " and the
// system's cause (systemErrorText) when the system raised it, otherwise as
// "Erro interno do programa", and its own words go to the log. While such a
// box is waiting or open, further errors are written to the log instead of
// stacking more boxes, but for a lost device (8009): that one is shown once
// the box closes, unless the box is itself of a lost device. The program
// goes on.
class ErrorBoundary : public QObject {
    Q_OBJECT

public:
    explicit ErrorBoundary(QWidget* window);

    // Runs one handler behind the boundary.
    template <typename Handler>
    void run(Handler&& handler)
    {
        try {
            std::forward<Handler>(handler)();
        } catch (const serial::CommError& error) {
            report(error);
        } catch (const std::exception& error) {
            reportOther(error);
        }
    }

    // Connects a signal to a handler of receiver that runs behind the boundary.
    template <typename Sender, typename Signal, typename Receiver>
    QMetaObject::Connection connectHandler(const Sender* sender, Signal signal, Receiver* receiver,
                                           void (Receiver::*handler)())
    {
        return connect(sender, signal, receiver, [this, receiver, handler] { run([&] { (receiver->*handler)(); }); });
    }

    // For an error whose text is written for the operator, in Portuguese:
    // shown as "Erro: <text>".
    void reportText(const QString& text);

public slots:
    // For errors that no handler raises, such as the serial control's failed().
    void report(const serial::CommError& error);

private:
    struct Box {
        QString text;
        QString detail;
    };
    void reportOther(const std::exception& error);
    void queue(const Box& box, bool lostDevice = false);

    QWidget* window_;
    bool busy_ = false;
    bool showingLostDevice_ = false;
    std::optional<Box> lostDevice_;
};

}  // namespace edition
