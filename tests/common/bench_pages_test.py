"""The measured figures of the pages and the README against the results file:
the tree's own agree (scripts/make_docs.sh --check), and on a copy of the
pages each way a page or the README can stray from the results is named by
the check, and written right by make_docs' writing step.

usage: bench_pages_test.py SOURCE_DIR MODE13_LIST
"""
import json
import pathlib
import shutil
import subprocess
import sys
import tempfile

source, lister = pathlib.Path(sys.argv[1]), sys.argv[2]
sys.path.insert(0, str(source / "scripts"))
import bench_pages  # noqa: E402

failures = []


def pages_check(root, results, write=False):
    args = [sys.executable, str(source / "scripts/bench_pages.py"), str(results), str(root), lister]
    return subprocess.run(args + ([] if write else ["--check"]), capture_output=True, text=True)


def copy_of_pages(work):
    """The README and every program's page, where the tree keeps them."""
    root = work / "tree"
    (root).mkdir()
    shutil.copy(source / "README.md", root / "README.md")
    programs = bench_pages.bench_table.catalog_programs(lister)
    for program in programs:
        page = bench_pages.page_of(source, program)
        target = root / page.relative_to(source)
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(page, target)
    return root


def seraph_page(root):
    seraph = [p for p in bench_pages.bench_table.catalog_programs(lister) if p["name"] == "seraph"]
    return bench_pages.page_of(root, seraph[0])


def drop_from_results(name):
    def edit(root, results):
        data = json.loads(results.read_text())
        data["programs"] = [p for p in data["programs"] if p["name"] != name]
        data["bench"]["benchmarks"] = [b for b in data["bench"]["benchmarks"]
                                       if not b["name"].startswith((f"frame/{name}/", f"run/{name}/"))]
        del data["startup"]["programs"][name]
        results.write_text(json.dumps(data))
    return edit


def edit_page(old, new):
    def edit(root, results):
        page = seraph_page(root)
        text = page.read_text()
        assert old in text, f"{old!r} is not in {page}"
        page.write_text(text.replace(old, new, 1))
    return edit


def edit_readme(old, new):
    def edit(root, results):
        text = (root / "README.md").read_text()
        assert old in text, f"{old!r} is not in the README"
        (root / "README.md").write_text(text.replace(old, new, 1))
    return edit


# (what is done to the copy, what the check says, whether writing mends it)
cases = [
    ("a page's figure changed", edit_page("Measured by `./bench.sh` on", "Measured by hand on"),
     "seraph.md: its figures are not those of results.json", True),
    ("a page without the section", edit_page(bench_pages.HEADING, "## What it costs"),
     f"seraph.md: no section \"{bench_pages.HEADING}\"", False),
    ("a program without a page", lambda root, results: seraph_page(root).unlink(),
     "seraph: no page", False),
    ("the README's tables changed", edit_readme(bench_pages.README_BEGIN + "\nMeasured on",
                                                bench_pages.README_BEGIN + "\nMeasured by hand on"),
     "README.md: its tables are not those of results.json", True),
    ("the README without its markers", edit_readme(bench_pages.README_END, ""),
     "README.md: no markers around the performance tables", False),
    # A program of the catalog that the last run did not measure: its page
    # must say so, not keep figures of another run.
    ("a program the results lack", drop_from_results("seraph"),
     "seraph.md: its figures are not those of results.json", True),
]

results_file = source / "bench/results.json"
check = subprocess.run([str(source / "scripts/make_docs.sh"), "--check", str(pathlib.Path(lister).parent)],
                       capture_output=True, text=True)
if check.returncode != 0:
    failures.append(f"the tree's pages and README disagree with bench/results.json:\n{check.stderr}")

for title, edit, said, mended in cases:
    with tempfile.TemporaryDirectory() as work:
        work = pathlib.Path(work)
        root = copy_of_pages(work)
        results = work / "results.json"
        shutil.copy(results_file, results)
        if pages_check(root, results).returncode != 0:
            failures.append(f"{title}: the copy disagreed before the edit")
            continue
        edit(root, results)
        before = {p: p.read_bytes() for p in root.rglob("*") if p.is_file()}
        found = pages_check(root, results)
        if found.returncode != 1 or said not in found.stderr:
            failures.append(f"{title}: status {found.returncode}, said {found.stderr!r}, not {said!r}")
        if {p: p.read_bytes() for p in root.rglob("*") if p.is_file()} != before:
            failures.append(f"{title}: --check wrote to the pages")
        if mended:
            pages_check(root, results, write=True)
            again = pages_check(root, results)
            if again.returncode != 0:
                failures.append(f"{title}: writing did not mend it: {again.stderr}")
            if title == "a program the results lack" and "Not measured yet" not in seraph_page(root).read_text():
                failures.append(f"{title}: the page does not say it is not measured")

print("\n".join(failures) or "the figures agree with the results; each straying is named, and mended by writing")
sys.exit(1 if failures else 0)
