#!/usr/bin/env python3
"""The application's icon: a photo card (a sky, a sun and two hills in a
white frame) on a rounded teal tile, in a few flat colours.

The drawing is a handful of shapes on a 16 x 16 grid whose straight edges
lie on whole grid lines, so that the 16 px icon is crisp and every larger
one is the same drawing with smoother curves. Writes, with Python's own
library only:
    make_icon.py png SIZE OUT.png    the icon SIZE x SIZE pixels (RGBA)
    make_icon.py svg OUT.svg         the same drawing as a scalable SVG
"""

import struct
import sys
import zlib

GRID = 16.0

# Flat colours (R, G, B).
TILE = (0x1F, 0x5E, 0x78)
CARD = (0xF4, 0xF1, 0xEA)
SKY = (0x8F, 0xD0, 0xF0)
SUN = (0xF6, 0xC3, 0x2C)
FAR_HILL = (0x4E, 0x9A, 0x5A)
NEAR_HILL = (0x2C, 0x6B, 0x3C)

# Shapes in grid units, drawn in this order (later ones on top).
TILE_RECT = (0.0, 0.0, 16.0, 16.0, 3.0)    # left, top, right, bottom, corner radius
CARD_RECT = (2.0, 3.0, 14.0, 13.0, 0.75)
PICTURE_RECT = (3.0, 4.0, 13.0, 12.0)      # the sky; the hills are cut to it
SUN_CIRCLE = (10.5, 6.5, 1.5)              # centre x, y, radius
FAR_HILL_POLY = [(3.0, 12.0), (3.0, 10.0), (6.0, 7.0), (9.0, 10.0), (10.0, 12.0)]
NEAR_HILL_POLY = [(5.0, 12.0), (9.0, 8.0), (13.0, 11.0), (13.0, 12.0)]


def in_round_rect(x, y, r):
    left, top, right, bottom, radius = r
    if x < left or x > right or y < top or y > bottom:
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def in_rect(x, y, r):
    left, top, right, bottom = r
    return left <= x <= right and top <= y <= bottom


def in_circle(x, y, c):
    cx, cy, radius = c
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def in_polygon(x, y, points):
    inside = False
    j = len(points) - 1
    for i in range(len(points)):
        xi, yi = points[i]
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def layers():
    """(colour, test of a grid point) from the bottom up."""
    return [
        (TILE, lambda x, y: in_round_rect(x, y, TILE_RECT)),
        (CARD, lambda x, y: in_round_rect(x, y, CARD_RECT)),
        (SKY, lambda x, y: in_rect(x, y, PICTURE_RECT)),
        (SUN, lambda x, y: in_circle(x, y, SUN_CIRCLE)),
        (FAR_HILL, lambda x, y: in_rect(x, y, PICTURE_RECT) and in_polygon(x, y, FAR_HILL_POLY)),
        (NEAR_HILL, lambda x, y: in_rect(x, y, PICTURE_RECT) and in_polygon(x, y, NEAR_HILL_POLY)),
    ]


def render(size):
    """size x size RGBA pixels, each the mean of n x n samples of the
    drawing (straight premultiplied coverage, then unpremultiplied)."""
    n = 8 if size <= 64 else 4
    scale = GRID / size
    shapes = layers()
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(n):
                y = (py + (sy + 0.5) / n) * scale
                for sx in range(n):
                    x = (px + (sx + 0.5) / n) * scale
                    colour = None
                    for c, test in shapes:
                        if test(x, y):
                            colour = c
                    if colour is not None:
                        acc[0] += colour[0]
                        acc[1] += colour[1]
                        acc[2] += colour[2]
                        acc[3] += 1.0
            covered = acc[3]
            if covered == 0:
                row += b"\0\0\0\0"
            else:
                row += bytes((int(acc[0] / covered + 0.5), int(acc[1] / covered + 0.5),
                              int(acc[2] / covered + 0.5), int(255 * covered / (n * n) + 0.5)))
        rows.append(bytes(row))
    return rows


def write_png(path, size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + row for row in rows)
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as out:
        out.write(png)


def hex_colour(c):
    return "#%02x%02x%02x" % c


def points(poly):
    return " ".join("%g,%g" % p for p in poly)


def write_svg(path):
    tl, tt, tr, tb, trad = TILE_RECT
    cl, ct, cr, cb, crad = CARD_RECT
    pl, pt, pr, pb = PICTURE_RECT
    sx, sy, sr = SUN_CIRCLE
    svg = f"""<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 {GRID:g} {GRID:g}">
  <title>Tervalon</title>
  <defs>
    <clipPath id="picture"><rect x="{pl:g}" y="{pt:g}" width="{pr - pl:g}" height="{pb - pt:g}"/></clipPath>
  </defs>
  <rect x="{tl:g}" y="{tt:g}" width="{tr - tl:g}" height="{tb - tt:g}" rx="{trad:g}" fill="{hex_colour(TILE)}"/>
  <rect x="{cl:g}" y="{ct:g}" width="{cr - cl:g}" height="{cb - ct:g}" rx="{crad:g}" fill="{hex_colour(CARD)}"/>
  <rect x="{pl:g}" y="{pt:g}" width="{pr - pl:g}" height="{pb - pt:g}" fill="{hex_colour(SKY)}"/>
  <circle cx="{sx:g}" cy="{sy:g}" r="{sr:g}" fill="{hex_colour(SUN)}"/>
  <g clip-path="url(#picture)">
    <polygon points="{points(FAR_HILL_POLY)}" fill="{hex_colour(FAR_HILL)}"/>
    <polygon points="{points(NEAR_HILL_POLY)}" fill="{hex_colour(NEAR_HILL)}"/>
  </g>
</svg>
"""
    with open(path, "w", encoding="utf-8") as out:
        out.write(svg)


def main(argv):
    if len(argv) == 4 and argv[1] == "png" and argv[2].isdigit() and 8 <= int(argv[2]) <= 1024:
        size = int(argv[2])
        write_png(argv[3], size, render(size))
        return 0
    if len(argv) == 3 and argv[1] == "svg":
        write_svg(argv[2])
        return 0
    sys.stderr.write("usage: make_icon.py png SIZE OUT.png | make_icon.py svg OUT.svg\n")
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
