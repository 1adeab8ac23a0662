#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the Windows builds of the tests (packaging/windows/build.sh makes them) under
# Wine 10, in a Debian 13 root that tests/windows/wineroot.sh makes once and
# reuses, headless (Qt's offscreen platform), in a temporary Wine prefix whose
# COM1 and COM2 are pseudo-terminals that tests/windows/farend.py holds and
# plays the far end of; no other COM port of the prefix leads to a device. The
# line kit's modem-line library is preloaded into Wine, so that the pseudo-
# terminals have the modem lines Wine asks for and the tests read.
# Then the zip: unzipped into an empty folder, visor1.exe and visor.exe start
# from there alone (no build tree, no Qt of the machine, no library preloaded)
# with Qt's windows platform under an Xvfb, until the window "Teclado Zervik"
# shows. Last, the MSI: installed, started, upgraded and removed as
# tests/windows/msitest.sh says.
#   tests/windows/test.sh [TEST...]    all tests, the zip and the MSI, or the
#                                      named ones (e.g. test_comline, zip, msi)
# WINE and WINESERVER name Wine's programs in the root (default: Debian's
# wine64 and wineserver).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=packaging/windows/paths.sh
. "$here/../../packaging/windows/paths.sh"
# shellcheck source=tools/packages.sh
. "$windows_root/tools/packages.sh"
# shellcheck source=tests/windows/wineroot.sh
. "$here/wineroot.sh"
# shellcheck source=tools/xvfb.sh
. "$windows_root/tools/xvfb.sh"
# shellcheck source=tests/windows/msitest.sh
. "$here/msitest.sh"
wine="${WINE:-/usr/lib/wine/wine64}"
wineserver="${WINESERVER:-/usr/lib/wine/wineserver}"
patience="${TEST_TIMEOUT:-300}"

tests=(
    protocol/test_protocol serial/test_linesettings serial/test_errortranslation
    serial/test_transmitbudget monitor/test_monitor loop/test_loop
    comline/test_comline smoke/test_smoke
)
check_zip=1
check_msi=1
if [ $# -gt 0 ]; then
    wanted=()
    check_zip=0
    check_msi=0
    for name in "$@"; do
        case "$name" in
            zip) check_zip=1 ;;
            msi) check_msi=1 ;;
            *) wanted+=("$name") ;;
        esac
    done
    chosen=()
    for test in "${tests[@]}"; do
        for name in "${wanted[@]}"; do
            [ "${test##*/}" = "$name" ] && chosen+=("$test")
        done
    done
    [ ${#chosen[@]} -eq ${#wanted[@]} ] || { echo "unknown test among: $*" >&2; exit 2; }
    tests=("${chosen[@]}")
fi
for test in "${tests[@]}"; do
    [ -f "$build_dir/tests/$test.exe" ] || { echo "missing $build_dir/tests/$test.exe: run packaging/windows/build.sh" >&2; exit 1; }
done
zip_file=""
msi_file=""
if [ "$check_zip" = 1 ] || [ "$check_msi" = 1 ]; then
    zip_file="$(find "$build_dir" -maxdepth 1 -name 'teclado-zervik-*-windows-x64.zip' | head -n 1)"
    [ -n "$zip_file" ] || { echo "no zip in $build_dir: run packaging/windows/build.sh" >&2; exit 1; }
    tools=(Xvfb xwininfo unzip)
    if [ "$check_msi" = 1 ]; then
        msi_file="${zip_file%.zip}.msi"
        [ -f "$msi_file" ] || { echo "no ${msi_file##*/} in $build_dir: run packaging/windows/build.sh" >&2; exit 1; }
        tools+=(wixl msiinfo xdotool xclip)
    fi
    for tool in "${tools[@]}"; do
        command -v "$tool" >/dev/null || { echo "no $tool: run packaging/windows/build.sh, which installs it" >&2; exit 1; }
    done
fi

command -v g++ >/dev/null || { echo "no g++: run packaging/windows/build.sh, which installs it" >&2; exit 1; }
make_wine_root

scratch="$(mktemp -d)"
exchange="$scratch/exchange"
mkdir -p "$exchange"

stop_wineserver() {
    in_wine_root "$wineserver" "$@" 2>/dev/null || true
}
farend_pid=""
xvfb_pid=""
cleanup() {
    [ -d "$scratch/prefix" ] && stop_wineserver -k
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    if [ -n "$farend_pid" ]; then
        kill "$farend_pid" 2>/dev/null || true
        wait "$farend_pid" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

# The paths below are the root's view of this machine's files.
WINEPREFIX="$(host_path "$scratch/prefix")"
export WINEPREFIX WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko installer prompts in a fresh prefix, and no menu entries of
# this machine for the installer's shortcuts (Wine's winemenubuilder would write
# them into the root's home).
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# The modem-line library, built for this machine's C library, which the
# root's newer one runs.
modem_library="$scratch/libmodemlines.so"
g++ -std=c++20 -O2 -fPIC -shared -I"$windows_root" -o "$modem_library" \
    "$windows_root/linekit/modemlines_preload.cpp" "$windows_root/linekit/modemstate.cpp" -ldl
# Wine with the far end's modem lines.
with_modem_lines=(env LD_PRELOAD="$(host_path "$modem_library")" VISOR_MODEM_LINES="$(host_path "$exchange")")

echo "making the Wine prefix ($(in_wine_root "$wine" --version))"
in_wine_root "${with_modem_lines[@]}" "$wine" wineboot --init >/dev/null 2>&1
stop_wineserver -w

coproc FAREND { exec python3 "$here/farend.py" "$scratch/prefix" "$exchange" "$(host_path "$exchange")"; }
farend_pid=$FAREND_PID
read -r ready <&"${FAREND[0]}" || true
[ "$ready" = ready ] || { echo "the far end did not start" >&2; exit 1; }

# Every COM link of the prefix is the far end's (COM1 and COM2 through its
# device links to its pseudo-terminals), or leads nowhere. COM256 Wine's mount
# manager keeps for the machine's first serial port; no test opens it. Stops
# the run otherwise.
check_links() {
    local link target
    for link in "$scratch"/prefix/dosdevices/com*; do
        target="$(readlink "$link")"
        case "${link##*/}" in
            com1 | com2)
                [ "$target" = "$(host_path "$exchange")/device${link##*/com}" ] &&
                    [[ "$(readlink "$exchange/device${link##*/com}")" == /dev/pts/* ]] && continue
                ;;
            com256) continue ;;
            *) [ "$target" = "$exchange/no-such-device" ] && continue ;;
        esac
        echo "$link -> $target: a COM link of the prefix leads to a device of the machine; stopping" >&2
        exit 1
    done
}

dll_path="Z:$(host_path "$qt_prefix/bin")"
while read -r dll; do dll_path+=";Z:$(host_path "$(dirname "$dll")")"; done < <(mingw_runtime_dlls)
export WINEPATH="$dll_path"
QT_PLUGIN_PATH="Z:$(host_path "$qt_prefix/plugins")"
export QT_PLUGIN_PATH
export QT_QPA_PLATFORM=offscreen
VISOR_FAR_END="Z:$(host_path "$exchange")"
export VISOR_FAR_END

failed=()
for test in "${tests[@]}"; do
    check_links
    start=$SECONDS
    rm -f "$scratch/result.txt"
    # Under Wine, Qt Test writes its results to a file, not to standard output.
    # The window tests are told their platform on the command line as well.
    platform=()
    case "${test##*/}" in test_smoke) platform=(-platform offscreen) ;; esac
    if in_wine_root "${with_modem_lines[@]}" timeout "$patience" "$wine" "$(host_path "$build_dir/tests/$test.exe")" \
        "${platform[@]}" -o "Z:$(host_path "$scratch/result.txt"),txt" > "$scratch/output" 2>&1; then
        result=passed
    else
        result=FAILED
        failed+=("${test##*/}")
    fi
    if [ "$result" = FAILED ]; then
        cat "$scratch/output" "$scratch/result.txt" 2>/dev/null || true
    else
        grep -E '^(SKIP|XFAIL|Totals)' "$scratch/result.txt" || true
    fi
    echo "${test##*/}: $result in $(( SECONDS - start )) s"
done

# A program of the zip started from its folder alone shows its window.
starts_from_zip() {
    local program="$1" folder="$2" window="" deadline
    check_links
    # A wineserver still up from the tests, which run without a display, keeps its desktop without one: a window
    # made there never reaches the X server. The program starts with a wineserver of its own.
    stop_wineserver -w
    # Wine is killed once the window shows; the subshell's own report of that goes nowhere.
    (cd "$folder" && in_wine_root env -u WINEPATH -u QT_PLUGIN_PATH -u QT_QPA_PLATFORM -u VISOR_FAR_END \
        WINEDEBUG=err+module DISPLAY="$display" "$wine" "$program" > "$scratch/$program.output" 2>&1) 2>/dev/null &
    local pid=$!
    deadline=$((SECONDS + patience))
    while [ -z "$window" ] && [ $SECONDS -lt $deadline ]; do
        kill -0 "$pid" 2>/dev/null || break
        window="$(DISPLAY="$display" xwininfo -name "Teclado Zervik" 2>/dev/null | awk '/Window id:/ { print $4; exit }')" || true
        [ -n "$window" ] || sleep 1
    done
    stop_wineserver -k
    wait "$pid" || true
    stop_wineserver -w
    if [ -z "$window" ]; then
        cat "$scratch/$program.output" >&2
        return 1
    fi
}

if [ -n "$zip_file" ]; then
    start_xvfb 1280x1024x24
    display="$xvfb_display"
fi

if [ "$check_zip" = 1 ]; then
    start=$SECONDS
    mkdir -p "$scratch/unzipped"
    unzip -q "$zip_file" -d "$scratch/unzipped"
    folder="$(find "$scratch/unzipped" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
    for program in visor1.exe visor.exe; do
        if starts_from_zip "$program" "$folder"; then
            echo "${zip_file##*/}: $program shows its window from the unzipped folder"
        else
            echo "${zip_file##*/}: $program showed no window from the unzipped folder"
            failed+=("zip:$program")
        fi
    done
    echo "zip: checked in $(( SECONDS - start )) s"
fi

if [ -n "$msi_file" ]; then
    start=$SECONDS
    if check_msi "$msi_file" "$zip_file"; then
        echo "${msi_file##*/}: installs, starts, upgrades and goes under Wine"
    else
        failed+=(msi)
    fi
    echo "msi: checked in $(( SECONDS - start )) s"
fi

if [ ${#failed[@]} -gt 0 ]; then
    echo "failed under Wine: ${failed[*]}"
    exit 1
fi
passed="all ${#tests[@]} tests passed under Wine"
[ ${#tests[@]} -gt 0 ] || passed="under Wine"
[ "$check_zip" = 1 ] && passed+=", both programs start from the zip"
[ -n "$msi_file" ] && passed+=", the MSI installs, starts, upgrades and goes"
echo "$passed"
