#!/usr/bin/env python3
"""Draws the application icons: a deep-teal rounded square carrying a white
speech bubble with a sound wave cut into it.

Only the standard library is used, so anyone can regenerate the files:

    python3 icons/generate_icons.py            # writes next to this script
    python3 icons/generate_icons.py --out DIR  # writes into DIR

Every size is drawn from the same shapes rather than scaled from the largest
one, so small icons stay sharp. Edges are anti-aliased by supersampling: a
pixel whose centre lies well clear of every edge takes one sample, any other
pixel is sampled on a fine grid and averaged. The output is deterministic.
"""

import argparse
import math
import os
import struct
import zlib

# Colours, linear interpolation between top and bottom of the tile.
TEAL_TOP = (0x13, 0x7C, 0x7A)
TEAL_BOTTOM = (0x0A, 0x4E, 0x55)
WHITE = (0xFF, 0xFF, 0xFF)

# Sub-samples per axis for edge pixels.
SUPERSAMPLE = 8


# ---------------------------------------------------------------------------
# Shapes. Every shape works in unit coordinates (0..1 over the icon, y down)
# and returns a signed distance: negative inside, positive outside.


def rounded_box(px, py, cx, cy, hw, hh, r):
    qx = abs(px - cx) - (hw - r)
    qy = abs(py - cy) - (hh - r)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    inside = min(max(qx, qy), 0.0)
    return outside + inside - r


def triangle(px, py, a, b, c):
    def seg(p0, p1):
        ex, ey = p1[0] - p0[0], p1[1] - p0[1]
        wx, wy = px - p0[0], py - p0[1]
        t = min(max((wx * ex + wy * ey) / (ex * ex + ey * ey), 0.0), 1.0)
        return math.hypot(wx - ex * t, wy - ey * t), ex * wy - ey * wx

    d0, s0 = seg(a, b)
    d1, s1 = seg(b, c)
    d2, s2 = seg(c, a)
    d = min(d0, d1, d2)
    inside = (s0 >= 0 and s1 >= 0 and s2 >= 0) or (s0 <= 0 and s1 <= 0 and s2 <= 0)
    return -d if inside else d


class Design:
    """The icon's geometry for one size.

    Small sizes get fewer, bolder wave bars, and their straight edges are
    moved onto pixel boundaries so that the bars stay crisp instead of
    smearing across two pixel columns.
    """

    def __init__(self, size):
        self.size = size
        snap = size <= 48

        def to_grid(v):
            return round(v * size) / size if snap else v

        # Tile: leave a small margin, as desktop icon themes do.
        margin = to_grid(0.0 if size <= 16 else 0.03 if size <= 48 else 0.055)
        self.tile = (0.5, 0.5, 0.5 - margin, 0.5 - margin, 0.225 * (1 - 2 * margin))

        # Bubble body and its tail, bottom left. The tail continues the body's
        # straight left side so the outline has no notch where they meet.
        left, right = to_grid(0.185), to_grid(0.815)
        top, bottom = to_grid(0.22), to_grid(0.69)
        cy = (top + bottom) / 2
        self.bubble = ((left + right) / 2, cy, (right - left) / 2, (bottom - top) / 2, 0.12)
        self.tail = ((left, 0.50), (0.45, bottom - 0.03), (left, 0.80))

        # Sound wave: symmetric bars, tallest in the middle.
        if size <= 24:
            heights = [0.17, 0.30, 0.17]
            width, gap = 0.085, 0.075
        elif size <= 48:
            heights = [0.11, 0.22, 0.32, 0.22, 0.11]
            width, gap = 0.058, 0.042
        else:
            heights = [0.08, 0.17, 0.28, 0.34, 0.28, 0.17, 0.08]
            width, gap = 0.044, 0.034
        count = len(heights)
        if snap:
            # An odd number of bars is centred on whole pixels only when the
            # bar width has the parity of the icon size.
            w = max(1, round(width * size))
            if (w - size) % 2:
                w += 1 if width * size > w else -1
            g = max(1, round(gap * size))
            total = count * w + (count - 1) * g
            x0 = (size - total) // 2
            cy_px = cy * size
            self.bars = []
            for i, h in enumerate(heights):
                hp = max(1, round(h * size))
                if (hp % 2) != (round(2 * cy_px) % 2):
                    hp += 1
                x = x0 + i * (w + g) + w / 2
                self.bars.append((x / size, cy, w / 2 / size, hp / 2 / size, 0.3 * w / size))
        else:
            total = count * width + (count - 1) * gap
            x0 = 0.5 - total / 2 + width / 2
            self.bars = [
                (x0 + i * (width + gap), cy, width / 2, h / 2, width / 2)
                for i, h in enumerate(heights)
            ]

    def distances(self, x, y):
        tile = rounded_box(x, y, *self.tile)
        bubble = min(rounded_box(x, y, *self.bubble), triangle(x, y, *self.tail))
        wave = min(rounded_box(x, y, *b) for b in self.bars)
        return tile, bubble, wave

    def colour(self, x, y):
        """Premultiplied RGBA (floats 0..1) of one sample point."""
        return self.shade(y, self.distances(x, y))

    @staticmethod
    def shade(y, distances):
        """colour() for a point whose distances() are already known."""
        tile, bubble, wave = distances
        if tile > 0:
            return (0.0, 0.0, 0.0, 0.0)
        if bubble <= 0 and wave > 0:
            return (1.0, 1.0, 1.0, 1.0)
        t = min(max((y - 0.05) / 0.9, 0.0), 1.0)
        rgb = [(TEAL_TOP[i] + (TEAL_BOTTOM[i] - TEAL_TOP[i]) * t) / 255.0 for i in range(3)]
        return (rgb[0], rgb[1], rgb[2], 1.0)

    @staticmethod
    def near_edge(distances, reach):
        return any(abs(d) < reach for d in distances)


def render(size):
    """Returns the icon as rows of straight (non-premultiplied) RGBA bytes."""
    design = Design(size)
    px = 1.0 / size
    # Half a pixel diagonal plus slack: beyond it no edge crosses the pixel.
    reach = px * 0.75
    n = SUPERSAMPLE
    offsets = [(i + 0.5) / n for i in range(n)]
    rows = []
    for j in range(size):
        row = bytearray()
        for i in range(size):
            cx, cy = (i + 0.5) * px, (j + 0.5) * px
            # The centre's distances decide the sampling and, for a pixel
            # clear of every edge, its colour too.
            centre = design.distances(cx, cy)
            if design.near_edge(centre, reach):
                acc = [0.0, 0.0, 0.0, 0.0]
                for oy in offsets:
                    for ox in offsets:
                        c = design.colour((i + ox) * px, (j + oy) * px)
                        for k in range(4):
                            acc[k] += c[k]
                acc = [v / (n * n) for v in acc]
            else:
                acc = list(design.shade(cy, centre))
            a = acc[3]
            if a <= 0.0:
                row += b"\0\0\0\0"
                continue
            rgb = [min(max(round(acc[k] / a * 255.0), 0), 255) for k in range(3)]
            row += bytes(rgb + [min(max(round(a * 255.0), 0), 255)])
        rows.append(bytes(row))
    return rows


# ---------------------------------------------------------------------------
# PNG and ICO writers.


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def _filter_row(kind, row, prev, bpp=4):
    out = bytearray(len(row))
    for i, x in enumerate(row):
        a = row[i - bpp] if i >= bpp else 0
        b = prev[i]
        c = prev[i - bpp] if i >= bpp else 0
        pred = (0, a, b, (a + b) // 2, _paeth(a, b, c))[kind]
        out[i] = (x - pred) & 0xFF
    return out


def png_bytes(rows):
    """Encodes rows of RGBA bytes as an 8-bit RGBA (colour type 6) PNG."""
    height = len(rows)
    width = len(rows[0]) // 4
    raw = bytearray()
    prev = bytes(len(rows[0]))
    for row in rows:
        # Pick the filter with the smallest sum of absolute residuals, the
        # usual heuristic; it keeps the files small without a search.
        candidates = [_filter_row(k, row, prev) for k in range(5)]
        kind = min(range(5), key=lambda k: sum(v if v < 128 else 256 - v for v in candidates[k]))
        raw += bytes([kind]) + candidates[kind]
        prev = row

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", ihdr)
        + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        + chunk(b"IEND", b"")
    )


def ico_bytes(images):
    """Packs (size, png) pairs into an ICO whose entries are PNG-compressed."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    directory = b""
    payload = b""
    for size, png in images:
        dim = 0 if size >= 256 else size  # 0 stands for 256 in the directory
        directory += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(png), offset)
        payload += png
        offset += len(png)
    return header + directory + payload


OUTPUTS = {
    "16x16.png": 16,
    "24x24.png": 24,
    "32x32.png": 32,
    "48x48.png": 48,
    "64x64.png": 64,
    "128x128.png": 128,
    "128x128@2x.png": 256,
    "icon.png": 512,
}
ICO_SIZES = [16, 24, 32, 48, 64, 128, 256]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.dirname(os.path.abspath(__file__)))
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)

    cache = {}

    def png_for(size):
        if size not in cache:
            cache[size] = png_bytes(render(size))
        return cache[size]

    for name, size in OUTPUTS.items():
        with open(os.path.join(args.out, name), "wb") as f:
            f.write(png_for(size))
    with open(os.path.join(args.out, "icon.ico"), "wb") as f:
        f.write(ico_bytes([(s, png_for(s)) for s in ICO_SIZES]))


if __name__ == "__main__":
    main()
