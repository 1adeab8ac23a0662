// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>

namespace widgets {

// A label drawn in the highlight colour that reports a left-button press and
// release on it as a click. Like every label it never takes the focus, so the
// keyboard does not reach it.
class ClickableLabel : public QLabel {
    Q_OBJECT

public:
    explicit ClickableLabel(const QString& caption, QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
};

}  // namespace widgets
