// SPDX-License-Identifier: MIT
#include "widgets/errorboundary.h"

#include "widgets/messagebox.h"

#include <QDebug>
#include <QMetaObject>
#include <QStringList>

namespace widgets {

// Turns errors into message boxes, one at a time. Both report methods build a text and pass it to
// Queue, which posts the box to the event loop. Errors that come before ShowMessage returns are
// only logged. Being a child of the window, the object goes with it, and so does a box still
// waiting.
ErrorBoundary::ErrorBoundary(QWidget* window) : QObject(window), window_(window) {}

void ErrorBoundary::Report(const CommError& error)
{
    QStringList detail;
    if (!error.device().isEmpty())
        detail << error.device();
    if (!error.osDetail().isEmpty())
        detail << error.osDetail();
    Queue(QStringLiteral("Erro %1: %2").arg(error.number()).arg(error.text()), detail.join(u'\n'));
}

void ErrorBoundary::ReportOther(const std::exception& error)
{
    Queue(QStringLiteral("Erro: %1").arg(QString::fromLocal8Bit(error.what())), {});
}

void ErrorBoundary::Queue(const QString& text, const QString& detail)
{
    if (busy_) {
        qWarning().noquote() << "Not shown, another error box is pending:" << text << detail;
        return;
    }
    // Set on posting, not on showing, so two errors from one handler give one box.
    busy_ = true;
    // Queued, so that the box never opens inside the handler that failed.
    QMetaObject::invokeMethod(
        this,
        [this, text, detail] {
            ShowMessage(window_, text, detail);
            busy_ = false;
        },
        Qt::QueuedConnection);
}

}  // namespace widgets
