// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Where the port aliases live: AliasDirectory()/com<N> names the device of
// port number N, usually as a symbolic link to it (a stable
// /dev/serial/by-id/... name, a pseudo-terminal). Needs Qt Core only, so
// that programs that make aliases do without Qt SerialPort.

// $XDG_RUNTIME_DIR/visor; with XDG_RUNTIME_DIR unset, <temp>/runtime-<user>/visor,
// the same fallback Qt uses for the runtime directory.
QString AliasDirectory();

// Empty when the aliases in AliasDirectory() may be used, otherwise why not.
// XDG_RUNTIME_DIR is the user's alone, so they always may there. In the shared
// temporary folder anyone may have made runtime-<user> first, so it and its
// visor folder must each be a folder (no symbolic link) of the user's own that
// no one else may write to, as Qt checks its own runtime folder. A folder not
// made yet is no reason.
QString AliasDirectoryProblem();

// Whether the aliases may be read; when not, standard error says why, once
// for each reason.
bool AliasesUsable();

// AliasDirectory()/com<N>.
QString AliasPath(int number);
