#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# README.md's two commands on a fresh Debian 12, as a new machine meets them:
#
#   sudo tools/fresh-root.sh [REF]
#
# makes a bare bookworm root (debootstrap --variant=minbase, plus git and
# ca-certificates), clones this repository at REF (default: HEAD) into it,
# and runs there in a chroot, as root with CI=true:
#   ./build.sh test
#   ./build.sh run, under an Xvfb of that root, until a window named exactly
#   "Teclado Zervik" shows; then the window is closed.
# With WINDOWS=1 it then runs, in the same root, tools/windows/build.sh (the cross
# Qt from nothing, the programs, the zip) and tools/windows/test.sh; the vendor
# folder beside this repository is copied in beside the clone, as on a new machine.
# Each step prints its time; the exit status is that of the first step that fails.
#
# MIRROR   the Debian mirror (default: the one apt uses here for bookworm)
# ROOT_DIR where the root goes (default: a new folder under /var/tmp)
# KEEP_ROOT=1 keeps the root afterwards
# WINDOWS=1   adds the Windows build and its tests under Wine
# LINUX=0     leaves out the two Linux commands (with WINDOWS=1: only the Windows steps)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ref="${1:-HEAD}"
window_title="Teclado Zervik"
window_wait=120

[ "$(id -u)" -eq 0 ] || { echo "fresh-root.sh needs root (debootstrap, mount, chroot)" >&2; exit 2; }

# shellcheck source=tools/packages.sh
. "$here/tools/packages.sh"

mirror="${MIRROR:-$(apt_mirror)}"
[ -n "$mirror" ] || { echo "no bookworm mirror in apt's sources; set MIRROR" >&2; exit 2; }
commit="$(git -C "$here" rev-parse --verify "$ref^{commit}")"
root="${ROOT_DIR:-$(mktemp -d /var/tmp/fresh-root.XXXXXX)}"
mounts=()
background=()

# Unmounts in reverse order; the root is removed only when nothing is mounted in it any more.
cleanup() {
    local status=$? pid i
    for pid in "${background[@]}"; do
        kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true
    done
    for pid in "${background[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
        umount "${mounts[i]}" || umount -l "${mounts[i]}" || true
    done
    if [ "${KEEP_ROOT:-0}" = 1 ]; then
        echo "root kept in $root"
    elif grep -qE " $root(/| )" /proc/mounts; then
        echo "something is still mounted in $root; left in place" >&2
    else
        rm -rf --one-file-system "$root"
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mount_in_root() {
    local target="$root$1"
    shift
    mkdir -p "$target"
    mount "$@" "$target"
    mounts+=("$target")
}

# A fresh login as root in the root: only CI set, as CI services set it. Further
# NAME=VALUE words before the command add to it.
root_env=(/usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" LANG=C.UTF-8 CI=true
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
in_root() {
    chroot "$root" "${root_env[@]}" "$@"
}

step_start=0
step() {
    step_start=$SECONDS
    echo
    echo "==== $* ($(date -u +%H:%M:%S) UTC)"
}
step_done() {
    echo "==== passed: $* in $((SECONDS - step_start)) s"
}

echo "repository $here at $commit ($ref)"
echo "mirror $mirror, root $root"

if ! command -v debootstrap >/dev/null; then
    step "installing debootstrap on this machine"
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends debootstrap
fi

step "debootstrap --variant=minbase --include=git,ca-certificates bookworm"
debootstrap --variant=minbase --include=git,ca-certificates bookworm "$root" "$mirror"
step_done "debootstrap"

# The root is a mount of its own, private: the mounts below do not show on this machine, and a mount namespace
# made inside the chroot (the Wine run's) can make its own tree private.
mount --bind "$root" "$root"
mounts+=("$root")
mount --make-private "$root"
mount_in_root /proc -t proc proc
mount_in_root /sys -t sysfs sysfs
mount_in_root /dev --bind /dev
mount_in_root /dev/pts --bind /dev/pts
mount_in_root /dev/shm -t tmpfs tmpfs
[ -s "$root/etc/resolv.conf" ] || cp /etc/resolv.conf "$root/etc/resolv.conf"

step "git clone at $commit"
git clone --quiet --no-hardlinks "$here" "$root/root/teclado-zervik"
git -C "$root/root/teclado-zervik" checkout --quiet --detach "$commit"
step_done "clone"

if [ "${LINUX:-1}" = 1 ]; then
    step "./build.sh test"
    in_root bash -c 'cd /root/teclado-zervik && ./build.sh test'
    step_done "./build.sh test"

    # Xvfb comes with build.sh's packages; the X tools are those of the root itself.
    step "Xvfb in the root"
    for tool in Xvfb xwininfo xprop; do
        in_root sh -c "command -v $tool" >/dev/null || { echo "the root has no $tool after ./build.sh test" >&2; exit 1; }
    done
    display_file="$root/tmp/display-number"
    setsid chroot "$root" "${root_env[@]}" sh -c \
        'exec Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>/tmp/display-number' &
    background+=($!)
    for _ in $(seq 50); do
        [ -s "$display_file" ] && break
        sleep 0.2
    done
    [ -s "$display_file" ] || { echo "Xvfb did not start" >&2; exit 1; }
    display=":$(tr -dc 0-9 <"$display_file")"
    echo "Xvfb on $display"
    step_done "Xvfb"

    step "./build.sh run on $display, until a window named \"$window_title\" shows"
    setsid chroot "$root" "${root_env[@]}" DISPLAY="$display" bash -c 'cd /root/teclado-zervik && exec ./build.sh run' &
    run_pid=$!
    background+=("$run_pid")
    window=""
    deadline=$((SECONDS + window_wait))
    while [ -z "$window" ] && [ $SECONDS -lt $deadline ]; do
        kill -0 "$run_pid" 2>/dev/null || { echo "./build.sh run ended before its window showed" >&2; exit 1; }
        window="$(in_root DISPLAY="$display" xwininfo -name "$window_title" 2>/dev/null |
            awk '/Window id:/ { print $4; exit }')" || true
        [ -n "$window" ] || sleep 1
    done
    if [ -z "$window" ]; then
        echo "no window named \"$window_title\" within ${window_wait} s; the windows there:" >&2
        in_root DISPLAY="$display" xwininfo -root -tree >&2 || true
        exit 1
    fi
    in_root DISPLAY="$display" xprop -id "$window" _NET_WM_NAME WM_NAME WM_CLASS
    in_root DISPLAY="$display" xprop -id "$window" _NET_WM_NAME |
        grep -qxF "_NET_WM_NAME(UTF8_STRING) = \"$window_title\"" ||
        { echo "the window's _NET_WM_NAME is not \"$window_title\"" >&2; exit 1; }
    step_done "./build.sh run showed window $window named \"$window_title\""
    kill -- "-$run_pid"
    wait "$run_pid" 2>/dev/null || true
    echo
    echo "fresh root: both commands passed"
fi

if [ "${WINDOWS:-0}" = 1 ]; then
    vendor="$here/../shared/vendor"
    [ -d "$vendor" ] || { echo "no vendor folder at $vendor" >&2; exit 1; }
    mkdir -p "$root/root/shared"
    cp -r "$vendor" "$root/root/shared/vendor"

    step "tools/windows/build.sh"
    in_root bash -c 'cd /root/teclado-zervik && tools/windows/build.sh'
    step_done "tools/windows/build.sh"

    step "tools/windows/test.sh"
    in_root bash -c 'cd /root/teclado-zervik && tools/windows/test.sh'
    step_done "tools/windows/test.sh"
    echo
    echo "fresh root: the Windows build and its tests under Wine passed"
fi
