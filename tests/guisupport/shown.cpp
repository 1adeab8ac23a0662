// SPDX-License-Identifier: MIT
#include "tests/guisupport/shown.h"

#include "widgets/counterfield.h"
#include "widgets/logview.h"

#include <QTest>
#include <QWidget>

namespace {

bool HoldsTextBack(const QWidget& window)
{
    for (const widgets::LogView* log : window.findChildren<widgets::LogView*>()) {
        if (log->hasTextHeldBack())
            return true;
    }
    for (const widgets::CounterField* counter : window.findChildren<widgets::CounterField*>()) {
        if (counter->hasTextHeldBack())
            return true;
    }
    return false;
}

}  // namespace

bool WaitUntilShown(const QWidget& window, std::chrono::milliseconds patience)
{
    return QTest::qWaitFor([&] { return !HoldsTextBack(window); }, int(patience.count()));
}
