"""page_open: quivread.html in headless Chromium on the packet of the large
sample BBS (1500 areas x 200 files: 300,000 entries), the door's own packet
as reader_open takes it.

Measured, best of R runs, each in a fresh page:
  open    from choosing the zip until the areas are listed (unzip through
          DecompressionStream, every record checked, the first list drawn);
  search  a text found nowhere, and one found in many files: from the
          search field's change until the list is drawn;
  sort    the many hits by name, newest first, largest first.

  page_open.py [--areas N] [--files M] [--runs R] [--keep DIR]

Run from the build tree's bench/ folder or anywhere with QUIV_BUILD set;
with --keep the packet stays in DIR/packet/ (reader_open's place for it).
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "webread"))
BUILD = os.environ.get("QUIV_BUILD", os.path.join(HERE, "..", "build"))
os.environ.setdefault("QUIV_PAGE", os.path.join(BUILD, "quivread.html"))

from page_driver import PageBrowser  # noqa: E402

# The list drawn and laid out: the time until the next frame could show it.
DRAWN = "document.getElementById('list').getBoundingClientRect(); return performance.now() - t0;"


def measure_change(b, element, value, event):
    return b.script("const t0 = performance.now(); const e = document.getElementById(arguments[0]);"
                    "e.value = arguments[1]; e.dispatchEvent(new Event(arguments[2]));" + DRAWN,
                    element, value, event)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--areas", type=int, default=1500)
    parser.add_argument("--files", type=int, default=200)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--keep")
    args = parser.parse_args()
    keep = args.keep or tempfile.mkdtemp(prefix="quivpage-bench-")
    try:
        packet_dir = os.path.join(keep, "packet")
        if not os.path.isdir(packet_dir) or not os.listdir(packet_dir):
            subprocess.run([os.path.join(BUILD, "bench", "reader_open"), "--areas", str(args.areas),
                            "--files", str(args.files), "--runs", "1", "--keep", keep],
                           check=True, stdout=subprocess.DEVNULL)
        packet = os.path.join(packet_dir, os.listdir(packet_dir)[0])
        print("packet %s, %d bytes" % (packet, os.path.getsize(packet)))
        best = {}

        def note(name, ms):
            best[name] = min(best.get(name, 1e9), ms)

        with PageBrowser() as b:
            for _ in range(args.runs):
                b.load()
                b.script("localStorage.clear();"
                         # Timed in the page: from the choice's change event
                         # until the areas' title is set and the list laid out.
                         "document.getElementById('open-files').addEventListener('change',"
                         "  () => { window.t0 = performance.now(); }, { capture: true });"
                         "new MutationObserver(() => { document.getElementById('list').getBoundingClientRect();"
                         "  window.opened = performance.now() - window.t0; })"
                         ".observe(document.getElementById('view-title'), { childList: true });")
                b.open(packet)
                if b.message():
                    raise SystemExit("page_open: " + b.message())
                note("open + first list", b.script("return window.opened"))
                note("search, no hit", measure_change(b, "search", "nowhere at all", "input"))
                note("search, many hits", measure_change(b, "search", "continuation", "input"))
                hits = b.title()
                for order, name in (("1", "by name"), ("2", "newest first"), ("3", "largest first")):
                    note("sort " + name, measure_change(b, "order", order, "change"))
                note("back to the packet's order", measure_change(b, "order", "0", "change"))
        print("many hits: " + hits)
        for name, ms in best.items():
            print("%-28s %8.1f ms" % (name, ms))
    finally:
        if not args.keep:
            shutil.rmtree(keep, ignore_errors=True)


if __name__ == "__main__":
    main()
