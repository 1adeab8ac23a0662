// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <array>

class QWidget;
namespace serial {
class MSComm;
}

namespace widgets {
class LogView;
}

// Follows what a visor1 window's receive monitor puts into its two logs, one
// data notification at a time, and hands on every byte the hex log shows, so
// that a long stream can be checked however often the logs empty themselves.
// Each notification must add a blank and the chunk to the text log and a
// blank and a hex text per byte of the same chunk to the hex log, after the
// emptying that the hex log's length called for (exactly 600 characters, or
// more than 1000); anything else is a fault. Made after the window, so that
// it looks after the window's own handler has run. Nothing else may write the
// logs while it follows them.
class LogFollower : public QObject {
    Q_OBJECT

public:
    explicit LogFollower(QWidget& window);

    qint64 notifications() const { return notifications_; }
    qint64 bytes() const { return bytes_; }
    // Data notifications that found the hex log long enough to empty both logs.
    qint64 trims() const { return trims_; }
    qint64 count(quint8 byte) const { return counts_[byte]; }
    // The first disagreement seen; empty while there was none.
    QString fault() const { return fault_; }

signals:
    // The chunk of one data notification, as the hex log shows it.
    void logged(const QByteArray& chunk);

private:
    void follow();
    void setFault(const QString& what);

    widgets::LogView* text2_;
    widgets::LogView* text3_;
    qsizetype textLength_;
    qsizetype hexLength_;
    bool changed_ = false;
    qint64 notifications_ = 0;
    qint64 bytes_ = 0;
    qint64 trims_ = 0;
    std::array<qint64, 256> counts_{};
    QString fault_;
};

// Resident memory of this process (VmRSS), in KiB; -1 when unknown.
long residentKiB();
