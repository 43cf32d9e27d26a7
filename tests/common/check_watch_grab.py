"""Checks an xwd grab of the watch test's new effect (made by ./run.sh --new
from the template): `old`, the template's own glow colour; `new`, the glow
after the test's edit, which makes it blue. Every pixel is one of that
glow's palette entries (the template's ramp: the glow times a sine level
s / 63, rounded as the program rounds, halves to even) or the white of the
frame count, and the plasma shows."""
import sys

from check_window_grab import check, scale

GLOWS = {"old": (63, 40, 16), "new": (0, 0, 63)}


def ramp(glow):
    colours = {(0, 0, 0), (scale(63), scale(63), scale(63))}
    for s in range(64):
        colours.add(tuple(scale(round(g * s / 63)) for g in glow))
    return colours


def main(path, which):
    if which not in GLOWS:
        sys.exit(f"usage: check_watch_grab.py GRAB.xwd old|new, not '{which}'")
    check(path, ramp(GLOWS[which]))


if __name__ == "__main__":
    main(*sys.argv[1:])
