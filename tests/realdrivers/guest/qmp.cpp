// SPDX-License-Identifier: MIT
#include "tests/realdrivers/guest/qmp.h"

#include <QJsonDocument>
#include <utility>

namespace guest {

// Speaks QMP as one JSON object a line. The greeting sets off qmp_capabilities, and its good
// answer sets ready_; other commands must wait for that. Requests carry no id, so an answer
// belongs to whatever callback is in pending_: let one command be answered before the next
// execute().
Qmp::Qmp(QObject* parent) : QObject(parent)
{
    connect(&socket_, &QLocalSocket::readyRead, this, &Qmp::readLines);
    connect(&socket_, &QLocalSocket::errorOccurred, this, [this] { emit lost(socket_.errorString()); });
}

void Qmp::connectTo(const QString& path)
{
    socket_.connectToServer(path);
}

void Qmp::execute(const QString& command, const QJsonObject& arguments, std::function<void(const QString&)> done)
{
    pending_ = std::move(done);
    QJsonObject request{{QStringLiteral("execute"), command}};
    // Without arguments the key is left out, as for qmp_capabilities.
    if (!arguments.isEmpty())
        request.insert(QStringLiteral("arguments"), arguments);
    socket_.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
}

void Qmp::readLines()
{
    // Takes whole lines only; a partial one stays in the socket until more arrives.
    while (socket_.canReadLine()) {
        const QJsonObject message = QJsonDocument::fromJson(socket_.readLine()).object();
        if (message.contains(QStringLiteral("QMP"))) {
            execute(QStringLiteral("qmp_capabilities"), {}, [this](const QString& error) {
                if (!error.isEmpty()) {
                    emit lost(error);
                    return;
                }
                ready_ = true;
                emit ready();
            });
        } else if (message.contains(QStringLiteral("event"))) {
            emit eventArrived(message.value(QStringLiteral("event")).toString(),
                              message.value(QStringLiteral("data")).toObject());
        } else if (pending_) {
            const QString error =
                message.value(QStringLiteral("error")).toObject().value(QStringLiteral("desc")).toString();
            // Emptied before the call, so the callback may run the next command. A "return" leaves
            // error empty, which means success.
            std::exchange(pending_, nullptr)(message.contains(QStringLiteral("return")) || !error.isEmpty()
                                                 ? error
                                                 : QStringLiteral("an answer QMP does not know"));
        }
    }
}

}  // namespace guest
