#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What a Wine prefix holds, for the installer's test (tests/windows/test.sh).

Usage:
  prefixstate.py snapshot PREFIX OUT.json
      records the files and folders of drive_c and every key and value of the
      prefix's registry files (wineserver must have written them out)
  prefixstate.py leftovers PREFIX SNAPSHOT.json [--allow PATH]... MARKER...
      prints what the prefix holds now that the snapshot did not; fails when a
      file or folder other than an allowed one was added, or a registry key or
      value that names a marker (case-insensitive: a name, a product code)
  prefixstate.py values PREFIX KEY
      prints each value of the machine's keys that KEY names (a pattern, as
      Software\\Microsoft\\*), one "key<TAB>name=value" a line: strings as
      they are, numbers in decimal
  prefixstate.py shortcut FILE.lnk
      prints a shortcut's target, description, working folder and icon, one
      "name=value" a line
"""
import fnmatch
import json
import os
import struct
import sys

REGISTRY_FILES = ("system.reg", "user.reg", "userdef.reg")


def files_of(prefix):
    drive = os.path.join(prefix, "drive_c")
    found = []
    for folder, folders, files in os.walk(drive):
        relative = os.path.relpath(folder, drive)
        for name in folders:
            found.append(os.path.normpath(os.path.join(relative, name)) + "/")
        for name in files:
            found.append(os.path.normpath(os.path.join(relative, name)))
    return sorted(found)


def registry_of(prefix):
    """Every key as "file [key]" and every value as "file [key] value", the times left out."""
    entries = set()
    for name in REGISTRY_FILES:
        path = os.path.join(prefix, name)
        if not os.path.exists(path):
            continue
        with open(path, encoding="utf-8", errors="surrogateescape") as file:
            text = file.read().replace("\\\n", "")
        key = None
        for line in text.split("\n"):
            line = line.strip()
            if line.startswith("["):
                key = line[: line.rindex("]") + 1] if "]" in line else line
                entries.add("%s %s" % (name, key))
            elif key and line and not line.startswith("#") and not line.startswith(";"):
                entries.add("%s %s %s" % (name, key, line))
    return sorted(entries)


def snapshot(prefix, out):
    with open(out, "w", encoding="utf-8", errors="surrogateescape") as file:
        json.dump({"files": files_of(prefix), "registry": registry_of(prefix)}, file)


def unescaped(text):
    """A registry file's text as it reads: \\\\, \\" and \\n, and \\x with up to 4 hex digits."""
    out, i = [], 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            following = text[i + 1]
            if following == "x":
                j = i + 2
                while j < len(text) and j < i + 6 and text[j] in "0123456789abcdefABCDEF":
                    j += 1
                if j > i + 2:
                    out.append(chr(int(text[i + 2 : j], 16)))
                    i = j
                    continue
            if following in "\\\"":
                out.append(following)
                i += 2
                continue
            if following == "n":
                out.append("\n")
                i += 2
                continue
        out.append(text[i])
        i += 1
    return "".join(out)


def leftovers(prefix, snapshot_file, arguments):
    allowed, markers = set(), []
    while arguments:
        if arguments[0] == "--allow" and len(arguments) > 1:
            allowed.add(arguments[1])
            arguments = arguments[2:]
        else:
            markers.append(arguments[0].lower())
            arguments = arguments[1:]
    with open(snapshot_file, encoding="utf-8", errors="surrogateescape") as file:
        before = json.load(file)
    faults = 0
    for path in sorted(set(files_of(prefix)) - set(before["files"])):
        if path in allowed:
            print("left by Windows Installer, allowed: C:/%s" % path)
        else:
            print("left behind: C:/%s" % path)
            faults += 1
    for entry in sorted(set(registry_of(prefix)) - set(before["registry"])):
        text = unescaped(entry)
        if any(marker in text.lower() for marker in markers):
            print("left behind in the registry: %s" % text)
            faults += 1
        else:
            print("changed in the registry, not the installer's: %s" % text)
    return 1 if faults else 0


def value_text(raw):
    if raw.startswith('"') or raw.startswith('str(2):"'):
        return unescaped(raw[raw.index('"') + 1 : -1])
    if raw.startswith("dword:"):
        return str(int(raw[6:], 16))
    return raw


def values(prefix, pattern):
    """The values of system.reg's keys (HKEY_LOCAL_MACHINE) whose names match the pattern."""
    for entry in registry_of(prefix):
        name, rest = entry.split(" ", 1)
        if name != "system.reg" or "] " not in rest:
            continue
        key, value = rest[1:].split("] ", 1)
        key = unescaped(key)
        if not fnmatch.fnmatchcase(key.lower(), pattern.lower()):
            continue
        if value.startswith("@="):
            print("%s\t@=%s" % (key, value_text(value[2:])))
        elif value.startswith('"') and '"=' in value:
            value_name, raw = value[1:].split('"=', 1)
            print("%s\t%s=%s" % (key, unescaped(value_name), value_text(raw)))
    return 0


def shortcut(path):
    """The few parts of a shell link (MS-SHLLINK) that the test reads."""
    with open(path, "rb") as file:
        data = file.read()
    if len(data) < 0x4C or struct.unpack_from("<I", data, 0)[0] != 0x4C:
        sys.exit("prefixstate: %s is not a shell link" % path)
    flags = struct.unpack_from("<I", data, 0x14)[0]
    at = 0x4C
    if flags & 0x1:  # HasLinkTargetIDList
        at += 2 + struct.unpack_from("<H", data, at)[0]
    if flags & 0x2:  # HasLinkInfo
        size, header, info_flags = struct.unpack_from("<III", data, at)
        if info_flags & 0x1:  # VolumeIDAndLocalBasePath
            base = struct.unpack_from("<I", data, at + 16)[0]
            end = data.index(b"\0", at + base)
            print("target=%s" % data[at + base : end].decode("cp1252"))
        at += size
    unicode = flags & 0x80
    for bit, name in ((0x4, "description"), (0x8, "relative"), (0x10, "workdir"), (0x20, "arguments"), (0x40, "icon")):
        if flags & bit:
            count = struct.unpack_from("<H", data, at)[0]
            width = 2 if unicode else 1
            raw = data[at + 2 : at + 2 + count * width]
            print("%s=%s" % (name, raw.decode("utf-16-le" if unicode else "cp1252").rstrip("\0")))
            at += 2 + count * width
    return 0


def main():
    command = sys.argv[1] if len(sys.argv) > 1 else ""
    if command == "snapshot" and len(sys.argv) == 4:
        snapshot(sys.argv[2], sys.argv[3])
        return 0
    if command == "leftovers" and len(sys.argv) >= 4:
        return leftovers(sys.argv[2], sys.argv[3], sys.argv[4:])
    if command == "values" and len(sys.argv) == 4:
        return values(sys.argv[2], sys.argv[3])
    if command == "shortcut" and len(sys.argv) == 3:
        return shortcut(sys.argv[2])
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main())
