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

// Empty when the folder's path is text the system can be given back;
// otherwise what holds bytes that are not valid in the system's encoding
// ("XDG_RUNTIME_DIR", "TMPDIR" or "the user's name"). Such a folder cannot
// be read, and no port number may name a device then: any one of them could
// have had an alias there.
QString AliasDirectoryUnnamed();

// Empty when the aliases in AliasDirectory() may be used, otherwise why not.
// The folder and the one above it (XDG_RUNTIME_DIR, or runtime-<user> in the
// temporary folder, where anyone may have made it first) must each be a
// folder (no symbolic link) of the user's own that no one else may write
// to, as Qt checks its own runtime folder. A folder not made yet is no
// reason. When they may not, the numbers name the machine's ports alone.
QString AliasDirectoryProblem();

// Whether the aliases can be read (AliasDirectoryUnnamed); when not,
// standard error says why, once.
bool AliasesReadable();

// Whether the aliases may be used (AliasDirectoryProblem); when not,
// standard error says why, once for each reason.
bool AliasesUsable();

// AliasDirectory()/com<N>.
QString AliasPath(int number);
