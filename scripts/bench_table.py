"""Prints the results of mode13-bench (Google Benchmark JSON) and of
mode13-startup (JSON) as tables, and keeps them in one results file.

usage: bench_table.py BENCH.json [STARTUP.json] [--markdown]
       bench_table.py RESULTS.json [--markdown]
       bench_table.py BENCH.json STARTUP.json --results RESULTS.json --catalog MODE13_LIST

The results file (bench.sh writes bench/results.json) holds both runs with
the machine, the date and the catalog's programs at the time; the programs'
rows follow the catalog (mode13-list --tsv), in its order.

A paired benchmark's ratio to the 64,000-byte memset is the median of its
pairs (a memset sample and a frame sample one after the other), shown with the
lowest and highest pair; a start-up's ratio to /bin/true likewise, per round.
"""
import datetime
import json
import math
import os
import platform
import re
import statistics
import subprocess
import sys
import textwrap

# The most each frame may cost, in memsets (the README's "target"), by
# benchmark label; a program of the catalog that is missing here has none.
# Each is a share of the figure measured before the last round of speed work
# (x memset on this machine: barrel_c 77.1, barrel_a 51.6, barrel_b 52.0,
# seraph 17.0, globe_bump radius 40 14.2, scanfield 19.9), or that figure
# within the noise where it was only to get no worse (burrow 9.0, ripple 8.1).
TARGETS = {"burrow_a": 9.5, "burrow_b": 9.5, "barrel_a": 34.6, "barrel_b": 34.8, "barrel_c": 46.3,
           "ripple": 8.5, "seraph": 11.9, "globe_bump_r20": 20, "globe_bump_r40": 9.9,
           "scanfield_without_delay": 13.9}
# The most a whole ray-traced run may take, in milliseconds (0.7 of 29 and 34).
RUN_TARGETS = {"orbtrace": 20.3, "orbtrace_fx": 23.8}
# The most a fresh `--frames 0` run may take, in runs of /bin/true.
STARTUP_TARGET = 2.5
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


def catalog_programs(lister):
    """The catalog's programs, in its order: name, whether it is a ray tracer,
    the frame rate it paces itself to (0: none), its effect folder."""
    lines = subprocess.run([lister, "--tsv"], check=True, capture_output=True, text=True).stdout.splitlines()
    programs = []
    for line in lines:
        fields = line.split("\t")
        name, ray_tracer, paced_fps = fields[0], fields[5], fields[6]
        programs.append({"name": name, "ray_tracer": ray_tracer == "1", "paced_fps": int(paced_fps or 0),
                         "folder": fields[11] if len(fields) > 11 else name})
    return programs


def write_results(path, bench_path, startup_path, lister):
    """The one results file: both runs, the machine, the date, the catalog."""
    with open(bench_path) as f:
        bench = json.load(f)
    with open(startup_path) as f:
        startup = json.load(f)
    context = bench.get("context", {})
    results = {
        "date": datetime.date.today().isoformat(),
        "machine": {"cpu": cpu_name(), "cpus": context.get("num_cpus", os.cpu_count()),
                    "system": f"{platform.system()} {platform.release()}",
                    "load_average": context.get("load_avg", [])},
        "programs": catalog_programs(lister),
        # Each benchmark's iteration rows only: the aggregates and the
        # library's own bookkeeping are not read.
        "bench": {"context": context,
                  "benchmarks": [b for b in bench["benchmarks"] if b.get("run_type", "iteration") == "iteration"]},
        "startup": startup,
    }
    temporary = path + ".new"
    with open(temporary, "w") as f:
        json.dump(results, f, indent=1, sort_keys=True)
        f.write("\n")
    os.replace(temporary, path)


def load_results(path):
    """A results file: its context and runs as load_bench gives them, the
    start-up run, the machine, date and programs."""
    with open(path) as f:
        results = json.load(f)
    context, runs = runs_of(results["bench"])
    return context, runs, results["startup"], results


def load_bench(path):
    with open(path) as f:
        return runs_of(json.load(f))


def runs_of(results):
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


def print_console(context, runs, startup, cpu=None):
    print(f"host: {context.get('host_name', '?')}, {cpu or cpu_name()}, {context.get('num_cpus', '?')} CPUs, "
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


def frame_labels(runs, names):
    """The frame benchmarks' labels of the programs `names`, in their order:
    a program measured in variants (globe_bump's radii) by those only."""
    labels = [name.split("/")[1] for name in runs
              if name.startswith("frame/") and name.count("/") == 1 and "_fixture" not in name]
    labels = [l for l in labels if program_of(l, names)]
    labels = [l for l in labels if not any(o != l and program_of(o, names) == l for o in labels)]
    labels.sort(key=lambda l: names.index(program_of(l, names)))
    return labels


def print_markdown(context, runs, startup, names, cpu=None, date=None):
    memset = runs.get("baseline/memset_64000")
    noise = runs.get("baseline/memset_pairs")
    load = context.get("load_avg", [])
    where = f"Measured on {cpu or cpu_name()} ({context.get('num_cpus', '?')} CPUs"
    where += f", load average {load[0]:.1f} as the run began)" if load else ")"
    if date:
        where += f" on {date}"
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
    over = []  # what missed its target
    for label in frame_labels(runs, names):
        b = runs[f"frame/{label}"]
        program = program_of(label, names)
        whole = runs.get(f"run/{program}")
        if not whole and label in TARGETS and b.get("x_memset", 0) > TARGETS[label]:
            over.append(LABELS.get(label, f"`{label}`"))
        if whole and program in RUN_TARGETS and whole["seconds"] * 1e3 > RUN_TARGETS[program]:
            over.append(f"`{program}`'s whole run")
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
        if r and statistics.median(r["ratio"]) > STARTUP_TARGET:
            over.append(f"{LABELS.get(label, f'`{label}`')}'s start (`--frames 0` over {STARTUP_TARGET} x `/bin/true`)")
        fresh = ["", "", "", ""]
        if r:
            fresh = [median_spread(r["first_frame"], 1), median_spread(r["frames_0"], 1),
                     median_spread(r["ratio"], 1), f"{r['resident_mb']:.1f}"]
        print(f"| {LABELS.get(label, f'`{label}`')} | {frame_text} | {ratio} | {target} | "
              + " | ".join(fresh) + f" | {whole_text} |")
    print("\n" + (f"Over its target: {', '.join(over)}." if over else "Every frame meets its target."))
    if rows:
        trues = [t for r in rows.values() for t in r["true"]]
        print("\n" + textwrap.fill(f"`/bin/true` took {median_spread(trues, 2)} ms started the same way; its most "
                                  f"resident memory, {startup['true_max_resident_kb'] / 1024:.1f} MB, is the floor "
                                  "of that column."))
    poll = runs.get("host/counted_poll")
    upload = runs.get("host/window_upload")
    present = runs.get("host/window_whole_present")
    paced = runs.get("paced/scanfield")
    capped = runs.get("paced/scanfield_window_cap")
    host = []
    if poll:
        host.append(f"The host adds {poll['seconds'] * 1e6:.2f} us a frame headless.")
    if upload and present:
        host.append("In the window, uploading a frame (the look's picture through the palette, the texture "
                    f"upload) takes {spread(upload['seconds'] * 1e3, upload['min_ms'], upload['max_ms'], 3)} ms, "
                    "and the whole present (upload, render and swap) "
                    f"{spread(present['seconds'] * 1e3, present['min_ms'], present['max_ms'], 2)} ms.")
    told = [f"{where}, {b.get('frames_per_second', 0):.0f} frames a second by the real clock and "
            f"{b.get('own_rate', 0):.0f} by its own count" for b, where in
            ((capped, "at the window's default cap of 70"), (paced, "uncapped")) if b]
    if told:
        host.append(f"`scanfield` paced by its own delay in a window, over 10 s: {'; '.join(told)}.")
    if paced and "frames" in paced:
        # Its count starts at the clock's first tick: what the host saw beyond
        # it came before that.
        counted = paced.get("own_rate", 0) * 10
        host.append(f"Uncapped, the host saw {paced['frames']:,.0f} frames and the program counted about "
                    f"{counted:,.0f}: its count starts at the clock's first tick (1/18.2 s), before which the "
                    "frames, with no delay yet, come as fast as the machine draws them.")
    if host:
        print("\n" + textwrap.fill(" ".join(host)))


USAGE = ("usage: bench_table.py BENCH.json [STARTUP.json] [--markdown]\n"
         "       bench_table.py RESULTS.json [--markdown]\n"
         "       bench_table.py BENCH.json STARTUP.json --results RESULTS.json --catalog MODE13_LIST")


def option_value(args, name):
    """The value after `name` in args (both taken out), or None."""
    if name not in args:
        return None
    at = args.index(name)
    if at + 1 >= len(args):
        raise SystemExit(f"bench_table.py: {name} needs a value\n{USAGE}")
    value = args[at + 1]
    del args[at:at + 2]
    return value


def main(args):
    args = list(args)
    markdown = "--markdown" in args
    args = [a for a in args if a != "--markdown"]
    results_out = option_value(args, "--results")
    lister = option_value(args, "--catalog")
    paths = args
    if results_out or lister:
        if not (results_out and lister and len(paths) == 2):
            raise SystemExit(USAGE)
        write_results(results_out, paths[0], paths[1], lister)
        return
    if not 1 <= len(paths) <= 2:
        raise SystemExit(USAGE)
    with open(paths[0]) as f:
        combined = "bench" in json.load(f)
    cpu = date = None
    if combined:
        if len(paths) != 1:
            raise SystemExit(USAGE)
        context, runs, startup, results = load_results(paths[0])
        names = [p["name"] for p in results["programs"]]
        cpu, date = results["machine"]["cpu"], results["date"]
    else:
        context, runs = load_bench(paths[0])
        startup = None
        if len(paths) == 2:
            with open(paths[1]) as f:
                startup = json.load(f)
        # Without the catalog: the programs the start-up run measured (it
        # starts every one of the catalog), else each frame benchmark alone.
        names = list(startup["programs"]) if startup else [
            n.split("/")[1] for n in runs if n.startswith("frame/") and n.count("/") == 1]
    if markdown:
        print_markdown(context, runs, startup, names, cpu, date)
    else:
        print_console(context, runs, startup, cpu)


if __name__ == "__main__":
    main(sys.argv[1:])
