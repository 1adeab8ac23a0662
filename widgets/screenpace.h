// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <chrono>

namespace widgets {

// Brings what arrives to the screen at a human pace. At the line's rate a
// serial notification comes every millisecond, and putting its few
// characters into the logs and repainting them is most of what it would
// cost; a reader sees no difference between that and doing it a few dozen
// times a second. So the fields that hold text back (due's receivers) put it
// in all at once, and Qt repaints the window once for all of them, in the
// same turn of the event loop: at once
// after a quiet spell; else with the first arrival once kInterval has passed
// since the last due (in bursts the program then wakes for the bursts
// alone), and at the latest kInterval after the first text held.
class ScreenPace : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kInterval{35};

    explicit ScreenPace(QObject* parent);

    // Something is held back for the screen: due() follows once the handler
    // that holds it has returned, and no sooner than kInterval after the
    // last one.
    void request();

    // Moves a paced field from the pace it had (current, which becomes next)
    // to next: putHeld runs at each of next's due() from now on.
    template <typename Field>
    static void pace(ScreenPace*& current, ScreenPace* next, Field* field, void (Field::*putHeld)())
    {
        (field->*putHeld)();
        if (current)
            disconnect(current, nullptr, field, nullptr);
        current = next;
        if (current)
            connect(current, &ScreenPace::due, field, putHeld);
    }

    // Whether event is the operator's (a key, a click, a drop, an input
    // method's text) and is to meet a field with all its text in place.
    static bool meetsHeldText(const QEvent& event);

signals:
    void due();

private:
    void release();

    QElapsedTimer sinceDue_;
    QTimer timer_;
};

}  // namespace widgets
