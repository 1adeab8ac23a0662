// SPDX-License-Identifier: MIT
#include "serial/errortranslation.h"

#include <QSet>
#include <QTest>
#include <cerrno>

// Checks how error numbers and QSerialPort errors are turned into the console's own error codes,
// system error numbers and Portuguese texts. The functions under test take all they need as
// arguments, including errno values and the result of looking at a device node, so no test opens a
// device and the paths are mere labels. Most slots come in pairs: the _data slot fills a table,
// and its partner runs once per row, builds one failure and compares its code and system error.
// The remaining slots check fixed cases. No state passes from one test to the next.
class TestErrorTranslation : public QObject {
    Q_OBJECT

private slots:
    void portFailures_data();
    void portFailures();
    void deferredWrite();
    void deviceNode_data();
    void deviceNode();
    void driverQueue_data();
    void driverQueue();
    void openFailures_data();
    void openFailures();
    void aliasFailures_data();
    void aliasFailures();
    void heldDevice();
    void lostDeviceCause_data();
    void lostDeviceCause();
    void systemErrorTexts();
};

void TestErrorTranslation::portFailures_data()
{
    QTest::addColumn<QSerialPort::SerialPortError>("error");
    QTest::addColumn<serial::CommErrorCode>("code");

    QTest::newRow("read error") << QSerialPort::ReadError << serial::CommErrorCode::DeviceGone;
    QTest::newRow("write error") << QSerialPort::WriteError << serial::CommErrorCode::DeviceGone;
    QTest::newRow("resource error") << QSerialPort::ResourceError << serial::CommErrorCode::DeviceGone;
    // This row and the two after it expect InvalidSettings only because portFailures() passes that
    // code as the fallback. These errors have no code of their own here and take whatever the
    // caller supplies.
    QTest::newRow("unsupported") << QSerialPort::UnsupportedOperationError << serial::CommErrorCode::InvalidSettings;
    QTest::newRow("unknown") << QSerialPort::UnknownError << serial::CommErrorCode::InvalidSettings;
    QTest::newRow("timeout") << QSerialPort::TimeoutError << serial::CommErrorCode::InvalidSettings;
}

void TestErrorTranslation::portFailures()
{
    QFETCH(QSerialPort::SerialPortError, error);
    QFETCH(serial::CommErrorCode, code);
    QCOMPARE(serial::portFailureCode(error, serial::CommErrorCode::InvalidSettings), code);
    // Both functions must agree on what a lost device is. The comparison works because the
    // fallback passed above is not DeviceGone.
    QCOMPARE(serial::isLostDeviceError(error), code == serial::CommErrorCode::DeviceGone);
}

// Both halves count: EAGAIN with another port error is no deferred write, and neither is a
// resource error with another errno.
void TestErrorTranslation::deferredWrite()
{
    QVERIFY(serial::isDeferredWrite(QSerialPort::ResourceError, EAGAIN));
    QVERIFY(!serial::isDeferredWrite(QSerialPort::ResourceError, EIO));
    QVERIFY(!serial::isDeferredWrite(QSerialPort::WriteError, EAGAIN));
}

void TestErrorTranslation::deviceNode_data()
{
    QTest::addColumn<int>("systemError");
    QTest::addColumn<bool>("characterDevice");
    QTest::addColumn<int>("code");  // 0: no failure
    QTest::addColumn<int>("reportedError");

    QTest::newRow("a character device") << 0 << true << 0 << 0;
    // Looking at a plain file succeeds, so there is no errno to pass on, and ENOTTY is reported in
    // its place. In the rows below the errno of the failed look is kept unchanged.
    QTest::newRow("a plain file") << 0 << false << int(serial::CommErrorCode::NotSerialDevice) << ENOTTY;
    QTest::newRow("missing") << ENOENT << false << int(serial::CommErrorCode::NoDevice) << ENOENT;
    QTest::newRow("a file on the way") << ENOTDIR << false << int(serial::CommErrorCode::NoDevice) << ENOTDIR;
    QTest::newRow("folder closed to the user") << EACCES << false << int(serial::CommErrorCode::AccessDenied) << EACCES;
    QTest::newRow("looping links") << ELOOP << false << int(serial::CommErrorCode::NoDevice) << ELOOP;
    QTest::newRow("a name too long") << ENAMETOOLONG << false << int(serial::CommErrorCode::NoDevice) << ENAMETOOLONG;
    QTest::newRow("bad memory") << EFAULT << false << int(serial::CommErrorCode::IoError) << EFAULT;
}

void TestErrorTranslation::deviceNode()
{
    QFETCH(int, systemError);
    QFETCH(bool, characterDevice);
    QFETCH(int, code);
    QFETCH(int, reportedError);

    // The braces hold what a look at the node gave: its errno, or 0, and whether it is a character
    // device. Only 0 together with a character device yields no failure.
    const std::optional<serial::CommError> failure =
        serial::deviceNodeFailure("/dev/ttyX", {systemError, characterDevice});
    QCOMPARE(failure.has_value(), code != 0);
    if (!failure)
        return;
    QCOMPARE(failure->number(), code);
    QCOMPARE(failure->systemError(), reportedError);
    QCOMPARE(failure->device(), "/dev/ttyX");
}

void TestErrorTranslation::driverQueue_data()
{
    QTest::addColumn<int>("systemError");
    QTest::addColumn<serial::CommErrorCode>("code");

    // EIO is how a terminal that has been hung up answers, so it counts as a lost device and not
    // as a general input/output error.
    QTest::newRow("hung-up terminal") << EIO << serial::CommErrorCode::DeviceGone;
    QTest::newRow("closed handle") << EBADF << serial::CommErrorCode::IoError;
}

void TestErrorTranslation::driverQueue()
{
    QFETCH(int, systemError);
    QFETCH(serial::CommErrorCode, code);
    const serial::CommError failure = serial::driverQueueFailure("/dev/pts/3", systemError);
    QCOMPARE(failure.code(), code);
    QCOMPARE(failure.systemError(), systemError);
}

void TestErrorTranslation::openFailures_data()
{
    QTest::addColumn<QSerialPort::SerialPortError>("error");
    // The errno that explains why access is refused, or 0 if the permissions would allow it. With
    // QSerialPort::PermissionError, 0 therefore means the port is held by someone else:
    // PortAlreadyOpen with EBUSY.
    QTest::addColumn<int>("accessRefusal");
    QTest::addColumn<serial::CommErrorCode>("code");
    QTest::addColumn<int>("reportedError");

    QTest::newRow("not found") << QSerialPort::DeviceNotFoundError << 0 << serial::CommErrorCode::NoDevice << ENOENT;
    QTest::newRow("permission refused") << QSerialPort::PermissionError << EACCES << serial::CommErrorCode::AccessDenied
                                        << EACCES;
    QTest::newRow("read-only file system")
        << QSerialPort::PermissionError << EROFS << serial::CommErrorCode::AccessDenied << EROFS;
    QTest::newRow("busy: permissions allow")
        << QSerialPort::PermissionError << 0 << serial::CommErrorCode::PortAlreadyOpen << EBUSY;
    QTest::newRow("no serial line") << QSerialPort::UnsupportedOperationError << 0
                                    << serial::CommErrorCode::NotSerialDevice << ENOENT;
    QTest::newRow("anything else") << QSerialPort::OpenError << 0 << serial::CommErrorCode::IoError << ENOENT;
}

void TestErrorTranslation::openFailures()
{
    QFETCH(QSerialPort::SerialPortError, error);
    QFETCH(int, accessRefusal);
    QFETCH(serial::CommErrorCode, code);
    QFETCH(int, reportedError);

    // ENOENT stands for whatever errno Qt left; only a permission error replaces it.
    const serial::CommError failure = serial::openFailure(error, "/dev/ttyS0", "detail", ENOENT, accessRefusal);
    QCOMPARE(failure.code(), code);
    QCOMPARE(failure.systemError(), reportedError);
    // The detail text handed in has to survive at the end of the message, in parentheses.
    QVERIFY2(QByteArray(failure.what()).endsWith(" (detail)"), failure.what());
}

void TestErrorTranslation::aliasFailures_data()
{
    QTest::addColumn<int>("systemError");
    QTest::addColumn<serial::CommErrorCode>("code");

    QTest::newRow("points nowhere") << ENOENT << serial::CommErrorCode::NoDevice;
    QTest::newRow("a loop of links") << ELOOP << serial::CommErrorCode::NoDevice;
    // EILSEQ stands for a name that cannot be decoded as text. Such a path cannot be used, so it
    // is treated like a missing device.
    QTest::newRow("its folder's name is no text") << EILSEQ << serial::CommErrorCode::NoDevice;
    QTest::newRow("a folder on the way closed to the user") << EACCES << serial::CommErrorCode::AccessDenied;
}

void TestErrorTranslation::aliasFailures()
{
    QFETCH(int, systemError);
    QFETCH(serial::CommErrorCode, code);
    const serial::CommError failure = serial::aliasFailure("/run/user/1000/visor/com1", systemError);
    QCOMPARE(failure.code(), code);
    QCOMPARE(failure.systemError(), systemError);
    // The failure names the alias the user chose, not a target, which may not even be known when
    // the link leads nowhere.
    QCOMPARE(failure.device(), "/run/user/1000/visor/com1");
}

void TestErrorTranslation::heldDevice()
{
    // A program's name is the system's to choose, placeholders and all.
    const serial::CommError failure = serial::heldDevice("/dev/ttyUSB0", {4242, "a%1b%2"});
    // The name a%1b%2 must come out untouched. Filling the message with chained arg() calls could
    // put the process number into the name's own %1 or %2.
    QCOMPARE(failure.code(), serial::CommErrorCode::PortAlreadyOpen);
    QCOMPARE(failure.systemError(), EBUSY);
    QVERIFY(failure.holder());
    QCOMPARE(failure.holder()->pid, 4242);
    QCOMPARE(QString::fromUtf8(failure.what()),
             QStringLiteral("8005 Porta já aberta por outro programa: /dev/ttyUSB0 (held by a%1b%2 (process 4242))"));
}

void TestErrorTranslation::lostDeviceCause_data()
{
    QTest::addColumn<int>("reported");
    QTest::addColumn<int>("nodeError");  // what a look at the device's node gives now
    QTest::addColumn<int>("cause");

    // An error from the node wins over the reported one: ENOTTY was reported, but the node is
    // gone, so ENOENT is the cause.
    QTest::newRow("adapter pulled out, its node gone") << ENOTTY << ENOENT << ENOENT;
    // With the node still there, ENOTTY and 0 say nothing about the loss, and EIO takes their
    // place. ENODEV and EPROTO in the rows below do explain it and are kept.
    QTest::newRow("hung up, node still there, errno of an earlier call") << ENOTTY << 0 << EIO;
    QTest::newRow("hung up, no errno at all") << 0 << 0 << EIO;
    QTest::newRow("the driver's own answer") << ENODEV << 0 << ENODEV;
    QTest::newRow("a USB protocol failure") << EPROTO << 0 << EPROTO;
}

void TestErrorTranslation::lostDeviceCause()
{
    QFETCH(int, reported);
    QFETCH(int, nodeError);
    QFETCH(int, cause);
    // The look at the node counts as finding a character device exactly when it gave no error.
    QCOMPARE(serial::lostDeviceCause(reported, {nodeError, nodeError == 0}), cause);
}

void TestErrorTranslation::systemErrorTexts()
{
    // Every error number the console meets while opening a port and while
    // it is open reads as its own Portuguese sentence, whichever error it
    // comes with.
    const QList<int> met{EPERM,  ENOENT, EINTR,  EIO,          ENXIO,  EBADF,  EAGAIN, ENOMEM,
                         EACCES, EBUSY,  ENODEV, ENOTDIR,      EISDIR, EINVAL, ENFILE, EMFILE,
                         ENOTTY, EROFS,  EPIPE,  ENAMETOOLONG, ELOOP,  EILSEQ, EPROTO, ETIMEDOUT};
    QSet<QString> texts;
    for (const int number : met) {
        const QString text = serial::systemErrorText(number);
        // The sentence for an unexpected error contains its number, so a text with the number in
        // it means that this error has no sentence of its own.
        QVERIFY2(!text.contains(QString::number(number)), qPrintable(text));
        QVERIFY2(text.endsWith(u'.'), qPrintable(text));
        texts.insert(text);
        for (const serial::CommErrorCode code :
             {serial::CommErrorCode::NoDevice, serial::CommErrorCode::DeviceGone, serial::CommErrorCode::IoError})
            QCOMPARE(serial::systemCauseText(serial::CommError(code, "/dev/ttyS0", {}, number)), text);
    }
    // The set drops equal texts, so the sizes match only if no two of the numbers share a
    // sentence. Adding a number twice to the list would also fail here.
    QCOMPARE(texts.size(), met.size());
    QCOMPARE(serial::systemErrorText(ENOENT), QStringLiteral("O sistema não encontra o dispositivo."));
    // One the console does not expect still names its number.
    QCOMPARE(serial::systemErrorText(EDOM), QStringLiteral("O sistema informou o erro número %1.").arg(EDOM));
    // A failure built without a system error has no cause to tell, so the text is empty and not a
    // sentence about error 0.
    QCOMPARE(serial::systemCauseText(serial::CommError(serial::CommErrorCode::IoError, "/dev/ttyS0")), QString());
}

// The tests call plain functions, so no application object is created.
QTEST_APPLESS_MAIN(TestErrorTranslation)
#include "test_errortranslation.moc"
