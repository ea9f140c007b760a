#!/usr/bin/env python3
"""Writes the seed corpus of the PNG reader's fuzz target: small PNG files of
every colour type and bit depth, interlaced and not, with transparency and a
resolution. Run by hand when the reader changes: python3 make_png_reader_seeds.py DIR"""
import struct
import sys
import zlib
from pathlib import Path


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def sample(x, y, channel, depth):
    top = (1 << depth) - 1
    return ((x * 37 + y * 11 + channel * 101) * 7) % (top + 1)


def pack_row(values, depth):
    if depth == 16:
        return b"".join(struct.pack(">H", v) for v in values)
    if depth == 8:
        return bytes(values)
    out, acc, bits = bytearray(), 0, 0
    for v in values:
        acc = (acc << depth) | v
        bits += depth
        if bits == 8:
            out.append(acc)
            acc, bits = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def raw_image(width, height, ctype, depth, interlace):
    channels = CHANNELS[ctype]
    def rows(xs, ys):
        data = b""
        for y in ys:
            values = [sample(x, y, c, depth if ctype != 3 else depth) for x in xs for c in range(channels)]
            data += bytes([y % 5]) + pack_row(values, depth)
        return data
    if not interlace:
        return rows(range(width), range(height))
    data = b""
    for x0, y0, dx, dy in ADAM7:
        xs, ys = range(x0, width, dx), range(y0, height, dy)
        if len(xs) and len(ys):
            data += rows(xs, ys)
    return data


def png(width, height, ctype, depth, interlace=0, trns=None, phys=None, palette_size=None):
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, ctype, 0, 0, interlace))
    if ctype == 3:
        n = palette_size or (1 << depth)
        out += chunk(b"PLTE", bytes((i * 53 + c * 91) % 256 for i in range(n) for c in range(3)))
    if trns is not None:
        out += chunk(b"tRNS", trns)
    if phys:
        out += chunk(b"pHYs", struct.pack(">IIB", phys, phys, 1))
    out += chunk(b"IDAT", zlib.compress(raw_image(width, height, ctype, depth, interlace), 9))
    return out + chunk(b"IEND", b"")


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else "corpus/png_reader")
    root.mkdir(parents=True, exist_ok=True)
    seeds = {
        "grey1.png": png(19, 7, 0, 1),
        "grey2.png": png(9, 5, 0, 2),
        "grey4_interlaced.png": png(11, 9, 0, 4, 1),
        "grey8_phys.png": png(13, 6, 0, 8, phys=11811),
        "grey16.png": png(5, 4, 0, 16),
        "grey8_trns.png": png(6, 6, 0, 8, trns=struct.pack(">H", 7)),
        "grey_alpha8.png": png(7, 3, 4, 8),
        "grey_alpha16_interlaced.png": png(9, 9, 4, 16, 1),
        "rgb8.png": png(8, 5, 2, 8),
        "rgb16.png": png(4, 4, 2, 16),
        "rgb8_trns.png": png(5, 5, 2, 8, trns=struct.pack(">HHH", 1, 2, 3)),
        "rgba8_interlaced.png": png(10, 10, 6, 8, 1),
        "rgba16.png": png(3, 7, 6, 16),
        "palette1.png": png(17, 3, 3, 1),
        "palette2.png": png(6, 6, 3, 2),
        "palette4_trns.png": png(9, 4, 3, 4, trns=bytes([0, 128, 255])),
        "palette8_short.png": png(12, 3, 3, 8, palette_size=40),
        "wide_row.png": png(300, 1, 2, 8),
    }
    for name, data in seeds.items():
        (root / name).write_bytes(data)


if __name__ == "__main__":
    main()
