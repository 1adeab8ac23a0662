// SPDX-License-Identifier: MIT
#include "basic/basicpanel.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // The name titles the message boxes; a display name would also be appended
    // to every window title on X11.
    QApplication::setApplicationName(QStringLiteral("visor"));
    BasicPanel window;
    window.show();
    return QApplication::exec();
}
