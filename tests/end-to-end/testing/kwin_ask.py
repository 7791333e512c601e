#!/usr/bin/python3
"""Asks a running KWin, over its session bus, what the KWin test needs to know; run as
KWin's user, since its bus takes no one else. Prints JSON on standard output.

  kwin_ask.py window        the active window: its place and size in logical units and
                            its application
  kwin_ask.py screen PATH   writes the screen's pixels at the output's own resolution
                            to PATH (4 bytes a pixel, B G R A), and tells their layout
"""
import json
import os
import sys
import threading

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

TIMEOUT_MS = 60000


def capture(bus, method, options, head=()):
    """Calls one of KWin's screenshot methods; its answer and the pixels it wrote to the
    pipe it is given, read as they come (a picture is larger than a pipe holds)."""
    read, write = os.pipe()
    fds = Gio.UnixFDList.new()
    index = fds.append(write)
    os.close(write)
    pixels = []
    reader = threading.Thread(target=lambda: pixels.append(os.fdopen(read, "rb").read()))
    reader.start()
    signature = "(" + "".join(kind for kind, _ in head) + "a{sv}h)"
    values = tuple(value for _, value in head) + (options, index)
    try:
        answer, _ = bus.call_with_unix_fd_list_sync(
            "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", method,
            GLib.Variant(signature, values), GLib.VariantType("(a{sv})"),
            Gio.DBusCallFlags.NONE, TIMEOUT_MS, fds, None)
    finally:
        # KWin holds the pipe's other end until it has written: once our copy is closed
        # too, the reader sees its end.
        fds = None
    reader.join(TIMEOUT_MS / 1000)
    return answer.unpack()[0], pixels[0] if pixels else b""


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    native = {"native-resolution": GLib.Variant("b", True),
              "include-cursor": GLib.Variant("b", False),
              "include-decoration": GLib.Variant("b", False)}
    if sys.argv[1] == "window":
        # The screenshot of the active window names it; KWin's window details then say
        # where it is.
        shot, _ = capture(bus, "CaptureActiveWindow", native)
        info = bus.call_sync("org.kde.KWin", "/KWin", "org.kde.KWin", "getWindowInfo",
                             GLib.Variant("(s)", (shot["windowId"],)),
                             GLib.VariantType("(a{sv})"), Gio.DBusCallFlags.NONE,
                             TIMEOUT_MS, None).unpack()[0]
        print(json.dumps({key: info.get(key) for key in
                          ("x", "y", "width", "height", "resourceClass", "caption")}))
    elif sys.argv[1] == "screen":
        shot, pixels = capture(bus, "CaptureActiveScreen", native)
        with open(sys.argv[2], "wb") as out:
            out.write(pixels)
        print(json.dumps({key: shot.get(key) for key in
                          ("width", "height", "stride", "format", "scale")}))
    else:
        sys.exit("unknown question " + sys.argv[1])


if __name__ == "__main__":
    main()
