// SPDX-License-Identifier: MIT
// Where an edition's window has its named controls, for a script that clicks
// on the running window (tools/screenshots.sh):
//   controlplaces visor1|visor NAME...
// prints "left top width height" of each control, in pixels of the window's
// client area, one line a control. The window is made as its program makes
// it and never shown, so that it opens no port.

#include "basic/basicpanel.h"
#include "panel/frmpainel.h"

#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <memory>

namespace {

std::unique_ptr<QWidget> makeWindow(const QString& program)
{
    if (program == QStringLiteral("visor1"))
        return std::make_unique<FrmPainel>();
    if (program == QStringLiteral("visor"))
        return std::make_unique<BasicPanel>();
    return nullptr;
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    const std::unique_ptr<QWidget> window = makeWindow(arguments.value(1));
    if (!window) {
        std::fprintf(stderr, "usage: controlplaces visor1|visor NAME...\n");
        return 2;
    }
    for (const QString& name : arguments.mid(2)) {
        const auto* control = window->findChild<QWidget*>(name);
        if (!control) {
            std::fprintf(stderr, "controlplaces: %s's window has no control %s\n", qPrintable(arguments.value(1)),
                         qPrintable(name));
            return 1;
        }
        const QPoint topLeft = control->mapTo(window.get(), QPoint(0, 0));
        std::printf("%d %d %d %d\n", topLeft.x(), topLeft.y(), control->width(), control->height());
    }
    return 0;
}
