// SPDX-License-Identifier: MIT
#include "tests/guisupport/shown.h"

#include "widgets/counterfield.h"
#include "widgets/logtext.h"
#include "widgets/logview.h"

#include <QTest>
#include <QWidget>

namespace {

// Searches the window's whole tree of children and stops at the first log or counter that lags
// behind its text.
bool holdsTextBack(const QWidget& window)
{
    for (const widgets::LogView* log : window.findChildren<widgets::LogView*>()) {
        if (!showsAll(*log))
            return true;
    }
    for (const widgets::CounterField* counter : window.findChildren<widgets::CounterField*>()) {
        if (!showsAll(*counter))
            return true;
    }
    return false;
}

}  // namespace

bool showsAll(const widgets::LogView& log)
{
    return widgets::logCharacters(*log.document()) == log.length();
}

bool showsAll(const widgets::CounterField& counter)
{
    // The cast picks QLineEdit's own text(), which is what the field displays, instead of the
    // counter's text().
    return static_cast<const QLineEdit&>(counter).text() == counter.text();
}

bool waitUntilShown(const QWidget& window, std::chrono::milliseconds patience)
{
    // qWaitFor runs the event loop between checks, which lets a paced repaint happen meanwhile.
    return QTest::qWaitFor([&] { return !holdsTextBack(window); }, int(patience.count()));
}
