// SPDX-License-Identifier: MIT
// The serial control on real drivers, in the guest: the 8250 driver's 16550A
// and ftdi_sio's adapter. The line the control opens, as the driver and as
// the host end see it; bytes out and in, every value; the modem lines as
// TIOCMGET reads them from the driver; a device another program holds; the
// ports the machine numbers, and a port with no UART behind it.

#include "linekit/modemlines.h"
#include "linekit/runtimealiases.h"
#include "serial/commerror.h"
#include "serial/mscomm.h"
#include "serial/portlist.h"
#include "tests/realdrivers/devicerows.h"
#include "tests/realdrivers/driverline.h"
#include "tests/realdrivers/hostend.h"
#include "tests/support/errornumber.h"
#include "tests/support/hex.h"
#include "tests/support/linebytes.h"
#include "tests/support/patience.h"
#include "tests/support/selfchild.h"

#include <QCoreApplication>
#include <QTest>
#include <cstdio>
#include <memory>
#include <sys/ioctl.h>

namespace {

constexpr int kPort = 1;

// The child's part: opens port 1 while the test holds it, and prints the
// error number it got (0 when it opened).
int holdPart()
{
    serial::MSComm comm;
    comm.SetCommPort(kPort);
    std::printf("%d\n", errorNumber([&] { comm.SetPortOpen(true); }));
    return 0;
}

}  // namespace

class TestRealControl : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void openedLineIs9600EightNoneOne_data();
    void openedLineIs9600EightNoneOne();
    void outputReachesTheHostByteForByte_data();
    void outputReachesTheHostByteForByte();
    void hostBytesComeInWhole_data();
    void hostBytesComeInWhole();
    void modemLinesFollowTheControl_data();
    void modemLinesFollowTheControl();
    void deviceHeldByAnotherProgramIsRefused_data();
    void deviceHeldByAnotherProgramIsRefused();
    void machinePortsCountOnlyRealOnes();
    void portWithoutUartIsRefusedAtOpening();

private:
    // Port 1 named to device, the control opened on it, and its host end.
    void open(GuestDevice device);

    std::unique_ptr<linekit::RuntimeAliases> aliases_;
    std::unique_ptr<HostEnd> host_;
    std::unique_ptr<serial::MSComm> comm_;
};

void TestRealControl::initTestCase()
{
    const QString why = whyNoGuest();
    QVERIFY2(why.isEmpty(), qPrintable(why));
    // The real drivers answer for the modem lines here, nothing else.
    QVERIFY(!linekit::PtyModemLines::preloaded());
    aliases_ = std::make_unique<linekit::RuntimeAliases>();
    QVERIFY(aliases_->isValid());
}

void TestRealControl::cleanup()
{
    comm_.reset();
    host_.reset();
}

void TestRealControl::open(GuestDevice device)
{
    QVERIFY(aliases_->link(kPort, devicePath(device)));
    host_ = std::make_unique<HostEnd>(device);
    QVERIFY2(host_->error().isEmpty(), qPrintable(host_->error()));
    comm_ = std::make_unique<serial::MSComm>();
    comm_->SetSettings(QStringLiteral("9600,N,8,1"));
    comm_->SetInputLen(0);
    comm_->SetCommPort(kPort);
    comm_->SetPortOpen(true);
}

void TestRealControl::openedLineIs9600EightNoneOne_data()
{
    addDeviceColumn();
    addDeviceRows("opened");
}

void TestRealControl::openedLineIs9600EightNoneOne()
{
    QFETCH(GuestDevice, device);
    open(device);
    const std::optional<termios> line = driverLine(*comm_);
    QVERIFY(line);
    QCOMPARE(::cfgetospeed(&*line), speed_t(B9600));
    QCOMPARE(line->c_cflag & CSIZE, tcflag_t(CS8));
    QCOMPARE(line->c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
    QCOMPARE(line->c_cflag & CREAD, tcflag_t(CREAD));
    QCOMPARE(line->c_iflag & (IXON | IXOFF | IXANY), tcflag_t(0));
    // Raw: nothing the driver would echo, translate or act on.
    QCOMPARE(line->c_lflag & (ICANON | ECHO | ISIG | IEXTEN), tcflag_t(0));
    QCOMPARE(line->c_oflag & OPOST, tcflag_t(0));

    // QEMU passes the UART's divisor and line control, and the adapter's
    // baud and data requests, on to the host end.
    const std::optional<termios> host = host_->attributes();
    QVERIFY2(host, qPrintable(host_->error()));
    QCOMPARE(::cfgetospeed(&*host), speed_t(B9600));
    QCOMPARE(host->c_cflag & CSIZE, tcflag_t(CS8));
    QCOMPARE(host->c_cflag & (PARENB | CSTOPB), tcflag_t(0));
}

void TestRealControl::outputReachesTheHostByteForByte_data()
{
    addDeviceColumn();
    QTest::addColumn<QByteArray>("bytes");
    for (const LineBytesRow& row : outputRows())
        addDeviceRows(row.name, row.bytes);
}

void TestRealControl::outputReachesTheHostByteForByte()
{
    QFETCH(GuestDevice, device);
    QFETCH(QByteArray, bytes);
    open(device);
    checkOutputArrives(*comm_, *host_, bytes);
}

void TestRealControl::hostBytesComeInWhole_data()
{
    addDeviceColumn();
    QTest::addColumn<QByteArray>("bytes");
    for (const LineBytesRow& row : incomingRows())
        addDeviceRows(row.name, row.bytes);
}

void TestRealControl::hostBytesComeInWhole()
{
    QFETCH(GuestDevice, device);
    QFETCH(QByteArray, bytes);
    open(device);
    checkIncomingComesInWhole(*comm_, *host_, bytes);
}

void TestRealControl::modemLinesFollowTheControl_data()
{
    addDeviceColumn();
    QTest::addColumn<bool>("dtr");
    QTest::addColumn<bool>("rts");
    addDeviceRows("both off", false, false);
    addDeviceRows("DTR on", true, false);
    addDeviceRows("RTS on", false, true);
    addDeviceRows("both on", true, true);
}

void TestRealControl::modemLinesFollowTheControl()
{
    QFETCH(GuestDevice, device);
    QFETCH(bool, dtr);
    QFETCH(bool, rts);
    open(device);
    comm_->SetDTREnable(dtr);
    comm_->SetRTSEnable(rts);
    const std::optional<int> bits = driverModemBits(*comm_);
    QVERIFY(bits);
    QCOMPARE((*bits & TIOCM_DTR) != 0, dtr);
    QCOMPARE((*bits & TIOCM_RTS) != 0, rts);
    QCOMPARE(comm_->DTREnable(), dtr);
    QCOMPARE(comm_->RTSEnable(), rts);

    // And as QEMU passes them on to the host end.
    const std::optional<linekit::ModemState> host = host_->modemState();
    QVERIFY2(host, qPrintable(host_->error()));
    QCOMPARE(host->dtr, dtr);
    QCOMPARE(host->rts, rts);
}

void TestRealControl::deviceHeldByAnotherProgramIsRefused_data()
{
    addDeviceColumn();
    addDeviceRows("held");
}

void TestRealControl::deviceHeldByAnotherProgramIsRefused()
{
    QFETCH(GuestDevice, device);
    open(device);
    const ChildOutcome child = runAsChild(QStringLiteral("hold"), {}, kPatience);
    QVERIFY2(child.ended, qPrintable(child.failure));
    QCOMPARE(child.output.trimmed().toInt(), int(serial::CommErrorCode::PortAlreadyOpen));
    // The holder goes on undisturbed.
    comm_->Output(hex("A080"));
    QCOMPARE(host_->read(2), hex("A080"));
    // Once it lets go, the other program opens it.
    comm_->SetPortOpen(false);
    const ChildOutcome after = runAsChild(QStringLiteral("hold"), {}, kPatience);
    QVERIFY2(after.ended, qPrintable(after.failure));
    QCOMPARE(after.output.trimmed().toInt(), 0);
}

void TestRealControl::machinePortsCountOnlyRealOnes()
{
    // No aliases: the numbers name the machine's ports. /dev/ttyS2 and
    // /dev/ttyS3 exist with no UART behind them and are no port.
    linekit::RuntimeAliases none;
    QVERIFY(none.isValid());
    std::map<int, QString> named;
    for (const auto& [number, location] : serial::namedPorts(99))
        named.emplace(number, location.device);
    const std::map<int, QString> expected{{1, QStringLiteral("/dev/ttyS0")},
                                          {2, devicePath(GuestDevice::Uart)},
                                          {3, devicePath(GuestDevice::Adapter)}};
    QCOMPARE(named, expected);
}

void TestRealControl::portWithoutUartIsRefusedAtOpening()
{
    QVERIFY(aliases_->link(kPort, kPortWithoutUart));
    serial::MSComm comm;
    comm.SetCommPort(kPort);
    int number = 0;
    try {
        comm.SetPortOpen(true);
    } catch (const serial::CommError& error) {
        number = error.number();
        QCOMPARE(error.device(), kPortWithoutUart);
    }
    // The node opens; the driver has nothing behind it and answers EIO.
    QCOMPARE(number, int(serial::CommErrorCode::NoDevice));
    QVERIFY(!comm.PortOpen());
    QCOMPARE(errorNumber([&] { comm.Output(hex("A001")); }), int(serial::CommErrorCode::PortNotOpen));
}

int main(int argc, char* argv[])
{
    if (childPart() == QStringLiteral("hold")) {
        QCoreApplication app(argc, argv);
        return holdPart();
    }
    QCoreApplication app(argc, argv);
    TestRealControl test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_realcontrol.moc"
