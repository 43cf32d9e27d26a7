"""Checks a video recording with ffprobe: it decodes whole, at WIDTHxHEIGHT,
with at least one frame, its frames at least 1/70 s apart (at most 1 ms
less, the container's rounding) and its duration that of its frames.
Usage: check_recording.py FILE WIDTH HEIGHT"""
import json
import subprocess
import sys


def main(path, width, height):
    probe = subprocess.run(
        ["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
         "stream=width,height,codec_name:format=duration:frame=best_effort_timestamp_time",
         "-show_frames", "-of", "json", path], capture_output=True, text=True)
    if probe.returncode != 0 or probe.stderr.strip():
        sys.exit(f"{path}: does not decode cleanly: {probe.stderr.strip()[:300]}")
    info = json.loads(probe.stdout)
    stream = info["streams"][0]
    if (stream["width"], stream["height"]) != (int(width), int(height)):
        sys.exit(f"{path}: {stream['width']}x{stream['height']}, not {width}x{height}")
    starts = [float(f["best_effort_timestamp_time"]) for f in info["frames"]]
    if not starts:
        sys.exit(f"{path}: no frames")
    gaps = [b - a for a, b in zip(starts, starts[1:])]
    if gaps and min(gaps) < 1 / 70 - 0.001:
        sys.exit(f"{path}: frames {min(gaps):.4f} s apart, less than 1/70 s")
    duration = float(info["format"]["duration"])
    end = starts[-1] - starts[0] + 1 / 70
    if abs(duration - end) > 1 / 70:
        sys.exit(f"{path}: lasts {duration:.3f} s, its frames {end:.3f} s")
    print(f"{path}: {len(starts)} frames, {duration:.2f} s, {width}x{height}")


if __name__ == "__main__":
    main(*sys.argv[1:4])
