// SPDX-License-Identifier: MIT
#include "serial/commerror.h"

QString CommErrorText(CommErrorCode code)
{
    switch (code) {
    case CommErrorCode::NoDevice:
        return QStringLiteral("Porta serial inexistente");
    case CommErrorCode::AccessDenied:
        return QStringLiteral("Acesso negado à porta serial");
    case CommErrorCode::NotSerialDevice:
        return QStringLiteral("O dispositivo não é uma porta serial");
    case CommErrorCode::InvalidSettings:
        return QStringLiteral("Configuração inválida");
    case CommErrorCode::PortAlreadyOpen:
        return QStringLiteral("Porta já aberta por outro programa");
    case CommErrorCode::InvalidPortNumber:
        return QStringLiteral("Número de porta inválido");
    case CommErrorCode::PortNotOpen:
        return QStringLiteral("A porta não está aberta");
    case CommErrorCode::TransmitBufferFull:
        return QStringLiteral("Buffer de transmissão cheio");
    case CommErrorCode::DeviceGone:
        return QStringLiteral("Dispositivo desconectado");
    case CommErrorCode::IoError:
        return QStringLiteral("Erro de entrada e saída na porta serial");
    }
    return QStringLiteral("Erro %1 na porta serial").arg(static_cast<int>(code));
}

QString SystemCauseText(const CommError& error)
{
    if (error.systemError() == 0)
        return {};
    switch (error.code()) {
    case CommErrorCode::NoDevice:
        return QStringLiteral("O sistema não encontra o dispositivo.");
    case CommErrorCode::PortAlreadyOpen:
        return QStringLiteral("O dispositivo está em uso por outro programa.");
    case CommErrorCode::AccessDenied:
        return QStringLiteral("O sistema nega o acesso ao dispositivo.");
    case CommErrorCode::NotSerialDevice:
        return QStringLiteral("O dispositivo não aceita os comandos de uma porta serial.");
    case CommErrorCode::InvalidSettings:
        return QStringLiteral("O dispositivo recusa a configuração da linha.");
    default:
        return QStringLiteral("O sistema informou erro do sistema %1.").arg(error.systemError());
    }
}

CommError::CommError(CommErrorCode code, const QString& device, const QString& osDetail, int systemError)
    : code_(code), device_(device), osDetail_(osDetail), systemError_(systemError)
{
    QString message = QStringLiteral("%1 %2").arg(number()).arg(text());
    if (!device_.isEmpty())
        message += QStringLiteral(": ") + device_;
    if (!osDetail_.isEmpty())
        message += QStringLiteral(" (") + osDetail_ + QStringLiteral(")");
    what_ = message.toUtf8();
}
