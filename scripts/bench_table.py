"""Prints the benchmark results of mode13-bench (JSON) as a table: frame time,
start-up, and the frame time as a multiple of one 64,000-byte memset."""
import json
import re
import sys


def cpu_name():
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "an unnamed CPU"


def markdown(runs, seconds, memset):
    """The README's table: one row per program, as the host runs it."""
    print(f"Measured on {cpu_name()}; one 64,000-byte memset took {memset * 1e6:.2f} us.\n")
    print("| program | frame (ms) | x memset | start-up (ms) | whole run (ms) |")
    print("|---|---:|---:|---:|---:|")
    for b in runs:
        if not b["name"].startswith("frame/") or b["name"].count("/") != 1 or "_fixture" in b["name"]:
            continue
        program = b["name"].split("/")[1]
        t = seconds[b["name"]]
        whole = seconds.get(f"run/{program}")
        whole_text = f"{whole * 1e3:.0f}" if whole else ""
        print(f"| `{program}` | {t * 1e3:.4f} | {t / memset:.1f} | {b.get('startup_ms', 0):.2f} | {whole_text} |")


def main(path, style="table"):
    with open(path) as f:
        results = json.load(f)
    runs = [b for b in results["benchmarks"]
            if b.get("run_type", "iteration") == "iteration" and not b.get("error_occurred")]
    for b in runs:
        b["name"] = re.sub(r"/(iterations:\d+|manual_time)", "", b["name"])
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    seconds = {b["name"]: b["real_time"] * scale[b["time_unit"]] for b in runs}
    memset = seconds.get("baseline/memset_64000")
    if style == "--markdown":
        return markdown(runs, seconds, memset)
    context = results.get("context", {})
    print(f"host: {context.get('host_name', '?')}, {context.get('num_cpus', '?')} CPUs at "
          f"{context.get('mhz_per_cpu', '?')} MHz")
    if memset:
        print(f"one 64,000-byte memset: {memset * 1e6:.2f} us")
    print(f"{'benchmark':32} {'time (ms)':>11} {'start-up (ms)':>14} {'x memset':>9}")
    for b in runs:
        name = b["name"]
        if name.startswith("baseline/"):
            continue
        t = seconds[name]
        startup = b.get("startup_ms")
        ratio = f"{t / memset:9.1f}" if memset and "x_70fps" not in b else f"{'' if memset else '?':>9}"
        startup_text = f"{startup:14.2f}" if startup is not None else f"{'':>14}"
        # Recording cost: also as a share of the 1/70 s a frame has in the window.
        share = f" {b['x_70fps']:.2f} of 1/70 s" if "x_70fps" in b else ""
        print(f"{name:32} {t * 1e3:11.4f} {startup_text} {ratio}{share}")


if __name__ == "__main__":
    main(*sys.argv[1:3])
