// SPDX-License-Identifier: MIT
#include "panel/porttexts.h"

#include "serial/portlist.h"

#include <QFileInfo>
#include <QStringList>

namespace {

// The port number field takes two characters.
constexpr int kHighestTypedPort = 99;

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
    for (const auto& [number, location] : NamedPorts(kHighestTypedPort)) {
        QString line = QStringLiteral("%1 = %2").arg(number).arg(
            location.device.isEmpty() ? QStringLiteral("(apelido sem dispositivo)") : location.device);
        if (!location.alias.isEmpty())
            line += QStringLiteral("  (apelido %1)").arg(location.alias);
        lines << line;
    }
    if (lines.isEmpty() && !PortAliasesApply())
        return QStringLiteral("Nenhuma porta serial encontrada.\nO número N é a porta COMN.");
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
