// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>

namespace widgets {

// A label drawn in the highlight colour that reports clicks, like a link:
// a left-button press and release on it, or Space or Enter while it has the
// keyboard focus (it takes focus by Tab only).
class ClickableLabel : public QLabel {
    Q_OBJECT

public:
    explicit ClickableLabel(const QString& caption, QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool pressed_ = false;
};

}  // namespace widgets
