#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes, once, what the test guest boots: Debian's own kernel, taken with
# `apt-get download` and unpacked (never installed as this machine's kernel),
# the vmlinux inside its bzImage (QEMU boots it directly through its PVH note,
# much faster under TCG than the bzImage), and a small initramfs of busybox
# and the kernel's modules for virtio, 9p, the xHCI host and the FTDI driver,
# with tools/guest/init. Everything goes to a cache folder outside the tree:
#   ${XDG_CACHE_HOME:-$HOME/.cache}/teclado-zervik/guest/<kernel>-<hash of these files>/
# and that folder is printed on standard output. A finished folder is used as
# it stands; runs at once wait for each other on a lock.
# Needs: apt-get, dpkg-deb, xz, gzip, flock, busybox-static (its cpio too).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/teclado-zervik/guest"
modules=(9p 9pnet_virtio virtio_pci virtio_console xhci_pci ftdi_sio)

fail() {
    echo "image.sh: $*" >&2
    exit 1
}

# The kernel package behind Debian's metapackage, from the local package lists.
package="$(apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-[0-9]/ { print $2; exit }')"
[ -n "$package" ] || fail "no linux-image-amd64 in the package lists (run apt-get update)"
release="${package#linux-image-}"
stamp="$(cat "$here/image.sh" "$here/init" | sha256sum | cut -c1-12)"
dir="$cache_root/$release-$stamp"

mkdir -p "$cache_root"
exec 9>"$cache_root/.lock"
flock 9
if [ -f "$dir/done" ]; then
    echo "$dir"
    exit 0
fi

work="$(mktemp -d "$cache_root/.make.XXXXXX")"
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get download -q -o APT::Sandbox::User=root "$package" >&2) ||
    fail "cannot download $package"
dpkg-deb -x "$work"/"$package"_*.deb "$work/pkg"
tree="$work/pkg/lib/modules/$release"
[ -d "$tree" ] || fail "$package holds no modules for $release"

# The bzImage's payload is XZ-compressed; the first XZ stream is the vmlinux.
bzimage="$work/pkg/boot/vmlinuz-$release"
offset="$(grep -abo $'\xfd7zXZ' "$bzimage" | head -n 1 | cut -d: -f1)"
[ -n "$offset" ] || fail "no XZ payload in $bzimage"
tail -c +$((offset + 1)) "$bzimage" | xz -dc --single-stream >"$work/vmlinux" 2>/dev/null || true
[ "$(head -c 4 "$work/vmlinux" | od -An -c | tr -d ' ')" = "177ELF" ] || fail "no vmlinux in $bzimage"

# Each module after the modules it needs, from the dependencies each .ko names.
find "$tree/kernel" -name '*.ko' >"$work/all"
module_file() {
    local name="$1" file
    file="$(grep -E "/$(echo "$name" | sed 's/[-_]/[-_]/g')\.ko$" "$work/all" | head -n 1)"
    [ -n "$file" ] || fail "no module $name in $package"
    echo "$file"
}
declare -A placed=()
order=()
place() {
    local name="${1//-/_}" file dep
    [ -n "${placed[$name]:-}" ] && return 0
    placed[$name]=1
    file="$(module_file "$name")"
    for dep in $(tr '\0' '\n' <"$file" | sed -n 's/^depends=//p' | tr ',' ' '); do
        place "$dep"
    done
    order+=("$file")
}
for module in "${modules[@]}"; do
    place "$module"
done

initramfs="$work/initramfs"
mkdir -p "$initramfs/bin" "$initramfs/modules"
cp /bin/busybox "$initramfs/bin/busybox"
cp "$here/init" "$initramfs/init"
chmod 755 "$initramfs/init"
for file in "${order[@]}"; do
    cp "$file" "$initramfs/modules/"
    basename "$file" >>"$initramfs/modules/order"
done
(cd "$initramfs" && find . | busybox cpio -o -H newc 2>/dev/null | gzip -1) >"$work/initramfs.gz"

mkdir -p "$dir"
mv "$work/vmlinux" "$work/initramfs.gz" "$dir/"
echo "$release" >"$dir/release"
touch "$dir/done"
echo "$dir"
