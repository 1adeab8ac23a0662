// SPDX-License-Identifier: MIT
#include "protocol/bytetext.h"
#include "protocol/frames.h"
#include "tests/support/hex.h"

#include <QTest>

using namespace protocol;

// Checks the protocol library against literal bytes: text frames made of A5, a length byte and the
// text, two-byte instruction frames starting with A0, reply classification, and the conversion
// between QString and text of one byte per character. A test with a _data companion runs once for
// each row the companion adds and fetches the row's columns by name; the others carry their cases
// inside. Most comparisons go through spaced hex, so that a failure prints readable bytes. The
// tests share no state and depend on no order.
class TestProtocol : public QObject {
    Q_OBJECT

private slots:
    void textFrame_data();
    void textFrame();
    void textFrameRefusesLengthsBeyondOneByte_data();
    void textFrameRefusesLengthsBeyondOneByte();
    void instructionFrame_data();
    void instructionFrame();
    void classifyEveryByte();
    void byteTextRoundTripsEveryByte();
    void byteTextEncoding_data();
    void byteTextEncoding();
    void byteTextNeverSplitsACharacter();
    void hexText_data();
    void hexText();
    void logTextShowsControlsAsPictures();
};

void TestProtocol::textFrame_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("wrongLength");
    QTest::addColumn<QByteArray>("frame");

    // 39 characters with the space at each end, which is the 27 in the expected header; trimming
    // the ends would give 25.
    const QString defaultText = " TEXTE DO DISPLAY TECLADO RM 52 ZERVIK ";
    const QString eighty(80, QLatin1Char('x'));

    QTest::newRow("abc") << "abc" << false << hex("A503616263");
    // A wrong length declares one byte more than the text has, here 04 for three bytes, and leaves
    // the text itself unchanged.
    QTest::newRow("abc wrong length") << "abc" << true << hex("A504616263");
    QTest::newRow("empty") << "" << false << hex("A500");
    QTest::newRow("empty wrong length") << "" << true << hex("A501");
    QTest::newRow("default text, spaces counted") << defaultText << false << hex("A527") + defaultText.toLatin1();
    QTest::newRow("80 characters") << eighty << false << hex("A550") + eighty.toLatin1();
    QTest::newRow("80 characters wrong length") << eighty << true << hex("A551") + eighty.toLatin1();
    // A0, A5 and 0A are header or control bytes elsewhere, but inside the text they pass unescaped
    // and count like any other: three characters, length 03.
    QTest::newRow("header bytes and a line break inside") << QString(QChar(0xA0)) + QChar(0xA5) + "\n"
                                                          << false << hex("A503A0A50A");
    QTest::newRow("euro sign is one 1252 byte") << QString(QChar(0x20AC)) << false << hex("A50180");
    // The length counts converted bytes: a, U+4E2D and b become 61 3F 62, so 03, where UTF-8 would
    // have given five.
    QTest::newRow("unmappable becomes one ? before counting")
        << QString::fromUtf8("a\u4E2Db") << false << hex("A503613F62");
    // QString holds this character as two UTF-16 units, yet it must give one byte and the length
    // 01.
    QTest::newRow("astral character is one ?") << QString::fromUtf8("\U0001F600") << false << hex("A5013F");
}

void TestProtocol::textFrame()
{
    QFETCH(QString, text);
    QFETCH(bool, wrongLength);
    QFETCH(QByteArray, frame);

    // BuildTextFrame takes bytes, so the conversion, with its replacement by ?, is done before
    // anything is counted.
    const QByteArray built = BuildTextFrame(toByteText(text), wrongLength);
    QCOMPARE(built.toHex(' '), frame.toHex(' '));
    // The size follows the real text in both cases, which shows that wrongLength touches the
    // length byte and adds no data.
    QCOMPARE(built.size(), 2 + toByteText(text).size());
}

void TestProtocol::textFrameRefusesLengthsBeyondOneByte_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("wrongLength");
    QTest::addColumn<bool>("fits");

    // The limit is on the declared length, not on the text: 254 + 1 = 255 still fits in one byte,
    // while 255 + 1 = 256 is refused although 255 bytes of text alone are accepted.
    QTest::newRow("255") << 255 << false << true;
    QTest::newRow("254 wrong length") << 254 << true << true;
    QTest::newRow("255 wrong length") << 255 << true << false;
    QTest::newRow("256") << 256 << false << false;
}

void TestProtocol::textFrameRefusesLengthsBeyondOneByte()
{
    QFETCH(int, length);
    QFETCH(bool, wrongLength);
    QFETCH(bool, fits);

    const QByteArray text(length, 'x');
    if (fits) {
        // The bool adds 0 or 1, so 254 with a wrong length expects 255. The cast to quint8 is
        // needed because at() gives a char, which would read FF as -1 where char is signed.
        QCOMPARE(quint8(BuildTextFrame(text, wrongLength).at(1)), quint8(length + wrongLength));
    } else {
        QVERIFY_THROWS_EXCEPTION(FrameTooLong, BuildTextFrame(text, wrongLength));
    }
}

void TestProtocol::instructionFrame_data()
{
    QTest::addColumn<DisplayInstruction>("instruction");
    QTest::addColumn<QByteArray>("frame");

    QTest::newRow("Clear") << DisplayInstruction::Clear << hex("A001");
    QTest::newRow("Line1") << DisplayInstruction::Line1 << hex("A080");
    QTest::newRow("Line2") << DisplayInstruction::Line2 << hex("A0C0");
}

void TestProtocol::instructionFrame()
{
    QFETCH(DisplayInstruction, instruction);
    QFETCH(QByteArray, frame);
    QCOMPARE(BuildInstructionFrame(instruction).toHex(' '), frame.toHex(' '));
}

void TestProtocol::classifyEveryByte()
{
    // The two replies; every other byte is a key.
    constexpr struct {
        quint8 byte;
        ReplyKind kind;
    } kReplies[] = {{0x06, ReplyKind::Ack}, {0x15, ReplyKind::Nak}};

    // Collecting every byte that is not Other makes the test fail on an extra reply as well as on
    // a missing one. The loop ascends, so 06 comes before 15 as in kReplies.
    QList<quint8> replies;
    // The counter is an int because a quint8 would wrap from 255 to 0 and never end the loop.
    for (int b = 0; b < 256; ++b) {
        if (ClassifyReply(quint8(b)) != ReplyKind::Other)
            replies.append(quint8(b));
    }
    QCOMPARE(replies, (QList<quint8>{kReplies[0].byte, kReplies[1].byte}));
    // The list above shows only that these bytes are replies; this pass checks that each has the
    // right kind.
    for (const auto& reply : kReplies)
        QVERIFY2(ClassifyReply(reply.byte) == reply.kind, qPrintable(QString::number(reply.byte, 16)));
}

void TestProtocol::byteTextRoundTripsEveryByte()
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = fromByteText(all);
    QCOMPARE(text.size(), 256);
    // 256 distinct characters mean that no two bytes share one. Bytes that 1252 leaves undefined,
    // such as 81, must therefore not fall together on one replacement character, or the way back
    // would lose them.
    QCOMPARE(QSet<QChar>(text.begin(), text.end()).size(), 256);
    QCOMPARE(toByteText(text), all);
}

void TestProtocol::byteTextEncoding_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("ascii") << "Az 09" << QByteArray("Az 09");
    QTest::newRow("latin-1 range") << QString::fromUtf8("Código º") << hex("43F36469676F20BA");
    // The expected bytes skip 81, 8D, 8F, 90 and 9D, for which 1252 defines no character.
    QTest::newRow("1252 specials") << QString::fromUtf8("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ")
                                   << hex("808283848586878889"
                                          "8A8B8C8E"
                                          "919293949596979899"
                                          "9A9B9C9E9F");
    QTest::newRow("nbsp stays A0") << QString(QChar(0xA0)) << hex("A0");
    QTest::newRow("unmappable") << QString::fromUtf8("Ωx") << QByteArray("?x");
    // Decomposed text, as some keyboards and pastes give it, composed first.
    QTest::newRow("e, combining acute") << QStringLiteral("e\u0301") << hex("E9");
    QTest::newRow("c, combining cedilla; A, combining ring") << QStringLiteral("c\u0327A\u030A") << hex("E7C5");
    QTest::newRow("S and z, combining caron: 1252's own letters") << QStringLiteral("S\u030Cz\u030C") << hex("8A9E");
    // The first accent joins the e as E9; the second finds nothing to compose with and becomes a ?
    // of its own.
    QTest::newRow("two marks, one composes") << QStringLiteral("e\u0301\u0301") << hex("E93F");
    QTest::newRow("no composed form: the mark is one ?") << QStringLiteral("q\u0301") << hex("713F");
    QTest::newRow("angstrom sign becomes A with ring") << QStringLiteral("\u212B") << hex("C5");
    QTest::newRow("compatibility forms stay: ligature fi") << QStringLiteral("\uFB01") << QByteArray("?");
    // Characters that composition would split in several: they stay one.
    QTest::newRow("Hebrew shin with dagesh and shin dot") << QStringLiteral("\uFB2C\uFB2C") << QByteArray("??");
    QTest::newRow("Devanagari qa, a composition exclusion") << QStringLiteral("\u0958a") << QByteArray("?a");
    QTest::newRow("Tibetan vowel sign, two marks in one") << QStringLiteral("\u0F73") << QByteArray("?");
    QTest::newRow("musical half note, outside the BMP") << QString::fromUcs4(U"\U0001D15E") << QByteArray("?");
    // U+0344 stands for a diaeresis and an acute: the diaeresis joins the e as EB, and the acute
    // is left over as one ?.
    QTest::newRow("a combining mark that splits in two, after a letter") << QStringLiteral("e\u0344") << hex("EB3F");
    QTest::newRow("a split character with a mark of its own") << QStringLiteral("\uFB2C\u05B8") << QByteArray("??");
    QTest::newRow("emoji, one ? each") << QString::fromUcs4(U"\U0001F600\U0001F44D\U0001F3FD") << QByteArray("???");
}

void TestProtocol::byteTextEncoding()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(toByteText(text).toHex(' '), bytes.toHex(' '));
}

void TestProtocol::byteTextNeverSplitsACharacter()
{
    // Every code point alone is one byte, and after a letter it adds at most one.
    for (char32_t point = 0; point <= 0x10FFFF; ++point) {
        // Surrogates are halves of UTF-16 pairs and no characters by themselves, so the rule does
        // not cover them.
        if (point >= 0xD800 && point <= 0xDFFF)
            continue;
        const QString alone = QStringView(QChar::fromUcs4(point)).toString();
        if (toByteText(alone).size() != 1)
            QFAIL(qPrintable(QStringLiteral("U+%1 alone gives %2 bytes")
                                 .arg(uint(point), 4, 16, QChar(u'0'))
                                 .arg(toByteText(alone).size())));
        // Two bytes is the plain case, one for the letter and one for the character. One byte is
        // right when they compose: a and U+0301 give E1.
        const qsizetype afterLetter = toByteText(u'a' + alone).size();
        if (afterLetter < 1 || afterLetter > 2)
            QFAIL(qPrintable(
                QStringLiteral("a and U+%1 give %2 bytes").arg(uint(point), 4, 16, QChar(u'0')).arg(afterLetter)));
    }
}

void TestProtocol::hexText_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<QString>("hex");

    QTest::newRow("00") << 0x00 << "0";
    QTest::newRow("06") << 0x06 << "6";
    QTest::newRow("0A") << 0x0A << "A";
    QTest::newRow("15") << 0x15 << "15";
    QTest::newRow("36") << 0x36 << "36";
    QTest::newRow("41") << 0x41 << "41";
    QTest::newRow("A5") << 0xA5 << "A5";
    QTest::newRow("FF") << 0xFF << "FF";
}

void TestProtocol::hexText()
{
    QFETCH(int, byte);
    QFETCH(QString, hex);
    // The qualifier is needed: inside this method the plain name would find the test slot hexText
    // instead of the library's function.
    QCOMPARE(protocol::hexText(quint8(byte)), hex);
}

void TestProtocol::logTextShowsControlsAsPictures()
{
    // Controls below 20 map to U+2400 plus their value, so 0A gives U+240A; 7F lies outside that
    // run and has its own picture, U+2421.
    QCOMPARE(logText(hex("000A1B1F7F")), QString::fromUtf8("\u2400\u240A\u241B\u241F\u2421"));
    QCOMPARE(logText(hex("20417E80A5FF")), fromByteText(hex("20417E80A5FF")));
}

QTEST_GUILESS_MAIN(TestProtocol)
#include "test_protocol.moc"
