#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Instructions a repaint cycle of each edition's window, counted by callgrind
# under an Xvfb of its own: three 16-byte chunks a repaint (a USB adapter's
# bursts at the line's rate) and twelve single bytes a repaint.
#   bench/repaint_cycle.sh [build dir, default build] [cycles, default 100]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${1:-$here/build}"
cycles="${2:-100}"
# shellcheck source=tools/packages.sh
. "$here/tools/packages.sh"
# shellcheck source=tools/xvfb.sh
. "$here/tools/xvfb.sh"
install_missing valgrind xvfb
program="$build_dir/bench/repaint_cycle"
[ -x "$program" ] || { echo "build $program first (cmake --build $build_dir --target repaint_cycle)" >&2; exit 1; }

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
start_xvfb 1024x768x24
trap 'kill "$xvfb_pid" 2>/dev/null; rm -rf "$scratch"' EXIT
export DISPLAY="$xvfb_display"
export QT_QPA_PLATFORM=xcb

printf '%-8s %-24s %14s\n' edition cycle "instructions"
for edition in visor1 visor; do
    for shape in "16 3" "1 12"; do
        read -r bytes chunks <<< "$shape"
        valgrind --tool=callgrind --toggle-collect='countedCycles*' --callgrind-out-file="$scratch/out" \
            "$program" "$edition" "$bytes" "$chunks" "$cycles" > /dev/null 2> "$scratch/valgrind.log"
        total="$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$scratch/valgrind.log" | tail -n 1)"
        printf '%-8s %-24s %14s\n' "$edition" "$chunks x $bytes bytes, a repaint" "$((total / cycles))"
    done
done
