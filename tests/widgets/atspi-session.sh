#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a test program as a screen reader on Linux meets the editions: on a
# D-Bus session of its own with at-spi2-core's accessibility bus, under an
# Xvfb of its own, so that Qt's AT-SPI bridge turns accessibility on.
#   tests/widgets/atspi-session.sh <program> [arguments...]
# Exits 77, which ctest counts as skipped, when dbus-daemon, at-spi2-core or
# Xvfb is not installed.
set -euo pipefail

# shellcheck source=tools/xvfb.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../tools/xvfb.sh"
launcher=/usr/libexec/at-spi-bus-launcher
for tool in dbus-run-session Xvfb "$launcher"; do
    command -v "$tool" > /dev/null || { echo "skipped: $tool is not installed" >&2; exit 77; }
done
if [ -z "${ATSPI_SESSION:-}" ]; then
    ATSPI_SESSION=1 exec dbus-run-session -- "$0" "$@"
fi

scratch="$(mktemp -d)"
"$launcher" --launch-immediately 2> "$scratch/launcher.log" &
bus=$!
trap 'kill "$bus" 2> /dev/null; rm -rf "$scratch"' EXIT
start_xvfb 1024x768x24
trap 'kill "$xvfb_pid" "$bus" 2> /dev/null; rm -rf "$scratch"' EXIT
export DISPLAY="$xvfb_display"
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
"$@"
