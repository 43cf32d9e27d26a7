"""Checks an xwd grab of scanfield's window in the watch test: `old`, its own
palette; `new`, the palette after the test's edit, which makes the red ramp
a blue one (the edit's colours show, the old reds are gone)."""
import sys

from check_window_grab import check, palette, scale


def edited_palette():
    reds = {(scale(round(i * 7 / 5)), 0, 0) for i in range(1, 31)}
    blues = {(0, 0, scale(round(i * 7 / 5))) for i in range(31)}
    return (palette() - reds) | blues


def main(path, which):
    if which not in ("old", "new"):
        sys.exit(f"usage: check_watch_grab.py GRAB.xwd old|new, not '{which}'")
    check(path, palette() if which == "old" else edited_palette())


if __name__ == "__main__":
    main(*sys.argv[1:])
