// SPDX-License-Identifier: MIT
#include "tests/guisupport/messagecatcher.h"

#include <QAbstractButton>
#include <QApplication>

// Polls every 10 ms for an active modal message box, records it once and closes it. A timer still
// fires in the nested event loop of exec(), so boxes that block their caller are reached too.
MessageCatcher::MessageCatcher()
{
    connect(&timer_, &QTimer::timeout, this, &MessageCatcher::poll);
    timer_.start(10);
}

void MessageCatcher::poll()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box)
        return;
    // Recorded on first sight only, as a box waiting for ready_ is polled again and again. The
    // QPointer turns null when its box is destroyed, so a new box at the same address counts as
    // new.
    if (!seen_.contains(box)) {
        seen_ << box;
        messages_ << CaughtMessage{box->windowTitle(), box->text(), box->informativeText(), box->icon(),
                                   box->standardButtons()};
    } else if (!ready_) {
        return;
    }
    if (ready_ && !ready_())
        return;
    if (QAbstractButton* ok = box->button(QMessageBox::Ok))
        ok->click();
    else
        box->reject();
}
