#!/usr/bin/env python3
"""Checks the committed icon files and the build-time window icon decoder.

Usage: check_icons.py <source dir> <decoder executable> <decoded icon .cpp>
"""

import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib

# Run from the source tree: leave no compiled-module caches in it.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import png_reader  # noqa: E402

failures = []

# Every PNG the package installs as a theme icon, with its size.
PNGS = [
    ("16x16.png", 16),
    ("24x24.png", 24),
    ("32x32.png", 32),
    ("48x48.png", 48),
    ("64x64.png", 64),
    ("128x128.png", 128),
    ("128x128@2x.png", 256),
    ("icon.png", 512),
]
# Drawing the large ones takes the generator many seconds; the small ones,
# each drawn for its own grid, are where a stale file would show.
REGENERATED_UP_TO = 64


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def read(path):
    with open(path, "rb") as f:
        return f.read()


def check_pngs(icons):
    for name, size in PNGS:
        try:
            w, h, depth, ctype, _ = png_reader.header(read(os.path.join(icons, name)))
            rows = png_reader.rgba_rows(read(os.path.join(icons, name)))
        except (OSError, png_reader.PngError) as e:
            check(False, "%s: %s" % (name, e))
            continue
        check((w, h) == (size, size), "%s is %dx%d, expected %dx%d" % (name, w, h, size, size))
        check((depth, ctype) == (8, 6), "%s is not 8-bit RGBA (depth %d, type %d)" % (name, depth, ctype))
        alphas = {row[i] for row in rows for i in range(3, len(row), 4)}
        # A real icon has opaque pixels, a transparent surround and soft edges.
        check({0, 255} <= alphas and len(alphas) > 2, "%s lacks an anti-aliased shape on a transparent ground" % name)


def check_ico(icons):
    data = read(os.path.join(icons, "icon.ico"))
    check(len(data) >= 6, "icon.ico is shorter than its header")
    reserved, kind, count = struct.unpack("<HHH", data[:6])
    check(reserved == 0 and kind == 1, "icon.ico header is not an icon (%d, %d)" % (reserved, kind))
    check(len(data) >= 6 + 16 * count, "icon.ico directory runs past the file")
    sizes = set()
    spans = []
    for i in range(count):
        w, h, colours, res, planes, bpp, length, offset = struct.unpack(
            "<BBBBHHII", data[6 + 16 * i : 22 + 16 * i]
        )
        w, h = w or 256, h or 256
        label = "icon.ico entry %d (%dx%d)" % (i, w, h)
        if not check(offset >= 6 + 16 * count and offset + length <= len(data), label + " lies outside the file"):
            continue
        spans.append((offset, offset + length))
        image = data[offset : offset + length]
        if image.startswith(png_reader.SIGNATURE):
            try:
                pw, ph, depth, ctype, _ = png_reader.header(image)
                png_reader.rgba_rows(image)
            except png_reader.PngError as e:
                check(False, "%s: %s" % (label, e))
                continue
            check((pw, ph) == (w, h), "%s holds a %dx%d PNG" % (label, pw, ph))
        else:
            # BMP entry: a BITMAPINFOHEADER whose height covers image and mask.
            hsize, bw, bh = struct.unpack("<Iii", image[:12])
            check(hsize == 40 and (bw, bh) == (w, 2 * h), "%s is neither PNG nor a valid BMP" % label)
        check(bpp == 32 and planes in (0, 1), "%s is not 32 bits a pixel" % label)
        sizes.add((w, h))
    spans.sort()
    check(all(a[1] <= b[0] for a, b in zip(spans, spans[1:])), "icon.ico entries overlap")
    for s in (16, 32, 48, 256):
        check((s, s) in sizes, "icon.ico has no %dx%d entry" % (s, s))


def check_regenerates(source):
    """The committed small icons, the default window icon among them, are
    what the generator draws."""
    sys.path.insert(0, os.path.join(source, "icons"))
    import generate_icons

    for name, size in PNGS:
        if size > REGENERATED_UP_TO:
            continue
        check(generate_icons.OUTPUTS.get(name) == size, "generate_icons.py does not write %s" % name)
        try:
            committed = png_reader.rgba_rows(read(os.path.join(source, "icons", name)))
        except (OSError, png_reader.PngError):
            continue  # reported by check_pngs
        check(generate_icons.render(size) == committed, "icons/%s differs from what generate_icons.py draws" % name)


def decoded_bytes(cpp_text):
    m = re.search(r"kDefaultWindowIconRgba\[(\d+)\]\s*=\s*\{(.*?)\};", cpp_text, re.S)
    if not m:
        return None, None
    values = bytes(int(v, 16) for v in re.findall(r"0x([0-9a-fA-F]{2})", m.group(2)))
    return int(m.group(1)), values


def check_decoder(source, decoder, decoded_cpp):
    icons = os.path.join(source, "icons")
    # The build's own output holds exactly the PNG's straight RGBA pixels.
    length, values = decoded_bytes(read(decoded_cpp).decode())
    expected = b"".join(png_reader.rgba_rows(read(os.path.join(icons, "32x32.png"))))
    check(length == 4096 and values == expected, "the decoded window icon is not the PNG's 4096 RGBA bytes")

    with tempfile.TemporaryDirectory() as tmp:
        # 32x32 without an alpha channel (colour type 2).
        rgb = os.path.join(tmp, "rgb.png")
        raw = b"".join(b"\0" + b"\x10\x80\x80" * 32 for _ in range(32))

        def chunk(tag, body):
            return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body))

        with open(rgb, "wb") as f:
            f.write(
                png_reader.SIGNATURE
                + chunk(b"IHDR", struct.pack(">IIBBBBB", 32, 32, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw))
                + chunk(b"IEND", b"")
            )
        garbage = os.path.join(tmp, "garbage.png")
        with open(garbage, "wb") as f:
            f.write(b"not an image at all")

        cases = [
            ("wrong size", os.path.join(icons, "128x128.png"), "32x32"),
            ("no alpha", rgb, "alpha"),
            ("not an image", garbage, ""),
        ]
        for name, path, mention in cases:
            out = os.path.join(tmp, name.replace(" ", "_") + ".cpp")
            run = subprocess.run([decoder, path, out], capture_output=True, text=True)
            check(run.returncode != 0, "decoder accepted an icon with %s" % name)
            check(mention in run.stderr, "decoder's refusal of %s does not say why: %r" % (name, run.stderr))
            check(not os.path.exists(out), "decoder left an output file for an icon with %s" % name)


def main():
    source, decoder, decoded_cpp = sys.argv[1:4]
    check_pngs(os.path.join(source, "icons"))
    check_ico(os.path.join(source, "icons"))
    check_regenerates(source)
    check_decoder(source, decoder, decoded_cpp)
    for f in failures:
        print("FAIL:", f)
    print("icon checks: %d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
