"""quivread.html in headless Chromium: what it lists, the tag file it
saves, and its messages, each against what the built quivread does with
the same packet."""
import json
import os
import shutil
import subprocess
import tempfile
import struct
import unittest
import zipfile

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from packet_files import SAMPLE, lay_out, write_packet
from page_driver import PageBrowser

READER = os.environ["QUIV_READER"]
SAMPLE_BBS = os.environ["QUIV_SAMPLE"]
CHOSEN = "the chosen files"


def run_reader(*args):
    return subprocess.run([READER, *args], capture_output=True, check=False)


def reader_json(*args):
    done = run_reader(*args, "--json")
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


def reader_message(directory):
    """quivread's message for a packet it refuses, without its label; None when it opens it."""
    done = run_reader("areas", directory)
    if done.returncode == 0:
        return None
    text = done.stderr.decode("utf-8", "replace").strip()
    prefix = "quivread: " + directory + ": "
    assert text.startswith(prefix), text
    return text[len(prefix):]


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.browser = PageBrowser()

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="quiv-page-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.browser.load()
        # Each test starts without the tags an earlier one kept.
        self.browser.script("localStorage.clear()")

    def open_sample(self, name="packet"):
        packet = os.path.join(self.dir, name)
        paths = write_packet(packet) if not os.path.exists(packet) else [
            os.path.join(packet, n) for n in ("AREAS.DAT", "FILES.DAT", "DESC.DAT")]
        self.browser.open(*paths)
        self.assertEqual(self.browser.message(), "")
        return packet

    def file_rows(self):
        """The drawn file rows as (tag mark, name, date, description lines)."""
        rows = []
        for row in self.browser.rows():
            head = row[0][4:].split()
            rows.append((row[0][:3], head[0], head[2], row[1:]))
        return rows

    def test_lists_areas_and_files_as_the_reader_does(self):
        packet = self.open_sample()
        b = self.browser
        areas = reader_json("areas", packet)["areas"]
        self.assertEqual(b.title(), "3 areas of Star Base BBS for John Caller")
        self.assertEqual(b.rows(), [["%4d %s %7d %-5s  %s" % (a["position"], "*" if a["selected"] else " ",
                                     a["files"], "file" if a["files"] == 1 else "files", a["name"])]
                                    for a in areas])
        for area in areas:
            b.focus_list()
            b.keys(Keys.HOME, *[Keys.ARROW_DOWN] * (area["position"] - 1), Keys.ENTER)
            self.assertTrue(b.title().startswith("Area %d, %s: " % (area["position"], area["name"])), b.title())
            expected = [("[ ]", f["name"], f["date"], f["description"])
                        for f in reader_json("files", packet, "--area", str(area["position"]))]
            self.assertEqual(self.file_rows(), expected)
            b.keys(Keys.ESCAPE)
        # The markup in the descriptions stayed text: no element came of it.
        self.assertEqual(b.script("return document.scripts.length"), 1)
        self.assertEqual(b.script("return document.querySelectorAll('img').length"), 0)
        self.assertEqual(b.driver.title, "quivread")
        self.assertEqual(b.console_errors(), [])

    def test_the_saved_tag_file_is_the_readers(self):
        packet = self.open_sample()
        b = self.browser
        # Keys: the third area's first file; a click: the first area's second
        # file; one tagged and untagged again in between.
        b.focus_list()
        b.keys(Keys.END, Keys.ENTER, " ")
        b.keys(Keys.ESCAPE)
        b.keys(Keys.HOME, Keys.ENTER)
        b.keys(" ")
        b.keys(Keys.HOME, " ")
        b.find("#spacer .row[data-index='1']").click()
        self.assertEqual(b.totals(), "2 files tagged, 2,098,052 bytes, about 10 min 24 s at 33600 bps")
        b.keys("t")
        self.assertEqual([r[1] for r in self.file_rows()], ["TETRIS.ZIP", "PKZ204G.EXE"])
        b.keys("w")
        saved = b.saved_file("QUIVStar.NEW")
        done = run_reader("tag", packet, "3:TETRIS.ZIP", "1:pkz204g.exe", "-o", self.dir)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(os.path.join(self.dir, "QUIVStar.NEW"), "rb") as f:
            self.assertEqual(saved, f.read())
        self.assertIn("QUIVStar.NEW, press U at the door's menu", b.find("#how-to-send").text)

    def test_tags_are_kept_for_the_packet(self):
        self.open_sample()
        b = self.browser
        b.focus_list()
        b.keys(Keys.ENTER, " ")
        b.load()
        # The same packet again: the same BBS, the same AREAS.DAT time.
        self.open_sample()
        self.assertTrue(b.totals().startswith("1 file tagged, 61,234 bytes"), b.totals())
        # Another packet (another BBS name) has tags of its own.
        caller, _, areas = SAMPLE
        other = os.path.join(self.dir, "other")
        b.open(*write_packet(other, lay_out(caller, b"Other BBS", areas)))
        self.assertTrue(b.totals().startswith("0 files tagged"), b.totals())

    def test_tags_are_keyed_as_the_reader_keys_them(self):
        """The page's storage key for a packet is the one quivread keeps its
        tags under: the BBS name and AREAS.DAT's time, whether the time comes
        from the file, a zip's DOS time (7-Zip) or its extended time stamp
        (Info-ZIP)."""
        packet = os.path.join(self.dir, "packet")
        paths = write_packet(packet)
        os.utime(paths[0], (1700000000, 1700000123))
        seven = os.path.join(self.dir, "QUIVStar.7z.zip")
        subprocess.run(["7z", "a", "-tzip", seven, *paths], check=True, capture_output=True)
        info = os.path.join(self.dir, "QUIVStar.info.zip")
        subprocess.run(["zip", "-j", "-q", info, *paths], check=True, capture_output=True)
        for label, opened in (("three files", paths), ("7-Zip", [seven]), ("Info-ZIP", [info])):
            with self.subTest(label):
                self.browser.open(*opened)
                self.assertEqual(self.browser.message(), "")
                key = self.browser.script("return state.summary.key")
                # quivread's tag command changes the kept tags of a packet
                # it finds under its key, and no other line.
                state = os.path.join(self.dir, "state-" + label)
                os.makedirs(os.path.join(state, "quivread"))
                tags = os.path.join(state, "quivread", "tags")
                with open(tags, "w", encoding="ascii") as f:
                    f.write(key + "\n")
                done = subprocess.run([READER, "tag", opened[0] if len(opened) == 1 else packet, "1:LIST92.ZIP",
                                       "-o", self.dir], capture_output=True, env={**os.environ, "XDG_STATE_HOME": state})
                self.assertEqual(done.returncode, 0, done.stderr)
                with open(tags, encoding="ascii") as f:
                    self.assertEqual(f.read(), key + " 1:LIST92.ZIP\n")

    def test_search_date_and_order(self):
        self.open_sample()
        b = self.browser
        b.keys("/")
        # CP437's capital letters fold to its small ones, as the reader folds them.
        b.keys("\u00c4RCHIV")
        self.assertEqual(b.title(), "1 file holds \"\u00c4RCHIV\"")
        self.assertEqual(b.script("return Array.from(document.querySelectorAll('#spacer mark'), m => m.textContent)"),
                         ["\u00e4rchiv"])
        b.type_into("#search", "zip")
        self.assertEqual([r[1] for r in self.file_rows()], ["LIST92.ZIP", "PKZ204G.EXE", "TETRIS.ZIP"])
        b.keys(Keys.ENTER, "n")
        self.assertTrue(b.current()[0].startswith("[ ] PKZ204G.EXE"), b.current())
        b.keys("s", "s", "s")
        self.assertEqual(b.find("#order").get_attribute("value"), "3")
        self.assertEqual([r[1] for r in self.file_rows()], ["PKZ204G.EXE", "LIST92.ZIP", "TETRIS.ZIP"])
        b.type_into("#search", "")
        b.find("#show-areas").click()
        b.keys(Keys.ENTER)
        self.assertEqual([r[1] for r in self.file_rows()], ["PKZ204G.EXE", "LIST92.ZIP"])
        b.keys("s")
        self.assertEqual([r[1] for r in self.file_rows()], ["LIST92.ZIP", "PKZ204G.EXE"])
        b.script("const d = document.getElementById('newer'); d.value = '2024-01-01';"
                 "d.dispatchEvent(new Event('change'));")
        self.assertEqual([r[1] for r in self.file_rows()], ["LIST92.ZIP"])
        self.assertIn("dated 2024-01-01 or later", b.title())

    def test_hostile_packets_give_the_readers_message(self):
        """Every packet quivread refuses, the page refuses with the same words;
        every one it opens, the page opens. The cases: the reader's fuzz seed,
        changed byte by byte, and cut records of the sample."""
        seeds = os.path.join(self.dir, "seeds")
        subprocess.run([SAMPLE_BBS, "seeds", seeds], check=True, capture_output=True)
        with open(os.path.join(seeds, "packet_records", "seed1"), "rb") as f:
            seed = f.read()

        def split(data):
            # As the fuzz target cuts its input into the three files.
            areas = min(len(data) - 4, (data[0] % 8) * 255 + data[1] % 4)
            files = min(len(data) - 4 - areas, (data[2] % 16) * 29 + data[3] % 3)
            return data[4:4 + areas], data[4 + areas:4 + areas + files], data[4 + areas + files:]

        cases = [("the seed", split(seed))]
        for at in range(4, len(seed), 23):
            changed = bytearray(seed)
            changed[at] ^= 0xFF
            cases.append(("byte %d changed" % at, split(bytes(changed))))
        areas, files, desc = lay_out(*SAMPLE)
        cases += [("AREAS.DAT cut", (areas[:-20], files, desc)),
                  ("FILES.DAT cut", (areas, files[:-1], desc)),
                  ("DESC.DAT cut", (areas, files, desc[:-80] + desc[-79:])),
                  ("no BBS name", (areas[:255], b"", b"")),
                  ("nothing at all", (b"", b"", b""))]
        refused = 0
        for label, parts in cases:
            with self.subTest(label):
                packet = os.path.join(self.dir, "case")
                shutil.rmtree(packet, True)
                paths = write_packet(packet, parts)
                expected = reader_message(packet)
                self.browser.open(*paths)
                if expected is None:
                    self.assertEqual(self.browser.message(), "")
                else:
                    refused += 1
                    self.assertEqual(self.browser.message(), CHOSEN + ": " + expected)
                    self.assertTrue(self.browser.find("#reader").get_attribute("hidden"))
        self.assertGreater(refused, 5)

    def test_zip_packets(self):
        packet = os.path.join(self.dir, "packet")
        write_packet(packet, names=("areas.dat", "Files.Dat", "DESC.DAT"))
        b = self.browser
        for switch in ("-mx5", "-mx0"):
            with self.subTest(switch):
                archive = os.path.join(self.dir, "QUIVStar%s.zip" % switch)
                subprocess.run(["7z", "a", "-tzip", switch, archive, packet + "/*"], check=True, capture_output=True)
                b.open(archive)
                self.assertEqual(b.message(), "")
                self.assertEqual(b.title(), "3 areas of Star Base BBS for John Caller")
        seven = os.path.join(self.dir, "QUIVStar.7z")
        subprocess.run(["7z", "a", "-t7z", seven, packet + "/*"], check=True, capture_output=True)
        b.open(seven)
        self.assertEqual(b.message(), "QUIVStar.7z: not an archive the page opens (a 7-Zip archive): "
                         "choose the zip the BBS sent, or its AREAS.DAT, FILES.DAT and DESC.DAT")
        # A deflate stream damaged in the middle.
        archive = os.path.join(self.dir, "QUIVStar-mx5.zip")
        with open(archive, "rb") as f:
            data = bytearray(f.read())
        at = data.index(b"DESC.DAT") + 8 + 40
        data[at:at + 8] = b"\xff" * 8
        damaged = os.path.join(self.dir, "DAMAGED.ZIP")
        with open(damaged, "wb") as f:
            f.write(data)
        b.open(damaged)
        self.assertRegex(b.message(), r"^DAMAGED\.ZIP: DESC\.DAT: cannot unpack")
        # A member that unpacks to far more than its header says: read no
        # further than the stated size.
        bomb = os.path.join(self.dir, "BOMB.ZIP")
        with zipfile.ZipFile(bomb, "w", zipfile.ZIP_DEFLATED) as z:
            for name, data in zip(("AREAS.DAT", "FILES.DAT", "DESC.DAT"), lay_out(*SAMPLE)):
                z.writestr(name, data if name != "DESC.DAT" else bytes(64 * 1024 * 1024))
        with open(bomb, "rb") as f:
            data = bytearray(f.read())
        # The uncompressed size in the local and the central header.
        at = data.find(b"DESC.DAT")
        while at >= 0:
            for signature, header_size, size_at in ((b"PK\x03\x04", 30, 22), (b"PK\x01\x02", 46, 24)):
                if data[at - header_size:at - header_size + 4] == signature:
                    struct.pack_into("<I", data, at - header_size + size_at, 800)
            at = data.find(b"DESC.DAT", at + 1)
        with open(bomb, "wb") as f:
            f.write(data)
        b.open(bomb)
        self.assertEqual(b.message(), "BOMB.ZIP: DESC.DAT: cannot unpack (it unpacks to more than its stated size)")

    def test_a_long_list_draws_only_what_is_in_sight(self):
        files = [(b"F%07d.ZIP" % i, i, 0x5821, [b"line %d" % k for k in range(i % 4)]) for i in range(20000)]
        packet = os.path.join(self.dir, "long")
        b = self.browser
        b.open(*write_packet(packet, lay_out(b"John Caller", b"Star Base BBS", [(b"Long", True, files)])))
        b.focus_list()
        b.keys(Keys.ENTER)
        self.assertEqual(b.title(), "Area 1, Long: 20000 files")
        self.assertLess(len(b.rows()), 60)
        b.keys(Keys.END)
        self.assertEqual(b.current(), ["[ ] F0019999.ZIP    20K  2024-01-01", "line 0", "line 1", "line 2"])
        b.keys(Keys.PAGE_UP, Keys.HOME, Keys.ARROW_DOWN, Keys.ARROW_DOWN, " ")
        self.assertTrue(b.totals().startswith("1 file tagged, 2 bytes"), b.totals())
        self.assertLess(len(b.rows()), 60)

    def test_a_packet_dropped_on_the_page(self):
        packet = os.path.join(self.dir, "packet")
        archive = os.path.join(self.dir, "QUIVStar.FR1")
        subprocess.run(["7z", "a", "-tzip", archive, *write_packet(packet)], check=True, capture_output=True)
        with open(archive, "rb") as f:
            data = list(f.read())
        self.browser.script(
            "const transfer = new DataTransfer();"
            "transfer.items.add(new File([new Uint8Array(arguments[0])], 'QUIVStar.FR1'));"
            "document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));",
            data)
        self.browser.wait(lambda d: self.browser.title(), "the dropped packet to open")
        self.assertEqual(self.browser.title(), "3 areas of Star Base BBS for John Caller")
        self.assertEqual(self.browser.find("#packet-name").text, "\u2014 QUIVStar.FR1")

    def test_usable_at_360_pixels(self):
        # Chromium's windows are wider than a phone's screen: the phone's
        # viewport is set instead.
        self.browser.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": 360, "height": 740, "deviceScaleFactor": 2, "mobile": True})
        self.addCleanup(self.browser.driver.execute_cdp_cmd, "Emulation.clearDeviceMetricsOverride", {})
        self.open_sample()
        width = self.browser.script("return document.documentElement.clientWidth")
        self.assertEqual(width, 360)
        self.assertLessEqual(self.browser.script("return document.documentElement.scrollWidth"), width)
        for field in self.browser.driver.find_elements(By.CSS_SELECTOR, "input, select"):
            label = self.browser.script("return arguments[0].labels.length", field)
            self.assertGreater(label, 0, field.get_attribute("id"))

    def test_no_request_leaves_the_page(self):
        blocked = self.browser.driver.execute_async_script(
            "const done = arguments[0];"
            "fetch('http://127.0.0.1:9/').then(() => done('fetched'), (e) => done('blocked'));")
        self.assertEqual(blocked, "blocked")
        self.assertTrue(any("Content Security Policy" in m for m in self.browser.console_errors()))


if __name__ == "__main__":
    unittest.main()
