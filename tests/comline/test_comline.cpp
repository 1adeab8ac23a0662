// SPDX-License-Identifier: MIT
// The serial control on a real line, the same on Linux and on Windows: what
// it sends arrives byte for byte at the far end, what the far end sends
// comes in whole, a held or a missing port is told as such, and a device
// pulled out is reported once. On Windows the line is COM1 of the Wine prefix
// tests/windows/test.sh makes.

#include "protocol/frames.h"
#include "serial/commerror.h"
#include "serial/mscomm.h"
#include "tests/support/errornumber.h"
#include "tests/support/hex.h"
#include "tests/support/linebytes.h"
#include "tests/support/patience.h"
#include "tests/support/portline.h"
#include "tests/support/processcpu.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <optional>

using namespace protocol;

namespace {

constexpr int kPort = 1;

}  // namespace

class TestComLine : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void outputArrivesByteForByte_data();
    void outputArrivesByteForByte();
    void farEndBytesComeInWhole_data();
    void farEndBytesComeInWhole();
    void bytesComeInWhileOutputIsMeasured();
    void overfullOutputIsRefusedWhole();
    void heldPortIsRefused();
    void missingPortIsNoDevice();
    void reopenedPortCarriesOn();
    void lostDeviceIsReportedOnce();

private:
    void open();

    std::unique_ptr<PortLine> line_;
    std::unique_ptr<serial::MSComm> comm_;
};

void TestComLine::init()
{
    line_ = std::make_unique<PortLine>(kPort);
    QVERIFY2(line_->isOpen(), qPrintable(line_->error()));
    comm_ = std::make_unique<serial::MSComm>();
}

void TestComLine::cleanup()
{
    comm_.reset();
    line_.reset();
}

void TestComLine::open()
{
    comm_->SetCommPort(kPort);
    comm_->SetPortOpen(true);
}

void TestComLine::outputArrivesByteForByte_data()
{
    QTest::addColumn<QByteArray>("bytes");
    for (const LineBytesRow& row : outputRows())
        QTest::newRow(row.name) << row.bytes;
}

void TestComLine::outputArrivesByteForByte()
{
    QFETCH(QByteArray, bytes);
    open();
    checkOutputArrives(*comm_, *line_, bytes);
}

void TestComLine::farEndBytesComeInWhole_data()
{
    QTest::addColumn<QByteArray>("bytes");
    for (const LineBytesRow& row : incomingRows())
        QTest::newRow(row.name) << row.bytes;
}

void TestComLine::farEndBytesComeInWhole()
{
    QFETCH(QByteArray, bytes);
    if (const QString why = PortLine::whyNothingComesIn(); !why.isEmpty())
        QSKIP(qPrintable(why));
    open();
    checkIncomingComesInWhole(*comm_, *line_, bytes);
}

void TestComLine::bytesComeInWhileOutputIsMeasured()
{
    if (const QString why = PortLine::whyNothingComesIn(); !why.isEmpty())
        QSKIP(qPrintable(why));
    open();
    // Each arrival is answered at once: Output and OutBufferCount ask the
    // driver for its queue while the control waits for the next byte. Were
    // the asking to take away what the port reads itself (the pending
    // receive event, the count of bytes waiting), a byte would stay unread.
    constexpr int kArrivals = 24;
    QByteArray received;
    connect(comm_.get(), &serial::MSComm::OnComm, this, [&] {
        const QByteArray chunk = comm_->Input();
        received += chunk;
        for (const char byte : chunk) {
            comm_->Output(BuildTextFrame(QByteArray(1, byte), false));
            QVERIFY(comm_->OutBufferCount() >= 0);
        }
    });
    for (int i = 0; i < kArrivals; ++i) {
        const QByteArray byte(1, char('A' + i));
        QVERIFY(line_->write(byte));
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), i + 1, kPatience);
        QCOMPARE(line_->read(3).toHex(' '), BuildTextFrame(byte, false).toHex(' '));
    }
    QCOMPARE(comm_->Input(), QByteArray());
}

void TestComLine::overfullOutputIsRefusedWhole()
{
    open();
    QCOMPARE(errorNumber([this] { comm_->Output(QByteArray(serial::MSComm::kTransmitBufferSize + 1, 'x')); }),
             int(serial::CommErrorCode::TransmitBufferFull));
    QCOMPARE(line_->read(1, std::chrono::milliseconds(300)), QByteArray());
    // The line is fine for what fits.
    comm_->Output(hex("A001"));
    QCOMPARE(line_->read(2), hex("A001"));
}

void TestComLine::heldPortIsRefused()
{
    if (const QString why = PortLine::whyHeldPortsOpen(); !why.isEmpty())
        QSKIP(qPrintable(why));
    open();
    serial::MSComm second;
    second.SetCommPort(kPort);
    QCOMPARE(errorNumber([&] { second.SetPortOpen(true); }), int(serial::CommErrorCode::PortAlreadyOpen));
    QVERIFY(!second.PortOpen());
    // The holder goes on undisturbed.
    comm_->Output(hex("A080"));
    QCOMPARE(line_->read(2), hex("A080"));
}

void TestComLine::missingPortIsNoDevice()
{
    comm_->SetCommPort(qint16(PortLine::missingPort()));
    QCOMPARE(errorNumber([this] { comm_->SetPortOpen(true); }), int(serial::CommErrorCode::NoDevice));
    QVERIFY(!comm_->PortOpen());
}

void TestComLine::reopenedPortCarriesOn()
{
    open();
    comm_->Output(hex("A001"));
    QCOMPARE(line_->read(2), hex("A001"));
    comm_->SetPortOpen(false);
    QCOMPARE(errorNumber([this] { comm_->Output(hex("A080")); }), int(serial::CommErrorCode::PortNotOpen));
    comm_->SetPortOpen(true);
    comm_->Output(hex("A0C0"));
    QCOMPARE(line_->read(2), hex("A0C0"));
}

void TestComLine::lostDeviceIsReportedOnce()
{
    open();
    QSignalSpy failed(comm_.get(), &serial::MSComm::failed);
    const double cpuBefore = processCpuSeconds();
    QVERIFY(line_->hangUp());
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, kPatience);
    QTest::qWait(1000);
    // A spin on the dead device would burn the whole second; this bound only catches that.
    const double cpuSpent = processCpuSeconds() - cpuBefore;
    QVERIFY2(cpuSpent < 0.5, qPrintable(QStringLiteral("%1 s of CPU after the hang-up").arg(cpuSpent)));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).value<serial::CommError>().code(), serial::CommErrorCode::DeviceGone);
    // Gone until the port is opened again.
    QVERIFY(comm_->PortOpen());
    QCOMPARE(errorNumber([this] { comm_->Output(hex("A001")); }), int(serial::CommErrorCode::DeviceGone));
    QCOMPARE(failed.count(), 1);
}

QTEST_GUILESS_MAIN(TestComLine)
#include "test_comline.moc"
