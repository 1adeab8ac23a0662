# shellcheck shell=bash disable=SC2034 # the scripts that source it read what it sets
# SPDX-License-Identifier: MIT
# Where the Windows build keeps things; sourced by build.sh and test.sh.
# QT_CACHE (default: ${XDG_CACHE_HOME:-$HOME/.cache}/teclado-zervik) holds the cross Qt's
# sources, build trees and installed prefix; BUILD_DIR (default: build-windows) is the
# project's tree.
windows_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
qt_version=6.4.2
qt_cache="${QT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/teclado-zervik}"
qt_prefix="$qt_cache/qt-$qt_version-mingw-x64"
qt_stamp="$qt_prefix/.complete"
build_dir="${BUILD_DIR:-$windows_root/build-windows}"
mingw_cxx=x86_64-w64-mingw32-g++-posix

# The MinGW runtime DLLs the programs need beside them.
mingw_runtime_dlls() {
    local dll
    for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
        "$mingw_cxx" -print-file-name="$dll"
    done
}
