// SPDX-License-Identifier: MIT
#include "serial/portnumber.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace serial {

std::optional<qint16> convertPortNumber(const QString& text)
{
    static const QRegularExpression kNumber(QStringLiteral(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)\s*$)"));
    if (!kNumber.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    // nearbyint rounds in the default mode, to nearest with halves to even.
    const double whole = std::nearbyint(value);
    if (whole < std::numeric_limits<qint16>::min() || whole > std::numeric_limits<qint16>::max())
        return std::nullopt;
    return static_cast<qint16>(whole);
}

}  // namespace serial
