"""The stills of the README and the effect pages: every picture in an effect
folder's docs/stills/ is 4:3 as a VGA monitor showed it, and every one has
its exact 320x200 screen beside it in docs/stills/exact/; every still a page
links to is there.
Usage: stills_test.py SOURCE_DIR"""
import pathlib
import re
import struct
import sys
import unittest

ROOT = None


def png_size(path):
    head = path.read_bytes()[:24]
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise AssertionError(f"{path}: not a PNG")
    return struct.unpack(">II", head[16:24])


class Stills(unittest.TestCase):
    def stills(self):
        return sorted(ROOT.glob("*/docs/stills/*.png"))

    def test_every_still_is_four_by_three(self):
        self.assertTrue(self.stills(), "no stills in any FOLDER/docs/stills")
        for still in self.stills():
            width, height = png_size(still)
            with self.subTest(still=still.name):
                self.assertEqual(width * 3, height * 4, f"{still.name} is {width}x{height}")
                self.assertGreaterEqual(width, 640, f"{still.name} is smaller than the screen shown 4:3")

    def test_the_exact_screens_are_beside_them(self):
        exact = sorted(ROOT.glob("*/docs/stills/exact/*.png"))
        self.assertEqual({p.parent.parent / p.name for p in exact}, set(self.stills()))
        for picture in exact:
            with self.subTest(picture=picture.name):
                self.assertEqual(png_size(picture), (320, 200))

    def test_every_linked_still_exists(self):
        pages = [ROOT / "README.md", *sorted(ROOT.glob("*/docs/*.md"))]
        links = 0
        for page in pages:
            for link in re.findall(r"\]\(([^)]*stills/[^)]*\.png)\)", page.read_text()):
                links += 1
                with self.subTest(page=page.name, link=link):
                    self.assertTrue((page.parent / link).resolve().is_file())
        self.assertTrue(links, "no page links a still")


if __name__ == "__main__":
    ROOT = pathlib.Path(sys.argv.pop(1))
    unittest.main()
