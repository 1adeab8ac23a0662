#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows x86-64 build, cross-compiled on Debian 12 with MinGW-w64:
#   packaging/windows/build.sh          installs what is missing, builds the cross Qt once
#                                   (cached), then the project, the zip and the MSI
#   packaging/windows/build.sh qt       only the cross Qt
#   packaging/windows/build.sh project  only the project, the zip and the MSI (the cross Qt
#                                   must exist)
# QT_CACHE (default: ${XDG_CACHE_HOME:-$HOME/.cache}/teclado-zervik) holds the Qt sources,
# build trees and the installed prefix; a stamp file marks a complete prefix.
# VENDOR_DIR (default: ../shared/vendor beside the project) holds qtserialport-6.4.2.tar.xz.
# BUILD_DIR (default: build-windows) is the project's tree; the zip and the MSI land in it.
# JOBS (default: 2) caps the parallel jobs; every compiler runs at nice 19.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=packaging/windows/paths.sh
. "$here/paths.sh"
vendor_dir="${VENDOR_DIR:-$windows_root/../shared/vendor}"
serialport_archive="qtserialport-$qt_version.tar.xz"
serialport_sha256=55057973ea7a3de4eefcde242d7c293d534246ab2659904645bba2d92a639cea
jobs="${JOBS:-2}"
# Named to every configure: Qt's own toolchain file would load the one it was
# built with, by the path the tree had then, and the cache outlives the tree.
toolchain="$here/mingw-w64-x86_64.cmake"

packages=(
    cmake ninja-build g++-mingw-w64-x86-64-posix qt6-base-dev qt6-base-dev-tools
    wine64 zip unzip dpkg-dev xz-utils python3 xvfb x11-utils g++ debootstrap
    pkg-config wixl msitools xdotool xclip
)

# shellcheck source=tools/packages.sh
. "$windows_root/tools/packages.sh"

# Source entries for the Debian mirrors apt already uses, so `apt-get source` works.
ensure_deb_src() {
    local list=/etc/apt/sources.list.d/teclado-zervik-src.sources
    if grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        return 0
    fi
    local entries=""
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        entries="$(sed -e 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources)"
    fi
    if [ -f /etc/apt/sources.list ]; then
        local lines
        lines="$(sed -n -e 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list)"
        [ -n "$lines" ] && echo "$lines" | as_root tee /etc/apt/sources.list.d/teclado-zervik-src.list >/dev/null
    fi
    [ -n "$entries" ] && echo "$entries" | as_root tee "$list" >/dev/null
    as_root apt-get update
}

host_prefix() { qtpaths6 --query QT_INSTALL_PREFIX; }
host_cmake_dir() { echo "$(qtpaths6 --query QT_INSTALL_LIBS)/cmake"; }

qtbase_source() {
    local src_root="$qt_cache/src"
    mkdir -p "$src_root"
    local dir
    dir="$(find "$src_root" -maxdepth 1 -type d -name "qt6-base-$qt_version*" | head -n 1)"
    if [ -z "$dir" ]; then
        # Standard output carries only the folder's name.
        ensure_deb_src >&2
        (cd "$src_root" && apt-get source qt6-base >&2)
        dir="$(find "$src_root" -maxdepth 1 -type d -name "qt6-base-$qt_version*" | head -n 1)"
    fi
    [ -n "$dir" ] || { echo "qt6-base source not found in $src_root" >&2; return 1; }
    echo "$dir"
}

# Qt 6.4.2 builds the DirectWrite font database into Gui only with direct2d on, while
# the windows plugin uses it whenever directwrite3 is on: without direct2d the plugin
# does not link. The plugin gets Gui's own condition.
patch_qtbase() {
    local integration="$1/src/plugins/platforms/windows/qwindowsintegration.cpp"
    local before="#if QT_CONFIG(directwrite3)\$"
    local after="#if QT_CONFIG(directwrite3) \&\& QT_CONFIG(direct2d)"
    grep -q "^#if QT_CONFIG(directwrite3) && QT_CONFIG(direct2d)$" "$integration" && return 0
    [ "$(grep -c "^$before" "$integration")" -eq 2 ] || { echo "$integration: not as expected" >&2; return 1; }
    sed -i "s/^$before/$after/" "$integration"
}

build_qtbase() {
    local src tree="$qt_cache/build-qtbase"
    src="$(qtbase_source)"
    patch_qtbase "$src"
    mkdir -p "$tree"
    # tabletevent: Debian's source leaves out the third-party wintab.h the windows plugin
    # needs for it. OpenGL stays on: the windows plugin does not compile without it.
    # direct2d: a second Windows platform plugin, which the programs do not load.
    nice -n 19 cmake -G Ninja -S "$src" -B "$tree" \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DQT_HOST_PATH="$(host_prefix)" -DQT_HOST_PATH_CMAKE_DIR="$(host_cmake_dir)" \
        -DCMAKE_INSTALL_PREFIX="$qt_prefix" -DCMAKE_BUILD_TYPE=Release \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
        -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
        -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_testlib=ON -DFEATURE_tabletevent=OFF \
        -DFEATURE_direct2d=OFF
    nice -n 19 cmake --build "$tree" --parallel "$jobs"
    cmake --install "$tree"
}

build_qtserialport() {
    local archive="$vendor_dir/$serialport_archive"
    [ -f "$archive" ] || { echo "missing $archive (set VENDOR_DIR)" >&2; return 1; }
    echo "$serialport_sha256  $archive" | sha256sum --check --quiet
    local src="$qt_cache/src/qtserialport-$qt_version" tree="$qt_cache/build-qtserialport"
    # Afresh each time: a tree left by a failed configure keeps its compiler.
    rm -rf "$src" "$tree"
    mkdir -p "$src" "$tree"
    tar -xJf "$archive" -C "$src" --strip-components=1
    nice -n 19 cmake -G Ninja -S "$src" -B "$tree" \
        -DCMAKE_TOOLCHAIN_FILE="$qt_prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
        -DQT_CHAINLOAD_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_INSTALL_PREFIX="$qt_prefix" -DCMAKE_BUILD_TYPE=Release \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
    nice -n 19 cmake --build "$tree" --parallel "$jobs"
    cmake --install "$tree"
}

build_qt() {
    [ -f "$qt_stamp" ] && return 0
    local start=$SECONDS
    build_qtbase
    build_qtserialport
    date -u +%FT%TZ > "$qt_stamp"
    echo "cross Qt built in $(( (SECONDS - start) / 60 )) min into $qt_prefix"
}

build_project() {
    [ -f "$qt_stamp" ] || { echo "no cross Qt in $qt_prefix: run $0 qt first" >&2; return 1; }
    local start=$SECONDS werror=OFF
    [ -n "${CI:-}" ] && werror=ON
    # Qt's own toolchain file loads ours and adds the cross Qt and the host tools.
    nice -n 19 cmake -G Ninja -S "$windows_root" -B "$build_dir" \
        -DCMAKE_TOOLCHAIN_FILE="$qt_prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
        -DQT_CHAINLOAD_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_PREFIX_PATH="$qt_prefix" -DQT_HOST_PATH="$(host_prefix)" \
        -DQT_HOST_PATH_CMAKE_DIR="$(host_cmake_dir)" \
        -DCMAKE_BUILD_TYPE=Release -DVISOR_WERROR="$werror"
    nice -n 19 cmake --build "$build_dir" --parallel "$jobs"
    echo "project built in $(( SECONDS - start )) s into $build_dir"
}

project_version() {
    sed -n 's/^project([a-z0-9_]* VERSION \([0-9.]*\).*/\1/p' "$windows_root/CMakeLists.txt"
}

# Every DLL the staged programs and plugins import that is not Windows' own,
# found beside the MinGW runtime or in the cross Qt, copied beside the
# programs until nothing is missing. dll_packages names the Debian packages
# the ones outside Qt and the MinGW runtime come from, for their licences.
dll_packages=()
copy_dependencies() {
    local stage="$1" dll found package changed=1
    local -a places
    places=("$qt_prefix/bin" "/usr/x86_64-w64-mingw32/lib" "/usr/x86_64-w64-mingw32/bin")
    while read -r dll; do places+=("$(dirname "$dll")"); done < <(mingw_runtime_dlls)
    while [ "$changed" -eq 1 ]; do
        changed=0
        while read -r dll; do
            [ -e "$stage/$dll" ] && continue
            found=""
            for place in "${places[@]}"; do
                [ -f "$place/$dll" ] && { found="$place/$dll"; break; }
            done
            [ -n "$found" ] || continue
            cp "$found" "$stage/"
            changed=1
            package="$(dpkg-query -S "$found" 2>/dev/null | cut -d: -f1 || true)"
            case "$package" in
                ""|gcc-mingw-w64-*|mingw-w64-*) ;;
                *) [[ " ${dll_packages[*]} " == *" $package "* ]] || dll_packages+=("$package") ;;
            esac
        done < <(find "$stage" \( -iname '*.dll' -o -iname '*.exe' \) -exec x86_64-w64-mingw32-objdump -p {} + \
                     | sed -n 's/^\s*DLL Name: //p' | sort -u)
    done
}

# The programs with what they need on a Windows 10 or 11 machine, and the
# licences of all of it.
make_zip() {
    local version name stage
    version="$(project_version)"
    [ -n "$version" ] || { echo "no version in the project() of CMakeLists.txt" >&2; return 1; }
    name="teclado-zervik-$version-windows-x64"
    stage="$build_dir/zip/$name"
    rm -rf "$build_dir/zip" "$build_dir/$name.zip"
    mkdir -p "$stage/platforms" "$stage/styles" "$stage/licenses/qt" "$stage/licenses/mingw-w64"
    for program in visor1 visor; do
        x86_64-w64-mingw32-strip -o "$stage/$program.exe" "$build_dir/app/$program.exe"
    done
    for module in Core Gui Widgets SerialPort; do
        cp "$qt_prefix/bin/Qt6$module.dll" "$stage/"
    done
    cp "$qt_prefix/plugins/platforms/qwindows.dll" "$qt_prefix/plugins/platforms/qoffscreen.dll" "$stage/platforms/"
    cp "$qt_prefix/plugins/styles/"*.dll "$stage/styles/"
    copy_dependencies "$stage"
    make_icon "$stage/teclado-zervik.ico"
    cp "$windows_root/LICENSE" "$stage/LICENSE.txt"
    cp "$(qtbase_source)/LICENSES/"* "$stage/licenses/qt/"
    cp "$qt_cache/src/qtserialport-$qt_version/LICENSES/"* "$stage/licenses/qt/"
    # The runtime DLLs come from these packages; their copyright files hold
    # the licences (GCC's runtime library exception, MinGW-w64's terms).
    for package in gcc-mingw-w64-x86-64-posix-runtime mingw-w64-x86-64-dev "${dll_packages[@]}"; do
        cp "/usr/share/doc/$package/copyright" "$stage/licenses/mingw-w64/$package.txt"
    done
    (cd "$build_dir/zip" && zip -q -r -X "../$name.zip" "$name")
    echo "made $build_dir/$name.zip"
}

# The Windows icon of the shortcuts and the list of installed programs: the window's
# picture rendered by packaging/iconrender, built for this machine, as the Debian
# menu's icons are.
make_icon() {
    local host="$build_dir/host"
    mkdir -p "$host"
    # shellcheck disable=SC2046 # pkg-config's words are the compiler's options
    g++ -std=c++17 -O2 -fPIC $(pkg-config --cflags Qt6Gui) -o "$host/iconrender" \
        "$windows_root/packaging/iconrender.cpp" $(pkg-config --libs Qt6Gui)
    "$host/iconrender" "$windows_root/widgets/consoleicon.xpm" 32 "$host/icon-32.png" 256 "$host/icon-256.png"
    "$here/icopack.py" "$1" "$host/icon-32.png" "$host/icon-256.png"
}

# The MSI, from the zip's own folder.
make_msi() {
    local version name
    version="$(project_version)"
    name="teclado-zervik-$version-windows-x64"
    rm -f "$build_dir/$name.msi"
    "$here/msi.sh" "$build_dir/zip/$name" "$version" "$build_dir/$name.msi"
}

case "${1:-all}" in
    qt)
        install_missing "${packages[@]}"
        build_qt
        ;;
    project)
        install_missing "${packages[@]}"
        build_project
        make_zip
        make_msi
        ;;
    all)
        install_missing "${packages[@]}"
        build_qt
        build_project
        make_zip
        make_msi
        ;;
    *)
        echo "usage: $0 [all|qt|project]" >&2
        exit 2
        ;;
esac
