// SPDX-License-Identifier: MIT
#pragma once

#include "serial/commerror.h"

#include <QObject>
#include <QWidget>
#include <exception>
#include <utility>

namespace edition {

// What a window does with an error that escapes one of its handlers: the
// handler ends there, and once it has returned the error is shown in a modal
// box "Erro <número>: <texto>" with the device and the system's cause below,
// the program's title, OK only. Any other error shows as "Erro: erro do
// sistema <errno>" when the system raised it, otherwise as "Erro interno do
// programa", and its own words go to the log. While such a box is waiting or
// open, further errors are written to the log instead of stacking more
// boxes. The program goes on.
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
        } catch (const CommError& error) {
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
    void report(const CommError& error);

private:
    void reportOther(const std::exception& error);
    void queue(const QString& text, const QString& detail);

    QWidget* window_;
    bool busy_ = false;
};

}  // namespace edition
