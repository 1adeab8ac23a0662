// SPDX-License-Identifier: MIT
#include "serial/linesettings.h"

#include <QTest>

// Checks serial::parseLineSettings from both sides: texts it must turn into baud, parity, data
// bits and stop bits, and texts it must answer with an empty optional. The checks come in pairs of
// slots: the one ending in _data fills a table, and Qt Test runs its partner once per row, so
// column names and types must match the QFETCH calls. No device is opened and no event loop is
// needed, so a main without an application object is enough.
class TestLineSettings : public QObject {
    Q_OBJECT

private slots:
    void fieldsOfAValidText_data();
    void fieldsOfAValidText();
    void refusedTexts_data();
    void refusedTexts();
};

void TestLineSettings::fieldsOfAValidText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint32>("baud");
    QTest::addColumn<QSerialPort::Parity>("parity");
    QTest::addColumn<QSerialPort::DataBits>("dataBits");
    QTest::addColumn<QSerialPort::StopBits>("stopBits");
    QTest::addColumn<QString>("normalized");

    QTest::newRow("the console's line") << "9600,N,8,1" << 9600 << QSerialPort::NoParity << QSerialPort::Data8
                                        << QSerialPort::OneStop << "9600,N,8,1";
    // Blanks around a field are dropped and the parity letter is raised, so " e " is stored as
    // "E".
    QTest::newRow("blanks, lower case, even") << " 19200 , e , 7 , 2 " << 19200 << QSerialPort::EvenParity
                                              << QSerialPort::Data7 << QSerialPort::TwoStop << "19200,E,7,2";
    QTest::newRow("odd, five bits, 1.5 stop") << "1200,o,5,1.5" << 1200 << QSerialPort::OddParity << QSerialPort::Data5
                                              << QSerialPort::OneAndHalfStop << "1200,O,5,1.5";
    QTest::newRow("mark, six bits") << "300,M,6,1" << 300 << QSerialPort::MarkParity << QSerialPort::Data6
                                    << QSerialPort::OneStop << "300,M,6,1";
    QTest::newRow("space parity") << "110,s,8,2" << 110 << QSerialPort::SpaceParity << QSerialPort::Data8
                                  << QSerialPort::TwoStop << "110,S,8,2";
    // The stored text is rebuilt from the parsed values, not copied: "09600" reads as 9600 and
    // comes back without its zero.
    QTest::newRow("leading zeros in baud")
        << "09600,N,8,1" << 9600 << QSerialPort::NoParity << QSerialPort::Data8 << QSerialPort::OneStop << "9600,N,8,1";
}

void TestLineSettings::fieldsOfAValidText()
{
    QFETCH(QString, text);
    QFETCH(qint32, baud);
    QFETCH(QSerialPort::Parity, parity);
    QFETCH(QSerialPort::DataBits, dataBits);
    QFETCH(QSerialPort::StopBits, stopBits);
    QFETCH(QString, normalized);

    const std::optional<serial::LineSettings> line = serial::parseLineSettings(text);
    // QVERIFY leaves the slot on failure, so the lines below never read an empty optional.
    QVERIFY(line);
    QCOMPARE(line->baud, baud);
    QCOMPARE(line->parity, parity);
    QCOMPARE(line->dataBits, dataBits);
    QCOMPARE(line->stopBits, stopBits);
    QCOMPARE(line->text, normalized);
}

void TestLineSettings::refusedTexts_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << "";
    QTest::newRow("three fields") << "9600,N,8";
    QTest::newRow("five fields") << "9600,N,8,1,1";
    QTest::newRow("baud zero") << "0,N,8,1";
    QTest::newRow("baud with sign") << "+9600,N,8,1";
    // 99999999999 is above 2147483647, the largest qint32.
    QTest::newRow("baud beyond 32 bits") << "99999999999,N,8,1";
    QTest::newRow("baud with fraction") << "9600.5,N,8,1";
    QTest::newRow("parity empty") << "9600,,8,1";
    QTest::newRow("data bits with blank inside") << "9600,N,8 8,1";
    // The comma always separates fields, so this counts as five.
    QTest::newRow("stop bits 1,5 as a comma") << "9600,N,8,1,5";
}

void TestLineSettings::refusedTexts()
{
    QFETCH(QString, text);
    QVERIFY(!serial::parseLineSettings(text));
}

QTEST_APPLESS_MAIN(TestLineSettings)
#include "test_linesettings.moc"
