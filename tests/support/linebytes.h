// SPDX-License-Identifier: MIT
#pragma once

#include "protocol/frames.h"
#include "serial/mscomm.h"
#include "tests/support/hex.h"
#include "tests/support/patience.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTest>
#include <chrono>

// The byte-exact checks of the serial control on a line, the same whatever
// plays the line's far end: a pseudo-terminal, a Wine COM port's far end, or
// the host end of a real driver's device. FarEnd writes all its bytes with
// write(bytes) (true when done, otherwise error() says why) and reads with
// read(count, deadline). The tests that use these link the serial and
// protocol libraries.

struct LineBytesRow {
    const char* name;
    QByteArray bytes;
};

// What the control sends: frames of each kind and every byte value, up to
// a transmit buffer's worth at once.
inline QList<LineBytesRow> outputRows()
{
    using namespace protocol;
    return {{"text frame", BuildTextFrame(" TEXTE DO DISPLAY ", false)},
            {"text frame, wrong length", BuildTextFrame(" TEXTE DO DISPLAY ", true)},
            {"clear the display", BuildInstructionFrame(DisplayInstruction::Clear)},
            {"start of line 2", BuildInstructionFrame(DisplayInstruction::Line2)},
            {"every byte value", everyByteValue()},
            {"the whole transmit buffer", everyByteValue().repeated(2)}};
}

// What the far end sends: the terminal's answers, keys behind them, and
// every byte value.
inline QList<LineBytesRow> incomingRows()
{
    return {{"ACK", hex("06")},
            {"NAK", hex("15")},
            {"a key after an ACK", hex("0641")},
            {"a key after a NAK", hex("1541")},
            {"every byte value", everyByteValue()}};
}

// How long the far end must stay quiet after the bytes it expects.
inline constexpr std::chrono::milliseconds kQuietLine{300};

// The control, open on the line, sends bytes: they reach the far end byte for
// byte, nothing more follows, and the control holds nothing once they are out.
template <typename FarEnd>
void checkOutputArrives(serial::MSComm& comm, FarEnd& far, const QByteArray& bytes)
{
    comm.Output(bytes);
    QCOMPARE(far.read(bytes.size()).toHex(' '), bytes.toHex(' '));
    QCOMPARE(far.read(1, kQuietLine), QByteArray());
    QTRY_COMPARE_WITH_TIMEOUT(comm.OutBufferCount(), 0, kPatience);
}

// The far end sends bytes to the control, open on the line: each event is a
// receive event, and what comes in is the bytes whole, with nothing after.
template <typename FarEnd>
void checkIncomingComesInWhole(serial::MSComm& comm, FarEnd& far, const QByteArray& bytes)
{
    QObject receiver;
    QByteArray received;
    QList<qint16> events;
    QObject::connect(&comm, &serial::MSComm::OnComm, &receiver, [&] {
        events.append(comm.CommEvent());
        received += comm.Input();
    });
    QVERIFY2(far.write(bytes), qPrintable(far.error()));
    QTRY_VERIFY_WITH_TIMEOUT(received.size() >= bytes.size(), kPatience);
    QCOMPARE(received.toHex(' '), bytes.toHex(' '));
    QVERIFY(!events.isEmpty());
    for (const qint16 event : events)
        QCOMPARE(event, serial::MSComm::kComEvReceive);
    QCOMPARE(comm.CommEvent(), serial::MSComm::kComEvReceive);
    QCOMPARE(comm.Input(), QByteArray());
}
