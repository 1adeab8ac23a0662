// SPDX-License-Identifier: MIT
#include "widgets/clickablelabel.h"

#include <QMouseEvent>

namespace widgets {

// Turns a left press and a release inside the label into clicked(), with pressed_ carrying the
// press over to the release; other buttons go on to QLabel.
ClickableLabel::ClickableLabel(const QString& caption, QWidget* parent) : QLabel(caption, parent)
{
    setForegroundRole(QPalette::Highlight);
    setCursor(Qt::PointingHandCursor);
}

void ClickableLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    pressed_ = true;
    event->accept();
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    const bool click = pressed_ && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    // Emitted last, with pressed_ already cleared, so a slot finds the label ready for the next
    // press.
    if (click)
        emit clicked();
}

}  // namespace widgets
