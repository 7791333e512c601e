#!/usr/bin/env python3
"""Writes a settings file for the program: the default rule with another command.

write-settings.py FILE [--keep-window] WORD...
The words replace "arg_v" (use FILENAME where the archive's name goes); --keep-window
sets "closeWindow" false. Layout as in docs/message-format.md.
"""
import struct
import sys


def field(type_code, name, values):
    out = type_code.encode()[::-1]  # four-character codes are big-endian words
    out += struct.pack("<I", len(name)) + name.encode()
    out += struct.pack("<I", len(values))
    for v in values:
        out += struct.pack("<I", len(v)) + v
    return out


def cstr(text):
    return text.encode() + b"\0"


def main():
    args = sys.argv[1:]
    if not args:
        sys.exit(__doc__)
    path, words = args[0], args[1:]
    close = True
    if words and words[0] == "--keep-window":
        close, words = False, words[1:]
    fields = [
        field("LONG", "compression thread priority", [struct.pack("<i", 5)]),
        field("BPNT", "windowPosition", [struct.pack("<ff", 200.0, 200.0)]),
        field("BOOL", "closeWindow", [bytes([1 if close else 0])]),
        field("CSTR", "file description", [cstr("ZIP compressed file")]),
        field("CSTR", "file variation", [cstr("maximum compression")]),
        field("CSTR", "file mime type", [cstr("application/x-zip-compressed")]),
        field("CSTR", "file extension", [cstr(".zip")]),
        field("CSTR", "arg_v", [cstr(w) for w in words]),
    ]
    body = b"".join(fields)
    header = b"QMSG" + struct.pack("<IIII", 1, 20 + len(body), 0, len(fields))
    with open(path, "wb") as f:
        f.write(header + body)


main()
