// SPDX-License-Identifier: MIT
#pragma once

#include <tuple>

class QLabel;
class QWidget;

namespace widgets {
class DisplayTextEdit;
class LogView;
class WrapButton;
}  // namespace widgets

namespace edition {

// Label1, Label2, Text2, Text3, Command4, Command5 and Command6: the two logs
// with their labels and the three display buttons, which both windows have
// with the same captions. Made under parent in this order, so that both
// windows stack them alike; each label is its log's buddy, so assistive
// technology names the log after it.
using LogsAndDisplayButtons = std::tuple<QLabel*, QLabel*, widgets::LogView*, widgets::LogView*, widgets::WrapButton*,
                                         widgets::WrapButton*, widgets::WrapButton*>;
LogsAndDisplayButtons MakeLogsAndDisplayButtons(QWidget* parent);

// Text1, the display text of both windows: at most 80 characters, the
// default text in it, and a name for assistive technology, having no label.
widgets::DisplayTextEdit* MakeDisplayText(QWidget* parent);

}  // namespace edition
