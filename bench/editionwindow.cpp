// SPDX-License-Identifier: MIT
#include "bench/editionwindow.h"

#include "basic/basicpanel.h"
#include "bench/benchsupport.h"
#include "panel/frmpainel.h"
#include "serial/mscomm.h"
#include "tests/guisupport/findcontrol.h"

#include <QApplication>
#include <QLineEdit>

namespace bench {

// Opens either edition's real window and hands it over only once its port is open. Visor1 gets the
// number put into Text5 and its start handler called directly; visor opens its port while being
// shown, so the port argument has no effect there.
const char* editionName(EditionKind kind)
{
    return kind == EditionKind::Visor1 ? "visor1" : "visor";
}

std::unique_ptr<QWidget> openEdition(EditionKind kind, int port)
{
    QApplication::setApplicationName(QString::fromLatin1(editionName(kind)));
    std::unique_ptr<QWidget> window;
    if (kind == EditionKind::Visor1) {
        auto panel = std::make_unique<FrmPainel>();
        panel->show();
        findControl<QLineEdit>(*panel, "Text5")->setText(QString::number(port));
        panel->CMDInicializar_Click();
        window = std::move(panel);
    } else {
        window = std::make_unique<BasicPanel>();
        window->show();
    }
    // The serial control itself is asked, which covers both branches with one check.
    if (!findControl<serial::MSComm>(*window, "MSComm1")->PortOpen())
        fail(kind == EditionKind::Visor1 ? "visor1 did not open the port" : "visor did not open the port");
    return window;
}

}  // namespace bench
