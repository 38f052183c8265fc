"""A small, strict PNG reader for the tests: it checks every chunk's CRC and
undoes the row filters, so a writer's mistake cannot hide behind a lenient
decoder."""

import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


class PngError(Exception):
    pass


def chunks(data):
    if not data.startswith(SIGNATURE):
        raise PngError("no PNG signature")
    pos = len(SIGNATURE)
    while pos < len(data):
        if pos + 8 > len(data):
            raise PngError("truncated chunk header")
        (length,) = struct.unpack(">I", data[pos : pos + 4])
        tag = data[pos + 4 : pos + 8]
        body = data[pos + 8 : pos + 8 + length]
        if len(body) != length or pos + 12 + length > len(data):
            raise PngError("truncated %r chunk" % tag)
        (crc,) = struct.unpack(">I", data[pos + 8 + length : pos + 12 + length])
        if zlib.crc32(tag + body) != crc:
            raise PngError("bad CRC in %r chunk" % tag)
        yield tag, body
        pos += 12 + length
        if tag == b"IEND":
            if pos != len(data):
                raise PngError("data after IEND")
            return
    raise PngError("no IEND chunk")


def header(data):
    """(width, height, bit depth, colour type, interlace) from IHDR."""
    tag, body = next(chunks(data))
    if tag != b"IHDR" or len(body) != 13:
        raise PngError("first chunk is not IHDR")
    w, h, depth, ctype, _comp, _filt, interlace = struct.unpack(">IIBBBBB", body)
    return w, h, depth, ctype, interlace


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def rgba_rows(data):
    """Decodes an 8-bit RGBA, non-interlaced PNG into rows of bytes."""
    w, h, depth, ctype, interlace = header(data)
    if (depth, ctype, interlace) != (8, 6, 0):
        raise PngError("not 8-bit RGBA non-interlaced")
    idat = b"".join(body for tag, body in chunks(data) if tag == b"IDAT")
    raw = zlib.decompress(idat)
    stride = 4 * w
    if len(raw) != h * (stride + 1):
        raise PngError("image data is %d bytes, expected %d" % (len(raw), h * (stride + 1)))
    rows = []
    prev = bytearray(stride)
    for y in range(h):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if kind == 0:
                pred = 0
            elif kind == 1:
                pred = a
            elif kind == 2:
                pred = b
            elif kind == 3:
                pred = (a + b) // 2
            elif kind == 4:
                pred = _paeth(a, b, c)
            else:
                raise PngError("unknown filter type %d" % kind)
            line[i] = (line[i] + pred) & 0xFF
        rows.append(bytes(line))
        prev = line
    return rows
