// SPDX-License-Identifier: MIT
#include "loop/looptexts.h"

namespace loop {

// Holds the loop's two fixed texts and turns a typed rate into a checked number.
const QString kLoopDefaultText =
    QStringLiteral("8-8-8= Teste 8-8-8= Teste 8-8-8= Teste  8-8-8= Teste 8-8-8= Teste 8-8-8= Teste");

const QString kFillText =
    QStringLiteral("01234567890123456789012345678901234567890123456789012345678901234567890123456789");

std::optional<int> convertRate(const QString& text)
{
    const QString digits = text.trimmed();
    if (digits.isEmpty())
        return std::nullopt;
    int value = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
        // Checked at each digit, so value stays at or below 65535 * 10 + 9 and cannot overflow,
        // however long the input; "65536" is refused at its last digit.
        if (value > kMaxRate)
            return std::nullopt;
    }
    return value;
}

}  // namespace loop
