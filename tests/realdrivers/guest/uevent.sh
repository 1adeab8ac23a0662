#!/bin/sh
# SPDX-License-Identifier: MIT
# Run by busybox uevent in the test guest for each kernel event: a serial
# device that comes (an adapter plugged in) is given to the dialout group,
# as udev gives it on a desktop.
case "$SUBSYSTEM:$ACTION:$DEVNAME" in
    tty:add:ttyS* | tty:add:ttyUSB*)
        chgrp "$DIALOUT_GID" "/dev/$DEVNAME" && chmod 660 "/dev/$DEVNAME"
        ;;
esac
