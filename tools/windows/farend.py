#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The far ends of COM1 and COM2 for the tests under Wine.

Usage: farend.py PREFIX EXCHANGE, with no Wine program running in PREFIX.

Makes a pseudo-terminal for each, links the Wine prefix's dosdevices/com1
and com2 to their device ends, and links every other comN (up to com256) to
a path that does not exist, so no program in the prefix can reach a real
serial port. Wine's mount manager links the machine's serial ports anew each
time the prefix starts, unless the prefix's registry names the device of
each COM port (HKLM\Software\Wine\Ports): COM1 and COM2 are named there
too, and every other COM port is named as none. Then it serves an exchange folder the tests read and write
(tests/support/portline_windows.cpp): what arrives on the line of COM<N> is
appended to line<N>.rx (a name such as com1.rx is the
device COM1 itself to Windows); each file line<N>.tx.* (in name order) is written to
the line and then deleted. It prints "ready" once all is in place and runs
until its standard input closes.
"""
import os
import select
import sys
import tty

PORTS = (1, 2)
HIGHEST_COM = 256
# Wine's mount manager takes COM1 to COM255 from the registry; COM256 it
# keeps for the machine's first serial port that no entry names.
HIGHEST_REGISTRY_COM = 255
# The tests' missing port (tests/support/portline_windows.cpp).
MISSING_COM = 299


def main():
    prefix, exchange = sys.argv[1], sys.argv[2]
    dosdevices = os.path.join(prefix, "dosdevices")
    for entry in os.listdir(dosdevices):
        if entry.lower().startswith("com"):
            os.unlink(os.path.join(dosdevices, entry))
    lines = {}
    for port in PORTS:
        far, device = os.openpty()
        # Raw from the start: nothing the far end writes is echoed back.
        tty.setraw(device)
        os.set_blocking(far, False)
        # The device end stays open here, so the far end stays readable
        # while no program holds the port.
        lines[port] = (far, device)
        os.symlink(os.ttyname(device), os.path.join(dosdevices, "com%d" % port))
        open(os.path.join(exchange, "line%d.rx" % port), "wb").close()
    nowhere = os.path.join(os.path.abspath(exchange), "no-such-device")
    for port in list(range(1, HIGHEST_COM + 1)) + [MISSING_COM]:
        if port not in lines:
            os.symlink(nowhere, os.path.join(dosdevices, "com%d" % port))
    devices = {port: os.ttyname(device) for port, (_, device) in lines.items()}
    name_ports(os.path.join(prefix, "system.reg"), devices, nowhere)
    print("ready", flush=True)

    by_far = {far: port for port, (far, _) in lines.items()}
    watched = list(by_far) + [sys.stdin.fileno()]
    while True:
        readable, _, _ = select.select(watched, [], [], 0.002)
        if sys.stdin.fileno() in readable and not os.read(sys.stdin.fileno(), 4096):
            return
        for far in readable:
            if far in by_far:
                receive(exchange, by_far[far], far)
        for port, (far, _) in lines.items():
            send(exchange, port, far)


def name_ports(registry, devices, nowhere):
    """Names each COM port's device in the registry: ours, or one that does not exist.

    An empty name would make Wine open a device of its own for the port.
    """
    values = ['"COM%d"="%s"' % (port, devices.get(port, nowhere)) for port in range(1, HIGHEST_REGISTRY_COM + 1)]
    with open(registry, encoding="utf-8") as file:
        lines = file.read().split("\n")
    header = next((i for i, line in enumerate(lines) if line.startswith("[Software\\\\Wine\\\\Ports]")), None)
    if header is None:
        lines += ["", "[Software\\\\Wine\\\\Ports]"]
        header = len(lines) - 1
    after = header + 1
    while after < len(lines) and lines[after].startswith("#"):
        after += 1
    # Values the prefix held before for these ports go; ours take their place.
    end = after
    while end < len(lines) and lines[end].strip():
        end += 1
    kept = [line for line in lines[after:end] if not line.upper().startswith('"COM')]
    lines[after:end] = kept + values
    with open(registry, "w", encoding="utf-8") as file:
        file.write("\n".join(lines))


def receive(exchange, port, far):
    try:
        data = os.read(far, 65536)
    except BlockingIOError:
        return
    with open(os.path.join(exchange, "line%d.rx" % port), "ab") as rx:
        rx.write(data)


def send(exchange, port, far):
    prefix = "line%d.tx." % port
    names = sorted(n for n in os.listdir(exchange) if n.startswith(prefix) and not n.endswith(".part"))
    for name in names:
        path = os.path.join(exchange, name)
        with open(path, "rb") as tx:
            data = tx.read()
        while data:
            try:
                data = data[os.write(far, data):]
            except BlockingIOError:
                select.select([], [far], [], 0.01)
        os.unlink(path)


if __name__ == "__main__":
    main()
