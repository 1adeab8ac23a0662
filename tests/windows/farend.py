#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
r"""The far ends of COM1 and COM2 for the tests under Wine.

Usage: farend.py PREFIX EXCHANGE SEEN, with no Wine program running in
PREFIX; SEEN is the path by which Wine sees the folder EXCHANGE.

Makes a pseudo-terminal for each line, holds only its far end, and names its
device end by a link of its own in the exchange folder, device<N>; the Wine prefix's dosdevices/com1
and com2 lead there, and every other comN (up to com256) to a path that does
not exist, so no program in the prefix can reach a real serial port. Wine's
mount manager links the machine's serial ports anew each time the prefix
starts, unless the prefix's registry names the device of each COM port
(HKLM\Software\Wine\Ports): COM1 and COM2 are named there too, by their
device<N> links, and every other COM port is named as none.

Then it serves the exchange folder the tests read and write
(tests/support/portline_windows.cpp):
- what arrives on the line of COM<N> is appended to line<N>.rx (a name such
  as com1.rx is the device COM1 itself to Windows);
- each file line<N>.tx.* (in name order) is written to the line, then deleted;
- a file line<N>.hangup hangs the line up, as an adapter pulled out: the
  far end closes and the device goes; a new pseudo-terminal takes its place behind
  device<N>, as the adapter plugged in again, and the file is deleted.
Each line has modem lines for the line kit's modem-line library, which
tests/windows/test.sh preloads into Wine: their state file
(linekit/modemstate.h), all off as a closed UART's, in the exchange folder,
and line<N>.modem naming it for the tests.

It prints "ready" once all is in place and runs until its standard input
closes.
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


class Line:
    """One port's pseudo-terminal, its device<N> link and its modem lines."""

    def __init__(self, exchange, port):
        self.exchange = exchange
        self.port = port
        self.far, device = os.openpty()
        # Raw from the start: nothing the far end writes is echoed back.
        tty.setraw(device)
        os.set_blocking(self.far, False)
        link = os.path.join(exchange, "device%d" % port)
        os.symlink(os.ttyname(device), link + ".new")
        os.replace(link + ".new", link)
        number = os.fstat(device).st_rdev
        # Only the far end is held, as a terminal on a wire holds its own
        # end: while no program holds the port, the far end hangs up.
        os.close(device)
        name = "tty-%d-%d" % (os.major(number), os.minor(number))
        with open(os.path.join(exchange, name), "w", encoding="ascii") as state:
            state.write("DTR 0 RTS 0 CTS 0 DSR 0 CD 0 RI 0\n")
        with open(os.path.join(exchange, "line%d.modem" % port), "w", encoding="ascii") as named:
            named.write(name)

    def close(self):
        os.close(self.far)

    def readable(self):
        """Whether the far end has bytes, or a program holds the device end to send some."""
        poller = select.poll()
        poller.register(self.far, select.POLLIN)
        events = sum(events for _, events in poller.poll(0))
        return bool(events & select.POLLIN) or not events & select.POLLHUP


def main():
    prefix, exchange, seen = sys.argv[1], sys.argv[2], sys.argv[3]
    dosdevices = os.path.join(prefix, "dosdevices")
    for entry in os.listdir(dosdevices):
        if entry.lower().startswith("com"):
            os.unlink(os.path.join(dosdevices, entry))
    lines = {}
    for port in PORTS:
        lines[port] = Line(exchange, port)
        os.symlink(os.path.join(seen, "device%d" % port), os.path.join(dosdevices, "com%d" % port))
        open(os.path.join(exchange, "line%d.rx" % port), "wb").close()
    nowhere = os.path.join(os.path.abspath(exchange), "no-such-device")
    for port in list(range(1, HIGHEST_COM + 1)) + [MISSING_COM]:
        if port not in lines:
            os.symlink(nowhere, os.path.join(dosdevices, "com%d" % port))
    devices = {port: os.path.join(seen, "device%d" % port) for port in lines}
    name_ports(os.path.join(prefix, "system.reg"), devices, nowhere)
    print("ready", flush=True)

    while True:
        # A line nobody holds would be readable at once, with nothing to read.
        by_far = {line.far: line for line in lines.values() if line.readable()}
        readable, _, _ = select.select(list(by_far) + [sys.stdin.fileno()], [], [], 0.002)
        if sys.stdin.fileno() in readable and not os.read(sys.stdin.fileno(), 4096):
            return
        for far in readable:
            if far in by_far:
                receive(by_far[far])
        for port, line in lines.items():
            send(line)
            hangup = os.path.join(exchange, "line%d.hangup" % port)
            if os.path.exists(hangup):
                line.close()
                lines[port] = Line(exchange, port)
                os.unlink(hangup)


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


def receive(line):
    try:
        data = os.read(line.far, 65536)
    except (BlockingIOError, OSError):
        return
    with open(os.path.join(line.exchange, "line%d.rx" % line.port), "ab") as rx:
        rx.write(data)


def send(line):
    prefix = "line%d.tx." % line.port
    names = sorted(n for n in os.listdir(line.exchange) if n.startswith(prefix) and not n.endswith(".part"))
    for name in names:
        path = os.path.join(line.exchange, name)
        with open(path, "rb") as tx:
            data = tx.read()
        while data:
            try:
                data = data[os.write(line.far, data):]
            except BlockingIOError:
                select.select([], [line.far], [], 0.01)
        os.unlink(path)


if __name__ == "__main__":
    main()
