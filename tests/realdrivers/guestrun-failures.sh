#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# guestrun fails, with the reason, when the guest cannot run the command:
# an image QEMU cannot boot, a guest that does not boot in time, a command
# that does not end in time, a QEMU that crashes at every start. Each must
# end well within the test's timeout. A QEMU that crashes once before the
# guest boots is started again, and the command runs.
#   guestrun-failures.sh GUESTRUN
set -uo pipefail
guestrun="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0

# expect NAME TEXT COMMAND...: the command fails within a minute, saying TEXT.
expect() {
    local name="$1" text="$2"
    shift 2
    local output status
    output="$(timeout 120 "$@" 2>&1)"
    status=$?
    if [ "$status" -eq 0 ] || [ "$status" -eq 124 ] || ! grep -qF -- "$text" <<<"$output"; then
        echo "FAIL: $name (status $status):"
        echo "$output" | tail -n 20
        failures=$((failures + 1))
    else
        echo "PASS: $name"
    fi
}

mkdir "$scratch/broken"
echo "no kernel" >"$scratch/broken/vmlinux"
echo "no initramfs" >"$scratch/broken/initramfs.gz"
expect "an image QEMU cannot boot" "guestrun: QEMU ended with status" \
    "$guestrun" --image "$scratch/broken" -- true

image="$("$(dirname "$0")/../../tests/realdrivers/guest/image.sh")" || exit 1
expect "a guest that does not boot in time" "the guest did not boot within 1 s" \
    "$guestrun" --boot-timeout 1 -- true
expect "a command that does not end in time" "the command did not end within 30 s" \
    "$guestrun" --image "$image" --timeout 30 -- sleep 600

# A QEMU that dies of SIGSEGV at its first start (crashes: once, or always).
qemu="$(command -v qemu-system-x86_64)"
mkdir "$scratch/bin"
cat >"$scratch/bin/qemu-system-x86_64" <<EOF2
#!/bin/sh
if [ "\$CRASHES" = always ] || ! [ -e "$scratch/crashed" ]; then
    touch "$scratch/crashed"
    kill -SEGV \$\$
fi
exec "$qemu" "\$@"
EOF2
chmod +x "$scratch/bin/qemu-system-x86_64"
expect "a QEMU that crashes at every start" "guestrun: QEMU crashed with signal 11" \
    env PATH="$scratch/bin:$PATH" CRASHES=always "$guestrun" --image "$image" -- true
rm -f "$scratch/crashed"
output="$(timeout 300 env PATH="$scratch/bin:$PATH" CRASHES=once "$guestrun" --image "$image" -- true 2>&1)"
if [ $? -eq 0 ] && grep -qF "QEMU crashed (signal 11) before the guest booted" <<<"$output"; then
    echo "PASS: a QEMU that crashes once is started again"
else
    echo "FAIL: a QEMU that crashes once is started again:"
    echo "$output" | tail -n 20
    failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "5 passed, 0 failed" || echo "$((5 - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
