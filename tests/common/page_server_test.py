"""The page server (web_pages.py --serve) on a small site: files with their
types, no folder listings, bad names refused without a traceback, idle
connections closed.
Usage: page_server_test.py PATH/TO/web_pages.py"""
import http.client
import pathlib
import socket
import subprocess
import sys
import tempfile
import time
import unittest

SERVER = None
IDLE_SECONDS = 1


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class PageServer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.site = tempfile.TemporaryDirectory()
        site = pathlib.Path(cls.site.name)
        (site / "index.html").write_text("<p>gallery</p>")
        (site / "page.js").write_text("let x = 1;")
        (site / "effects").mkdir()
        (site / "effects/burrow.txt").write_text("# burrow")
        (site / "stills").mkdir()
        (site / "stills/index.html").write_text("<p>stills</p>")
        cls.log = tempfile.TemporaryFile(mode="w+")
        cls.port = free_port()
        cls.server = subprocess.Popen(
            [sys.executable, SERVER, "--serve", str(site), str(cls.port), str(IDLE_SECONDS)],
            stdout=cls.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 30
        while True:
            try:
                socket.create_connection(("127.0.0.1", cls.port), timeout=1).close()
                break
            except OSError:
                if cls.server.poll() is not None or time.monotonic() > deadline:
                    raise
                time.sleep(0.05)

    @classmethod
    def tearDownClass(cls):
        cls.server.terminate()
        cls.server.wait()
        cls.log.close()
        cls.site.cleanup()

    def get(self, path):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        try:
            connection.request("GET", path)
            response = connection.getresponse()
            return response.status, response.getheader("Content-Type"), response.read()
        finally:
            connection.close()

    def server_log(self):
        self.log.flush()
        self.log.seek(0)
        return self.log.read()

    def test_answers(self):
        cases = [
            # path, status, content type (None: not checked), body (None: not checked)
            ("/", 200, "text/html", b"<p>gallery</p>"),
            ("/index.html", 200, "text/html", b"<p>gallery</p>"),
            ("/page.js", 200, "text/javascript", b"let x = 1;"),
            ("/effects/burrow.txt", 200, "text/plain", b"# burrow"),
            ("/stills/", 200, "text/html", b"<p>stills</p>"),
            ("/effects/", 404, None, None),  # a folder without index.html is not listed
            ("/effects", 404, None, None),
            ("/missing.html", 404, None, None),
            ("/index.html%00.txt", 400, None, None),
            ("/%00", 400, None, None),
            ("/effects%00/", 400, None, None),
            ("/../../etc/passwd", 404, None, None),
        ]
        for path, status, kind, body in cases:
            with self.subTest(path=path):
                got_status, got_kind, got_body = self.get(path)
                self.assertEqual(got_status, status)
                if kind is not None:
                    self.assertEqual(got_kind, kind)
                if body is not None:
                    self.assertEqual(got_body, body)
                if status == 404:
                    self.assertNotIn(b"burrow.txt", got_body)  # no listing
        # Still serving after the bad names, and nothing went wrong inside it.
        self.assertEqual(self.get("/")[0], 200)
        self.assertIsNone(self.server.poll())
        self.assertNotIn("Traceback", self.server_log())

    def test_idle_connections_are_closed(self):
        # Half a request, then nothing: the server closes the connection
        # itself once it has been idle for its time.
        idle = [socket.create_connection(("127.0.0.1", self.port)) for _ in range(20)]
        try:
            for connection in idle:
                connection.sendall(b"GET / HTTP/1.1\r\nHost: x\r\n")
            for connection in idle:
                connection.settimeout(IDLE_SECONDS + 30)
                self.assertEqual(connection.recv(1024), b"", "the connection stays open")
        finally:
            for connection in idle:
                connection.close()
        self.assertEqual(self.get("/")[0], 200)
        self.assertNotIn("Traceback", self.server_log())


if __name__ == "__main__":
    SERVER = sys.argv.pop(1)
    unittest.main()
