// SPDX-License-Identifier: MIT
#pragma once

#include "widgets/logview.h"
#include "widgets/screenpace.h"

#include <QWidget>

// A log paced by a window of its own, shown.
struct PacedLog {
    PacedLog()
    {
        window.resize(200, 240);
        log->setGeometry(5, 5, 189, 225);
        log->setPace(pace);
        window.show();
    }
    QWidget window;
    widgets::LogView* log = new widgets::LogView(&window);
    widgets::ScreenPace* pace = new widgets::ScreenPace(&window);
};
