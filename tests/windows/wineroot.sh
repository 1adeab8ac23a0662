# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# The Debian 13 root the Wine run uses; sourced by test.sh after paths.sh and
# packages.sh. Debian 12's Wine 8.0 blocks in WaitCommEvent while QSerialPort
# opens a port (its wait for comm events is a thread that holds the caller
# when the OVERLAPPED carries no event); Wine 10.0 waits as Windows does. Only
# the run moves into the root: the programs are built on this machine.
# WINE_ROOT (default: $qt_cache/wine-trixie) is where it lives; a stamp file
# marks a complete root, which later runs reuse.
wine_root="${WINE_ROOT:-$qt_cache/wine-trixie}"
wine_root_stamp="$wine_root/.complete"
# Wine, and the X libraries its X11 driver loads for the zip's windows.
wine_root_packages=wine64,libx11-6,libxext6,libxrender1,libxrandr2,libxi6,libxcursor1,libxfixes3,libxinerama1,libxcomposite1,libfreetype6,libfontconfig1

# Makes the root once: a minimal trixie from the mirror this machine's apt
# uses, with a folder /host where each run shows this machine's files.
make_wine_root() {
    [ -f "$wine_root_stamp" ] && return 0
    local mirror="${MIRROR:-$(apt_mirror)}" partial="$wine_root.partial" start=$SECONDS
    [ -n "$mirror" ] || { echo "no Debian mirror in apt's sources; set MIRROR" >&2; return 1; }
    command -v debootstrap >/dev/null || { echo "no debootstrap: run packaging/windows/build.sh, which installs it" >&2; return 1; }
    echo "making the Wine 10 root in $wine_root (once)"
    as_root rm -rf "$partial"
    as_root debootstrap --variant=minbase --include="$wine_root_packages" trixie "$partial" "$mirror" >"$qt_cache/wine-root.log" 2>&1 ||
        { tail -n 20 "$qt_cache/wine-root.log" >&2; return 1; }
    as_root mkdir -p "$partial/host"
    as_root rm -rf "$wine_root"
    as_root mv "$partial" "$wine_root"
    date -u +%FT%TZ | as_root tee "$wine_root_stamp" >/dev/null
    echo "Wine 10 root made in $(( SECONDS - start )) s"
}

# A path of this machine as the root shows it.
host_path() {
    echo "/host$(realpath -m "$1")"
}

# Runs a command in the root, in the folder that stands for the current one,
# with this machine's files under /host and its /dev (the far end's
# pseudo-terminals), /proc and /sys. The mounts are the command's own, in a
# private mount namespace, and go with it; without root, a user namespace maps
# the caller to root. Inside a chroot, the chroot's / must be a mount of its
# own for that (tools/fresh-root.sh makes it one).
in_wine_root() {
    local share=(unshare --mount --propagation private)
    [ "$(id -u)" -eq 0 ] || share+=(--map-root-user)
    # shellcheck disable=SC2016 # the script expands its own arguments
    "${share[@]}" /bin/sh -c '
        root="$1" folder="$2"
        shift 2
        mount --rbind / "$root/host" && mount --rbind /dev "$root/dev" &&
            mount --rbind /proc "$root/proc" && mount --rbind /sys "$root/sys" || exit 125
        exec chroot "$root" /bin/sh -c "cd \"\$0\" && exec \"\$@\"" "$folder" "$@"
    ' in-wine-root "$wine_root" "$(host_path "$PWD")" "$@"
}
