"""The explanations' HTML as scripts/web_pages.py writes it: links to other
explanations and to source files, and under each quoted piece of code a link
to the lines it quotes from the source file named last before it."""
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "scripts"))
import web_pages  # noqa: E402

SOURCE = """int a = 1;
int b = 2;
  int c = 3;
int d = 4;
int b = 2;
"""


class Explanations(unittest.TestCase):
    def setUp(self):
        folder = pathlib.Path(tempfile.mkdtemp())
        (folder / "outside.cpp").write_text("int y = 8;\n")  # beside the repository, not in it
        self.root = folder / "repository"
        (self.root / "fx").mkdir(parents=True)
        (self.root / "fx/fx.cpp").write_text(SOURCE)
        (self.root / "fx/other.cpp").write_text("int z = 9;\n")

    def render(self, markdown):
        quoted = set()
        return web_pages.explanation_html(markdown, self.root, quoted), quoted

    def test_quoted_code_links_to_its_lines(self):
        cases = [
            # what is quoted                     the link under it
            ("int b = 2;\nint c = 3;",           "#L2-L3\">fx/fx.cpp, lines 2\u20133"),
            ("int b = 2;\n// ...\nint d = 4;",   "#L2-L4\">fx/fx.cpp, lines 2\u20134"),  # abridged
            ("int d = 4;",                       "#L4-L4\">fx/fx.cpp, lines 4\u20134"),
            ("int q = 0;",                       "\">fx/fx.cpp</a>"),  # not in the file: the file
        ]
        for code, link in cases:
            with self.subTest(code=code):
                html, quoted = self.render(f"From [fx/fx.cpp](../../fx/fx.cpp):\n\n```cpp\n{code}\n```\n")
                self.assertIn(f'<p class="quoted"><a href="../source/fx/fx.cpp.html{link}', html)
                self.assertIn('From <a href="../source/fx/fx.cpp.html">fx/fx.cpp</a>', html)
                self.assertEqual(quoted, {"fx/fx.cpp"})

    def test_each_quote_takes_the_source_named_last_before_it(self):
        html, quoted = self.render("```cpp\nint a = 1;\n```\n\n"  # before any source: no link
                                   "In [fx/fx.cpp](../../fx/fx.cpp):\n\n```cpp\nint a = 1;\n```\n\n"
                                   "```cpp\nint d = 4;\n```\n\n"  # still fx.cpp
                                   "In [fx/other.cpp](../../fx/other.cpp):\n\n```cpp\nint z = 9;\n```\n")
        links = [line for line in html.splitlines() if 'class="quoted"' in line]
        self.assertEqual(len(links), 3, html)
        self.assertIn("fx.cpp.html#L1-L1", links[0])
        self.assertIn("fx.cpp.html#L4-L4", links[1])
        self.assertIn("other.cpp.html#L1-L1", links[2])
        self.assertEqual(quoted, {"fx/fx.cpp", "fx/other.cpp"})

    def test_other_links(self):
        html, quoted = self.render("See [burrow_b](burrow_b.md), [a missing file](../../fx/none.cpp), "
                                   "[a file outside](../../../outside.cpp) and ![a table](fx/table.png).\n")
        self.assertIn('<a href="burrow_b.html">burrow_b</a>', html)
        self.assertIn('<img src="fx/table.png" alt="a table" />', html)
        self.assertEqual(quoted, set())  # no page for a file that is not in the repository

    def test_tables_are_rendered(self):
        html, _ = self.render("| a | b |\n|---|---|\n| 1 | 2 |\n")
        self.assertIn("<table>", html)
        self.assertIn("<td>2</td>", html)


if __name__ == "__main__":
    unittest.main()
