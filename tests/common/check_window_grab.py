"""Checks an xwd grab of scanfield's window: 640x480 (scale 2; the pixel look
shows 320x200 at 2x2, letter-boxed) and every pixel a colour of scanfield's
palette, with the glowing field showing."""
import struct
import sys


def scale(v):
    """A 6-bit DAC value as the window shows it, in 8 bits."""
    v &= 63
    return (v << 2) | (v >> 4)


def palette():
    """scanfield's colours as the window shows them."""
    colours = {(0, 0, 0)}
    for i in range(31):
        colours.add((scale(round(i * 7 / 5)), 0, 0))
    for i in range(41):
        colours.add((scale(60), scale(round(i * 6 / 5)), 0))
    for i in range(121):
        colours.add((scale(60), scale(60), scale(round(i * 3 / 5))))
    return colours


def window_pixels(path):
    """The grab's width, height and its pixels as (r, g, b), row by row."""
    data = open(path, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    ncolours = fields[19]
    if bits_per_pixel != 32:
        sys.exit(f"unexpected {bits_per_pixel} bits per pixel")
    start = header_size + 12 * ncolours
    pixels = []
    for y in range(height):
        row = data[start + y * bytes_per_line: start + y * bytes_per_line + 4 * width]
        for x in range(width):
            p = row[4 * x: 4 * x + 4]
            pixels.append((p[2], p[1], p[0]) if byte_order == 0 else (p[1], p[2], p[3]))
    return width, height, pixels


def check(path, known, size=(640, 480)):
    """Exits unless the grab is `size` with every pixel in `known` and the field lit."""
    width, height, pixels = window_pixels(path)
    if (width, height) != size:
        sys.exit(f"window is {width}x{height}, not {size[0]}x{size[1]}")
    lit = sum(1 for p in pixels if p != (0, 0, 0))
    strangers = {p for p in pixels if p not in known}
    if strangers:
        sys.exit(f"colours not in the palette: {sorted(strangers)[:5]}")
    if lit < 2000:
        sys.exit(f"only {lit} lit pixels: the field is not shown")
    print(f"window {width}x{height}, {lit} lit pixels, all in the palette")


def main(path):
    check(path, palette())


if __name__ == "__main__":
    main(sys.argv[1])
