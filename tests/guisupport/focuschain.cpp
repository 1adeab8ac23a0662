// SPDX-License-Identifier: MIT
#include "tests/guisupport/focuschain.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

// Reads the tab order of a window in two ways: by walking Qt's circular focus chain, and by
// pressing Tab and noting who had the focus.
QStringList focusChain(QWidget* first, const std::function<bool(const QWidget&)>& counts)
{
    QStringList chain;
    QWidget* widget = first;
    // The chain is a ring, so the walk ends on coming back to first, which is itself tested once.
    do {
        if (counts(*widget))
            chain << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != first);
    return chain;
}

QStringList tabThrough(qsizetype presses)
{
    QStringList visited;
    for (qsizetype i = 0; i < presses; ++i) {
        // Noted before the key press moves the focus on; some widget must hold the focus at each
        // press.
        visited << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    return visited;
}
