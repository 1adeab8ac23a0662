// SPDX-License-Identifier: MIT
#include "edition/errorboundary.h"

#include "widgets/messagebox.h"

#include <QDebug>
#include <QMetaObject>
#include <QStringList>
#include <system_error>
#include <utility>

namespace edition {

// Puts errors on screen one box at a time. The report methods each turn an error into a Box and
// hand it to queue, which sets busy_ and posts the box to the event loop, or only logs it while
// another is pending. A lost device reported during another kind of box waits in lostDevice_, and
// the closing box queues it.
ErrorBoundary::ErrorBoundary(QWidget* window) : QObject(window), window_(window) {}

void ErrorBoundary::report(const serial::CommError& error)
{
    QStringList detail;
    if (!error.device().isEmpty())
        detail << error.device();
    const QString cause = serial::systemCauseText(error);
    if (!cause.isEmpty())
        detail << cause;
    const Box box{QStringLiteral("Erro %1: %2").arg(error.number()).arg(error.text()), detail.join(u'\n')};
    // A lost device changes what the technician can do next: it waits for
    // the box that is open and is shown after it, once.
    if (busy_ && error.code() == serial::CommErrorCode::DeviceGone && !lostDevice_ && !showingLostDevice_) {
        qWarning().noquote() << "Shown once the box that is open closes:" << box.text << box.detail;
        lostDevice_ = box;
        return;
    }
    // A further lost device also gets here while one is kept or showing, and queue then only logs
    // it.
    queue(box, error.code() == serial::CommErrorCode::DeviceGone);
}

void ErrorBoundary::reportText(const QString& text)
{
    queue({QStringLiteral("Erro: ") + text, {}});
}

void ErrorBoundary::reportOther(const std::exception& error)
{
    qWarning().noquote() << "Unexpected error:" << QString::fromLocal8Bit(error.what());
    if (const auto* system = dynamic_cast<const std::system_error*>(&error))
        queue({QStringLiteral("Erro: ") + serial::systemErrorText(system->code().value()), {}});
    else
        queue({QStringLiteral("Erro interno do programa"), {}});
}

void ErrorBoundary::queue(const Box& box, bool lostDevice)
{
    if (busy_) {
        qWarning().noquote() << "Not shown, another error box is pending:" << box.text << box.detail;
        return;
    }
    // Set now rather than when the box opens, so that errors raised before the event loop gets
    // there are held back too.
    busy_ = true;
    showingLostDevice_ = lostDevice;
    // Queued, so that the box never opens inside the handler that failed.
    QMetaObject::invokeMethod(
        this,
        [this, box] {
            widgets::showMessage(window_, box.text, box.detail);
            // Cleared before the kept box is queued below, since queue would drop it while busy_
            // is set.
            busy_ = false;
            showingLostDevice_ = false;
            // Emptied as it is read, so the kept box is queued once.
            if (const std::optional<Box> next = std::exchange(lostDevice_, std::nullopt))
                queue(*next, true);
        },
        Qt::QueuedConnection);
}

}  // namespace edition
