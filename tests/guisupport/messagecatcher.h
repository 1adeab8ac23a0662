// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

// What one message box showed.
struct CaughtMessage {
    QString title;
    QString text;
    QString informativeText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// While it lives, closes every modal message box that opens (also those shown
// by exec() inside a handler) by pressing its OK button, and keeps what each
// showed, in order.
class MessageCatcher : public QObject {
    Q_OBJECT

public:
    MessageCatcher();

    const QList<CaughtMessage>& messages() const { return messages_; }
    qsizetype count() const { return messages_.size(); }

    // Leaves each box open until ready() answers true, asked while it is
    // open, so that a test can make something happen behind it.
    void closeOnlyWhen(std::function<bool()> ready) { ready_ = std::move(ready); }

private:
    void poll();

    QTimer timer_;
    std::function<bool()> ready_;
    QList<CaughtMessage> messages_;
    QList<QPointer<QMessageBox>> seen_;
};
