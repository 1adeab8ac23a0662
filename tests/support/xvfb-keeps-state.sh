#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The X server of tools/xvfb.sh keeps going when its last client leaves: a
# property set on the root window by one client is still there for the next.
# A server that resets drops it, and drops a client that connects meanwhile.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
command -v xprop >/dev/null || { echo "skipped: xprop (x11-utils) is not installed" >&2; exit 77; }

# shellcheck disable=SC2016 # expanded by the inner shell, under the server
"$here/tools/xvfb.sh" bash -c '
    set -euo pipefail
    xprop -root -f VISOR_TEST_MARK 8s -set VISOR_TEST_MARK kept
    # The server sees the setter go before the reader comes; without -noreset
    # it resets in between.
    sleep 1
    seen="$(xprop -root VISOR_TEST_MARK)"
    if [ "$seen" != "VISOR_TEST_MARK(STRING) = \"kept\"" ]; then
        echo "the X server dropped what its last client left: $seen" >&2
        exit 1
    fi
'
