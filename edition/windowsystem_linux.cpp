// SPDX-License-Identifier: MIT
#include "edition/windowsystem.h"

#include <QFile>
#include <QStringList>

namespace edition {

namespace {

// Describes the requested display from the environment, for example "DISPLAY=:0, WAYLAND_DISPLAY
// não definida" when only DISPLAY is set.
QString variableText(const char* name)
{
    const QByteArray value = qgetenv(name);
    // A variable set to an empty value also counts as not set.
    if (value.isEmpty())
        return QStringLiteral("%1 não definida").arg(QLatin1String(name));
    return QStringLiteral("%1=%2").arg(QLatin1String(name), QFile::decodeName(value));
}

}  // namespace

QString requestedDisplay()
{
    QStringList parts{variableText("DISPLAY"), variableText("WAYLAND_DISPLAY")};
    // Mentioned only when it has a value, unlike the two above.
    if (const QByteArray platform = qgetenv("QT_QPA_PLATFORM"); !platform.isEmpty())
        parts << QStringLiteral("QT_QPA_PLATFORM=%1").arg(QFile::decodeName(platform));
    return parts.join(QStringLiteral(", "));
}

}  // namespace edition
