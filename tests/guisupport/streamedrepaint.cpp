// SPDX-License-Identifier: MIT
#include "tests/guisupport/streamedrepaint.h"

#include "tests/guisupport/paintcounter.h"

#include <QCoreApplication>
#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>

// Puts a plain control and ours on two windows of the same size, applies the same changes to both
// and compares grabs of the screen after each step. Both windows must be exposed before the first
// grab.
void compareStreamedRepaints(const StreamedField& field, bool alone)
{
    QWidget plainWindow;
    QWidget ourWindow;
    QWidget* plain = field.make(&plainWindow, false);
    QWidget* ours = field.make(&ourWindow, true);
    for (QWidget* window : {&plainWindow, &ourWindow}) {
        window->resize(80, 250);
        // Away from the pointer: a bar under it paints as a plain one.
        window->move(QCursor::pos() + QPoint(40, 40));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    // Installed once the window is exposed, so that paints from before then are not counted.
    const PaintCounter beneath(&ourWindow);
    const auto onScreen = [](QWidget* window) {
        // One common pixel format keeps the comparison to the colours shown.
        return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    for (int step = 1; step <= 5; ++step) {
        field.change(plain, step);
        field.change(ours, step);
        // Lets the pending repaints run before the screen is grabbed.
        QCoreApplication::processEvents();
        QCOMPARE(onScreen(&ourWindow), onScreen(&plainWindow));
    }
    if (alone)
        QCOMPARE(beneath.paints, 0);
}
