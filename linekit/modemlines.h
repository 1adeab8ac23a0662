// SPDX-License-Identifier: MIT
#pragma once

#include "linekit/modemstate.h"

#include <QString>
#include <QStringList>

namespace linekit {

// The modem lines that the modem-line library (preloaded into this process,
// see modemlines_preload.cpp) gives one pseudo-terminal, for as long as this
// object lives: what the program set, what the far end sets, what was asked
// in order, and a failure on demand. The files live in the folder that
// VISOR_MODEM_LINES names; without one, a temporary folder is made and named
// there for this process and its children.
class PtyModemLines {
public:
    // Whether the library is preloaded into this process. Without it the
    // kernel's refusals reach the program, and nothing here changes that.
    static bool preloaded();

    // Lines for the device end at device, all off, as a UART's before its
    // driver opens it.
    explicit PtyModemLines(const QString& device);
    ~PtyModemLines();
    PtyModemLines(const PtyModemLines&) = delete;
    PtyModemLines& operator=(const PtyModemLines&) = delete;

    // Empty when the lines are in place, otherwise why not.
    QString error() const { return error_; }

    linekit::ModemState state() const;
    // What was asked of the lines since they were made, in order ("open",
    // "DTR on", "RTS off", "DTR failed", ...).
    QStringList changes() const;

    // CTS, DSR, CD and RI, as the far end drives them.
    bool setFarEnd(bool cts, bool dsr, bool cd, bool ri);
    // The next request that sets line ("DTR" or "RTS") fails with EIO.
    bool failNext(const QString& line);

private:
    QString path_;
    QString error_;
};

}  // namespace linekit
