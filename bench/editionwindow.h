// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>
#include <memory>

namespace bench {

enum class EditionKind { Visor1, Visor };

const char* editionName(EditionKind kind);

// The edition's real window, shown, with its port open: visor1 started from
// its start screen on port, visor on port 1 as it opens by itself. The
// application takes the edition's name, as its message boxes do. Fails the
// benchmark when the port did not open.
std::unique_ptr<QWidget> openEdition(EditionKind kind, int port);

}  // namespace bench
