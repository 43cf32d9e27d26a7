"""Checks a PNG's size and colour type from its header; `scanlines` also
decodes it (8-bit RGB) and checks the crt look's raster: the rows' mean
brightness changes from one row to the next by well over a level on average
(blocks of whole rows change only at their edges).
Usage: check_png.py FILE WIDTH HEIGHT indexed|scanlines|any"""
import struct
import sys
import zlib


def rgb_rows(data, width, height):
    """The rows of an 8-bit RGB, non-interlaced PNG, unfiltered."""
    chunks, at = [], 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == b"IDAT":
            chunks.append(data[at + 8:at + 8 + length])
        at += 12 + length
    raw = zlib.decompress(b"".join(chunks))
    stride, rows, previous = width * 3, [], bytearray(width * 3)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        for i in range(stride):
            a = row[i - 3] if i >= 3 else 0
            b = previous[i]
            c = previous[i - 3] if i >= 3 else 0
            if kind == 1:
                row[i] = (row[i] + a) & 255
            elif kind == 2:
                row[i] = (row[i] + b) & 255
            elif kind == 3:
                row[i] = (row[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(row)
        previous = row
    return rows


def main(path, width, height, kind):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        sys.exit(f"{path}: not a PNG")
    w, h, depth, colour = struct.unpack(">IIBB", data[16:26])
    if (w, h) != (int(width), int(height)):
        sys.exit(f"{path}: {w}x{h}, not {width}x{height}")
    if kind == "indexed" and (colour, depth) != (3, 8):
        sys.exit(f"{path}: not 8-bit indexed")
    if kind == "scanlines":
        if (colour, depth, data[28]) != (2, 8, 0):
            sys.exit(f"{path}: not 8-bit RGB")
        means = [sum(row) / len(row) for row in rgb_rows(data, w, h)]
        change = sum(abs(a - b) for a, b in zip(means, means[1:])) / (h - 1)
        if change < 3:
            sys.exit(f"{path}: rows change by {change:.2f} levels on average: no scan lines")
        print(f"{path}: rows change by {change:.2f} levels on average")
    print(f"{path}: {w}x{h}")


if __name__ == "__main__":
    main(*sys.argv[1:5])
