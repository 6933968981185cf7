#!/usr/bin/env python3
"""Draws the program's icon at the sizes the window, the About box and the desktop use.

The picture: a rounded square running from lime to deep blue, like the window's title bar,
with a white "V" for Valdrake and a small red heart for the health refill. Run it from this
folder to write icons/valdrake-<size>.png and icons/valdrake.ico; the results are committed,
so building needs no Python.
"""
import struct
import zlib

SUPERSAMPLE = 4


def inside_rounded_square(x, y, radius):
    # x, y in 0..1
    cx = min(max(x, radius), 1 - radius)
    cy = min(max(y, radius), 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def inside_polygon(x, y, points):
    inside = False
    j = len(points) - 1
    for i in range(len(points)):
        xi, yi = points[i]
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def inside_heart(x, y):
    # A heart centred at (0.76, 0.76), about 0.28 across.
    u = (x - 0.76) / 0.15
    v = (0.74 - y) / 0.15
    return (u * u + v * v - 1) ** 3 - u * u * v ** 3 <= 0


V_SHAPE = [(0.16, 0.18), (0.36, 0.18), (0.50, 0.62), (0.64, 0.18), (0.84, 0.18),
           (0.58, 0.86), (0.42, 0.86)]


def colour_at(x, y):
    """RGBA of the picture at (x, y), both in 0..1."""
    if not inside_rounded_square(x, y, 0.2):
        return (0, 0, 0, 0)
    if inside_heart(x, y):
        return (220, 20, 30, 255)
    if inside_polygon(x, y, V_SHAPE):
        return (255, 255, 255, 255)
    t = (x + y) / 2
    lime, blue = (0, 255, 0), (10, 36, 106)
    return tuple(int(a + (b - a) * t) for a, b in zip(lime, blue)) + (255,)


def render(size):
    rows = []
    n = SUPERSAMPLE
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(n):
                for sx in range(n):
                    r, g, b, a = colour_at((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            alpha = acc[3] / (n * n)
            if acc[3]:
                row += bytes(int(c / acc[3]) for c in acc[:3]) + bytes([int(alpha)])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(images):
    # An ICO file whose entries are PNG images, as Windows Vista and later read them.
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, data = b"", b""
    for size, image in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
        data += image
    return header + entries + data


def main():
    images = []
    for size in (16, 32, 48, 256):
        image = png(size, render(size))
        with open(f"icons/valdrake-{size}.png", "wb") as out:
            out.write(image)
        images.append((size, image))
    with open("icons/valdrake.ico", "wb") as out:
        out.write(ico(images))


if __name__ == "__main__":
    main()
