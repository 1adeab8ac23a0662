#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# README.md's two commands on a fresh Debian 12 and a fresh Debian 13, as new machines
# and new users meet them:
#
#   sudo tools/fresh-root.sh [REF]
#
# makes, for each release, a bare root once (debootstrap --variant=minbase, plus git
# and ca-certificates), and for each user path a copy of it, with a clone of this
# repository at REF (default: HEAD) in its user's home; in each, in a chroot:
#   root    as root with CI=true, as CI runs it: ./build.sh test
#   sudo    as the ordinary user "tecnico", who may use sudo (without a password, as
#           nothing here can type one): ./build.sh run first on the clean clone, on a
#           display of this machine (an Xvfb) until a window named exactly
#           "Teclado Zervik" shows, then ./build.sh test
#   nosudo  as "tecnico" on a root without sudo, as a Debian installed with a root
#           password is: ./build.sh test stops with one line that says what to run as
#           root; root runs that line, then ./build.sh test as "tecnico" again
# Each ./build.sh test must end with its account of what it skipped and how it took
# compiler warnings. With WINDOWS=1 the root path then runs packaging/windows/build.sh (the
# cross Qt from nothing, the programs, the zip and the MSI) and tests/windows/test.sh;
# the vendor folder beside this repository is copied in beside the clone, as on a new
# machine. Each step prints its time, each path what build.sh installed (packages,
# download, installed size) and the size of its build trees; the exit status is that of
# the first step that fails.
#
# RELEASES the Debian releases, in order (default: "bookworm trixie", Debian 12 and 13)
# PATHS    the user paths to run on each, in order (default: "root sudo nosudo")
# MIRROR   the Debian mirror (default: the one apt uses here)
# ROOT_DIR where the roots go (default: a new folder under /var/tmp)
# KEEP_ROOT=1 keeps the roots afterwards
# WINDOWS=1   adds the Windows build and its tests under Wine to bookworm's root path
# LINUX=0     leaves out the Linux commands (with WINDOWS=1: only the Windows steps)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ref="${1:-HEAD}"
window_title="Teclado Zervik"
# The first ./build.sh run installs and builds before its window shows.
run_wait=3600
user=tecnico

[ "$(id -u)" -eq 0 ] || { echo "fresh-root.sh needs root (debootstrap, mount, chroot)" >&2; exit 2; }

# shellcheck source=tools/packages.sh
. "$here/tools/packages.sh"
# shellcheck source=tools/xvfb.sh
. "$here/tools/xvfb.sh"

mirror="${MIRROR:-$(apt_mirror)}"
[ -n "$mirror" ] || { echo "no Debian mirror in apt's sources; set MIRROR" >&2; exit 2; }
commit="$(git -C "$here" rev-parse --verify "$ref^{commit}")"
releases="${RELEASES:-bookworm trixie}"
for release in $releases; do
    case "$release" in bookworm | trixie) ;; *) echo "unknown release $release in RELEASES" >&2; exit 2 ;; esac
done
paths="${PATHS:-root sudo nosudo}"
[ "${LINUX:-1}" = 1 ] || paths=""
[ "${WINDOWS:-0}" = 1 ] && [[ " $paths " != *" root "* ]] && paths="root $paths"
for path in $paths; do
    case "$path" in root | sudo | nosudo) ;; *) echo "unknown path $path in PATHS" >&2; exit 2 ;; esac
done
if [ "${WINDOWS:-0}" = 1 ] && [[ " $releases " != *" bookworm "* ]]; then
    echo "WINDOWS=1 runs in bookworm's root; RELEASES has no bookworm" >&2
    exit 2
fi
work="${ROOT_DIR:-$(mktemp -d /var/tmp/fresh-root.XXXXXX)}"
mounts=()
background=()

# Unmounts in reverse order; the roots are removed only when nothing is mounted in them any more.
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
        echo "roots kept in $work"
    elif grep -qE " $work(/| )" /proc/mounts; then
        echo "something is still mounted in $work; left in place" >&2
    else
        rm -rf --one-file-system "$work"
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

step_start=0
step() {
    step_start=$SECONDS
    echo
    echo "==== $* ($(date -u +%H:%M:%S) UTC)"
}
step_done() {
    echo "==== passed: $* in $((SECONDS - step_start)) s"
}
figures=()

echo "repository $here at $commit ($ref)"
echo "mirror $mirror, roots in $work, releases: $releases, paths: ${paths:-none}"

host_tools=()
command -v debootstrap >/dev/null || host_tools+=(debootstrap)
[[ " $paths " == *" sudo "* ]] && ! command -v Xvfb >/dev/null && host_tools+=(xvfb)
[[ " $paths " == *" sudo "* ]] && ! command -v xwininfo >/dev/null && host_tools+=(x11-utils)
if [ ${#host_tools[@]} -gt 0 ]; then
    step "installing ${host_tools[*]} on this machine"
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${host_tools[@]}"
fi

# The bare root of one release, made once.
make_base() {
    base="$work/$1-base"
    step "debootstrap --variant=minbase --include=git,ca-certificates $1"
    debootstrap --variant=minbase --include=git,ca-certificates "$1" "$base" "$mirror"
    [ -s "$base/etc/resolv.conf" ] || cp /etc/resolv.conf "$base/etc/resolv.conf"
    # As on an installed machine, the host's own name resolves (sudo asks for it).
    echo "127.0.1.1 $(hostname)" >>"$base/etc/hosts"
    # A machine's / is 0755 whatever the umask that made it: tests that drop to another user must reach it.
    chmod 0755 "$base"
    step_done "debootstrap $1"
}

# The root of the current path and the command runners for it.
root=""
# A fresh login in the root: as root with only CI set, as CI services set it; as the
# user with what a login gives. Further NAME=VALUE words before the command add to it.
root_env=(/usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" LANG=C.UTF-8 CI=true
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
user_env=(/usr/bin/env -i HOME="/home/$user" USER="$user" LOGNAME="$user" SHELL=/bin/bash
    TERM="${TERM:-dumb}" LANG=C.UTF-8 PATH=/usr/local/bin:/usr/bin:/bin:/usr/games)
in_root() {
    chroot "$root" "${root_env[@]}" "$@"
}
as_user() {
    chroot "$root" runuser -u "$user" -- "${user_env[@]}" "$@"
}

mount_in_root() {
    local target="$root$1"
    shift
    mkdir -p "$target"
    mount "$@" "$target"
    mounts+=("$target")
}

# A copy of the bare root for one path, mounted, with the clone in its user's home.
make_root() {
    local name="$1" home
    step "root $release $name: a copy of the bare root, the clone at $commit"
    root="$work/$release-$name"
    cp -a "$base" "$root"
    # The root is a mount of its own, private: the mounts below do not show on this machine,
    # and a mount namespace made inside the chroot (the Wine run's) can make its own tree private.
    mount --bind "$root" "$root"
    mounts+=("$root")
    mount --make-private "$root"
    mount_in_root /proc -t proc proc
    mount_in_root /sys -t sysfs sysfs
    mount_in_root /dev --bind /dev
    mount_in_root /dev/pts --bind /dev/pts
    mount_in_root /dev/shm -t tmpfs tmpfs
    home=/root
    if [ "$name" != root ]; then
        in_root useradd --create-home --shell /bin/bash "$user"
        home="/home/$user"
    fi
    clone="$home/teclado-zervik"
    git clone --quiet --no-hardlinks "$here" "$root$clone"
    git -C "$root$clone" checkout --quiet --detach "$commit"
    [ "$name" = root ] || in_root chown -R "$user:$user" "$clone"
    step_done "root $release $name"
}

# What is installed in the current root: packages, their installed size in kB, and
# the MB of packages apt downloaded; marked before build.sh, counted after it.
package_state() {
    echo "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f '${Package}\n' | wc -l)" \
        "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f '${Installed-Size}\n' | awk '{ s += $1 } END { print s }')" \
        "$(du -sm "$root/var/cache/apt/archives" | cut -f1)"
}
mark_packages() {
    read -r marked_packages marked_kb marked_mb < <(package_state)
}
count_installed() {
    local packages kb mb
    read -r packages kb mb < <(package_state)
    figures+=("$1: build.sh installed $((packages - marked_packages)) packages, $((mb - marked_mb)) MB downloaded, $(((kb - marked_kb) / 1024)) MB installed")
}

count_trees() {
    local tree sizes=""
    for tree in build build-sanitize; do
        [ -d "$root$clone/$tree" ] && sizes+=" $tree $(du -sm "$root$clone/$tree" | cut -f1) MB,"
    done
    figures+=("$1: build trees${sizes%,}")
}

# ./build.sh test as root or the user, which must pass and end with its account.
build_test() {
    local who="$1" log="$root/tmp/build-test.log"
    step "./build.sh test as $who"
    if [ "$who" = root ]; then
        in_root bash -c "cd $clone && ./build.sh test" 2>&1 | tee "$log"
    else
        as_user bash -c "cd $clone && ./build.sh test" 2>&1 | tee "$log"
    fi
    tail -n 40 "$log" | grep -q "^./build.sh test passed, as $who\.$" ||
        { echo "./build.sh test as $who did not end with its account of the run" >&2; exit 1; }
    grep -qE "^(Compiler warnings (were errors|stay warnings)|Nothing skipped|Skipped, each)" "$log" ||
        { echo "./build.sh test as $who said nothing of skips and warnings" >&2; exit 1; }
    figures+=("$release $path: ./build.sh test as $who in $((SECONDS - step_start)) s")
    step_done "./build.sh test as $who"
}

# ./build.sh run as the user, on an Xvfb of this machine, until the window shows; then it is closed.
build_run() {
    local display window run_pid deadline
    step "Xvfb on this machine, for ./build.sh run"
    # The root's programs reach it through its abstract socket.
    start_xvfb 1280x1024x24
    background+=("$xvfb_pid")
    display="$xvfb_display"
    step_done "Xvfb on $display"

    step "./build.sh run as $user first, on $display, until a window named \"$window_title\" shows"
    setsid chroot "$root" runuser -u "$user" -- "${user_env[@]}" DISPLAY="$display" \
        bash -c "cd $clone && exec ./build.sh run" &
    run_pid=$!
    background+=("$run_pid")
    window=""
    deadline=$((SECONDS + run_wait))
    while [ -z "$window" ] && [ $SECONDS -lt $deadline ]; do
        kill -0 "$run_pid" 2>/dev/null || { echo "./build.sh run ended before its window showed" >&2; exit 1; }
        window="$(DISPLAY="$display" xwininfo -name "$window_title" 2>/dev/null |
            awk '/Window id:/ { print $4; exit }')" || true
        [ -n "$window" ] || sleep 1
    done
    if [ -z "$window" ]; then
        echo "no window named \"$window_title\"; the windows there:" >&2
        DISPLAY="$display" xwininfo -root -tree >&2 || true
        exit 1
    fi
    DISPLAY="$display" xprop -id "$window" _NET_WM_NAME WM_NAME WM_CLASS
    DISPLAY="$display" xprop -id "$window" _NET_WM_NAME |
        grep -qxF "_NET_WM_NAME(UTF8_STRING) = \"$window_title\"" ||
        { echo "the window's _NET_WM_NAME is not \"$window_title\"" >&2; exit 1; }
    figures+=("$release sudo: ./build.sh run until the window showed in $((SECONDS - step_start)) s")
    step_done "./build.sh run showed window $window named \"$window_title\""
    kill -- "-$run_pid"
    wait "$run_pid" 2>/dev/null || true
    # Gone before the tests, whose own Xvfbs share the abstract socket names with it.
    kill "$xvfb_pid"
    wait "$xvfb_pid" 2>/dev/null || true
}

# ./build.sh test as the user without sudo: one line on standard error naming what
# to run as root, nothing else, a failing status; root runs that line.
without_sudo() {
    local out="$root/tmp/nosudo.out" err="$root/tmp/nosudo.err" status=0 line command
    step "./build.sh test as $user without sudo, which says what to run as root"
    in_root sh -c '! command -v sudo' >/dev/null || { echo "the root has sudo" >&2; exit 1; }
    as_user bash -c "cd $clone && ./build.sh test" >"$out" 2>"$err" || status=$?
    cat "$out" "$err"
    [ "$status" -ne 0 ] || { echo "./build.sh test passed without its packages" >&2; exit 1; }
    [ ! -s "$out" ] && [ "$(wc -l <"$err")" -eq 1 ] ||
        { echo "./build.sh test said more than one line" >&2; exit 1; }
    line="$(cat "$err")"
    ! grep -qi "not found" <<<"$line" || { echo "a command was not found" >&2; exit 1; }
    command="$(sed -n "s/.*\(su -c '[^']*'\).*/\1/p" <<<"$line")"
    [ -n "$command" ] || { echo "the line names no su -c '...' to run as root" >&2; exit 1; }
    [[ "$line" == *"then ./build.sh test again"* ]] || { echo "the line does not say to run ./build.sh test again" >&2; exit 1; }
    step_done "./build.sh test stopped with one line"

    step "as root, what the line said: $command"
    in_root sh -c "$command" </dev/null
    step_done "root ran the line"
}

for release in $releases; do
    make_base "$release"
    for path in $paths; do
        make_root "$path"
        case "$path" in
            root)
                if [ "${LINUX:-1}" = 1 ]; then
                    mark_packages
                    build_test root
                    count_installed "$release root"
                    count_trees "$release root"
                fi
                ;;
            sudo)
                step "sudo for $user, as an administrator sets it up"
                in_root apt-get update -qq
                in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends sudo
                echo "$user ALL=(ALL:ALL) NOPASSWD: ALL" >"$root/etc/sudoers.d/$user"
                chmod 0440 "$root/etc/sudoers.d/$user"
                step_done "sudo for $user"
                mark_packages
                build_run
                count_installed "$release sudo, ./build.sh run"
                mark_packages
                build_test "$user"
                count_installed "$release sudo, ./build.sh test after run"
                count_trees "$release sudo"
                ;;
            nosudo)
                mark_packages
                without_sudo
                count_installed "$release nosudo"
                build_test "$user"
                count_trees "$release nosudo"
                ;;
        esac
    done
    if [ -n "$paths" ] && [ "${LINUX:-1}" = 1 ]; then
        echo
        echo "fresh root: $release: the paths passed: $paths"
    fi

    if [ "${WINDOWS:-0}" = 1 ] && [ "$release" = bookworm ]; then
        root="$work/$release-root"
        clone=/root/teclado-zervik
        vendor="$here/../shared/vendor"
        [ -d "$vendor" ] || { echo "no vendor folder at $vendor" >&2; exit 1; }
        mkdir -p "$root/root/shared"
        cp -r "$vendor" "$root/root/shared/vendor"

        step "packaging/windows/build.sh"
        in_root bash -c "cd $clone && packaging/windows/build.sh"
        step_done "packaging/windows/build.sh"

        step "tests/windows/test.sh"
        in_root bash -c "cd $clone && tests/windows/test.sh"
        step_done "tests/windows/test.sh"
        echo
        echo "fresh root: the Windows build and its tests under Wine passed"
    fi
done

if [ ${#figures[@]} -gt 0 ]; then
    echo
    echo "figures:"
    printf '  %s\n' "${figures[@]}"
fi
