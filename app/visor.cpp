// SPDX-License-Identifier: MIT
#include "basic/basicpanel.h"
#include "edition/programstart.h"

// Runs one BasicPanel; the application object comes first because widgets cannot exist without it.
int main(int argc, char* argv[])
{
    const auto application = edition::startProgram(argc, argv, QStringLiteral("visor"));
    BasicPanel window;
    window.show();
    return QApplication::exec();
}
