#!/usr/bin/env python3
"""The blocked-site page the browser watcher sends a browser to, read out of
Korvanta.exe with outside readers:
- pefile lists the HTML resources (type 23) "WEBBLOCK.HTM", "LAYOUT.CSS" and
  "STOP.GIF", each the file of resources/web/ byte for byte;
- xmllint --html accepts the page; it is GB2312 text with its title, its
  style sheet and the one "Special" span;
- the style sheet gives that class the picture, which python3-PIL opens.
"""
import html.parser
import io
import os
import subprocess
import sys
import tempfile
import unittest

try:
    import pefile
    from PIL import Image
except ImportError:  # the Debian modules sit beside the system interpreter
    sys.path.append('/usr/lib/python3/dist-packages')
    import pefile
    from PIL import Image

SOURCE = os.environ["KORVANTA_SOURCE"]
BUILD = os.environ["KORVANTA_BUILD"]
WEB = os.path.join(SOURCE, "resources", "web")
RT_HTML = 23


def html_resources(path):
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories([pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    found = {}
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id != RT_HTML:
            continue
        for entry in kind.directory.entries:
            data = entry.directory.entries[0].data.struct
            found[str(entry.name)] = pe.get_data(data.OffsetToData, data.Size)
    return found


class PageParts(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.title, self.spans, self.links, self.charset = "", [], [], None
        self._in = None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "meta" and "charset=" in a.get("content", ""):
            self.charset = a["content"].split("charset=")[1].strip().lower()
        if tag == "link":
            self.links.append((a.get("rel"), a.get("href")))
        if tag == "span":
            self.spans.append([a.get("class"), ""])
        self._in = tag

    def handle_endtag(self, tag):
        self._in = None

    def handle_data(self, data):
        if self._in == "title":
            self.title += data
        elif self._in == "span":
            self.spans[-1][1] += data


class BlockedPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.items = html_resources(os.path.join(BUILD, "bin", "Korvanta.exe"))

    def test_the_three_resources_are_the_files(self):
        self.assertEqual(sorted(self.items), ["LAYOUT.CSS", "STOP.GIF", "WEBBLOCK.HTM"])
        for name, file in (("WEBBLOCK.HTM", "webblock.htm"), ("LAYOUT.CSS", "layout.css"),
                           ("STOP.GIF", "stop.gif")):
            with open(os.path.join(WEB, file), "rb") as f:
                self.assertEqual(self.items[name], f.read(), name)

    def test_page(self):
        page = self.items["WEBBLOCK.HTM"]
        with tempfile.NamedTemporaryFile(suffix=".htm") as f:
            f.write(page)
            f.flush()
            lint = subprocess.run(["xmllint", "--html", "--noout", f.name],
                                  capture_output=True, text=True, timeout=60)
        self.assertEqual((lint.returncode, lint.stdout + lint.stderr), (0, ""))
        self.assertIn(b'"-//W3C//DTD HTML 4.0 Transitional//EN"', page)
        parts = PageParts()
        parts.feed(page.decode("gb2312"))
        self.assertEqual(parts.charset, "gb2312")
        self.assertEqual(parts.title, "澄岚工坊-卫犀 网站保护")
        self.assertEqual(parts.links, [("stylesheet", "layout.css")])
        self.assertEqual(parts.spans, [["Special", "您要浏览的不良网站已经被屏蔽。"]])

    def test_style_sheet_and_picture(self):
        css = self.items["LAYOUT.CSS"].decode("ascii")
        rules = css[css.index(".Special"):]
        body = rules[rules.index("{") + 1:rules.index("}")]
        props = dict((k.strip(), v.strip()) for k, v in
                     (p.split(":", 1) for p in body.split(";") if p.strip()))
        self.assertEqual(props, {"font-size": "12pt", "color": "red", "padding-left": "16px",
                                 "background-image": "url(stop.gif)",
                                 "background-repeat": "no-repeat",
                                 "background-position": "0px 0px"})
        picture = Image.open(io.BytesIO(self.items["STOP.GIF"]))
        picture.load()
        self.assertEqual(picture.format, "GIF")
        self.assertEqual(picture.size, (16, 16))
        # A red sign with a white bar across its middle.
        rgb = picture.convert("RGBA")
        r, g, b, a = rgb.getpixel((3, 4))
        self.assertEqual(a, 255)
        self.assertGreater(r, 150)
        self.assertLess(g, 60)
        self.assertEqual(rgb.getpixel((7, 7))[:3], (255, 255, 255))


if __name__ == "__main__":
    unittest.main()
