"""Prints the results of mode13-bench (Google Benchmark JSON) and of
mode13-startup (JSON) as tables.

usage: bench_table.py BENCH.json [STARTUP.json] [--markdown]

A paired benchmark's ratio to the 64,000-byte memset is the median of its
pairs (a memset sample and a frame sample one after the other), shown with the
lowest and highest pair; a start-up's ratio to /bin/true likewise, per round.
"""
import json
import math
import re
import statistics
import sys
import textwrap

# The most each frame may cost, in memsets (the README's "target").
TARGETS = {"burrow_a": 12, "burrow_b": 12, "barrel_a": 60, "barrel_b": 60, "barrel_c": 50,
           "ripple": 10, "seraph": 25, "globe_bump_r20": 20, "globe_bump_r40": 18,
           "scanfield_without_delay": 25}
# The most a whole ray-traced run may take, in milliseconds.
RUN_TARGETS = {"orbtrace": 60, "orbtrace_fx": 40}
# How a frame benchmark is named in the README.
LABELS = {"globe_bump_r20": "`globe_bump`, radius 20", "globe_bump_r40": "`globe_bump`, radius 40",
          "scanfield_without_delay": "`scanfield` (without its delay)"}
SCALE = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def cpu_name():
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "an unnamed CPU"


def load_bench(path):
    with open(path) as f:
        results = json.load(f)
    runs = {}
    for b in results["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration" or b.get("error_occurred"):
            continue
        b["name"] = re.sub(r"/(iterations:\d+|manual_time)", "", b["name"])
        b["seconds"] = b["real_time"] * SCALE[b["time_unit"]]
        runs[b["name"]] = b
    return results.get("context", {}), runs


def spread(median, low, high, digits):
    return f"{median:.{digits}f} ({low:.{digits}f}-{high:.{digits}f})"


def digits_for(value, significant=3):
    """Decimals that show `value` to about `significant` figures."""
    return max(0, significant - 1 - math.floor(math.log10(abs(value)))) if value else 0


def ratio_text(b, digits=1):
    """The memset ratio with its spread, or '' for an unpaired benchmark."""
    if "x_memset" not in b:
        return ""
    return spread(b["x_memset"], b["x_memset_min"], b["x_memset_max"], digits)


def startup_rows(startup):
    """Per program: medians and spreads of the fresh-process start-up, in ms."""
    rows = {}
    for name, p in startup["programs"].items():
        ratios = [f / t for f, t in zip(p["frames_0"], p["true"])]
        ms = lambda values: [v * 1e3 for v in values]
        rows[name] = {
            "true": ms(p["true"]), "frames_0": ms(p["frames_0"]), "first_frame": ms(p["first_frame"]),
            "ratio": ratios, "resident_mb": p["max_resident_kb"] / 1024}
    return rows


def median_spread(values, digits):
    return spread(statistics.median(values), min(values), max(values), digits)


def program_of(label, names):
    """The program a frame benchmark's label belongs to (the longest name it starts with)."""
    matches = [n for n in names if label == n or label.startswith(n + "_")]
    return max(matches, key=len) if matches else None


def print_console(context, runs, startup):
    print(f"host: {context.get('host_name', '?')}, {cpu_name()}, {context.get('num_cpus', '?')} CPUs, "
          f"load average {', '.join(f'{x:.2f}' for x in context.get('load_avg', [])) or '?'}")
    memset = runs.get("baseline/memset_64000")
    if memset:
        print(f"one 64,000-byte memset, on its own: {memset['seconds'] * 1e6:.3f} us")
    paired = [b["memset_us"] for b in runs.values() if "memset_us" in b]
    if paired:
        print(f"in the pairs, the median memset of each benchmark: {median_spread(paired, 3)} us")
    noise = runs.get("baseline/memset_pairs")
    if noise:
        print(f"a memset against itself, as a paired ratio: {ratio_text(noise, 3)}")
    print(f"\n{'benchmark':36} {'time (ms), median (min-max)':>34} {'x memset, median (min-max)':>30}")
    for name, b in runs.items():
        if name.startswith("baseline/"):
            continue
        t = b["seconds"] * 1e3
        digits = digits_for(t)
        time_text = spread(t, b["min_ms"], b["max_ms"], digits) if "min_ms" in b else f"{t:.{digits}f}"
        extra = ""
        if "startup_in_process_ms" in b:
            extra = f"  start-up in this process {b['startup_in_process_ms']:.2f} ms"
        for counter in ("frames_per_second", "own_rate", "later_us", "x_70fps", "kB_a_second"):
            if counter in b:
                extra += f"  {counter} {b[counter]:.2f}"
        print(f"{name:36} {time_text:>34} {ratio_text(b):>30}{extra}")
    if not startup:
        return
    rows = startup_rows(startup)
    print(f"\nfresh processes, headless, ms, median (min-max) of {len(next(iter(rows.values()))['ratio'])} rounds; "
          f"/bin/true's most resident memory: {startup['true_max_resident_kb'] / 1024:.1f} MB")
    print(f"{'program':12} {'/bin/true':>20} {'--frames 0':>22} {'x /bin/true':>20} {'to first frame':>22} "
          f"{'max resident (MB)':>18}")
    for name, r in rows.items():
        print(f"{name:12} {median_spread(r['true'], 2):>20} {median_spread(r['frames_0'], 2):>22} "
              f"{median_spread(r['ratio'], 1):>20} {median_spread(r['first_frame'], 2):>22} "
              f"{r['resident_mb']:18.1f}")


def print_markdown(context, runs, startup):
    memset = runs.get("baseline/memset_64000")
    noise = runs.get("baseline/memset_pairs")
    load = context.get("load_avg", [])
    where = f"Measured on {cpu_name()} ({context.get('num_cpus', '?')} CPUs"
    where += f", load average {load[0]:.1f} as the run began)" if load else ")"
    paired = [b["memset_us"] for b in runs.values() if "memset_us" in b]
    if paired:
        where += (f"; one 64,000-byte memset took {median_spread(paired, 2)} us (the median of each "
                  "benchmark's pairs, and the lowest and highest of those)")
    elif memset:
        where += f"; one 64,000-byte memset took {memset['seconds'] * 1e6:.2f} us"
    if noise:
        where += f". A memset paired with itself gives {ratio_text(noise, 2)}: the noise in every ratio"
    print(textwrap.fill(where + "."))
    print()
    rows = startup_rows(startup) if startup else {}
    print("| program | frame (ms) | x memset, median (min-max) | target | to first frame (ms) "
          "| `--frames 0` (ms) | x `/bin/true` | max resident (MB) | whole run (ms) |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    labels = [name.split("/")[1] for name in runs
              if name.startswith("frame/") and name.count("/") == 1 and "_fixture" not in name]
    # A program measured in variants (globe_bump's radii) is shown as those only.
    labels = [l for l in labels if not any(o != l and program_of(o, rows) == l for o in labels)]
    order = list(rows)
    labels.sort(key=lambda l: order.index(program_of(l, rows)) if program_of(l, rows) else len(order))
    for label in labels:
        b = runs[f"frame/{label}"]
        program = program_of(label, rows) or label
        whole = runs.get(f"run/{program}")
        t = b["seconds"] * 1e3
        frame_text = f"{t:.{digits_for(t)}f}"
        ratio = "" if whole else ratio_text(b)
        target = TARGETS.get(label, "")
        whole_text = ""
        if whole:
            whole_text = spread(whole["seconds"] * 1e3, whole["min_ms"], whole["max_ms"], 1)
            if program in RUN_TARGETS:
                whole_text += f" (target {RUN_TARGETS[program]:,})"
        r = rows.get(program)
        fresh = ["", "", "", ""]
        if r:
            fresh = [median_spread(r["first_frame"], 1), median_spread(r["frames_0"], 1),
                     median_spread(r["ratio"], 1), f"{r['resident_mb']:.1f}"]
        print(f"| {LABELS.get(label, f'`{label}`')} | {frame_text} | {ratio} | {target} | "
              + " | ".join(fresh) + f" | {whole_text} |")
    if rows:
        trues = [t for r in rows.values() for t in r["true"]]
        print("\n" + textwrap.fill(f"`/bin/true` took {median_spread(trues, 2)} ms started the same way; its most "
                                  f"resident memory, {startup['true_max_resident_kb'] / 1024:.1f} MB, is the floor "
                                  "of that column."))
    poll = runs.get("host/counted_poll")
    upload = runs.get("host/window_upload")
    present = runs.get("host/window_whole_present")
    paced = runs.get("paced/scanfield")
    host = []
    if poll:
        host.append(f"The host adds {poll['seconds'] * 1e6:.2f} us a frame headless.")
    if upload and present:
        host.append("In the window, uploading a frame (the look's picture through the palette, the texture "
                    f"upload) takes {spread(upload['seconds'] * 1e3, upload['min_ms'], upload['max_ms'], 3)} ms, "
                    "and the whole present (upload, render and swap) "
                    f"{spread(present['seconds'] * 1e3, present['min_ms'], present['max_ms'], 2)} ms.")
    if paced:
        host.append(f"`scanfield` paced by its own delay, over 10 s: {paced.get('frames_per_second', 0):.0f} "
                    f"frames a second by the real clock, {paced.get('own_rate', 0):.0f} by its own count.")
    if host:
        print("\n" + textwrap.fill(" ".join(host)))


def main(args):
    markdown = "--markdown" in args
    paths = [a for a in args if a != "--markdown"]
    if not 1 <= len(paths) <= 2:
        raise SystemExit("usage: bench_table.py BENCH.json [STARTUP.json] [--markdown]")
    context, runs = load_bench(paths[0])
    startup = None
    if len(paths) == 2:
        with open(paths[1]) as f:
            startup = json.load(f)
    (print_markdown if markdown else print_console)(context, runs, startup)


if __name__ == "__main__":
    main(sys.argv[1:])
