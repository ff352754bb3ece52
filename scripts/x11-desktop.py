#!/usr/bin/python3
"""What the Windows package test does on the X display beyond xdotool's keys and clicks.

    x11-desktop.py screenshot WINDOW OUT.png   the screen where the window stands, as shown
                                               (with any window over it), to a PNG
    x11-desktop.py drop WINDOW FILE            drags FILE from a file manager onto the window's
                                               middle and drops it there (the XDND protocol)
    x11-desktop.py clipboard TEXT              holds TEXT on the clipboard until a program
                                               pastes it (prints "ready" once it holds it)

WINDOW is an X window id, as `xdotool search` prints it, or "root" for the whole screen.
Needs python3-xlib.
"""
import struct
import sys
import time
import zlib
from pathlib import Path
from urllib.parse import quote

from Xlib import X, Xatom, display
from Xlib.protocol import event


def window_on_screen(d, wid):
    """The window and its rectangle in root coordinates."""
    number = d.screen().root.id if wid == "root" else int(wid, 0)
    window = d.create_resource_object("window", number)
    geometry = window.get_geometry()
    origin = window.translate_coords(d.screen().root, 0, 0)
    return window, -origin.x, -origin.y, geometry.width, geometry.height


def screenshot(wid, out):
    d = display.Display()
    root = d.screen().root
    _, x, y, width, height = window_on_screen(d, wid)
    screen = root.get_geometry()
    x, y = max(x, 0), max(y, 0)
    width, height = min(width, screen.width - x), min(height, screen.height - y)
    image = root.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF)
    data = image.data
    stride = len(data) // height
    rows = []
    for row in range(height):
        line = data[row * stride:row * stride + 4 * width]
        # 32 bits a pixel, blue first.
        rgb = bytearray(3 * width)
        rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]
        rows.append(b"\0" + bytes(rgb))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body)))

    Path(out).write_bytes(b"\x89PNG\r\n\x1a\n"
                          + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                          + chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
                          + chunk(b"IEND", b""))


def drop(wid, path):
    d = display.Display()
    root = d.screen().root
    atom = d.intern_atom
    target, x, y, width, height = window_on_screen(d, wid)
    aware = target.get_full_property(atom("XdndAware"), Xatom.ATOM)
    if aware is None or not aware.value:
        sys.exit("the window takes no drops (no XdndAware)")
    version = min(5, aware.value[0])
    uri_list = atom("text/uri-list")
    uri = ("file://" + quote(str(Path(path).resolve())) + "\r\n").encode()

    source = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
    source.set_selection_owner(atom("XdndSelection"), X.CurrentTime)
    d.sync()

    def send(kind, *data):
        message = event.ClientMessage(window=target, client_type=atom(kind),
                                      data=(32, (list(data) + [0] * 5)[:5]))
        target.send_event(message, propagate=False)
        d.flush()

    point = ((x + width // 2) << 16) | (y + height // 2)
    send("XdndEnter", source.id, version << 24, uri_list)
    send("XdndPosition", source.id, 0, point, X.CurrentTime, atom("XdndActionCopy"))

    dropped = False
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        if not d.pending_events():
            time.sleep(0.02)
            continue
        e = d.next_event()
        if e.type == X.SelectionRequest:
            # The target asks for the dragged data: the file's URI.
            reply_property = e.property or e.target
            if e.target == uri_list:
                e.requestor.change_property(reply_property, uri_list, 8, uri)
            else:
                reply_property = X.NONE
            notice = event.SelectionNotify(time=e.time, requestor=e.requestor,
                                           selection=e.selection, target=e.target,
                                           property=reply_property)
            e.requestor.send_event(notice)
            d.flush()
        elif e.type == X.ClientMessage and e.client_type == atom("XdndStatus"):
            if not dropped:
                if not e.data[1][1] & 1:
                    sys.exit("the window refuses the drop")
                send("XdndDrop", source.id, 0, X.CurrentTime)
                dropped = True
        elif e.type == X.ClientMessage and e.client_type == atom("XdndFinished"):
            return
    sys.exit("the drop was not finished in time")


def offer_clipboard(text, seconds):
    """Holds TEXT on the clipboard, as a program that copied it would, until a program has taken
    it (or SECONDS have passed)."""
    d = display.Display()
    atom = d.intern_atom
    clipboard, utf8, targets = atom("CLIPBOARD"), atom("UTF8_STRING"), atom("TARGETS")
    owner = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
    owner.set_selection_owner(clipboard, X.CurrentTime)
    d.sync()
    print("ready", flush=True)
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not d.pending_events():
            time.sleep(0.02)
            continue
        e = d.next_event()
        if e.type != X.SelectionRequest:
            continue
        reply_property = e.property or e.target
        taken = False
        if e.target == targets:
            e.requestor.change_property(reply_property, Xatom.ATOM, 32, [targets, utf8])
        elif e.target == utf8:
            e.requestor.change_property(reply_property, utf8, 8, text.encode())
            taken = True
        else:
            reply_property = X.NONE
        e.requestor.send_event(event.SelectionNotify(
            time=e.time, requestor=e.requestor, selection=e.selection, target=e.target,
            property=reply_property))
        d.flush()
        if taken:
            time.sleep(0.5)
            return
    sys.exit("nothing took the text from the clipboard")


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "screenshot":
        screenshot(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "drop":
        drop(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "clipboard":
        offer_clipboard(sys.argv[2], 30)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
