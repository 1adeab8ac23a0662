// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <chrono>

class QWidget;

namespace widgets {

// Repaints a window no more often than a screen shows it. Qt repaints a
// window on the first turn of the event loop after anything in it changed,
// so a stream of serial notifications would repaint the logs once per
// notification, hundreds of times a second, and the repaint is most of what
// a notification costs. A repaint asked for within kInterval of the last one
// waits until kInterval has passed; what changed meanwhile is painted then,
// so the window's last state is always shown.
class PaintPacer : public QObject {
public:
    static constexpr std::chrono::milliseconds kInterval{16};

    // Paces window, a top-level widget; lives as long as it.
    explicit PaintPacer(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PaintNow();

    QWidget* window_;
    QElapsedTimer sincePaint_;
    QTimer deferred_;
    bool releasing_ = false;
};

}  // namespace widgets
