#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tests/realdrivers/guest/image.sh makes the guest's image from a kernel package packed
# as Debian 12 packs it (modules as .ko under /lib/modules, an XZ vmlinux)
# and as Debian 13 does (.ko.xz and .ko.zst under /usr/lib/modules, virtio
# built in, a zstd vmlinux); it fails on a package it cannot use, saying why.
# The packages are small ones made here, given to image.sh by an apt-cache
# and an apt-get that stand in for the real ones; nothing is downloaded.
#   image-packages.sh
set -uo pipefail
image_sh="$(cd "$(dirname "$0")/../../tests/realdrivers/guest" && pwd)/image.sh"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0
passes=0
pass() {
    echo "PASS: $1"
    passes=$((passes + 1))
}
failed() {
    echo "FAIL: $1"
    failures=$((failures + 1))
}

# le32 VALUE: four bytes, little-endian.
le32() {
    local value="$1"
    # shellcheck disable=SC2059
    printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $((value & 255)) $((value >> 8 & 255)) \
        $((value >> 16 & 255)) $((value >> 24 & 255)))"
}

# bzimage OUT PAYLOAD: a bzImage with one setup sector whose header says
# where PAYLOAD lies, with its unpacked size after it as the kernel's build
# appends it, and code after that.
bzimage() {
    local out="$1" payload="$2" length
    length=$(($(stat -c %s "$payload") + 4))
    head -c 1024 /dev/zero >"$out"
    poke() { dd of="$out" bs=1 seek=$(($1)) conv=notrunc status=none; }
    printf '\001' | poke 0x1f1
    printf 'HdrS\017\002' | poke 0x202
    le32 64 | poke 0x248
    le32 "$length" | poke 0x24c
    {
        head -c 64 /dev/zero
        cat "$payload"
        le32 "$(stat -c %s "$scratch/vmlinux")"
        printf 'the decompressor'
    } >>"$out"
}

# module FILE DEPENDS: a module's file as image.sh reads it, its .modinfo
# naming what it depends on.
module() {
    mkdir -p "$(dirname "$1")"
    printf '\177ELF...\000license=GPL\000depends=%s\000name=%s\000' "$2" "$(basename "${1%%.ko*}")" >"$1"
}

printf '\177ELF a kernel' >"$scratch/vmlinux"

# package NAME LAYOUT: linux-image-NAME, packed as LAYOUT (12 or 13) is,
# in $scratch/debs.
package() {
    local name="$1" layout="$2" root="$scratch/root-$1" tree
    rm -rf "$root"
    mkdir -p "$root/DEBIAN" "$root/boot" "$scratch/debs"
    printf 'Package: linux-image-%s\nVersion: 1\nArchitecture: all\nMaintainer: tests <tests@invalid>\nDescription: kernel\n' \
        "$name" >"$root/DEBIAN/control"
    if [ "$layout" = 12 ]; then
        tree="$root/lib/modules/$name"
        module "$tree/kernel/drivers/virtio/virtio.ko" ""
        module "$tree/kernel/drivers/virtio/virtio_ring.ko" virtio
        module "$tree/kernel/drivers/virtio/virtio_pci.ko" virtio_ring,virtio
        module "$tree/kernel/drivers/char/virtio_console.ko" virtio,virtio_ring
        module "$tree/kernel/net/9p/9pnet.ko" ""
        module "$tree/kernel/net/9p/9pnet_virtio.ko" 9pnet,virtio_ring,virtio
        module "$tree/kernel/fs/9p/9p.ko" 9pnet
        module "$tree/kernel/drivers/usb/common/usb-common.ko" ""
        module "$tree/kernel/drivers/usb/core/usbcore.ko" usb-common
        module "$tree/kernel/drivers/usb/host/xhci-hcd.ko" usbcore
        module "$tree/kernel/drivers/usb/host/xhci-pci.ko" xhci-hcd,usbcore
        module "$tree/kernel/drivers/usb/serial/usbserial.ko" usbcore
        module "$tree/kernel/drivers/usb/serial/ftdi_sio.ko" usbserial,usbcore
        printf 'kernel/drivers/tty/serial/8250/8250.ko\n' >"$tree/modules.builtin"
        xz -c "$scratch/vmlinux" >"$scratch/payload"
    else
        tree="$root/usr/lib/modules/$name"
        module "$tree/kernel/net/9p/9pnet.ko" ""
        module "$tree/kernel/net/9p/9pnet_virtio.ko" 9pnet
        module "$tree/kernel/fs/9p/9p.ko" 9pnet
        module "$tree/kernel/drivers/usb/common/usb-common.ko" ""
        module "$tree/kernel/drivers/usb/core/usbcore.ko" usb-common
        module "$tree/kernel/drivers/usb/host/xhci-hcd.ko" usbcore
        module "$tree/kernel/drivers/usb/host/xhci-pci.ko" xhci-hcd,usbcore
        module "$tree/kernel/drivers/usb/serial/usbserial.ko" usbcore
        module "$tree/kernel/drivers/usb/serial/ftdi_sio.ko" usbserial,usbcore
        find "$tree/kernel" -name '*.ko' -print0 | while IFS= read -r -d '' file; do
            case "$file" in
                */usbserial.ko) zstd -q --rm "$file" ;;
                *) xz "$file" ;;
            esac
        done
        printf '%s\n' kernel/drivers/virtio/virtio.ko kernel/drivers/virtio/virtio_ring.ko \
            kernel/drivers/virtio/virtio_pci.ko kernel/drivers/char/virtio_console.ko >"$tree/modules.builtin"
        zstd -q -c "$scratch/vmlinux" >"$scratch/payload"
    fi
    bzimage "$root/boot/vmlinuz-$name" "$scratch/payload"
    build "$name"
}

# build NAME: linux-image-NAME's .deb from its folder.
build() {
    dpkg-deb -Znone --root-owner-group -b "$scratch/root-$1" "$scratch/debs/linux-image-$1_1_all.deb" >/dev/null
}

# The stand-ins: apt-cache names linux-image-$KERNEL, apt-get download
# copies its package from $scratch/debs.
mkdir -p "$scratch/bin"
cat >"$scratch/bin/apt-cache" <<EOF
#!/bin/sh
[ -n "\${APT_FAILS:-}" ] && { echo "E: the package lists are broken" >&2; exit 100; }
echo linux-image-amd64
echo "  Depends: linux-image-\$KERNEL"
EOF
cat >"$scratch/bin/apt-get" <<EOF
#!/bin/sh
for word; do package="\$word"; done
cp "$scratch/debs/\${package}_1_all.deb" .
EOF
chmod +x "$scratch/bin/apt-cache" "$scratch/bin/apt-get"

# make KERNEL [PATH]: image.sh on linux-image-KERNEL; its output in
# $scratch/out, its status in $status.
make_image() {
    KERNEL="$1" XDG_CACHE_HOME="$scratch/cache" PATH="$scratch/bin:${2:-$PATH}" \
        "$image_sh" >"$scratch/out" 2>"$scratch/err"
    status=$?
}

# works NAME KERNEL ORDER: image.sh makes the image, its initramfs loads
# the modules in ORDER (their names with "_" for "-"), each unpacked, and
# the vmlinux is the one packed.
works() {
    local name="$1" kernel="$2" order="$3" dir unpacked=yes file loaded
    make_image "$kernel"
    dir="$(cat "$scratch/out")"
    if [ "$status" -ne 0 ] || [ ! -f "$dir/done" ]; then
        failed "$name (status $status): $(cat "$scratch/err")"
        return
    fi
    rm -rf "$scratch/initramfs"
    mkdir "$scratch/initramfs"
    (cd "$scratch/initramfs" && gzip -dc "$dir/initramfs.gz" | busybox cpio -i 2>/dev/null)
    for file in "$scratch/initramfs"/modules/*.ko; do
        [ "$(head -c 4 "$file")" = $'\177ELF' ] || unpacked=no
    done
    loaded="$(tr '\n-' ' _' <"$scratch/initramfs/modules/order")"
    if [ "$loaded" != "$order" ]; then
        failed "$name: the modules load as $loaded"
    elif [ "$unpacked" != yes ]; then
        failed "$name: a module in the initramfs is still packed"
    elif ! cmp -s "$dir/vmlinux" "$scratch/vmlinux"; then
        failed "$name: the vmlinux is not the one packed"
    elif [ "$(cat "$dir/release")" != "$kernel" ]; then
        failed "$name: the image names the release $(cat "$dir/release")"
    else
        pass "$name"
    fi
}

# refused NAME TEXT KERNEL [PATH]: image.sh fails, saying TEXT, and leaves
# no image behind.
refused() {
    local name="$1" text="$2"
    make_image "$3" "${4:-}"
    if [ "$status" -eq 0 ] || ! grep -qF -- "$text" "$scratch/err" ||
        [ -n "$(find "$scratch/cache" -name "done")" ]; then
        failed "$name (status $status): $(cat "$scratch/err")"
    else
        pass "$name"
    fi
}

package 12.0-test 12
works "Debian 12's package: .ko under /lib/modules, XZ vmlinux" 12.0-test \
    "9pnet.ko 9p.ko virtio.ko virtio_ring.ko 9pnet_virtio.ko virtio_pci.ko virtio_console.ko usb_common.ko usbcore.ko xhci_hcd.ko xhci_pci.ko usbserial.ko ftdi_sio.ko "
package 13.0-test 13
works "Debian 13's package: .ko.xz and .ko.zst under /usr/lib/modules, virtio built in, zstd vmlinux" \
    13.0-test "9pnet.ko 9p.ko 9pnet_virtio.ko usb_common.ko usbcore.ko xhci_hcd.ko xhci_pci.ko usbserial.ko ftdi_sio.ko "
rm -rf "${scratch:?}/cache"

APT_FAILS=1 refused "package lists that cannot be read" "no linux-image-amd64 in the package lists" 12.0-test
refused "a package that cannot be downloaded" "cannot download linux-image-9-gone" 9-gone

package 9-no-ftdi 13
find "$scratch/root-9-no-ftdi" -name 'ftdi_sio.ko*' -delete
build 9-no-ftdi
refused "a module neither in the package nor built in" \
    "linux-image-9-no-ftdi has no module ftdi_sio, and its kernel has none built in" 9-no-ftdi

package 9-no-modules 12
rm -rf "$scratch/root-9-no-modules/lib"
build 9-no-modules
refused "no modules for the release" "holds no modules for 9-no-modules in /lib/modules or /usr/lib/modules" 9-no-modules

# repack NAME: the package NAME as Debian 13 packs it, with the kernel's
# payload $scratch/other.
repack() {
    local name="$1"
    package "$name" 13
    bzimage "$scratch/root-$name/boot/vmlinuz-$name" "$scratch/other"
    build "$name"
}
gzip -c "$scratch/vmlinux" >"$scratch/other"
repack 9-gzip
refused "a vmlinux packed with gzip" "is packed neither with XZ nor with zstd (it begins 1f8b" 9-gzip
xz -c "$scratch/vmlinux" | head -c 40 >"$scratch/other"
repack 9-cut
refused "an XZ payload cut short" "xz cannot unpack the payload of /boot/vmlinuz-9-cut" 9-cut
printf 'no ELF' | xz -c >"$scratch/other"
repack 9-no-elf
refused "a payload that is no vmlinux" "is no ELF vmlinux (it begins 6e6f2045)" 9-no-elf
package 9-no-header 12
head -c 560 "$scratch/root-9-no-header/boot/vmlinuz-9-no-header" >"$scratch/short"
mv "$scratch/short" "$scratch/root-9-no-header/boot/vmlinuz-9-no-header"
build 9-no-header
refused "a kernel file that ends within its setup header" "cannot read /boot/vmlinuz-9-no-header" 9-no-header

# A PATH with every program of this machine but zstd.
mkdir "$scratch/nozstd"
ln -sf /usr/sbin/* /usr/bin/* "$scratch/nozstd/"
rm "$scratch/nozstd/zstd"
refused "a zstd vmlinux with no zstd" "zstd is missing (Debian package zstd)" 13.0-test "$scratch/nozstd"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
