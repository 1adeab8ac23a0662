// SPDX-License-Identifier: MIT
// The number readers against slow references written from their rules:
// never a crash, always a value or a refusal, and the same value wherever
// the reference accepts the text too.
#include "loop/looptexts.h"
#include "monitor/counter.h"
#include "serial/portnumber.h"

#include <QString>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "mismatch: %s\n", what);
        std::abort();
    }
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Length of the longest prefix of `s` that is a sign, digits, a point and
// digits, with at least one digit; 0 when there is none.
std::size_t numberPrefix(const std::string& s)
{
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < s.size() && isDigit(s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i]))
            ++i, ++digits;
    }
    return digits > 0 ? i : 0;
}

// The counter number: blanks, tabs and line feeds taken out anywhere, then
// the number prefix, read by strtod.
double referenceCounter(const QString& text)
{
    std::string ascii;
    for (const QChar c : text) {
        if (c == u' ' || c == u'\t' || c == u'\n')
            continue;
        ascii.push_back(c.unicode() < 0x80 ? char(c.unicode()) : '#');
    }
    const std::size_t length = numberPrefix(ascii);
    return length == 0 ? 0.0 : std::strtod(ascii.substr(0, length).c_str(), nullptr);
}

std::optional<qint16> referencePortNumber(const QString& text)
{
    const std::string ascii = text.trimmed().toStdString();
    if (ascii.empty() || numberPrefix(ascii) != ascii.size())
        return std::nullopt;
    const double whole = std::nearbyint(std::strtod(ascii.c_str(), nullptr));
    if (!(whole >= -32768 && whole <= 32767))
        return std::nullopt;
    return qint16(whole);
}

std::optional<int> referenceRate(const QString& text)
{
    const std::string ascii = text.trimmed().toStdString();
    if (ascii.empty() || !std::all_of(ascii.begin(), ascii.end(), isDigit))
        return std::nullopt;
    const std::size_t first = ascii.find_first_not_of('0');
    const std::string significant = first == std::string::npos ? "0" : ascii.substr(first);
    if (significant.size() > 5 || std::stoi(significant) > 65535)
        return std::nullopt;
    return std::stoi(significant);
}

}  // namespace

// libFuzzer calls its entry point by this name.
// NOLINTNEXTLINE(readability-identifier-naming)
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const char* chars = reinterpret_cast<const char*>(data + 1);
    const qsizetype length = qsizetype(size - 1);
    // Latin-1 reaches every control character; UTF-8 reaches the rest of Unicode.
    const QString text = data[0] & 1 ? QString::fromUtf8(chars, length) : QString::fromLatin1(chars, length);

    const std::optional<double> counter = monitor::readCounter(text);
    const double reference = referenceCounter(text);
    if (counter) {
        check(std::isfinite(*counter), "counter reads a non-finite number");
        const bool tiny = std::fabs(reference) < DBL_MIN;
        check(*counter == reference || (tiny && *counter == 0.0), "counter reading");
        const std::optional<QString> next = monitor::addOne(text);
        check(next.has_value(), "a readable counter adds one");
        check(monitor::readCounter(*next) == *counter + 1, "written sum reads back");
    } else {
        check(std::isinf(reference), "counter refused though the reference reads it");
        check(!monitor::addOne(text).has_value(), "an unreadable counter is not counted");
    }

    const std::optional<qint16> port = serial::convertPortNumber(text);
    const std::optional<qint16> referencePort = referencePortNumber(text);
    if (port && referencePort)
        check(*port == *referencePort, "port number");

    const std::optional<int> rate = loop::convertRate(text);
    const std::optional<int> expectedRate = referenceRate(text);
    check(rate.has_value() == expectedRate.has_value(), "rate accepted by one reader only");
    if (rate)
        check(*rate == *expectedRate && *rate >= 0 && *rate <= loop::kMaxRate, "rate value");
    return 0;
}
