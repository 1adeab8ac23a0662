// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <chrono>

class QWidget;

namespace widgets {

// Brings a window to the screen at a human pace. At the line's rate a
// serial notification comes every millisecond, and putting its few
// characters into the logs and repainting them is most of what it would
// cost; a reader sees no difference between that and doing it a few dozen
// times a second. So the window is repainted at most every kInterval, and
// just before each repaint the fields that hold text back (aboutToPaint's
// receivers) put it in place, so that each repaint shows everything that
// has arrived. The first repaint after a quiet spell goes at once. A later
// one goes with the first request once kInterval has passed since the last
// repaint, while the program is awake for an arrival anyway, and at the
// latest kInterval after the first request it waited for: nothing waits
// longer than kInterval for the screen.
//
// The pace holds the window's repaints by holding the repaint manager's
// request for them, and relies on Qt (checked with 6.4.2) beyond its
// documented API: an update() of any widget asks for the window's repaint by
// posting one QEvent::UpdateRequest to the top-level widget, and posts no
// other while widgets wait to be painted (QWidgetRepaintManager::markDirty);
// two such requests posted to one receiver are one
// (QApplication::compressEvent); the window paints all that waits when it
// handles one (QWidget::event, syncBackingStore). Tested by test_qtbehaviour
// repaintManagerAsksTheWindowOnce, and the pace itself by test_widgets'
// paced* tests.
class ScreenPace : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kInterval{35};

    // Paces window, a top-level widget; lives as long as it.
    explicit ScreenPace(QWidget* window);

    // Something is held back for the screen: a repaint is to come even if
    // nothing else in the window changed.
    void request();

    // Moves a paced field from the pace it had (current, which becomes next)
    // to next: putHeld runs before each of next's repaints from now on.
    template <typename Field>
    static void pace(ScreenPace*& current, ScreenPace* next, Field* field, void (Field::*putHeld)())
    {
        (field->*putHeld)();
        if (current)
            disconnect(current, nullptr, field, nullptr);
        current = next;
        if (current)
            connect(current, &ScreenPace::aboutToPaint, field, putHeld);
    }

    // Whether event is the operator's (a key, a click, a drop, an input
    // method's text) and is to meet a field with all its text in place.
    static bool meetsHeldText(const QEvent& event);

signals:
    void aboutToPaint();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintNow();

    QWidget* window_;
    QElapsedTimer sincePaint_;
    QTimer deferred_;
    bool releasing_ = false;
    bool requested_ = false;
};

}  // namespace widgets
