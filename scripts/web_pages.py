"""Writes the browser pages around the built programs: one page per program
and the gallery index, from web/*.html and the program list (mode13-list --tsv)."""
import html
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


if __name__ == "__main__":
    main(*sys.argv[1:4])
