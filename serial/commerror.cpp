// SPDX-License-Identifier: MIT
#include "serial/commerror.h"

#include <QFileInfo>
#include <cerrno>

namespace serial {

QString commErrorText(CommErrorCode code)
{
    // The switch has no default, so a compiler that warns about unhandled enumerators can point at
    // a code added without a text.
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
    case CommErrorCode::LockRefused:
        return QStringLiteral("Não foi possível criar a trava da porta serial");
    }
    // Reached by a number cast into the enum that matches no enumerator: 8050 would read "Erro
    // 8050 na porta serial".
    return QStringLiteral("Erro %1 na porta serial").arg(static_cast<int>(code));
}

QString systemErrorText(int systemError)
{
    // One sentence per error number, whichever operation met it, so that the
    // same cause reads the same in every box.
    switch (systemError) {
    // EPERM and EACCES keep separate sentences: the first speaks of the operation, the second of
    // access to the device.
    case EPERM:
        return QStringLiteral("O sistema não permite a operação.");
    case ENOENT:
        return QStringLiteral("O sistema não encontra o dispositivo.");
    case EINTR:
        return QStringLiteral("A operação foi interrompida por um sinal.");
    case EIO:
        return QStringLiteral("O dispositivo respondeu com erro de entrada e saída.");
    case ENXIO:
        return QStringLiteral("Nenhum equipamento responde por trás do dispositivo.");
    case EBADF:
        return QStringLiteral("O dispositivo já foi fechado.");
    // EWOULDBLOCK has the same value on Linux, so giving it a case of its own would not compile
    // there.
    case EAGAIN:
        return QStringLiteral("O dispositivo está ocupado no momento.");
    case ENOMEM:
        return QStringLiteral("Falta memória ao sistema.");
    case EACCES:
        return QStringLiteral("O sistema nega o acesso ao dispositivo.");
    // Also shown for failures where no system call returned this number: heldDevice and
    // openFailure supply EBUSY themselves for a port in use.
    case EBUSY:
        return QStringLiteral("O dispositivo está em uso por outro programa.");
    case ENODEV:
        return QStringLiteral("O sistema não tem um controlador para o dispositivo.");
    case ENOTDIR:
        return QStringLiteral("Uma parte do caminho do dispositivo não é uma pasta.");
    case EISDIR:
        return QStringLiteral("O caminho é uma pasta, não um dispositivo.");
    case EINVAL:
        return QStringLiteral("O dispositivo recusa a configuração da linha.");
    case ENFILE:
        return QStringLiteral("O sistema tem arquivos abertos demais.");
    case EMFILE:
        return QStringLiteral("O programa tem arquivos abertos demais.");
    // deviceNodeFailure supplies this number for a node that is not a character device, so the
    // sentence covers that case too.
    case ENOTTY:
        return QStringLiteral("O dispositivo não aceita os comandos de uma porta serial.");
    case EROFS:
        return QStringLiteral("O sistema de arquivos é somente para leitura.");
    case ENOSPC:
        return QStringLiteral("Não há espaço livre no sistema de arquivos.");
#ifdef EDQUOT  // Windows has no disk quotas of this kind
    case EDQUOT:
        return QStringLiteral("A cota de disco do usuário acabou.");
#endif
    case EEXIST:
        return QStringLiteral("O arquivo já existe.");
    case EPIPE:
        return QStringLiteral("A outra ponta da linha foi fechada.");
    case ENAMETOOLONG:
        return QStringLiteral("O caminho do dispositivo é longo demais.");
    case ELOOP:
        return QStringLiteral("O caminho do dispositivo forma um laço de ligações simbólicas.");
    // Goes with the NoDevice code when it comes from a path or an alias, as do the other path
    // errors ENOENT, ENOTDIR, ELOOP and ENAMETOOLONG.
    case EILSEQ:
        return QStringLiteral("O caminho do dispositivo não é um texto válido para o sistema.");
    case EPROTO:
        return QStringLiteral("O adaptador falhou no protocolo com o computador.");
    case ETIMEDOUT:
        return QStringLiteral("O dispositivo não respondeu a tempo.");
    // The number goes into the sentence so that an unlisted cause can still be looked up. Zero
    // would land here as well, which is why systemCauseText filters it out beforehand.
    default:
        return QStringLiteral("O sistema informou o erro número %1.").arg(systemError);
    }
}

QString systemCauseText(const CommError& error)
{
    // Zero means that no system error lies behind the failure, so the caller gets an empty text
    // and can leave the sentence out.
    return error.systemError() == 0 ? QString() : systemErrorText(error.systemError());
}

QString lockRefusalText(const CommError& error)
{
    // Both conditions are needed: the code alone does not guarantee a file name, since the
    // constructor accepts LockRefused with an empty one.
    if (error.code() != CommErrorCode::LockRefused || error.lockFile().isEmpty())
        return {};
    // Splits the path as text, so it works although the file could not be made:
    // /var/lock/LCK..ttyS0 gives the folder /var/lock and the file LCK..ttyS0.
    const QFileInfo file(error.lockFile());
    return QStringLiteral("A pasta de travas %1 não aceitou o arquivo de trava %2.").arg(file.path(), file.fileName());
}

// Builds the log message once, here, because what() may not throw and returns a pointer into
// what_. That pointer holds as long as this object lives and is not assigned to. The holder and
// the system error number are stored but not added to the message; they appear in it just when
// osDetail mentions them.
CommError::CommError(CommErrorCode code, const QString& device, const QString& osDetail, int systemError,
                     const std::optional<DeviceHolder>& holder, const QString& lockFile)
    : code_(code), device_(device), systemError_(systemError), holder_(holder), lockFile_(lockFile)
{
    // number() and text() read code_, which the initializer list has already set. The optional
    // parts follow in a fixed order, device, lock file, detail: "8005 Porta já aberta por outro
    // programa: /dev/ttyS0 (held by term (process 412))". They are joined with plain appends, so a
    // percent sign in a path stays as it is.
    QString message = QStringLiteral("%1 %2").arg(number()).arg(text());
    if (!device_.isEmpty())
        message += QStringLiteral(": ") + device_;
    if (!lockFile_.isEmpty())
        message += QStringLiteral(", lock file ") + lockFile_;
    if (!osDetail.isEmpty())
        message += QStringLiteral(" (") + osDetail + QStringLiteral(")");
    // Kept as UTF-8 bytes, because the Portuguese text has accents and what() hands out a plain
    // character pointer.
    what_ = message.toUtf8();
}

}  // namespace serial
