// SPDX-License-Identifier: MIT
#include "basic/basicpanel.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("visor"));
    BasicPanel window;
    window.show();
    return QApplication::exec();
}
