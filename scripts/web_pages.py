"""Writes the browser pages around the built programs: one page per program
and the gallery index, from web/*.html and the program list (mode13-list --tsv).
With --serve SITE PORT [IDLE_SECONDS] it serves SITE on 127.0.0.1 instead,
closing a connection that sends nothing for IDLE_SECONDS (10)."""
import errno
import functools
import html
import http.server
from http import HTTPStatus
import json
import pathlib
import shutil
import subprocess
import sys

# On-screen buttons for the keys of the programs whose keys do more than end
# them (for touch screens): the key and what it does.
KEY_BUTTONS = {
    "globe_bump": [("+", "larger"), ("-", "smaller"), ("4", "turn left"), ("6", "turn right"), ("Q", "end")],
}

# The ray tracers read no keys; in the page their last frame simply stays.
RAY_TRACER_KEYS = "none; the last frame stays on the page when it is done"


def key_buttons(name):
    buttons = KEY_BUTTONS.get(name)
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
    page = (root / "web/page.html").read_text()
    tiles = []
    stills = site / "stills"
    stills.mkdir(exist_ok=True)
    for name, summary, keys, _start, files, ray_tracer, *_ in programs:
        if not (site / f"{name}.js").exists():
            continue
        if ray_tracer == "1":
            keys = RAY_TRACER_KEYS
        files = files.split()
        # A threaded build beside the program's own, for isolated pages.
        threads = (site / f"{name}-threads.js").exists()
        config = json.dumps({"name": name, "files": files, "threads": threads}).replace("<", "\\u003c")
        text = (page.replace("@NAME@", name).replace("@SUMMARY@", html.escape(summary))
                .replace("@KEYS@", html.escape(keys)).replace("@CONFIG@", config)
                .replace("@KEY_BUTTONS@", key_buttons(name)).replace("@OWN_BUTTONS@", own_buttons(files)))
        (site / f"{name}.html").write_text(text)
        still = root / "docs/stills" / f"{name}.png"
        image = ""
        if still.exists():
            shutil.copy(still, stills / still.name)
            image = f'<img src="stills/{name}.png" alt="{name}">'
        tiles.append(f'<a class="tile" href="{name}.html">{image}<h2>{name}</h2>'
                     f'<p>{html.escape(summary)}</p><p class="keys">Keys: {html.escape(keys)}</p></a>')
    (site / "index.html").write_text((root / "web/index.html").read_text().replace("@TILES@", "\n".join(tiles)))
    for asset in ("style.css", "page.js"):
        shutil.copy(root / "web" / asset, site / asset)
    shutil.copytree(root / "docs/effects", site / "effects", dirs_exist_ok=True)  # "How it works"


IDLE_SECONDS = 10


class IsolatingHandler(http.server.SimpleHTTPRequestHandler):
    """Serves the pages cross-origin isolated, so that they may use threads
    (SharedArrayBuffer). Files only: a folder is its index.html or nothing, and
    a connection idle for `idle` seconds is closed, so that clients that never
    finish a request do not hold a thread each for ever."""

    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".md": "text/plain; charset=utf-8"}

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
