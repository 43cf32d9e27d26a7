"""The measured figures of the effects' pages and of the README, from the one
results file of ./bench.sh (bench/results.json).

usage: bench_pages.py RESULTS.json ROOT MODE13_LIST [--check]

Each program's page (FOLDER/docs/NAME.md, FOLDER its effect folder) has a
section "## What a frame costs" whose first paragraph is written from the
results: the machine and date, the frame's time and its ratio to a memset,
and what else was measured of it; the README's performance tables stand
between two markers. Without --check both are written; with it nothing is,
and every page or README that does not say what the results say is named
(status 1).
"""
import contextlib
import io
import pathlib
import sys
import textwrap

import bench_table

HEADING = "## What a frame costs"
README_BEGIN = "<!-- The tables below are written by scripts/make_docs.sh from bench/results.json. -->"
README_END = "<!-- End of the tables from bench/results.json. -->"

# How a page names one of its program's variants.
VARIANTS = {"globe_bump_r20": "at the starting radius, 20", "globe_bump_r40": "at the largest radius, 40",
            "scanfield_without_delay": "without its pacing delay"}


def page_of(root, program):
    """The program's page, in its effect folder's docs/, or None."""
    page = root / program["folder"] / "docs" / f"{program['name']}.md"
    return page if page.exists() else None


def duration(seconds):
    if seconds < 1e-3:
        value, unit = seconds * 1e6, "µs"
    else:
        value, unit = seconds * 1e3, "ms"
    return f"{value:.{bench_table.digits_for(value)}f} {unit}"


def frame_phrase(label, b):
    """One frame benchmark: its time and its memset ratio with the spread."""
    text = f"{duration(b['seconds'])} a frame"
    if label in VARIANTS:
        text = f"{VARIANTS[label]}, {text}"
    ratio = bench_table.ratio_text(b)
    if ratio:
        text += f", {ratio} times one 64,000-byte `memset`"
        if label in bench_table.TARGETS:
            text += f" (its target: at most {bench_table.TARGETS[label]})"
    return text


def figures(program, results, runs):
    """The first paragraph of the program's "What a frame costs"."""
    machine = results["machine"]
    name = program["name"]
    where = (f"Measured by `./bench.sh` on {machine['cpu']} ({machine['cpus']} CPUs) on {results['date']}, "
             "headless and uncapped (in brackets, the lowest and highest of the pairs, each a memset and a "
             "frame measured one right after the other)")
    names = [p["name"] for p in results["programs"]]
    labels = [l for l in bench_table.frame_labels(runs, names) if bench_table.program_of(l, names) == name]
    if not labels:
        return (f"Not measured yet: `./bench.sh` measures {name} and `scripts/make_docs.sh` then writes its "
                "figures here.")
    sentences = [where + ": " + "; ".join(frame_phrase(l, runs[f"frame/{l}"]) for l in labels) + "."]
    if program["ray_tracer"]:
        whole = runs.get(f"run/{name}")
        if whole:
            text = (f"A frame is the time between two finished frames of its run; the whole run took "
                    f"{bench_table.spread(whole['seconds'] * 1e3, whole['min_ms'], whole['max_ms'], 1)} ms")
            if name in bench_table.RUN_TARGETS:
                text += f" (its target: at most {bench_table.RUN_TARGETS[name]} ms)"
            sentences.append(text + ".")
    paced = runs.get(f"paced/{name}_window_cap")
    if program["paced_fps"] and paced:
        # What it shows in a window as it starts (the host's default cap);
        # the README has its uncapped run too.
        sentences.append(f"In a window at the host's default cap of 70 frames a second, over ten seconds from "
                         f"its start, it showed {paced['frames_per_second']:.1f} frames a second by the real "
                         f"clock, and its own count (the rate it prints as it ends) was "
                         f"{paced['own_rate']:.1f}, against the {program['paced_fps']} its delay aims at.")
    return " ".join(sentences)


def with_figures(text, paragraph):
    """The page's text with the section's first paragraph replaced, or None
    when it has no such section."""
    lines = text.split("\n")
    if HEADING not in lines:
        return None
    at = lines.index(HEADING) + 1
    while at < len(lines) and not lines[at].strip():
        at += 1
    end = at
    while end < len(lines) and lines[end].strip() and not lines[end].startswith("#"):
        end += 1
    return "\n".join(lines[:at] + wrapped(paragraph) + lines[end:])


def wrapped(paragraph):
    return textwrap.wrap(paragraph, width=80, break_long_words=False, break_on_hyphens=False)


def readme_tables(context, runs, startup, names, results):
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        bench_table.print_markdown(context, runs, startup, names, results["machine"]["cpu"], results["date"])
    return out.getvalue().rstrip("\n")


def with_readme_tables(text, tables):
    if README_BEGIN not in text or README_END not in text:
        return None
    before, rest = text.split(README_BEGIN, 1)
    _, after = rest.split(README_END, 1)
    return f"{before}{README_BEGIN}\n{tables}\n{README_END}{after}"


def main(args):
    check = "--check" in args
    args = [a for a in args if a != "--check"]
    if len(args) != 3:
        raise SystemExit(__doc__.split("\n\n")[1])
    results_path, root, lister = pathlib.Path(args[0]), pathlib.Path(args[1]), args[2]
    context, runs, startup, results = bench_table.load_results(results_path)
    programs = {p["name"]: p for p in results["programs"]}
    wrong = []

    def bring_up_to_date(path, new, missing, differing):
        """Writes `new` over `path` (or, with --check, notes that it differs);
        `new` is None when the file lacks the place for the figures."""
        shown = path.relative_to(root)
        if new is None:
            wrong.append(f"{shown}: {missing}")
        elif new != path.read_text():
            if check:
                wrong.append(f"{shown}: {differing} are not those of {results_path.name}")
            else:
                path.write_text(new)
                print(shown)

    # The catalog of the build, not of the results: a program added since the
    # last run must say that it is not measured yet.
    for current in bench_table.catalog_programs(lister):
        name = current["name"]
        page = page_of(root, current)
        if page is None:
            wrong.append(f"{name}: no page ({current['folder']}/docs/{name}.md)")
            continue
        new = with_figures(page.read_text(), figures(programs.get(name, current), results, runs))
        bring_up_to_date(page, new, f"no section \"{HEADING}\"", "its figures")
    readme = root / "README.md"
    new = with_readme_tables(readme.read_text(), readme_tables(context, runs, startup, list(programs), results))
    bring_up_to_date(readme, new, f"no markers around the performance tables ({README_BEGIN})", "its tables")
    if wrong:
        print("\n".join(wrong) + ("\n(scripts/make_docs.sh writes them from the results)" if check else ""),
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
