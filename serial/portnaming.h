// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <optional>

// Which device a port number names.
//
// On Windows: "COM<N>".
// Elsewhere, in this order:
//  1. the alias AliasDirectory()/com<N>, if it exists and the folder may be
//     used (AliasDirectoryProblem(); when not, standard error says why, once
//     for each reason, and no alias is read): usually a symlink to a
//     device (a stable /dev/serial/by-id/... name, a pseudo-terminal). It is
//     resolved to the real device, so the lock file names the device itself
//     and a second opening through another alias is still seen as busy. An
//     alias that points nowhere is a missing device, never a reason to look
//     further;
//  2. otherwise the N-th serial port the machine lists, in natural order of
//     the device paths (/dev/ttyACM0, /dev/ttyS0, /dev/ttyS2, /dev/ttyS10,
//     /dev/ttyUSB0).
struct PortLocation {
    QString device;  // what to open; empty when the alias points nowhere
    QString alias;   // the alias that named it; empty when none did
};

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

// AliasDirectory()/com<N>.
QString AliasPath(int number);

// Natural order: runs of digits compare by their value, everything else by
// character code; texts equal in that sense fall back to plain order.
bool NaturalLess(const QString& a, const QString& b);

// nullopt when the number is below 1 or nothing answers to it.
std::optional<PortLocation> LocatePort(int number);
