// SPDX-License-Identifier: MIT
#pragma once

#include <tuple>

class QLabel;
class QWidget;

namespace widgets {
class LogView;
class WrapButton;
}  // namespace widgets

namespace edition {

// Label1, Label2, Text2, Text3, Command4, Command5 and Command6: the two logs
// with their labels and the three display buttons, which both windows have
// with the same captions. Made under parent in this order, so that both
// windows stack them alike.
using LogsAndDisplayButtons = std::tuple<QLabel*, QLabel*, widgets::LogView*, widgets::LogView*,
                                         widgets::WrapButton*, widgets::WrapButton*, widgets::WrapButton*>;
LogsAndDisplayButtons MakeLogsAndDisplayButtons(QWidget* parent);

}  // namespace edition
