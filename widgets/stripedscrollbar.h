// SPDX-License-Identifier: MIT
#pragma once

#include <QScrollBar>

namespace widgets {

// A scroll bar painted in bands of a few dozen rows. Qt's raster engine
// hands every fill of 96 rows or more to its thread pool, whatever its
// width; for a bar 17 pixels wide the hand-over costs far more than the
// fill, and a log's bar is painted again each time the log gains a line.
// While the pointer is over the bar or a button is held, the bar paints as
// a plain one, as only it knows which part is hovered or held.
class StripedScrollBar : public QScrollBar {
public:
    static constexpr int kBandRows = 64;

    using QScrollBar::QScrollBar;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace widgets
