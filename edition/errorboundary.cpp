// SPDX-License-Identifier: MIT
#include "edition/errorboundary.h"

#include "widgets/messagebox.h"

#include <QDebug>
#include <QMetaObject>
#include <QStringList>
#include <system_error>

namespace edition {

ErrorBoundary::ErrorBoundary(QWidget* window) : QObject(window), window_(window) {}

void ErrorBoundary::report(const CommError& error)
{
    QStringList detail;
    if (!error.device().isEmpty())
        detail << error.device();
    const QString cause = SystemCauseText(error);
    if (!cause.isEmpty())
        detail << cause;
    queue(QStringLiteral("Erro %1: %2").arg(error.number()).arg(error.text()), detail.join(u'\n'));
}

void ErrorBoundary::reportText(const QString& text)
{
    queue(QStringLiteral("Erro: ") + text, {});
}

void ErrorBoundary::reportOther(const std::exception& error)
{
    qWarning().noquote() << "Unexpected error:" << QString::fromLocal8Bit(error.what());
    if (const auto* system = dynamic_cast<const std::system_error*>(&error))
        queue(QStringLiteral("Erro: erro do sistema %1").arg(system->code().value()), {});
    else
        queue(QStringLiteral("Erro interno do programa"), {});
}

void ErrorBoundary::queue(const QString& text, const QString& detail)
{
    if (busy_) {
        qWarning().noquote() << "Not shown, another error box is pending:" << text << detail;
        return;
    }
    busy_ = true;
    // Queued, so that the box never opens inside the handler that failed.
    QMetaObject::invokeMethod(
        this,
        [this, text, detail] {
            widgets::ShowMessage(window_, text, detail);
            busy_ = false;
        },
        Qt::QueuedConnection);
}

}  // namespace edition
