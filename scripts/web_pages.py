"""Writes the browser pages around the built programs: one page per program
and the gallery index, from web/*.html and the program list (mode13-list --tsv),
the page scripts, each effect's explanation as HTML (FOLDER/docs/NAME.md,
rendered with cmark-gfm) and a page for each source file the explanations
quote. With --serve SITE PORT [IDLE_SECONDS] it serves SITE on 127.0.0.1
instead, closing a connection that sends nothing for IDLE_SECONDS (10)."""
import errno
import functools
import html
import http.server
from http import HTTPStatus
import json
import pathlib
import re
import shutil
import subprocess
import sys

# The ray tracers read no keys; in the page their last frame simply stays.
RAY_TRACER_KEYS = "none; the last frame stays on the page when it is done"


# Where the explain pictures put a table (tools/explain's plot margins).
PLOT_LEFT, PLOT_TOP = 56, 38


def overlays(root, folder, name):
    """The explain pictures whose tables map onto the screen, for the page's
    "Tables on the picture", from the tables.tsv that mode13-explain wrote
    beside them: the picture, its table's size in entries and the pixels an
    entry takes in it, and where the table lies on the 320x200 screen: a
    rectangle, or "quarters" for the tunnels' quarter table."""
    listed = root / folder / "docs" / name / "tables.tsv"
    if not listed.exists():
        return []
    found = []
    for line in listed.read_text().splitlines():
        if line.startswith("#") or not line.strip():
            continue
        picture, columns, rows, scale, to = line.split("\t")
        columns, rows, scale = int(columns), int(rows), int(scale)
        found.append({"name": picture, "src": f"effects/{name}/{picture}.png",
                      "plot": [PLOT_LEFT, PLOT_TOP, columns * scale, rows * scale],
                      "to": to if to == "quarters" else [int(v) for v in to.split()]})
    return found


def page_head(title, root=""):
    """Every page's head: its title, and the icon and style sheet from the
    site's root (`root`: the way up to it, "" or "../")."""
    return (f'<head>\n<meta charset="utf-8">\n<meta name="viewport" content="width=device-width, initial-scale=1">\n'
            f'<title>{html.escape(title)}</title>\n<link rel="icon" href="{root}favicon.svg" type="image/svg+xml">\n'
            f'<link rel="stylesheet" href="{root}style.css">\n</head>')


def reading_page(root, title, up, nav, body):
    """An explanation or source page (web/reading.html)."""
    return ((root / "web/reading.html").read_text().replace("@HEAD@", page_head(title, up))
            .replace("@ROOT@", up).replace("@NAV@", nav).replace("@BODY@", body))


def key_buttons(listed):
    """On-screen buttons (for touch screens) for the keys of a program whose
    keys do more than end it: its catalog's "KEY meaning|KEY meaning"."""
    buttons = [button.split(" ", 1) for button in listed.split("|") if button]
    if not buttons:
        return ""
    return ('<div class="program-keys">' + "".join(
        f'<button data-press="{html.escape(key)}" title="{html.escape(meaning)}">{html.escape(key)}'
        f' <small>{html.escape(meaning)}</small></button>' for key, meaning in buttons) + "</div>")


def own_buttons(files):
    if not files:
        return ""
    return ('<button id="own">Use your own picture&hellip;</button>'
            '<button id="default" hidden>Back to the default picture</button>')


def main(site, lister, root):
    site, root = pathlib.Path(site), pathlib.Path(root)
    programs = [line.split("\t") for line in
                subprocess.run([lister, "--tsv"], check=True, capture_output=True, text=True).stdout.splitlines()]
    programs = [fields for fields in programs if (site / f"{fields[0]}.js").exists()]
    names = [fields[0] for fields in programs]
    page = (root / "web/page.html").read_text()
    tiles = []
    stills = site / "stills"
    stills.mkdir(exist_ok=True)
    for number, (name, summary, keys, start_keys, files, ray_tracer, fps, _, _, _, buttons, folder,
                 *_) in enumerate(programs):
        if ray_tracer == "1":
            keys = RAY_TRACER_KEYS
        files = files.split()
        # A threaded build beside the program's own, for isolated pages.
        threads = (site / f"{name}-threads.js").exists()
        tables = overlays(root, folder, name)
        neighbours = {"previous": names[number - 1], "next": names[(number + 1) % len(names)]}
        config = json.dumps({"name": name, "summary": summary, "files": files, "threads": threads,
                             "startKeys": start_keys, "fps": int(fps or 0),
                             "programs": names, "overlays": tables, **neighbours}).replace("<", "\\u003c")
        text = (page.replace("@HEAD@", page_head(f"{name} - mode13")).replace("@NAME@", name)
                .replace("@SUMMARY@", html.escape(summary)).replace("@KEYS@", html.escape(keys))
                .replace("@CONFIG@", config).replace("@FIRST@", names[0])
                .replace("@PREVIOUS@", neighbours["previous"]).replace("@NEXT@", neighbours["next"])
                .replace("@TABLES_HIDDEN@", "" if tables else "hidden")
                .replace("@KEY_BUTTONS@", key_buttons(buttons)).replace("@OWN_BUTTONS@", own_buttons(files)))
        (site / f"{name}.html").write_text(text)
        still = root / folder / "docs/stills" / f"{name}.png"
        image = ""
        if still.exists():
            shutil.copy(still, stills / still.name)
            image = f'<img src="stills/{name}.png" alt="{name}">'
        tiles.append(f'<a class="tile" href="{name}.html">{image}<h2>{name}</h2>'
                     f'<p>{html.escape(summary)}</p><p class="keys">Keys: {html.escape(keys)}</p></a>')
    (site / "index.html").write_text((root / "web/index.html").read_text()
                                     .replace("@HEAD@", page_head("mode13 - eleven VGA effects"))
                                     .replace("@FIRST@", names[0])
                                     .replace("@TILES@", "\n".join(tiles)))
    for asset in ("style.css", "favicon.svg"):
        shutil.copy(root / "web" / asset, site / asset)
    for script in ("page.js", "record.js", "tables.js", "explain.js", "png.js", "own.js", "source_lines.js"):
        (site / script).write_text(without_comment_lines((root / "web" / script).read_text()))
    write_crt_script(root, site)
    copy_npm_libraries(root, site)
    # "How it works": each explanation as a page of its own, with its pictures
    # and the source files it quotes.
    quoted = set()
    for name, folder in ((fields[0], fields[11]) for fields in programs):
        pictures = root / folder / "docs" / name
        if pictures.is_dir():
            shutil.copytree(pictures, site / "effects" / name, dirs_exist_ok=True)
        markdown = root / folder / "docs" / f"{name}.md"
        if markdown.exists():
            body = f'<article class="explanation">\n{explanation_html(markdown.read_text(), root, quoted)}</article>'
            nav = f'<a href="../{name}.html">{name}</a> / how it works'
            page = reading_page(root, f"How {name} works - mode13", "../", nav, body)
            (site / "effects" / f"{name}.html").write_text(page)
    for path in sorted(quoted):
        write_source_page(root, site, path)


def without_comment_lines(script):
    """A page script without its lines of comments, which the browser need not
    load (every page loads page.js; its budget is tight)."""
    return "".join(line for line in script.splitlines(keepends=True) if not line.lstrip().startswith("//"))


def write_crt_script(root, site):
    """crt.js, which the page loads when the crt look is first chosen: the
    window's crt fragment shader (one GLSL file for both) and web/crt.js."""
    glsl = (root / "common/host/crt.frag").read_text()
    (site / "crt.js").write_text(f"window.mode13CrtShader = {json.dumps(glsl)};\n" +
                                 without_comment_lines((root / "web/crt.js").read_text()))


# The recorder's libraries (record.js imports them), as modules from the npm
# packages that tests/web's lock file pins.
NPM_LIBRARIES = {"mp4-muxer.js": "mp4-muxer/build/mp4-muxer.mjs", "webm-muxer.js": "webm-muxer/build/webm-muxer.mjs",
                 "gifenc.js": "gifenc/dist/gifenc.esm.js"}


def copy_npm_libraries(root, site):
    """Into SITE/vendor, installing them first (npm ci) where they are missing."""
    modules = root / "tests/web/node_modules"
    if not all((modules / path).exists() for path in NPM_LIBRARIES.values()):
        if not shutil.which("npm"):
            sys.exit("web_pages.py: the recorder's npm packages are missing and there is no npm to install them "
                     f"(npm ci in {modules.parent})")
        subprocess.run(["npm", "ci", "--no-audit", "--no-fund"], cwd=modules.parent, check=True,
                       stdout=subprocess.DEVNULL)
    (site / "vendor").mkdir(exist_ok=True)
    for name, path in NPM_LIBRARIES.items():
        shutil.copy(modules / path, site / "vendor" / name)


# A link to a source file of the repository, as the explanations write it.
SOURCE_LINK = re.compile(r"\]\(\.\./\.\./([^)\s]+)\)")
OTHER_EXPLANATION = re.compile(r"\]\(([a-z_]+)\.md\)")
FENCE = re.compile(r"^```[^\n]*\n(.*?)^```[ \t]*$", re.S | re.M)


def in_repository(root, path):
    """Whether the linked path is a file of the repository (and not outside it)."""
    file = (root / path).resolve()
    return file.is_file() and file.is_relative_to(root.resolve())


def quoted_lines(code, source_lines):
    """The first and last line numbers (from 1) of the code quoted from a
    source file, or None where its first line is not in the file."""
    lines = [line.strip() for line in code.splitlines() if line.strip()]
    if not lines:
        return None
    starts = [i for i, line in enumerate(source_lines) if line.strip() == lines[0]]
    if not starts:
        return None
    first = starts[0]
    last = next((i for i in range(first, min(len(source_lines), first + 4 * len(lines) + 20))
                 if source_lines[i].strip() == lines[-1]), first + len(lines) - 1)
    return first + 1, last + 1


def explanation_html(markdown, root, quoted):
    """An explanation's Markdown as HTML (cmark-gfm, with its tables). Links
    to other explanations go to their pages, links to source files to the
    file's page, and under each quoted piece of code a link to the lines it
    quotes from the source file named last before it. `quoted` gathers the
    source files linked."""
    out, at, source = [], 0, None
    for fence in FENCE.finditer(markdown):
        before = markdown[at:fence.start()]
        out.append(before)
        source = ([None] + SOURCE_LINK.findall(before))[-1] or source
        out.append(fence.group(0))
        if source and in_repository(root, source):
            span = quoted_lines(fence.group(1), (root / source).read_text().splitlines())
            where = f"{source}, lines {span[0]}\u2013{span[1]}" if span else source
            anchor = f"#L{span[0]}-L{span[1]}" if span else ""
            out.append(f"\n\n[{where}](../source/{source}.html{anchor}){{.quoted}}\n")
        at = fence.end()
    out.append(markdown[at:])
    text = "".join(out)
    quoted.update(path for path in SOURCE_LINK.findall(text) if in_repository(root, path))
    text = SOURCE_LINK.sub(lambda m: f"](../source/{m.group(1)}.html)", text)
    text = OTHER_EXPLANATION.sub(r"](\1.html)", text)
    # The stills beside the page in its folder are the site's stills/.
    text = text.replace("](stills/", "](../stills/")
    if not shutil.which("cmark-gfm"):
        sys.exit("web_pages.py: cmark-gfm is missing (Debian's cmark-gfm renders the explanations)")
    rendered = subprocess.run(["cmark-gfm", "-e", "table", "--to", "html"], input=text, check=True,
                              capture_output=True, text=True).stdout
    # The link under a piece of code, set apart by its class.
    return re.sub(r'<p>(<a href="\.\./source/[^"]*">[^<]*</a>)\{\.quoted\}</p>', r'<p class="quoted">\1</p>', rendered)


def write_source_page(root, site, path):
    """A source file as a page of numbered lines, each with its anchor (L12);
    #L12-L20 marks those lines (source_lines.js)."""
    lines = (root / path).read_text().splitlines()
    rows = "".join(f'<span id="L{n}"><a href="#L{n}">{n}</a>{html.escape(line)}\n</span>'
                   for n, line in enumerate(lines, 1))
    target = site / "source" / f"{path}.html"
    target.parent.mkdir(parents=True, exist_ok=True)
    up = "../" * (path.count("/") + 1)
    body = f'<pre class="source">{rows}</pre>\n<script src="{up}source_lines.js"></script>'
    target.write_text(reading_page(root, f"{path} - mode13", up, html.escape(path), body))


IDLE_SECONDS = 10


class IsolatingHandler(http.server.SimpleHTTPRequestHandler):
    """Serves the pages cross-origin isolated, so that they may use threads
    (SharedArrayBuffer). Files only: a folder is its index.html or nothing, and
    a connection idle for `idle` seconds is closed, so that clients that never
    finish a request do not hold a thread each for ever."""

    def __init__(self, *args, idle=IDLE_SECONDS, **kwargs):
        self.timeout = idle  # the socket's, for every read of a request
        super().__init__(*args, **kwargs)

    def send_head(self):
        name = self.translate_path(self.path)
        if "\0" in name:  # no file has one, and the file functions would raise
            self.send_error(HTTPStatus.BAD_REQUEST, "Bad file name")
            return None
        folder = pathlib.Path(name)
        if folder.is_dir() and not any((folder / page).is_file() for page in ("index.html", "index.htm")):
            self.send_error(HTTPStatus.NOT_FOUND, "File not found")
            return None
        try:
            return super().send_head()
        except ValueError:  # a name the file system cannot take
            self.send_error(HTTPStatus.BAD_REQUEST, "Bad file name")
            return None

    def list_directory(self, path):
        self.send_error(HTTPStatus.NOT_FOUND, "File not found")
        return None

    def end_headers(self):
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cross-Origin-Resource-Policy", "same-origin")
        super().end_headers()


class QuietServer(http.server.ThreadingHTTPServer):
    """Says in one line what went wrong with a connection (a client that went
    away mid-answer), without a traceback."""

    def handle_error(self, request, client_address):
        error = sys.exc_info()[1]
        print(f"web.sh: connection from {client_address[0]}: {error or 'failed'}", file=sys.stderr, flush=True)


def serve(site, port, idle=IDLE_SECONDS):
    handler = functools.partial(IsolatingHandler, directory=site, idle=idle)
    try:
        server = QuietServer(("127.0.0.1", port), handler)
    except OSError as error:
        why = error.strerror or str(error)
        if error.errno == errno.EADDRINUSE:
            why = "another program is using it; choose another with --serve PORT"
        sys.exit(f"web.sh: cannot serve on port {port}: {why}")
    print(f"Serving at http://127.0.0.1:{port}/ (Ctrl+C stops)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    if sys.argv[1:2] == ["--serve"]:
        serve(sys.argv[2], int(sys.argv[3]), *(float(a) for a in sys.argv[4:5]))
    else:
        main(*sys.argv[1:4])
