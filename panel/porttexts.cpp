// SPDX-License-Identifier: MIT
#include "panel/porttexts.h"

#include "serial/portnaming.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <map>
#include <optional>
#include <utility>

namespace {

// The port number field takes two characters.
constexpr int kHighestTypedPort = 99;

// The ports that the numbers one can type name now. The listed ports
// answer from 1 up without a gap; aliases may stand anywhere.
std::map<int, PortLocation> NamedPorts()
{
    std::map<int, PortLocation> ports;
    for (int number = 1; number <= kHighestTypedPort; ++number) {
        std::optional<PortLocation> location = LocatePort(number);
        if (!location)
            break;
        ports.emplace(number, *std::move(location));
    }
    static const QRegularExpression aliasName(QStringLiteral("^com([1-9][0-9]?)$"));
    const QStringList entries = QDir(AliasDirectory()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        const QRegularExpressionMatch match = aliasName.match(entry);
        const int number = match.hasMatch() ? match.captured(1).toInt() : 0;
        if (number == 0 || ports.contains(number))
            continue;
        if (std::optional<PortLocation> location = LocatePort(number))
            ports.emplace(number, *std::move(location));
    }
    return ports;
}

QString Hint(const CommError& error)
{
    switch (error.code()) {
    case CommErrorCode::InvalidPortNumber:
        return QStringLiteral("Digite um número inteiro de 1 em diante.");
    case CommErrorCode::NoDevice:
        return QStringLiteral("Confira o número: a dica do campo mostra o dispositivo de cada número.");
    case CommErrorCode::PortAlreadyOpen:
        return QStringLiteral("Outro programa está usando a porta; feche-o e tente de novo.");
    case CommErrorCode::AccessDenied: {
        const QString group = QFileInfo(error.device()).group();
        if (group.isEmpty())
            return QStringLiteral("O usuário precisa pertencer ao grupo dono do dispositivo (em geral dialout) "
                                  "e entrar de novo no sistema.");
        return QStringLiteral("O usuário precisa pertencer ao grupo \"%1\", dono do dispositivo "
                              "(por exemplo dialout), e entrar de novo no sistema.")
            .arg(group);
    }
    default:
        return {};
    }
}

}  // namespace

QString PortListText()
{
    QStringList lines;
    for (const auto& [number, location] : NamedPorts()) {
        QString line = QStringLiteral("%1 = %2").arg(number).arg(
            location.device.isEmpty() ? QStringLiteral("(apelido sem dispositivo)") : location.device);
        if (!location.alias.isEmpty())
            line += QStringLiteral("  (apelido %1)").arg(location.alias);
        lines << line;
    }
    if (lines.isEmpty())
        return QStringLiteral("Nenhuma porta serial encontrada.\nUm apelido %1 escolhe o dispositivo do número N.")
            .arg(AliasDirectory() + QStringLiteral("/comN"));
    return QStringLiteral("Portas seriais agora:\n") + lines.join(u'\n');
}

QString StartFailureDetail(const CommError& error)
{
    QStringList lines;
    lines << (error.device().isEmpty() ? error.text() + u'.' : error.text() + QStringLiteral(": ") + error.device());
    const QString hint = Hint(error);
    if (!hint.isEmpty())
        lines << hint;
    const QString cause = SystemCauseText(error);
    if (!cause.isEmpty())
        lines << cause;
    return lines.join(u'\n');
}
