// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>

class QWidget;

// The window's logs and counters hold text back for its paced repaint.
// Waits, running the event loop, until each shows all it holds; false if
// one still holds text back after patience.
bool WaitUntilShown(const QWidget& window, std::chrono::milliseconds patience = std::chrono::seconds(30));
