// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>

class QWidget;

namespace widgets {
class CounterField;
class LogView;
}  // namespace widgets

// Whether the log's document holds all of its text, none held back.
bool showsAll(const widgets::LogView& log);
// Whether the counter's field shows the counter as it stands.
bool showsAll(const widgets::CounterField& counter);

// The window's logs and counters hold text back for its paced repaint.
// Waits, running the event loop, until each shows all it holds; false if
// one still holds text back after patience.
bool waitUntilShown(const QWidget& window, std::chrono::milliseconds patience = std::chrono::seconds(30));
