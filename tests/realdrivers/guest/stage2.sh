#!/bin/sh
# SPDX-License-Identifier: MIT
# The test guest's second stage, PID 1 on the machine's root (read-only over
# 9p): a writable /tmp, /run and /var of its own, the serial devices given to
# the dialout group as udev would, then the command that guestrun left in the
# run share (mounted at /mnt), as the user guestrun names with no
# capabilities, its output in the share. Its exit status goes to the share's
# "status"; then the guest powers off.
bb=/bin/busybox
here="$(dirname "$0")"
share=/mnt

say() {
    echo "visor-guest: $*" >/dev/console
}
off() {
    sync
    $bb poweroff -f
}

mount -t proc proc /proc
mount -t sysfs sysfs /sys
mkdir -p /dev/pts /dev/shm
mount -t devpts -o gid=5,mode=620,ptmxmode=666 devpts /dev/pts
mount -t tmpfs -o mode=1777 tmpfs /dev/shm
mount -t tmpfs -o mode=755 tmpfs /run
# The machine's font cache, kept under the new /var: without it the first
# window of each program builds one, some 15 s under emulation.
if [ -d /var/cache/fontconfig ]; then
    mkdir -p /run/fontconfig
    mount --bind /var/cache/fontconfig /run/fontconfig
fi
mount -t tmpfs -o mode=755 tmpfs /var
mkdir -p /var/cache/fontconfig /var/lock /var/tmp
chmod 1777 /var/tmp /var/lock
if [ -d /run/fontconfig ]; then
    mount --move /run/fontconfig /var/cache/fontconfig
fi
mount -t tmpfs -o mode=1777 tmpfs /tmp
mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000,cache=none run "$share" || {
    say "cannot mount the run share"
    off
}
echo 1 >/proc/sys/kernel/printk

# Serial devices as udev gives them, now and as they come.
dialout="$(sed -n 's/^dialout:[^:]*:\([0-9]*\):.*/\1/p' /etc/group)"
: "${dialout:=20}"
for node in /dev/ttyS* /dev/ttyUSB*; do
    [ -e "$node" ] && chgrp "$dialout" "$node" && chmod 660 "$node"
done
DIALOUT_GID="$dialout" $bb uevent "$here/uevent.sh" &

# The far ends' channel to guestrun.
lines=
for port in /sys/class/virtio-ports/*; do
    [ "$(cat "$port/name" 2>/dev/null)" = visor.lines ] && lines="/dev/${port##*/}"
done

read -r uid gid <"$share/user"
home=/tmp/home
mkdir -p "$home" /tmp/runtime
chown "$uid:$gid" "$home" /tmp/runtime
chmod 700 /tmp/runtime
[ -n "$lines" ] && chown "$uid" "$lines"
say "ready"
env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR=/tmp/runtime LANG=C.UTF-8 \
    VISOR_GUEST_LINES="$lines" \
    setpriv --reuid="$uid" --regid="$gid" --groups="$dialout" --inh-caps=-all --bounding-set=-all \
    --no-new-privs -- /bin/sh "$share/command" >"$share/output" 2>&1 </dev/null
echo "$?" >"$share/status"
off
