// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <vector>

namespace widgets {

// A scroll bar painted in bands of a few dozen rows. Qt's raster engine
// hands every fill of 96 rows or more to its thread pool, whatever its
// width; for a bar 17 pixels wide the hand-over costs far more than the
// fill, and a log's bar is painted again each time the log gains a line.
// While the pointer is over the bar or a button is held, the bar paints as
// a plain one, as only it knows which part is hovered or held.
//
// A log gains lines all the time, and for a long one the slider moves by
// less than a pixel for most of them; the bar repaints only when its
// slider's place or the arrows' ends change, and then only where the slider
// was and is. Its paint covers what it repaints, so the log's frame beneath
// it is not painted first.
//
// All this relies on Qt (checked with 6.4.2 and 6.8.2) beyond its documented API:
// - the raster engine hands a fill of 96 rows or more to a thread pool, the
//   global one on 6.4 and Qt GUI's own on 6.8 (QT_THREAD_PARALLEL_FILLS in
//   qdrawhelper.cpp), in segments of 64;
// - Fusion draws the groove in one piece, the same wherever the slider is,
//   over every pixel of the bar; it draws the slider's outline a pixel
//   beyond its rectangle at either end, and the arrows after the slider;
// - Fusion clears WA_OpaquePaintEvent, which a QScrollBar sets for itself,
//   as it polishes a scroll bar.
// So the bar is Fusion's alone: under any other style it is a plain
// QScrollBar. Qt's Windows style draws the page areas on either side of the
// slider and leaves the slider's place to it, so a groove kept as drawn
// there shows a hole where the slider was; the Windows zip's own style,
// "windowsvista", exists only on Windows and cannot be tried here. Tested
// by test_qtbehaviour (rasterHandsFillsOf96RowsToThePool and the fusion*
// tests), and the bar itself by test_stripedscrollbar
// stripedScrollBarPaintsAsAPlainOne and streamedFieldsRepaintAlone, under
// Fusion and Windows.
class StripedScrollBar : public QScrollBar {
public:
    static constexpr int kBandRows = 64;
    // How far beyond its rectangle the style draws the slider.
    static constexpr int kSliderEdge = 2;

    StripedScrollBar(Qt::Orientation orientation, QWidget* parent);

    // While held, changes of range and value wait to be shown: a log that
    // grows at its end moves both, and the slider between the two steps
    // would cost a repaint of its own.
    void setLookHeld(bool held);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void sliderChange(SliderChange change) override;

private:
    // Whether the bar paints and repaints in its own ways, as under Fusion.
    bool ownWays() const;
    // What a change of range or value can alter in the bar's look.
    struct Look {
        QRect slider;
        bool atMinimum = false;
        bool atMaximum = false;
        friend bool operator==(const Look&, const Look&) = default;
    };
    Look currentLook() const;
    // Repaints what a change since the last paint altered.
    void updateLook();
    // The bar as the style draws it with option, slider aside: whole with the
    // arrows, bare without.
    struct DrawnGroove {
        QStyleOptionSlider option;
        QImage whole;
        QImage bare;
    };
    const DrawnGroove& keptGroove(const QStyleOptionSlider& option, qreal ratio);
    QImage drawInBands(const QStyleOptionSlider& option, qreal ratio) const;
    static constexpr std::size_t kGroovesKept = 2;

    Look painted_;
    // The most recently used first.
    std::vector<DrawnGroove> grooves_;
    bool lookHeld_ = false;
};

}  // namespace widgets
