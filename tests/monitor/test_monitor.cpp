// SPDX-License-Identifier: MIT
#include "monitor/counter.h"
#include "monitor/receive.h"
#include "protocol/bytetext.h"
#include "protocol/frames.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <bit>
#include <cfloat>
#include <cmath>

using namespace monitor;

namespace {

// Checks how received bytes become log entries, counts and echo frames, and how the counters,
// which are kept as text, are read, raised and written back. Data goes two ways through the same
// Panel type: referenceNotification takes a chunk byte by byte and reads a counter's text again
// for each count, while applyOutcome makes one processChunk call and touches each field once.
// matchesBytewiseReference feeds both the same random notifications and wants equal panels after
// each. The other tests fix single rules with known numbers, above all where double arithmetic
// rounds.
const QString kLargestDouble =
    QStringLiteral("17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955"
                   "86327668781715404589535143824642343213268894641827684675467035375169860499105765512820762"
                   "45490090389328944075868508455133942304583236903222948165808559332123348274797826204144723"
                   "168738177180919299881250404026184124858368");

// As a number this is close to 1e10000, far past the largest double of about 1.8e308, so
// readCounter has to refuse it.
QString tenThousandDigits()
{
    return QString(10000, u'9');
}

// Unicode keeps a visible picture for each control character from 0x00 to 0x1F at U+2400 plus its
// code: 0x15 gives U+2415. DEL is not in that run, and its row spells the character out.
QString picture(char16_t control)
{
    return QString(QChar(char16_t(0x2400 + control)));
}

QString framesHex(const QList<QByteArray>& frames)
{
    QStringList hex;
    for (const QByteArray& frame : frames)
        hex << QString::fromLatin1(frame.toHex());
    return hex.join(u' ');
}

// Turns a refusal into text that no written sum can equal, so that a missing sum fails the
// comparison instead of throwing.
QString orOutOfRange(const std::optional<QString>& sum)
{
    return sum.value_or(QStringLiteral("<out of range>"));
}

// Field by field, so that a failure names the field that differs.
void compareCounter(const CounterResult& actual, const CounterResult& expected)
{
    // A failing QCOMPARE returns from this helper only; the test is marked as failed but its
    // caller carries on.
    QCOMPARE(actual.text, expected.text);
    QCOMPARE(actual.changed, expected.changed);
    QCOMPARE(actual.outOfRange, expected.outOfRange);
}

bool sameDouble(double a, double b)
{
    // Comparing the bits tells 0.0 from -0.0, which == treats as equal.
    return std::bit_cast<quint64>(a) == std::bit_cast<quint64>(b);
}

// The panel fields a notification touches, and what went out.
struct Panel {
    QString text2;
    QString text3;
    // Counts the 0x15 bytes, as text that an operator may have edited into something odd.
    QString text6 = QStringLiteral("0");
    // Counts the bytes that are neither 0x06 nor 0x15.
    QString text7 = QStringLiteral("0");
    QList<QByteArray> sent;
    // Both flags stay set once raised, in the reference and in applyOutcome alike, so they can be
    // compared after any notification.
    bool text6OutOfRange = false;
    bool text7OutOfRange = false;
};

void addOneTo(QString& counter, bool& outOfRange)
{
    // A counter that reads out of range keeps its text, and the flag is raised instead.
    const std::optional<QString> sum = addOne(counter);
    if (sum)
        counter = *sum;
    else
        outOfRange = true;
}

// The notification step by step: one field update per byte, every counter
// re-read from the text the byte before wrote.
void referenceNotification(Panel& panel, const QByteArray& input, bool echo)
{
    const QByteArray bufferRx = input;
    const qsizetype hexLength = panel.text3.size();
    // The length is looked at once, before this chunk is added. Exactly 600 trims, 601 to 1000
    // does not, and anything above 1000 does.
    if (hexLength == 600 || hexLength > 1000) {
        panel.text3 = QString();
        panel.text2 = QString();
    }
    // The blank goes in once per chunk, even an empty one, while the hex log gets one per byte.
    panel.text2 = panel.text2 + QStringLiteral(" ") + protocol::logText(bufferRx);
    const qsizetype n = bufferRx.size();
    for (qsizetype i = 1; i <= n; ++i) {
        const QByteArray character = bufferRx.mid(i - 1, 1);
        const QString hex = protocol::hexText(quint8(character.at(0)));
        // Hex text has no leading zero, so byte 0x06 is 6 and cannot be mistaken for the character
        // 6, which is 36.
        if (hex == QStringLiteral("6")) {
            panel.text3 = panel.text3 + QStringLiteral(" ") + hex;
        } else if (hex == QStringLiteral("15")) {
            addOneTo(panel.text6, panel.text6OutOfRange);
            panel.text3 = panel.text3 + QStringLiteral(" ") + hex;
        } else {
            addOneTo(panel.text7, panel.text7OutOfRange);
            panel.text3 = panel.text3 + QStringLiteral(" ") + hex;
            // Only bytes counted in text7 are echoed, each in a frame of its own.
            if (echo)
                panel.sent.append(protocol::BuildTextFrame(character, false));
        }
    }
}

// What the window does with an outcome: each field touched once.
void applyOutcome(Panel& panel, const QByteArray& input, bool echo)
{
    const ChunkOutcome outcome = processChunk(input, {panel.text3.size(), panel.text6, panel.text7, echo});
    // An uncounted text has to come back just as it was, odd spelling included.
    if (!outcome.nakCounter.changed)
        QCOMPARE(outcome.nakCounter.text, panel.text6);
    if (!outcome.errorCounter.changed)
        QCOMPARE(outcome.errorCounter.text, panel.text7);
    // Clearing comes before appending; the other way round this chunk's entries would be lost with
    // the old ones.
    if (outcome.trimLogs) {
        panel.text3.clear();
        panel.text2.clear();
    }
    panel.text2 += outcome.textLogEntry;
    panel.text3 += outcome.hexLogEntries;
    if (outcome.nakCounter.changed)
        panel.text6 = outcome.nakCounter.text;
    if (outcome.errorCounter.changed)
        panel.text7 = outcome.errorCounter.text;
    panel.text6OutOfRange = panel.text6OutOfRange || outcome.nakCounter.outOfRange;
    panel.text7OutOfRange = panel.text7OutOfRange || outcome.errorCounter.outOfRange;
    panel.sent += outcome.echoFrames;
}

}  // namespace

// Several slots share a name with the function they test and hide it inside the class, which is
// why those calls are written with monitor::.
class TestMonitor : public QObject {
    Q_OBJECT

private slots:
    void readCounter_data();
    void readCounter();
    void writeCounter_data();
    void writeCounter();
    void writtenSumsReadBackExactly();
    void writeCounterRefusesNonFinite();
    void addOne_data();
    void addOne();
    void addOnesMatchesRepeatedAddOne_data();
    void addOnesMatchesRepeatedAddOne();
    void chunk_data();
    void chunk();
    void hexOfEveryByte();
    void trimBoundaries_data();
    void trimBoundaries();
    void passingSixHundredWithinOneNotification();
    void outOfRangeCounterIsReported_data();
    void outOfRangeCounterIsReported();
    void matchesBytewiseReference_data();
    void matchesBytewiseReference();
};

void TestMonitor::readCounter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("inRange");
    QTest::addColumn<double>("value");

    QTest::newRow("zero") << "0" << true << 0.0;
    QTest::newRow("empty") << "" << true << 0.0;
    QTest::newRow("letters") << "abc" << true << 0.0;
    QTest::newRow("digits then letters") << "12ab" << true << 12.0;
    QTest::newRow("minus") << "-3" << true << -3.0;
    QTest::newRow("plus") << "+4" << true << 4.0;
    // Blanks, tabs and line feeds are skipped wherever they stand, so this is 12 and not 1.
    QTest::newRow("blank inside") << " 1 2" << true << 12.0;
    QTest::newRow("tabs and line feeds anywhere") << "\t-\n1 \t2 . 5\n" << true << -12.5;
    // Other white space ends the number; here no digit has come yet, so the result is 0.
    QTest::newRow("carriage return stops") << "\r7" << true << 0.0;
    QTest::newRow("no-break space stops") << QString(QChar(0xA0)) + "7" << true << 0.0;
    QTest::newRow("fraction") << "1.5" << true << 1.5;
    QTest::newRow("second point stops") << "1.2.3" << true << 1.2;
    QTest::newRow("point first") << ".5" << true << 0.5;
    QTest::newRow("minus point first") << "-.5" << true << -0.5;
    QTest::newRow("trailing point") << "5." << true << 5.0;
    QTest::newRow("point alone") << "." << true << 0.0;
    QTest::newRow("sign alone") << "-" << true << 0.0;
    QTest::newRow("two signs") << "--3" << true << 0.0;
    QTest::newRow("sign after digits stops") << "3-4" << true << 3.0;
    QTest::newRow("no exponent") << "1e3" << true << 1.0;
    QTest::newRow("comma stops") << "1,5" << true << 1.0;
    QTest::newRow("leading zeros") << "007" << true << 7.0;
    QTest::newRow("hex prefix") << "0x10" << true << 0.0;
    // Words that general number parsers such as strtod take as numbers are only letters here.
    QTest::newRow("inf is a word") << "inf" << true << 0.0;
    QTest::newRow("nan is a word") << "nan" << true << 0.0;
    QTest::newRow("other scripts' digits") << QString(QChar(0x0663)) << true << 0.0;
    // Doubles are 2 apart here, so ...993 lies halfway between ...992 and ...994 and goes to the
    // one with the even significand.
    QTest::newRow("2^53 + 1 rounds to even") << "9007199254740993" << true << 9007199254740992.0;
    QTest::newRow("largest double") << kLargestDouble << true << DBL_MAX;
    // 1e-401 is below the smallest double, about 5e-324. That counts as 0, in range, unlike a
    // value that is too large.
    QTest::newRow("too small reads zero") << "0." + QString(400, u'0') + "1" << true << 0.0;
    QTest::newRow("10,000 digits") << tenThousandDigits() << false << 0.0;
    QTest::newRow("10,000 digits negative") << "-" + tenThousandDigits() << false << 0.0;
    // The text lies about half a step of 2^971 past DBL_MAX, and rounding to nearest takes it to
    // infinity, which is refused.
    QTest::newRow("just past the largest double")
        << "1797693134862315807937289714053034150799341327100378269361737789804449682927647509466490"
           "1797758720709633028641669288791094655554785194040263065748867150582068190890200070838367"
           "6273854845817711531764475730270069855571366959622842914819860834936475292719074168444365"
           "510704342711559699508093042880177904174497792"
        << false << 0.0;
}

void TestMonitor::readCounter()
{
    QFETCH(QString, text);
    QFETCH(bool, inRange);
    QFETCH(double, value);

    const std::optional<double> read = monitor::readCounter(text);
    QCOMPARE(read.has_value(), inRange);
    // Compared with == because QCOMPARE accepts doubles that are only nearly equal; 17 digits are
    // enough to tell any two doubles apart in the message.
    if (inRange)
        QVERIFY2(*read == value, qPrintable(QString::number(*read, 'g', 17)));
}

void TestMonitor::writeCounter_data()
{
    QTest::addColumn<double>("sum");
    QTest::addColumn<QString>("text");

    QTest::newRow("one") << 1.0 << "1";
    QTest::newRow("negative") << -2.0 << "-2";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("1e21 plain") << 1e21 << "1000000000000000000000";
    // 1e23 has no exact double. Whole sums show every digit of the double held, so the nines
    // appear.
    QTest::newRow("1e23 exactly as held") << 1e23 << "99999999999999991611392";
    QTest::newRow("1e25 exactly, not the shorter 25 nines") << 1e25 << "10000000000000000905969664";
    QTest::newRow("2^53") << 9007199254740992.0 << "9007199254740992";
    QTest::newRow("2^64") << 18446744073709551616.0 << "18446744073709551616";
    QTest::newRow("largest double") << DBL_MAX << kLargestDouble;
    QTest::newRow("half") << 0.5 << "0.5";
    QTest::newRow("minus half") << -0.5 << "-0.5";
    QTest::newRow("shortest tenth") << 0.1 << "0.1";
    // Fractions get the fewest digits that read back as the same double, and this sum needs 17.
    QTest::newRow("tenth plus fifth") << 0.1 + 0.2 << "0.30000000000000004";
    QTest::newRow("small fraction, no exponent") << 1e-7 << "0.0000001";
    // 5e-324 has its 5 in the 324th decimal place, so 323 zeros come first.
    QTest::newRow("smallest double") << 5e-324 << "0." + QString(323, u'0') + "5";
    // 2^52 is 4503599627370496; from there on doubles are at least 1 apart, so this is the largest
    // one with a fraction.
    QTest::newRow("half below 2^52") << 4503599627370495.5 << "4503599627370495.5";
}

void TestMonitor::writeCounter()
{
    QFETCH(double, sum);
    QFETCH(QString, text);

    QCOMPARE(monitor::writeCounter(sum), text);
}

void TestMonitor::writtenSumsReadBackExactly()
{
    // Plain digits with at most a minus sign and a point: no exponent, no spare leading zero, and
    // no fraction that ends in 0.
    const QRegularExpression plain(QStringLiteral("^-?(0|[1-9][0-9]*)(\\.[0-9]*[1-9])?$"));
    QRandomGenerator random(52);
    for (int i = 0; i < 20000; ++i) {
        const double sign = random.bounded(2) ? -1.0 : 1.0;
        double sum = 0;
        switch (i % 3) {
        case 0:
            // Any bit pattern, which takes in the very small and very large as well as infinities
            // and NaN; the last two are skipped below.
            sum = std::bit_cast<double>(random.generate64());
            break;
        case 1:  // whole, up to far past 2^53
            // The shift leaves 53 bits, as many as a double holds, so ldexp only moves the point.
            // The upper bound 200 is not itself drawn.
            sum = sign * std::ldexp(double(random.generate64() >> 11), random.bounded(-20, 200));
            break;
        default:  // a few fraction bits, as an edited counter holds
            sum = sign * std::ldexp(double(random.generate()), -random.bounded(1, 40));
        }
        if (!std::isfinite(sum))
            continue;
        const QString text = monitor::writeCounter(sum);
        QVERIFY2(plain.match(text).hasMatch(), qPrintable(text));
        QCOMPARE(text.contains(u'.'), std::trunc(sum) != sum);
        const std::optional<double> read = monitor::readCounter(text);
        QVERIFY(read.has_value());
        // A negative zero is written as 0 and comes back as plain 0.0, so that is what the bit
        // comparison must expect.
        QVERIFY2(sameDouble(*read, sum == 0 ? 0.0 : sum), qPrintable(text));
    }
}

void TestMonitor::writeCounterRefusesNonFinite()
{
    // Infinity and NaN have no digits to write, so they are refused with an exception and not with
    // text.
    QVERIFY_THROWS_EXCEPTION(std::domain_error, monitor::writeCounter(INFINITY));
    QVERIFY_THROWS_EXCEPTION(std::domain_error, monitor::writeCounter(-INFINITY));
    QVERIFY_THROWS_EXCEPTION(std::domain_error, monitor::writeCounter(NAN));
}

void TestMonitor::addOne_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sum");

    QTest::newRow("0") << "0"
                       << "1";
    QTest::newRow("empty") << ""
                           << "1";
    QTest::newRow("letters") << "abc"
                             << "1";
    QTest::newRow("12 and letters") << "12ab"
                                    << "13";
    QTest::newRow("minus 3") << "-3"
                             << "-2";
    QTest::newRow("blanks anywhere") << " 1 2"
                                     << "13";
    QTest::newRow("minus 1 gives plain 0") << "-1"
                                           << "0";
    QTest::newRow("minus zero") << "-0"
                                << "1";
    QTest::newRow("leading zeros dropped") << "007"
                                           << "8";
    QTest::newRow("plus sign dropped") << "+7"
                                       << "8";
    QTest::newRow("exponent not read") << "1e3"
                                       << "2";
    QTest::newRow("comma not read") << "1,5"
                                    << "2";
    QTest::newRow("1.5") << "1.5"
                         << "2.5";
    QTest::newRow("-0.5") << "-0.5"
                          << "0.5";
    QTest::newRow("-1.5") << "-1.5"
                          << "-0.5";
    QTest::newRow("point first") << ".5"
                                 << "1.5";
    QTest::newRow("tenth") << "0.1"
                           << "1.1";
    QTest::newRow("beyond 32 bits") << "4294967295"
                                    << "4294967296";
    // The text already reads as 2^63, above which doubles are 2048 apart; the added 1 is lost and
    // the result only looks like an exact sum.
    QTest::newRow("beyond 64 bits") << "9223372036854775807"
                                    << "9223372036854775808";
    // 2^53 + 1 is a tie and goes back to 2^53, so a counter that gets here stays here.
    QTest::newRow("2^53 stays") << "9007199254740992"
                                << "9007199254740992";
    QTest::newRow("2^53 + 1 reads 2^53") << "9007199254740993"
                                         << "9007199254740992";
    // The exact sum ends in 995, halfway between 994 and 996; 996 has the even significand, so the
    // counter moves by 2.
    QTest::newRow("2^53 + 2 goes to even") << "9007199254740994"
                                           << "9007199254740996";
    QTest::newRow("1e23") << "1" + QString(23, u'0') << "99999999999999991611392";
    // One is far less than half a step at this size, so the sum is the same double and not an
    // overflow.
    QTest::newRow("largest double stays") << kLargestDouble << kLargestDouble;
    QTest::newRow("too small reads zero") << ("0." + QString(400, u'0') + "1") << "1";
}

void TestMonitor::addOne()
{
    QFETCH(QString, text);
    QFETCH(QString, sum);

    QCOMPARE(orOutOfRange(monitor::addOne(text)), sum);
    QCOMPARE(orOutOfRange(addOnes(text, 1)), sum);
}

void TestMonitor::addOnesMatchesRepeatedAddOne_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("sum");

    // With nothing to add, the text is not rewritten as 12; the next row shows that its range does
    // not matter either.
    QTest::newRow("none leaves the text as it is") << " 1 2ab" << 0 << " 1 2ab";
    QTest::newRow("none leaves even a huge text") << tenThousandDigits() << 0 << tenThousandDigits();
    QTest::newRow("from 0") << "0" << 1000 << "1000";
    QTest::newRow("through zero") << "-3" << 5 << "2";
    // Each of the five additions rounds, and the last digit comes from that.
    QTest::newRow("fraction rounds at every step") << "0.123456789" << 5 << "5.1234567890000005";
    QTest::newRow("fraction rounds at every step, 100") << "0.01" << 100 << "100.00999999999999";
    // Step by step, ...495.5 + 1 is ...496.5, a tie that goes to ...496, and then comes ...497.
    // Adding 2 at once would give ...497.5 and round to ...498, so addOnes must match the steps.
    QTest::newRow("across 2^52 ties to even per step") << "4503599627370495.5" << 2 << "4503599627370497";
    QTest::newRow("past 2^53 no step moves") << "9007199254740992" << 3 << "9007199254740992";
    // 990, 991, 992, and there it stays. Adding 5 at once would be 995, a tie that rounds to 996.
    QTest::newRow("to 2^53") << "9007199254740990" << 5 << "9007199254740992";
}

void TestMonitor::addOnesMatchesRepeatedAddOne()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(QString, sum);

    QString stepwise = text;
    // value() throws on a refused sum, but the row with the huge text has count 0 and never gets
    // that far.
    for (int i = 0; i < count; ++i)
        stepwise = monitor::addOne(stepwise).value();
    QCOMPARE(stepwise, sum);
    QCOMPARE(orOutOfRange(addOnes(text, count)), sum);
}

void TestMonitor::chunk_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QString>("text6");
    QTest::addColumn<QString>("text7");
    QTest::addColumn<bool>("echo");
    QTest::addColumn<QString>("textEntry");
    QTest::addColumn<QString>("hexEntries");
    QTest::addColumn<QString>("newText6");
    QTest::addColumn<bool>("changed6");
    QTest::addColumn<QString>("newText7");
    QTest::addColumn<bool>("changed7");
    QTest::addColumn<QString>("frames");

    const auto bytes = [](const char* hex) { return QByteArray::fromHex(hex); };

    QTest::newRow("06 alone with eco") << bytes("06") << "0"
                                       << "0" << true << " " + picture(0x06) << " 6"
                                       << "0" << false << "0" << false << "";
    QTest::newRow("15 alone with eco") << bytes("15") << "0"
                                       << "0" << true << " " + picture(0x15) << " 15"
                                       << "1" << true << "0" << false << "";
    // The frames in these rows are a5 01 followed by the echoed byte.
    QTest::newRow("36 alone with eco") << bytes("36") << "0"
                                       << "0" << true << " 6"
                                       << " 36"
                                       << "0" << false << "1" << true << "a50136";
    // One byte of each kind: 06 is only logged, 15 raises the first counter, 41 raises the second
    // and is echoed.
    QTest::newRow("06 15 41 with eco") << bytes("061541") << "0"
                                       << "0" << true << (" " + picture(0x06) + picture(0x15) + "A") << " 6 15 41"
                                       << "1" << true << "1" << true << "a50141";
    QTest::newRow("41 42 with eco") << bytes("4142") << "0"
                                    << "0" << true << " AB"
                                    << " 41 42"
                                    << "0" << false << "2" << true << "a50141 a50142";
    QTest::newRow("00 0A FF") << bytes("000aff") << "0"
                              << "0" << false << " " + picture(0x00) + picture(0x0A) + QChar(0xFF) << " 0 A FF"
                              << "0" << false << "3" << true << "";
    QTest::newRow("empty chunk") << QByteArray() << "0"
                                 << "0" << true << " "
                                 << ""
                                 << "0" << false << "0" << false << "";
    QTest::newRow("empty chunk leaves odd counter texts alone") << QByteArray() << " 1 2"
                                                                << "abc" << true << " "
                                                                << ""
                                                                << " 1 2" << false << "abc" << false << "";
    QTest::newRow("echo in byte order around replies")
        << bytes("41150642") << "0"
        << "0" << true << (" A" + picture(0x15) + picture(0x06) + "B") << " 41 15 6 42"
        << "1" << true << "2" << true << "a50141 a50142";
    QTest::newRow("no echo sends nothing") << bytes("4142") << "0"
                                           << "0" << false << " AB"
                                           << " 41 42"
                                           << "0" << false << "2" << true << "";
    // The text log shows a byte by its Windows-1252 character, so 0x80 becomes U+20AC, the euro
    // sign. The frame carries the raw byte, and a5 is not escaped even though frames begin with
    // it.
    QTest::newRow("header bytes and 1252 characters echoed as they are")
        << bytes("a5a080") << "0"
        << "0" << true << " " + QString(QChar(0xA5)) + QChar(0xA0) + QChar(0x20AC) << " A5 A0 80"
        << "0" << false << "3" << true << "a501a5 a501a0 a50180";
    QTest::newRow("DEL shown as its picture") << bytes("7f") << "0"
                                              << "0" << true << " " + QString(QChar(0x2421)) << " 7F"
                                              << "0" << false << "1" << true << "a5017f";
    // Two 15 bytes take 12ab from 12 to 14; abc reads as 0 and one other byte makes it 1.
    QTest::newRow("counters from odd texts")
        << bytes("154115") << "12ab"
        << "abc" << false << " " + picture(0x15) + "A" + picture(0x15) << " 15 41 15"
        << "14" << true << "1" << true << "";
    // -3 plus four bytes is 1. Without a 15 byte the first text keeps its blanks.
    QTest::newRow("counters from blanks and a minus sign") << bytes("41424344") << " 1 2"
                                                           << "-3" << false << " ABCD"
                                                           << " 41 42 43 44"
                                                           << " 1 2" << false << "1" << true << "";
    QTest::newRow("counter fraction rounds per byte") << bytes("4142434445") << "0"
                                                      << "0.123456789" << false << " ABCDE"
                                                      << " 41 42 43 44 45"
                                                      << "0" << false << "5.1234567890000005" << true << "";
    // Adding 1 to 2^53 gives 2^53 again, yet the counter is reported as changed because it was
    // written.
    QTest::newRow("counter at 2^53 written but unmoved")
        << bytes("1515") << "9007199254740992"
        << "0" << false << " " + picture(0x15) + picture(0x15) << " 15 15"
        << "9007199254740992" << true << "0" << false << "";
    QTest::newRow("counter across 2^52 ties to even per byte")
        << bytes("1515") << "4503599627370495.5"
        << "0" << false << " " + picture(0x15) + picture(0x15) << " 15 15"
        << "4503599627370497" << true << "0" << false << "";
}

void TestMonitor::chunk()
{
    QFETCH(QByteArray, chunk);
    QFETCH(QString, text6);
    QFETCH(QString, text7);
    QFETCH(bool, echo);
    QFETCH(QString, textEntry);
    QFETCH(QString, hexEntries);
    QFETCH(QString, newText6);
    QFETCH(bool, changed6);
    QFETCH(QString, newText7);
    QFETCH(bool, changed7);
    QFETCH(QString, frames);

    const ChunkOutcome outcome = processChunk(chunk, {0, text6, text7, echo});
    QCOMPARE(outcome.trimLogs, false);
    QCOMPARE(outcome.textLogEntry, textEntry);
    QCOMPARE(outcome.hexLogEntries, hexEntries);
    compareCounter(outcome.nakCounter, {newText6, changed6, false});
    compareCounter(outcome.errorCounter, {newText7, changed7, false});
    QCOMPARE(framesHex(outcome.echoFrames), frames);
    QVERIFY(!leftUncounted(outcome));
}

void TestMonitor::hexOfEveryByte()
{
    QByteArray chunk;
    QString hex;
    QString text = QStringLiteral(" ");
    QList<QByteArray> frames;
    for (int value = 0; value < 256; ++value) {
        chunk.append(char(value));
        hex += " " + protocol::hexText(quint8(value));
        text += protocol::logChar(quint8(value));
        if (protocol::ClassifyReply(quint8(value)) == protocol::ReplyKind::Other)
            frames.append(protocol::BuildTextFrame(QByteArray(1, char(value)), false));
    }
    const ChunkOutcome outcome = processChunk(chunk, {0, "0", "0", true});
    QCOMPARE(outcome.hexLogEntries, hex);
    QCOMPARE(outcome.textLogEntry, text);
    QCOMPARE(outcome.echoFrames, frames);
    QCOMPARE(outcome.nakCounter.text, QStringLiteral("1"));
    // 256 values less one 06 and one 15.
    QCOMPARE(outcome.errorCounter.text, QStringLiteral("254"));
}

void TestMonitor::trimBoundaries_data()
{
    QTest::addColumn<qsizetype>("hexLength");
    QTest::addColumn<bool>("trims");

    QTest::newRow("empty") << qsizetype(0) << false;
    QTest::newRow("599") << qsizetype(599) << false;
    QTest::newRow("600") << qsizetype(600) << true;
    QTest::newRow("601") << qsizetype(601) << false;
    QTest::newRow("1000") << qsizetype(1000) << false;
    QTest::newRow("1001") << qsizetype(1001) << true;
    QTest::newRow("far beyond") << qsizetype(50000) << true;
}

void TestMonitor::trimBoundaries()
{
    QFETCH(qsizetype, hexLength);
    QFETCH(bool, trims);

    QCOMPARE(trimsLogs(hexLength), trims);
    // The empty chunk shows that trimming depends on the old length alone, not on anything
    // arriving.
    for (const QByteArray& chunk : {QByteArray(), QByteArray::fromHex("061541")}) {
        Panel panel;
        panel.text2 = QStringLiteral(" earlier");
        panel.text3 = QString(hexLength, u'x');
        applyOutcome(panel, chunk, 0);
        const QString textEntry = " " + protocol::logText(chunk);
        const QString hexEntries = chunk.isEmpty() ? QString() : QStringLiteral(" 6 15 41");
        QCOMPARE(panel.text2, trims ? textEntry : " earlier" + textEntry);
        QCOMPARE(panel.text3, trims ? hexEntries : QString(hexLength, u'x') + hexEntries);
    }
}

void TestMonitor::passingSixHundredWithinOneNotification()
{
    Panel panel;
    panel.text3 = QString(597, u'x');
    // Each byte adds three characters: 597 + 2 * 3 is 603, past 600 without ever being measured at
    // 600.
    applyOutcome(panel, QByteArray(2, 'A'), 0);
    QCOMPARE(panel.text3.size(), 603);
    applyOutcome(panel, QByteArray(133, 'B'), 0);
    // Measured at 603, so no trim, and 133 * 3 more make 1002.
    QCOMPARE(panel.text3.size(), 1002);
    QVERIFY(panel.text2.startsWith(" AA B"));

    // This chunk starts at 1002, above 1000, so both logs are emptied before C goes in.
    applyOutcome(panel, QByteArray(1, 'C'), 0);
    QCOMPARE(panel.text3, QStringLiteral(" 43"));
    QCOMPARE(panel.text2, QStringLiteral(" C"));
    // Counters outlive a trim: 2 + 133 + 1.
    QCOMPARE(panel.text7, QStringLiteral("136"));
}

void TestMonitor::outOfRangeCounterIsReported_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QString>("text6");
    QTest::addColumn<QString>("text7");
    QTest::addColumn<bool>("outOfRange6");
    QTest::addColumn<bool>("outOfRange7");

    const QString huge = tenThousandDigits();
    QTest::newRow("Nack") << QByteArray("\x15") << huge << "0" << true << false;
    QTest::newRow("Erro") << QByteArray("A") << "0"
                          << "-" + huge << false << true;
    // The literal is split because \x15A would be read as one escape, A being a hex digit.
    QTest::newRow("both") << QByteArray("\x15"
                                        "A")
                          << huge << huge << true << true;
    // Nothing is added, so a text out of range goes unreported.
    QTest::newRow("nothing to count") << QByteArray("\x06") << huge << huge << false << false;
}

void TestMonitor::outOfRangeCounterIsReported()
{
    QFETCH(QByteArray, chunk);
    QFETCH(QString, text6);
    QFETCH(QString, text7);
    QFETCH(bool, outOfRange6);
    QFETCH(bool, outOfRange7);

    const ChunkOutcome outcome = processChunk(chunk, {0, text6, text7, true});
    // The text stays, changed is false, and only the flag tells of the lost count.
    compareCounter(outcome.nakCounter, {text6, false, outOfRange6});
    compareCounter(outcome.errorCounter, {text7, false, outOfRange7});
    QCOMPARE(outcome.textLogEntry, " " + protocol::logText(chunk));
    // A failing counter does not stop the logs or the echo.
    QCOMPARE(outcome.echoFrames.size(), chunk.count('A'));
    QCOMPARE(leftUncounted(outcome), outOfRange6 || outOfRange7);
}

void TestMonitor::matchesBytewiseReference_data()
{
    QTest::addColumn<quint32>("seed");
    // Seeds the generator, so a failing row can be run again with the same notifications.
    QTest::addColumn<bool>("operatorEdits");

    QTest::newRow("counters from 0") << 1u << false;
    QTest::newRow("odd counter texts") << 2u << true;
    QTest::newRow("odd counter texts, other seed") << 3u << true;
}

void TestMonitor::matchesBytewiseReference()
{
    QFETCH(quint32, seed);
    QFETCH(bool, operatorEdits);

    // Besides odd spellings the list has values just under 2^52 and 2^53, where steps begin to
    // round, and one of 401 digits that is out of range.
    const QStringList counterTexts = {
        "0",
        "",
        "abc",
        "12ab",
        "-3",
        " 1 2",
        "1.5",
        "-0.5",
        ".5",
        "\t7\n",
        "1e3",
        "-2.75",
        "0.123456789",
        "4503599627370494.5",
        "9007199254740985",
        "9007199254740993",
        kLargestDouble,
        "1" + QString(400, u'0'),
    };
    const QList<bool> echoValues = {false, true, true, false, false};

    QRandomGenerator random(seed);
    Panel reference;
    Panel processed;
    for (int notification = 0; notification < 3000; ++notification) {
        if (operatorEdits && random.bounded(20) == 0) {
            // Both panels get the same edit, or they would differ for a reason outside
            // processChunk.
            reference.text6 = processed.text6 = counterTexts.at(random.bounded(counterTexts.size()));
            reference.text7 = processed.text7 = counterTexts.at(random.bounded(counterTexts.size()));
        }
        if (random.bounded(50) == 0) {
            // Lengths on either side of both limits; growth alone would seldom stop at exactly
            // 600.
            const QList<int> boundaries = {599, 600, 601, 1000, 1001};
            const int padLength =
                random.bounded(2) ? boundaries.at(random.bounded(boundaries.size())) : int(random.bounded(1100));
            reference.text3 = processed.text3 = QString(padLength, u'x');
        }
        // One chunk in eight may run to 399 bytes, the others to 11; both kinds may be empty.
        const int length = random.bounded(8) == 0 ? int(random.bounded(400)) : int(random.bounded(12));
        QByteArray chunk;
        for (int i = 0; i < length; ++i) {
            // About a quarter each of 06 and 15, and the rest any byte, so replies are far more
            // common than chance would make them.
            switch (random.bounded(4)) {
            case 0:
                chunk.append(char(protocol::kAckByte));
                break;
            case 1:
                chunk.append(char(protocol::kNakByte));
                break;
            default:
                chunk.append(char(random.bounded(256)));
            }
        }
        const bool echo = echoValues.at(random.bounded(echoValues.size()));

        referenceNotification(reference, chunk, echo);
        applyOutcome(processed, chunk, echo);
        // A QCOMPARE failing inside applyOutcome only leaves that function, so the loop has to
        // stop itself.
        if (QTest::currentTestFailed())
            return;
        const QByteArray where = "notification " + QByteArray::number(notification) + ", chunk " + chunk.toHex(' ');
        QVERIFY2(processed.text2 == reference.text2, where.constData());
        QVERIFY2(processed.text3 == reference.text3, where.constData());
        QVERIFY2(processed.text6 == reference.text6, (where + ", Text6 " + processed.text6.toUtf8()).constData());
        QVERIFY2(processed.text7 == reference.text7, (where + ", Text7 " + processed.text7.toUtf8()).constData());
        QVERIFY2(processed.sent == reference.sent, where.constData());
        QVERIFY2(processed.text6OutOfRange == reference.text6OutOfRange, where.constData());
        QVERIFY2(processed.text7OutOfRange == reference.text7OutOfRange, where.constData());
    }
}

QTEST_GUILESS_MAIN(TestMonitor)
#include "test_monitor.moc"
