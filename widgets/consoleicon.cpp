// SPDX-License-Identifier: MIT
#include "widgets/consoleicon.h"

#include <QPixmap>

namespace widgets {

namespace {
#include "widgets/consoleicon.xpm"
}  // namespace

QIcon consoleIcon()
{
    return QIcon(QPixmap(consoleicon_xpm));
}

}  // namespace widgets
