// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

class QString;

namespace widgets {

class LogView;

// Lets assistive technology read each LogView as LogView::text() holds it:
// one text, with no line break where the log's internal blocks meet, and
// offsets, cursor and selection counted in that text. The first call installs
// the accessibility factory, before anything asks for a log's interface;
// later calls do nothing.
void installLogAccessible();

// Tells assistive technology of every change of log's text, cursor and
// selection in the same offsets from now on. Each log calls it once its
// document is set.
void translateNotices(LogView* log);

// Tells assistive technology of text put into log's text at offset, or taken
// from it, that its document does not hold: text held back for the repaint,
// with its line breaks held.
void tellHeldTextAdded(const LogView* log, qsizetype offset, const QString& held);
void tellHeldTextDropped(const LogView* log, qsizetype offset, qsizetype characters);

// While one lives, Qt's own notices of text going into log's document are not
// passed on: assistive technology was told of that text when it was held.
class HeldTextGoingIn {
public:
    explicit HeldTextGoingIn(const LogView* log);
    ~HeldTextGoingIn();
    HeldTextGoingIn(const HeldTextGoingIn&) = delete;
    HeldTextGoingIn& operator=(const HeldTextGoingIn&) = delete;

private:
    const LogView* before_;
};

}  // namespace widgets
