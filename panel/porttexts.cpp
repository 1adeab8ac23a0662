// SPDX-License-Identifier: MIT
#include "panel/porttexts.h"

#include "serial/portlist.h"

#include <QFileInfo>
#include <QStringList>
#include <utility>

namespace panel {

namespace {

// The port number field takes two characters.
constexpr int kHighestTypedPort = 99;

QString heldHint(const serial::CommError& error)
{
    // Without a known holder the text names no program. Both values go through a single arg call,
    // so a "%2" inside the program's name is not taken for a placeholder.
    if (const std::optional<serial::DeviceHolder> holder = error.holder())
        return QStringLiteral("Outro programa (%1, processo %2) está usando a porta; feche-o e tente de novo.")
            .arg(holder->name, QString::number(holder->pid));
    return QStringLiteral("Outro programa está usando a porta; feche-o e tente de novo.");
}

// Advice for the codes the user can act on. An empty result means there is none, and
// startFailureDetail then leaves the line out.
QString hint(const serial::CommError& error)
{
    switch (error.code()) {
    case serial::CommErrorCode::InvalidPortNumber:
        return QStringLiteral("Digite um número inteiro de 1 em diante.");
    case serial::CommErrorCode::NoDevice:
        return QStringLiteral("Confira o número: a dica do campo mostra o dispositivo de cada número.");
    case serial::CommErrorCode::PortAlreadyOpen:
        return heldHint(error);
    case serial::CommErrorCode::AccessDenied:
        // The node is looked at now, after the refusal, so the advice follows its present
        // permissions, not those at the time of the failure.
        return accessHint(probeDeviceAccess(error.device()));
    case serial::CommErrorCode::LockRefused:
        return serial::lockRefusalText(error);
    default:
        return {};
    }
}

}  // namespace

DeviceAccess probeDeviceAccess(const QString& device)
{
    const QFileInfo info(device);
    // The default result has an empty group, which accessHint takes as its sign to give general
    // advice. A group id without a name ends up here too, since there is no group to suggest.
    if (!info.exists() || info.group().isEmpty())
        return {};
    const QFileDevice::Permissions permissions = info.permissions();
    QString mode;
    // Owner, group, other, each as r, w, x: this order makes the string read as in ls, so mode
    // 0660 gives "rw-rw----".
    for (const auto& [flag, letter] : {std::pair{QFileDevice::ReadOwner, u'r'},
                                       {QFileDevice::WriteOwner, u'w'},
                                       {QFileDevice::ExeOwner, u'x'},
                                       {QFileDevice::ReadGroup, u'r'},
                                       {QFileDevice::WriteGroup, u'w'},
                                       {QFileDevice::ExeGroup, u'x'},
                                       {QFileDevice::ReadOther, u'r'},
                                       {QFileDevice::WriteOther, u'w'},
                                       {QFileDevice::ExeOther, u'x'}})
        mode += permissions.testFlag(flag) ? QChar(letter) : u'-';
    // Both bits are needed: with "rw-r-----" joining the group would not allow writing, so
    // accessHint does not suggest it.
    const bool groupMay = permissions.testFlag(QFileDevice::ReadGroup) && permissions.testFlag(QFileDevice::WriteGroup);
    return {mode, info.owner(), info.group(), groupMay, serial::effectiveUserMembership(info.groupId())};
}

QString accessHint(const DeviceAccess& access)
{
    if (access.group.isEmpty())
        return QStringLiteral("O usuário precisa pertencer ao grupo dono do dispositivo (em geral dialout) "
                              "e entrar de novo no sistema.");
    // A group is worth joining only when it may use the device.
    if (access.groupMayReadWrite && access.membership == serial::GroupMembership::None)
        return QStringLiteral("O usuário precisa pertencer ao grupo \"%1\", dono do dispositivo "
                              "(por exemplo dialout), e entrar de novo no sistema.")
            .arg(access.group);
    if (access.groupMayReadWrite && access.membership == serial::GroupMembership::AfterNextLogin)
        return QStringLiteral("O usuário já pertence ao grupo \"%1\", dono do dispositivo, mas só depois de entrar "
                              "de novo no sistema.")
            .arg(access.group);
    // Left for a group that lacks read or write permission, and for a user whose membership is
    // neither None nor AfterNextLogin; joining would help neither, so the bare permissions are
    // shown.
    return QStringLiteral("As permissões do dispositivo (%1, dono %2, grupo %3) não dão acesso ao usuário.")
        .arg(access.mode, access.owner, access.group);
}

QString portListText()
{
    // Tested before the listing because no number opens a port in this state.
    if (!serial::aliasDirectoryUnnamed().isEmpty())
        return QStringLiteral("Os apelidos não podem ser lidos: o caminho da pasta %1 não é um texto válido para o "
                              "sistema (%2).\nNenhum número abre uma porta.")
            .arg(serial::aliasDirectory(), serial::aliasDirectoryUnnamed());
    QStringList lines;
    for (const auto& [number, location] : serial::namedPorts(kHighestTypedPort)) {
        // An alias without a device still gets its line, so the user sees why that number leads
        // nowhere.
        QString line = QStringLiteral("%1 = %2").arg(number).arg(
            location.device.isEmpty() ? QStringLiteral("(apelido sem dispositivo)") : location.device);
        if (!location.alias.isEmpty())
            line += QStringLiteral("  (apelido %1)").arg(location.alias);
        lines << line;
    }
    // An empty list needs one of two explanations: where aliases do not apply, number N simply
    // means COMN; otherwise an alias comN picks the device.
    if (lines.isEmpty() && !serial::portAliasesApply())
        return QStringLiteral("Nenhuma porta serial encontrada.\nO número N é a porta COMN.");
    if (lines.isEmpty())
        return QStringLiteral("Nenhuma porta serial encontrada.\nUm apelido %1 escolhe o dispositivo do número N.")
            .arg(serial::aliasDirectory() + QStringLiteral("/comN"));
    return QStringLiteral("Portas seriais agora:\n") + lines.join(u'\n');
}

QString startFailureDetail(const serial::CommError& error)
{
    QStringList lines;
    // A device path ends its line with no full stop, so a dot cannot be read as part of the path.
    lines << (error.device().isEmpty() ? error.text() + u'.' : error.text() + QStringLiteral(": ") + error.device());
    const QString advice = hint(error);
    if (!advice.isEmpty())
        lines << advice;
    const QString cause = serial::systemCauseText(error);
    if (!cause.isEmpty())
        lines << cause;
    return lines.join(u'\n');
}

}  // namespace panel
