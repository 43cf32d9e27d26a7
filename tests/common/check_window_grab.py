"""Checks an xwd grab of scanfield's window: 640x480 (scale 2; the pixel look
shows 320x200 at 2x2, letter-boxed) and every pixel a colour of scanfield's
palette, with the glowing field showing."""
import struct
import sys


def palette():
    """scanfield's colours as the window shows them (6-bit scaled to 8)."""
    def scale(v):
        v &= 63
        return (v << 2) | (v >> 4)
    colours = {(0, 0, 0)}
    for i in range(31):
        colours.add((scale(round(i * 7 / 5)), 0, 0))
    for i in range(41):
        colours.add((scale(60), scale(round(i * 6 / 5)), 0))
    for i in range(121):
        colours.add((scale(60), scale(60), scale(round(i * 3 / 5))))
    return colours


def main(path):
    data = open(path, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    ncolours = fields[19]
    if (width, height) != (640, 480):
        sys.exit(f"window is {width}x{height}, not 640x480")
    if bits_per_pixel != 32:
        sys.exit(f"unexpected {bits_per_pixel} bits per pixel")
    start = header_size + 12 * ncolours
    known = palette()
    lit = 0
    strangers = set()
    for y in range(height):
        row = data[start + y * bytes_per_line: start + y * bytes_per_line + 4 * width]
        for x in range(width):
            p = row[4 * x: 4 * x + 4]
            b, g, r = (p[0], p[1], p[2]) if byte_order == 0 else (p[3], p[2], p[1])
            if (r, g, b) != (0, 0, 0):
                lit += 1
            if (r, g, b) not in known:
                strangers.add((r, g, b))
    if strangers:
        sys.exit(f"colours not in the palette: {sorted(strangers)[:5]}")
    if lit < 2000:
        sys.exit(f"only {lit} lit pixels: the field is not shown")
    print(f"window 640x480, {lit} lit pixels, all in the palette")


if __name__ == "__main__":
    main(sys.argv[1])
