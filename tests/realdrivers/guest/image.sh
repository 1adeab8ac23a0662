#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes, once, what the test guest boots: the kernel of the release this
# machine runs, taken with `apt-get download` and unpacked (never installed
# as this machine's kernel), the vmlinux inside its bzImage (QEMU boots it
# directly through its PVH note, much faster under TCG than the bzImage),
# and a small initramfs of busybox and the kernel's modules for virtio, 9p,
# the xHCI host and the FTDI driver, with tests/realdrivers/guest/init. Each release
# packs these its own way: the modules under /lib/modules or
# /usr/lib/modules, as .ko, .ko.xz or .ko.zst (unpacked here, so that
# busybox's insmod loads them as they are), some drivers built into the
# kernel (modules.builtin), the vmlinux compressed with XZ or zstd.
# Everything goes to a cache folder outside the tree:
#   ${XDG_CACHE_HOME:-$HOME/.cache}/teclado-zervik/guest/<kernel>-<hash of these files>/
# and that folder is printed on standard output. A finished folder is used as
# it stands; runs at once wait for each other on a lock. Every failure says
# why on standard error.
# Needs: apt-get, dpkg-deb, xz, gzip, flock, od, dd, busybox-static (its cpio
# too), and zstd for a kernel packed with it.
set -eEuo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/teclado-zervik/guest"
modules=(9p 9pnet_virtio virtio_pci virtio_console xhci_pci ftdi_sio)

fail() {
    echo "image.sh: $*" >&2
    exit 1
}
# A command that fails where no check below expects it still says so.
trap 'fail "line $LINENO: \"$BASH_COMMAND\" failed with status $?"' ERR

# The program a step needs, and the package that brings it.
need() {
    command -v "$1" >/dev/null || fail "$1 is missing (Debian package $2): $3"
}

# The kernel package behind Debian's metapackage, from the local package lists.
depends="$(apt-cache depends linux-image-amd64 2>&1)" ||
    fail "no linux-image-amd64 in the package lists (run apt-get update): $depends"
package="$(awk '/Depends: linux-image-[0-9]/ { print $2; exit }' <<<"$depends")" ||
    fail "cannot read what linux-image-amd64 depends on"
[ -n "$package" ] || fail "linux-image-amd64 depends on no kernel package: $depends"
release="${package#linux-image-}"
stamp="$(cat "$here/image.sh" "$here/init" | sha256sum | cut -c1-12)" ||
    fail "cannot read $here/image.sh and $here/init"
dir="$cache_root/$release-$stamp"

mkdir -p "$cache_root" || fail "cannot make $cache_root"
exec 9>"$cache_root/.lock" || fail "cannot open the lock $cache_root/.lock"
flock 9 || fail "cannot take the lock $cache_root/.lock"
if [ -f "$dir/done" ]; then
    echo "$dir"
    exit 0
fi

work="$(mktemp -d "$cache_root/.make.XXXXXX")" || fail "cannot make a work folder in $cache_root"
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get download -q -o APT::Sandbox::User=root "$package" >&2) ||
    fail "cannot download $package"
dpkg-deb -x "$work"/"$package"_*.deb "$work/pkg" || fail "cannot unpack $package"
tree=
for candidate in "$work/pkg/lib/modules/$release" "$work/pkg/usr/lib/modules/$release"; do
    if [ -d "$candidate/kernel" ]; then
        tree="$candidate"
    fi
done
[ -n "$tree" ] || fail "$package holds no modules for $release in /lib/modules or /usr/lib/modules"

# The vmlinux, where the bzImage's setup header (boot protocol 2.08 on) says
# its compressed payload lies; the payload's last 4 bytes are its unpacked
# size, no part of the XZ or zstd data.
bzimage="$work/pkg/boot/vmlinuz-$release"
kernel="/boot/vmlinuz-$release of $package"
[ -f "$bzimage" ] || fail "$package holds no /boot/vmlinuz-$release"
field() {
    value="$(od -An --endian=little -tu"$2" -j "$1" -N "$2" "$bzimage" | tr -d ' \n')" ||
        fail "cannot read $kernel"
    [ -n "$value" ] || fail "$kernel ends before its setup header does"
}
field $((0x202)) 4
[ "$value" = 1400005704 ] || fail "$kernel has no bzImage setup header (no \"HdrS\")"
field $((0x206)) 2
[ "$value" -ge $((0x208)) ] || fail "$kernel has boot protocol $(printf %#x "$value"), older than 2.08"
field $((0x1f1)) 1
setup_sectors=$((value == 0 ? 4 : value))
field $((0x248)) 4
payload_start=$(((setup_sectors + 1) * 512 + value))
field $((0x24c)) 4
payload_length=$((value - 4))
magic="$(od -An -tx1 -j "$payload_start" -N 6 "$bzimage" | tr -d ' \n')" || fail "cannot read $kernel"
case "$magic" in
    fd377a585a00) unpack=(xz -dc --single-stream) ;;
    28b52ffd*)
        need zstd zstd "$kernel is packed with zstd"
        unpack=(zstd -dcq)
        ;;
    *) fail "$kernel is packed neither with XZ nor with zstd (it begins $magic)" ;;
esac
dd if="$bzimage" of="$work/payload" iflag=skip_bytes,count_bytes skip="$payload_start" \
    count="$payload_length" bs=1M status=none || fail "cannot copy the payload out of $kernel"
"${unpack[@]}" <"$work/payload" >"$work/vmlinux" 2>"$work/unpack.log" ||
    fail "${unpack[0]} cannot unpack the payload of $kernel: $(cat "$work/unpack.log")"
magic="$(od -An -tx1 -N 4 "$work/vmlinux" | tr -d ' \n')" || fail "cannot read the unpacked vmlinux"
[ "$magic" = 7f454c46 ] || fail "the payload of $kernel is no ELF vmlinux (it begins $magic)"

# Module names as the kernel spells them, "-" as "_": those the package
# holds, by file, and those built into the kernel.
find "$tree/kernel" \( -name '*.ko' -o -name '*.ko.xz' -o -name '*.ko.zst' \) -print0 >"$work/all" ||
    fail "cannot list the modules in $tree"
declare -A files=() builtin=()
while IFS= read -r -d '' file; do
    name="${file##*/}"
    name="${name%%.ko*}"
    files[${name//-/_}]="$file"
done <"$work/all"
if [ -f "$tree/modules.builtin" ]; then
    while IFS= read -r file; do
        name="${file##*/}"
        name="${name%.ko}"
        builtin[${name//-/_}]=1
    done <"$tree/modules.builtin"
fi

# Each module unpacked, after the modules it needs (the dependencies its
# .modinfo names); a built-in one needs nothing.
mkdir -p "$work/modules"
declare -A placed=()
order=()
place() {
    local name="${1//-/_}" file target deps dep
    [ -z "${placed[$name]:-}" ] || return 0
    placed[$name]=1
    [ -z "${builtin[$name]:-}" ] || return 0
    file="${files[$name]:-}"
    [ -n "$file" ] || fail "$package has no module $name, and its kernel has none built in"
    target="$work/modules/$name.ko"
    case "$file" in
        *.ko) cp "$file" "$target" ;;
        *.ko.xz) xz -dc "$file" >"$target" ;;
        *.ko.zst)
            need zstd zstd "the modules of $package are packed with zstd"
            zstd -dcq "$file" >"$target"
            ;;
    esac || fail "cannot unpack $file"
    deps="$(tr '\0' '\n' <"$target" | sed -n 's/^depends=//p' | tr ',' ' ')" ||
        fail "cannot read the dependencies of $file"
    for dep in $deps; do
        place "$dep"
    done
    order+=("$target")
}
for module in "${modules[@]}"; do
    place "$module"
done

initramfs="$work/initramfs"
mkdir -p "$initramfs/bin" "$initramfs/modules"
cp /bin/busybox "$initramfs/bin/busybox" || fail "cannot copy /bin/busybox (Debian package busybox-static)"
cp "$here/init" "$initramfs/init"
chmod 755 "$initramfs/init"
: >"$initramfs/modules/order"
for file in "${order[@]}"; do
    cp "$file" "$initramfs/modules/"
    echo "${file##*/}" >>"$initramfs/modules/order"
done
(cd "$initramfs" && find . | busybox cpio -o -H newc 2>"$work/cpio.log" | gzip -1) >"$work/initramfs.gz" ||
    fail "cannot pack the initramfs: $(cat "$work/cpio.log")"

mkdir -p "$dir"
mv "$work/vmlinux" "$work/initramfs.gz" "$dir/"
echo "$release" >"$dir/release"
touch "$dir/done"
echo "$dir"
