// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonObject>
#include <QLocalSocket>
#include <QObject>
#include <QString>
#include <functional>

namespace guest {

// A client of QEMU's machine protocol (QMP) on its Unix socket: one command
// at a time, its answer to a callback, events as a signal.
class Qmp : public QObject {
    Q_OBJECT

public:
    explicit Qmp(QObject* parent = nullptr);

    // Connects to the socket QEMU listens on; ready() follows once the
    // greeting is answered.
    void connectTo(const QString& path);
    bool isReady() const { return ready_; }

    // Runs command with arguments; done gets an empty text, or QEMU's error.
    void execute(const QString& command, const QJsonObject& arguments, std::function<void(const QString&)> done);

signals:
    void ready();
    void eventArrived(const QString& name, const QJsonObject& data);
    // The socket failed or closed.
    void lost(const QString& why);

private:
    void readLines();

    QLocalSocket socket_;
    bool ready_ = false;
    std::function<void(const QString&)> pending_;
};

}  // namespace guest
