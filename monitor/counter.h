// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// The NAK and error counters are plain text fields the operator may edit; a
// count reads the field's number, adds one in double precision and writes
// the sum back as the field's text.
namespace monitor {

// Reads a counter text. Blanks, tabs and line feeds are skipped wherever they
// stand; the number is an optional sign, decimal digits and an optional '.'
// with further digits (".5" and "5." read 0.5 and 5), and it ends at the
// first character that cannot continue it. Exponents, other separators and
// named values are not read: "1e3" and "1,5" read 1, "inf" reads 0. A text
// not beginning with a number reads 0. The digits are rounded correctly to
// the nearest double; an amount too small for a double reads as zero.
// A number too large in magnitude for a double (a 10,000-digit count, say)
// gives nullopt: no double sum of it could be written back as a number, so
// such a counter is left as it is rather than counted wrongly, and the
// window reports it (leftUncounted in receive.h).
std::optional<double> readCounter(QStringView text);

// Writes a finite sum. A whole sum is written exactly as its decimal digits,
// a minus sign in front when negative, without leading zeros, group
// separators or exponent; -0 is written "0". A sum with a fraction is the
// shortest text with '.' as separator that reads back to the same double,
// also without exponent. readCounter(writeCounter(x)) == x for every finite
// x. Throws std::domain_error for infinities and NaN.
QString writeCounter(double sum);

// One count: the sum of the text's number and one, written back; nullopt when
// the text's number is beyond a double.
std::optional<QString> addOne(QStringView counterText);

// The text after `count` successive addOne calls, each reading the text the
// one before wrote. The same as those calls, rounding for rounding (past 2^53
// and with fractions adding several ones at a time would differ), but
// reading the text once. With count 0 the text comes back as it is; nullopt
// when count > 0 and the number is beyond a double.
std::optional<QString> addOnes(QStringView counterText, qsizetype count);

}  // namespace monitor
