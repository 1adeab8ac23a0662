// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace serial {

// Where the port aliases live: aliasDirectory()/com<N> names the device of
// port number N, usually as a symbolic link to it (a stable
// /dev/serial/by-id/... name, a pseudo-terminal). Needs Qt Core only, so
// that programs that make aliases do without Qt SerialPort.

// $XDG_RUNTIME_DIR/visor; with XDG_RUNTIME_DIR unset, <temp>/runtime-<user>/visor,
// the same fallback Qt uses for the runtime directory. A relative
// XDG_RUNTIME_DIR counts as unset, as the XDG base directory rules say, and
// standard error says so, once.
QString aliasDirectory();

// Empty when the folder's path is text the system can be given back;
// otherwise what holds bytes that are not valid in the system's encoding
// ("XDG_RUNTIME_DIR", "TMPDIR" or "the user's name"). Such a folder cannot
// be read, and no port number may name a device then: any one of them could
// have had an alias there.
QString aliasDirectoryUnnamed();

// Empty when the aliases in aliasDirectory() may be used, otherwise why not.
// The folder and the one above it (XDG_RUNTIME_DIR, or runtime-<user> in the
// temporary folder, where anyone may have made it first) must each be a
// folder (no symbolic link) of the user's own that no one else may write
// to, as Qt checks its own runtime folder. A folder not made yet is no
// reason. When they may not, the numbers name the machine's ports alone.
QString aliasDirectoryProblem();

// Whether the aliases can be read (aliasDirectoryUnnamed); when not,
// standard error says why, once.
bool aliasesReadable();

// Whether the aliases may be used (aliasDirectoryProblem); when not,
// standard error says why, once for each reason.
bool aliasesUsable();

// aliasDirectory()/com<N>.
QString aliasPath(int number);

}  // namespace serial
