#!/usr/bin/env python3
"""Draws the program's icon, a white Q on a green rounded square, into a Windows .ico file.

Each size is drawn on its own from the shapes below, with the stroke widths rounded to whole
pixels, so that the small sizes stay sharp instead of being scaled down from a large picture.

Needs Python 3 alone (its standard library).

usage: scripts/draw-icon.py [OUT.ico]   (default src/window/windows/quenwick.ico)
"""
import math
import struct
import sys
import zlib
from pathlib import Path

SIZES = (16, 20, 24, 32, 40, 48, 64, 256)
GREEN = (0x2E, 0xCC, 0x71)  # the Start Cleaning button's green
EDGE = (0x1E, 0x8C, 0x4E)
WHITE = (0xFF, 0xFF, 0xFF)


def shapes(size):
    """The icon's shapes at one size, in pixels: tests of whether a point is inside."""
    s = float(size)
    stroke = max(2.0, round(s * 0.14))
    edge = max(1.0, round(s / 24))
    radius = s * 0.2

    def rounded_square(inset):
        lo, hi, r = inset, s - inset, max(radius - inset, 0.5)

        def inside(x, y):
            if not (lo <= x <= hi and lo <= y <= hi):
                return False
            cx = min(max(x, lo + r), hi - r)
            cy = min(max(y, lo + r), hi - r)
            return (x - cx) ** 2 + (y - cy) ** 2 <= r * r

        return inside

    # The Q's ring, a little above the middle to leave room for its tail.
    cx, cy = s * 0.48, s * 0.46
    outer = s * 0.33
    inner = outer - stroke

    def ring(x, y):
        d = math.hypot(x - cx, y - cy)
        return inner <= d <= outer

    # The tail: a thick bar from inside the ring out to the lower right.
    ax, ay = cx + outer * 0.15, cy + outer * 0.2
    bx, by = s * 0.84, s * 0.84
    half = stroke / 2

    def tail(x, y):
        dx, dy = bx - ax, by - ay
        t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)
        if t < 0 or t > 1:
            return False
        px, py = ax + t * dx, ay + t * dy
        return math.hypot(x - px, y - py) <= half

    # Painted in this order, each over the ones before.
    return [
        (rounded_square(0), EDGE),
        (rounded_square(edge), GREEN),
        (ring, WHITE),
        (tail, WHITE),
    ]


def render(size):
    """Straight (not premultiplied) RGBA rows, top row first."""
    layers = shapes(size)
    samples = 8 if size <= 64 else 4
    step = 1.0 / samples
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            r = g = b = a = 0.0
            for sy in range(samples):
                y = py + (sy + 0.5) * step
                for sx in range(samples):
                    x = px + (sx + 0.5) * step
                    colour = None
                    for inside, c in layers:
                        if inside(x, y):
                            colour = c
                    if colour is not None:
                        r, g, b, a = r + colour[0], g + colour[1], b + colour[2], a + 1
            n = samples * samples
            if a:
                row += bytes((round(r / a), round(g / a), round(b / a), round(255 * a / n)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def dib(size, rows):
    """A 32-bit icon bitmap: BGRA rows from the bottom up, then an all-clear AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((row[i + 2], row[i + 1], row[i], row[i + 3]))
                      for row in reversed(rows) for i in range(0, len(row), 4))
    mask_row = ((size + 31) // 32) * 4
    return header + pixels + bytes(mask_row * size)


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else \
        Path(__file__).resolve().parent.parent / "src/window/windows/quenwick.ico"
    # PNG for the large size, as Windows has it since Vista; bitmaps for the others, which
    # every reader of icons takes.
    images = [(size, png(size, rows) if size >= 256 else dib(size, rows))
              for size in SIZES for rows in [render(size)]]
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = len(head) + 16 * len(images)
    entries, data = b"", b""
    for size, image in images:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(image), offset + len(data))
        data += image
    out.write_bytes(head + entries + data)


if __name__ == "__main__":
    main()
