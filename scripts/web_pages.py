"""Writes the browser pages around the built programs: one page per program
and the gallery index, from web/*.html and the program list (mode13-list --tsv).
With --serve SITE PORT it serves SITE on 127.0.0.1 instead."""
import errno
import functools
import html
import http.server
import pathlib
import shutil
import subprocess
import sys


def main(site, lister, root):
    site, root = pathlib.Path(site), pathlib.Path(root)
    programs = [line.split("\t") for line in
                subprocess.run([lister, "--tsv"], check=True, capture_output=True, text=True).stdout.splitlines()]
    page = (root / "web/page.html").read_text()
    tiles = []
    stills = site / "stills"
    stills.mkdir(exist_ok=True)
    for name, summary, keys, *_ in programs:
        if not (site / f"{name}.js").exists():
            continue
        text = page.replace("@NAME@", name).replace("@SUMMARY@", html.escape(summary)).replace("@KEYS@", html.escape(keys))
        (site / f"{name}.html").write_text(text)
        still = root / "docs/stills" / f"{name}.png"
        image = ""
        if still.exists():
            shutil.copy(still, stills / still.name)
            image = f'<img src="stills/{name}.png" alt="{name}">'
        tiles.append(f'<a class="tile" href="{name}.html">{image}<h2>{name}</h2>'
                     f'<p>{html.escape(summary)}</p><p class="keys">Keys: {html.escape(keys)}</p></a>')
    (site / "index.html").write_text((root / "web/index.html").read_text().replace("@TILES@", "\n".join(tiles)))
    shutil.copy(root / "web/style.css", site / "style.css")


def serve(site, port):
    handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=site)
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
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
        serve(sys.argv[2], int(sys.argv[3]))
    else:
        main(*sys.argv[1:4])
