"""Checks xwd grabs of the window_pattern fixture in the window's looks.

  check_looks.py sharp GRAB       checker: every source column and row covers the
                                  same length, with at most one blended pixel
                                  between two, none doubled or missing
  check_looks.py pixel GRAB KX KY checker: each source pixel exactly KX x KY
  check_looks.py crt GREY SHARP   grey in crt: the scan lines' period is the
                                  raster's; mean brightness 0.85..1.15 of sharp's
  check_looks.py beams GRAB N     tall in crt: N beams for each white memory row
  check_looks.py same GRAB PPM N  the picture the CPU draws (window_pattern picture)
                                  centred in the window, every channel within N
                                  levels, black around it
"""
import struct
import sys

WHITE, GREY = 255, 162  # the checker's colours: 63 and 40 of 63


def read_xwd(path):
    """(width, height, rows of (r, g, b) tuples) of a 24/32-bit xwd grab."""
    data = open(path, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    if bits_per_pixel != 32:
        sys.exit(f"{path}: unexpected {bits_per_pixel} bits per pixel")
    start = header_size + 12 * fields[19]
    rows = []
    for y in range(height):
        line = data[start + y * bytes_per_line: start + y * bytes_per_line + 4 * width]
        if byte_order == 0:
            rows.append([(line[i + 2], line[i + 1], line[i]) for i in range(0, 4 * width, 4)])
        else:
            rows.append([(line[i + 1], line[i + 2], line[i + 3]) for i in range(0, 4 * width, 4)])
    return width, height, rows


def four_by_three(width, height):
    """The largest 4:3 area (x, y, w, h) of the window, centred."""
    w, h = (width, width * 3 // 4) if width * 3 // 4 <= height else (height * 4 // 3, height)
    return (width - w) // 2, (height - h) // 2, w, h


def lit_box(rows):
    """The bounding box (x, y, w, h) of the pixels that are not black."""
    ys = [y for y, row in enumerate(rows) if any(p != (0, 0, 0) for p in row)]
    xs = [x for x in range(len(rows[0])) if any(rows[y][x] != (0, 0, 0) for y in ys)]
    return xs[0], ys[0], xs[-1] - xs[0] + 1, ys[-1] - ys[0] + 1


def fail(text):
    sys.exit("FAIL: " + text)


def check_runs(values, count, length, what):
    """values along a line through the middle of source pixels of the checker:
    `count` runs of pure WHITE / GREY alternating, at most one blended value
    between two, each run starting within a pixel of where its source pixel
    starts (source pixel i covers [i * length, (i + 1) * length))."""
    runs = []  # [colour, first, last]
    for i, v in enumerate(values):
        pure = v if v in (WHITE, GREY) else None
        if pure is None:
            continue
        if runs and runs[-1][0] == pure and runs[-1][2] == i - 1:
            runs[-1][2] = i
        else:
            runs.append([pure, i, i])
    if len(runs) != count:
        fail(f"{what}: {len(runs)} runs of pure colour, not {count} (a doubled or missing source pixel)")
    for k, (colour, first, last) in enumerate(runs):
        if k and colour == runs[k - 1][0]:
            fail(f"{what}: source pixels {k - 1} and {k} show the same colour (one missing)")
        if k and first - runs[k - 1][2] - 1 > 1:
            fail(f"{what}: {first - runs[k - 1][2] - 1} blended pixels between source pixels {k - 1} and {k}")
        pure = last - first + 1
        if not length - 2 < pure <= length + 1e-9:
            fail(f"{what}: source pixel {k} is {pure} pixels, a source pixel is {length:.4f}")
        if abs(first - k * length) > 1.0:
            fail(f"{what}: source pixel {k} starts at {first}, not near {k * length:.2f}")


def sharp(path):
    width, height, rows = read_xwd(path)
    x0, y0, w, h = lit_box(rows)
    if (x0, y0, w, h) != four_by_three(width, height):
        fail(f"picture {w}x{h} at ({x0}, {y0}) in a {width}x{height} window is not the largest 4:3 area")
    cw, rh = w / 320, h / 200
    for r in range(200):
        y = y0 + int((r + 0.5) * rh)
        check_runs([rows[y][x][1] for x in range(x0, x0 + w)], 320, cw, f"row {r}")
    for c in range(320):
        x = x0 + int((c + 0.5) * cw)
        check_runs([rows[y][x][1] for y in range(y0, y0 + h)], 200, rh, f"column {c}")
    print(f"sharp {width}x{height}: 320 columns of {cw:.4f} and 200 rows of {rh:.4f} pixels, one blend at most")


def pixel(path, kx, ky):
    width, height, rows = read_xwd(path)
    x0, y0, w, h = lit_box(rows)
    if (w, h) != (320 * kx, 200 * ky):
        fail(f"picture {w}x{h}, not {320 * kx}x{200 * ky} ({kx} x {ky} a pixel)")
    for y in range(h):
        for x in range(w):
            want = WHITE if (x // kx + y // ky) % 2 == 0 else GREY
            if rows[y0 + y][x0 + x] != (want, want, want):
                fail(f"pixel ({x}, {y}) of the picture is {rows[y0 + y][x0 + x]}, not {want}")
    print(f"pixel {width}x{height}: every source pixel exactly {kx}x{ky}")


def luminance(p):
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]


def row_profile(rows, x0, w, y0, h):
    """The mean brightness of each row of the picture over its middle half."""
    return [sum(luminance(p) for p in rows[y0 + y][x0 + w // 4: x0 + 3 * w // 4]) / (w // 2) for y in range(h)]


def strength(profile, period):
    """How strongly the profile repeats with this period (the magnitude of its
    Fourier component, relative to the mean)."""
    import math
    mean = sum(profile) / len(profile)
    re = sum((v - mean) * math.cos(2 * math.pi * i / period) for i, v in enumerate(profile))
    im = sum((v - mean) * math.sin(2 * math.pi * i / period) for i, v in enumerate(profile))
    return 2 * math.hypot(re, im) / len(profile) / mean


def crt(grey_path, sharp_path):
    width, height, rows = read_xwd(grey_path)
    x0, y0, w, h = lit_box(rows)
    # The grey field above the text line (rows 0..90 of the source).
    top = int(h * 90 / 200)
    profile = row_profile(rows, x0, w, y0, top)
    beams = 400 if h >= 1200 else 200
    period = h / beams
    at_raster = strength(profile, period)
    if at_raster < 0.10:
        fail(f"scan-line modulation {at_raster:.3f} of the mean at the raster's period {period:.3f} px (want 0.10+)")
    for other in (period * 0.7, period * 1.4, period * 2, period * 3):
        if other >= 2 and strength(profile, other) > at_raster / 3:
            fail(f"modulation at {other:.2f} px ({strength(profile, other):.3f}) rivals the raster's ({at_raster:.3f})")
    sw, sh, srows = read_xwd(sharp_path)
    sx0, sy0, s_w, s_h = lit_box(srows)
    mean = sum(profile) / len(profile)
    sharp_mean = sum(row_profile(srows, sx0, s_w, sy0, int(s_h * 90 / 200))) / int(s_h * 90 / 200)
    ratio = mean / sharp_mean
    if not 0.85 <= ratio <= 1.15:
        fail(f"crt mean brightness {mean:.1f} is {ratio:.3f} of sharp's {sharp_mean:.1f} (want 0.85..1.15)")
    print(f"crt {width}x{height}: scan lines every {period:.3f} px (modulation {at_raster:.3f}), "
          f"brightness {ratio:.3f} of sharp's")


def beams(path, per_row):
    width, height, rows = read_xwd(path)
    x0, y0, w, h = four_by_three(width, height)
    profile = row_profile(rows, x0, w, y0, h)
    peak = max(profile)
    maxima = [y for y in range(1, h - 1)
              if profile[y] >= 0.5 * peak and profile[y] >= profile[y - 1] and profile[y] > profile[y + 1]]
    # 100 memory rows on the screen, every other one white.
    if len(maxima) != 50 * per_row:
        fail(f"{len(maxima)} bright beams, not {50 * per_row} ({per_row} for each of the 50 white memory rows)")
    row = h / 100
    for y in maxima:
        if int(y / row) % 2:
            fail(f"a bright beam at y {y}, in a black memory row")
    print(f"crt {width}x{height}: {per_row} beams for each white memory row")


def read_ppm(path):
    """(width, height, rows of (r, g, b) tuples) of a binary PPM, maxval 255."""
    data = open(path, "rb").read()
    fields = data.split(maxsplit=4)
    if fields[0] != b"P6" or fields[3] != b"255":
        sys.exit(f"{path}: not a binary PPM of 8-bit channels")
    width, height, pixels = int(fields[1]), int(fields[2]), fields[4]
    if len(pixels) != 3 * width * height:
        sys.exit(f"{path}: {len(pixels)} bytes of pixels, not {3 * width * height}")
    return width, height, [[tuple(pixels[3 * (y * width + x): 3 * (y * width + x) + 3]) for x in range(width)]
                           for y in range(height)]


def same(grab_path, picture_path, bound):
    width, height, rows = read_xwd(grab_path)
    w, h, picture = read_ppm(picture_path)
    x0, y0 = (width - w) // 2, (height - h) // 2
    worst, where, off = 0, None, 0
    for y in range(height):
        for x in range(width):
            inside = x0 <= x < x0 + w and y0 <= y < y0 + h
            want = picture[y - y0][x - x0] if inside else (0, 0, 0)
            d = max(abs(a - b) for a, b in zip(rows[y][x], want))
            off += d > 0
            if d > worst:
                worst, where = d, (x - x0, y - y0, rows[y][x], want)
    if worst > bound:
        x, y, got, want = where
        fail(f"{grab_path}: {off} pixels differ from the CPU's picture, at most {worst} levels "
             f"(want {bound} at most): ({x}, {y}) of the picture is {got}, the CPU's {want}")
    print(f"same {width}x{height}: the {w}x{h} picture as the CPU draws it, "
          f"{off} pixels off by at most {worst} levels (bound {bound})")


if __name__ == "__main__":
    kind = sys.argv[1]
    if kind == "sharp":
        sharp(sys.argv[2])
    elif kind == "pixel":
        pixel(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif kind == "crt":
        crt(sys.argv[2], sys.argv[3])
    elif kind == "beams":
        beams(sys.argv[2], int(sys.argv[3]))
    elif kind == "same":
        same(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    else:
        sys.exit(__doc__)
