// SPDX-License-Identifier: MIT
#pragma once

class QLabel;
class QWidget;

namespace widgets {
class DisplayTextEdit;
class LogView;
class WrapButton;
}  // namespace widgets

namespace edition {

// The two logs with their labels and the three display buttons, which both
// windows have with the same captions.
struct LogsAndDisplayButtons {
    QLabel* Label1;
    QLabel* Label2;
    widgets::LogView* Text2;
    widgets::LogView* Text3;
    widgets::WrapButton* Command4;
    widgets::WrapButton* Command5;
    widgets::WrapButton* Command6;
};

// Makes them under parent in the order of the struct, so that both windows
// stack them alike; each label is its log's buddy, so assistive technology
// names the log after it.
LogsAndDisplayButtons makeLogsAndDisplayButtons(QWidget* parent);

// Text1, the display text of both windows: at most 80 characters, the
// default text in it, and a name for assistive technology, having no label.
widgets::DisplayTextEdit* makeDisplayText(QWidget* parent);

}  // namespace edition
