// SPDX-License-Identifier: MIT
#include "panel/frmpainel.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("visor1"));
    FrmPainel window;
    window.show();
    return QApplication::exec();
}
