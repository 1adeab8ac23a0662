// SPDX-License-Identifier: MIT
#include "edition/programstart.h"
#include "panel/frmpainel.h"

// Shows one FrmPainel and runs the event loop, whose result becomes the exit code.
int main(int argc, char* argv[])
{
    const auto application = edition::startProgram(argc, argv, QStringLiteral("visor1"));
    FrmPainel window;
    window.show();
    return QApplication::exec();
}
