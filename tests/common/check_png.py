"""Checks a PNG's size and colour type from its header.
Usage: check_png.py FILE WIDTH HEIGHT indexed|any"""
import struct
import sys


def main(path, width, height, kind):
    data = open(path, "rb").read(33)
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        sys.exit(f"{path}: not a PNG")
    w, h, depth, colour = struct.unpack(">IIBB", data[16:26])
    if (w, h) != (int(width), int(height)):
        sys.exit(f"{path}: {w}x{h}, not {width}x{height}")
    if kind == "indexed" and (colour, depth) != (3, 8):
        sys.exit(f"{path}: not 8-bit indexed")
    print(f"{path}: {w}x{h}")


if __name__ == "__main__":
    main(*sys.argv[1:5])
