"""Writes 8-bit PNG files from rows of pixel tuples, with the standard library alone (the asset scripts' one
picture writer).

    write_png(path, rows)   rows: lists of (r, g, b) or (r, g, b, a) tuples, all of one width
"""
import struct
import zlib


def write_png(path, rows):
    height, width, channels = len(rows), len(rows[0]), len(rows[0][0])
    colour_type = {3: 2, 4: 6}[channels]
    raw = b"".join(b"\x00" + bytes(v for px in row for v in px) for row in rows)

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)
