// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <optional>

namespace serial {

// Converts the port number as typed to a 16-bit whole number. Accepts
// surrounding blanks, an optional sign and a decimal fraction with '.'
// ("1", " +2 ", "1.5", ".5"); a fraction is rounded to the nearest whole
// number, a half to the even neighbour. Anything else (empty, letters, hex
// prefixes, exponents) or a result outside -32768..32767 gives nullopt.
std::optional<qint16> convertPortNumber(const QString& text);

}  // namespace serial
