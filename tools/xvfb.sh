#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The one way the tree starts an X server of its own: Xvfb with -displayfd,
# so that it takes a display no other server of this machine holds, a
# chroot's included (a search by lock files, as xvfb-run -a's, cannot see a
# chroot's /tmp and then meets the other server's abstract socket).
# Run, it runs a command under such a server:
#   tools/xvfb.sh [-s WIDTHxHEIGHTxDEPTH] COMMAND [ARGUMENT...]
# with DISPLAY and XVFB_PID set; the server stops when the command ends, and
# the command's status is the script's, 77 (ctest's skip) when Xvfb is not
# installed. Sourced, it gives a script start_xvfb.

# The server runs with -noreset: an X server resets when its last client
# leaves, and a client that connects during the reset is dropped unserved
# (Qt then says "could not connect to display"). Tests start and end program
# after program; between two of them the server may have no client at all.
# tests/support/xvfb-keeps-state.sh fails when the server resets.

# start_xvfb SCREEN [XVFB ARGUMENT...] starts a server in the background and
# sets xvfb_display (":N") and xvfb_pid; returns 1, with Xvfb's own words,
# when the server does not come up within 10 s.
start_xvfb() {
    local screen="$1" number log
    shift
    number="$(mktemp)"
    log="$(mktemp)"
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset "$@" 3>"$number" 2>"$log" &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$number" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ ! -s "$number" ]; then
        echo "Xvfb did not start:" >&2
        cat "$log" >&2
        kill "$xvfb_pid" 2>/dev/null
        rm -f "$number" "$log"
        return 1
    fi
    xvfb_display=":$(tr -dc 0-9 <"$number")"
    rm -f "$number" "$log"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    screen=1024x768x24
    if [ "${1:-}" = -s ]; then
        screen="$2"
        shift 2
    fi
    [ $# -gt 0 ] || { echo "usage: $0 [-s WIDTHxHEIGHTxDEPTH] COMMAND [ARGUMENT...]" >&2; exit 2; }
    command -v Xvfb >/dev/null || { echo "skipped: Xvfb is not installed (apt-get install xvfb)" >&2; exit 77; }
    start_xvfb "$screen"
    trap 'kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null || true' EXIT
    status=0
    DISPLAY="$xvfb_display" XVFB_PID="$xvfb_pid" "$@" || status=$?
    exit "$status"
fi
