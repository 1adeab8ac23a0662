// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

namespace serial {

// The device port number names (serial/portnaming.h), checked before the
// control opens it. Throws CommError: NoDevice when nothing answers to the
// number or its alias leads nowhere, what the node tells (a device that is
// missing, closed to the user or no character device), and PortAlreadyOpen
// when another program holds it open without a lock file or exclusive use,
// which would share every byte that comes in. Looked for before opening, so
// that such a program's line settings stay as they are.
QString portDevice(qint16 number);

}  // namespace serial
