// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QLocalSocket>
#include <QObject>
#include <QString>
#include <QTimer>
#include <map>

namespace guest {

class HostLine;
class Machine;
class SimulatorEnd;

// Serves the guest's tests on the channel "visor.lines" (a virtio-serial
// port): one request a line, "<id> <verb> <arguments>", each answered with
// one line "<id> <answer>". The ends are named "uart" and "adapter".
//   write END HEX          -> ok                the bytes written to the far end
//   read END COUNT MS      -> data HEX          what came, up to COUNT, waiting up to MS
//   drop END               -> ok                what came so far is thrown away
//   termios END            -> termios ISPEED OSPEED CFLAG IFLAG OFLAG LFLAG  (decimal)
//   modem END              -> modem DTR 1 RTS 0 CTS 0 DSR 0 CD 0 RI 0
//   changes END            -> changes A,B,...   what QEMU asked of the lines, in order
//   unplug / plug          -> ok                the adapter pulled out / plugged back
//   simulator              -> simulator HEX     what rm52sim printed since last asked
// A request that cannot be served is answered "error <why>".
class LineServer : public QObject {
    Q_OBJECT

public:
    LineServer(std::map<QString, HostLine*> lines, SimulatorEnd* simulator, Machine& machine,
               QObject* parent = nullptr);

    void connectTo(const QString& socket);

private:
    void readRequests();
    void serve(const QByteArray& id, const QList<QByteArray>& words);
    void answer(const QByteArray& id, const QByteArray& text);
    HostLine* line(const QByteArray& name) const;
    // The pending read, answered when enough came or at its deadline.
    void finishRead(bool deadline);

    std::map<QString, HostLine*> lines_;
    SimulatorEnd* simulator_;
    Machine& machine_;
    QLocalSocket socket_;
    struct PendingRead {
        QByteArray id;
        HostLine* line = nullptr;
        qsizetype count = 0;
    };
    std::optional<PendingRead> read_;
    QTimer readDeadline_;
};

}  // namespace guest
