// SPDX-License-Identifier: MIT
#include "monitor/counter.h"

#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

namespace monitor {
namespace {

// Turns a counter's text into a double and back, and adds ones to it. Reading takes two stages:
// scan keeps just the characters that form a number, and from_chars converts them, so the lenient
// rules sit in scan and the rounding in the library. addOne and addOnes read the text that way,
// add in double and hand the sum to writeCounter; a nullopt from the reading is passed on and
// nothing is written.
bool isSkipped(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The number's characters in the form from_chars takes, the skipped
// characters taken out.
struct Scanned {
    std::string number;
    bool hasDigits = false;
    // Tells overflow from underflow later on, as from_chars reports both as out of range.
    bool wholePartNonZero = false;
    bool negative = false;
};

Scanned scan(QStringView text)
{
    // A sign counts at Start only, which the first digit or point ends; a second point ends the
    // number, so "1.5.2" reads 1.5.
    enum class Place { Start, Whole, Fraction };
    Scanned scanned;
    Place place = Place::Start;
    bool signSeen = false;
    for (const QChar c : text) {
        if (isSkipped(c))
            continue;
        if (isDigit(c)) {
            if (place == Place::Start)
                place = Place::Whole;
            if (place == Place::Whole && c != u'0')
                scanned.wholePartNonZero = true;
            scanned.number.push_back(char(c.unicode()));
            scanned.hasDigits = true;
        } else if (c == u'.' && place != Place::Fraction) {
            place = Place::Fraction;
            scanned.number.push_back('.');
        } else if ((c == u'-' || c == u'+') && place == Place::Start && !signSeen) {
            signSeen = true;
            // A plus is noted but not copied, since from_chars refuses one.
            scanned.negative = c == u'-';
        } else {
            break;
        }
    }
    if (scanned.negative)
        scanned.number.insert(scanned.number.begin(), '-');
    return scanned;
}

}  // namespace

std::optional<double> readCounter(QStringView text)
{
    const Scanned scanned = scan(text);
    // A lone "-" or "." leaves a text that from_chars cannot convert and that would end in the
    // throw below.
    if (!scanned.hasDigits)
        return 0.0;
    const char* first = scanned.number.data();
    const char* last = first + scanned.number.size();
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::fixed);
    if (error == std::errc::result_out_of_range) {
        // Without an exponent, a number too large needs a nonzero digit before the point. "0."
        // with 400 zeros and a 1 after it has none, so it is too small and reads 0.
        if (scanned.wholePartNonZero)
            return std::nullopt;
        return scanned.negative ? -0.0 : 0.0;
    }
    if (error != std::errc{} || end != last)
        throw std::logic_error("counter number \"" + scanned.number + "\" was scanned but not converted");
    return value;
}

QString writeCounter(double sum)
{
    if (!std::isfinite(sum))
        throw std::domain_error("a counter holds finite numbers only");
    // Takes in -0 as well, which compares equal to 0 but would be written "-0".
    if (sum == 0)
        return QStringLiteral("0");
    // Room for the longest fixed texts: 309 digits of the largest double and
    // the 323 zeros after the point before the smallest one.
    std::array<char, 400> buffer;
    char* const first = buffer.data();
    char* const last = first + buffer.size();
    const std::to_chars_result written = std::trunc(sum) == sum
        ? std::to_chars(first, last, sum, std::chars_format::fixed, 0)
        : std::to_chars(first, last, sum, std::chars_format::fixed);
    if (written.ec != std::errc{})
        throw std::length_error("counter text does not fit its buffer");
    return QString::fromLatin1(first, written.ptr - first);
}

std::optional<QString> addOne(QStringView counterText)
{
    const std::optional<double> value = readCounter(counterText);
    if (!value)
        return std::nullopt;
    return writeCounter(*value + 1);
}

std::optional<QString> addOnes(QStringView counterText, qsizetype count)
{
    // Returned unread, so that a text such as "abc" stays "abc" instead of becoming "0".
    if (count == 0)
        return counterText.toString();
    const std::optional<double> value = readCounter(counterText);
    if (!value)
        return std::nullopt;
    // Each written sum reads back as the same double, so the additions can
    // be chained in double without the text in between.
    double sum = *value;
    for (qsizetype i = 0; i < count; ++i) {
        const double next = sum + 1;
        // Once adding one changes nothing, no later addition will: 9007199254740992 + 1 rounds
        // back to 9007199254740992. Stopping here gives the same sum without the remaining passes.
        if (next == sum)
            break;
        sum = next;
    }
    return writeCounter(sum);
}

}  // namespace monitor
