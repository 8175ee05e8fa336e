"""The page in headless Chromium through Selenium, as the tests drive it.

A fresh profile for every browser, downloads into a directory of the
test's own, and no network: the page must need none.
"""
import os
import shutil
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

PAGE = os.environ["QUIV_PAGE"]
TIMEOUT_S = 30


class PageBrowser:
    def __init__(self, width=1024, height=768):
        self.profile = tempfile.mkdtemp(prefix="quiv-chromium-")
        self.downloads = tempfile.mkdtemp(prefix="quiv-downloads-")
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for flag in ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--user-data-dir=" + self.profile,
                     "--window-size=%d,%d" % (width, height)]:
            options.add_argument(flag)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        options.add_experimental_option("prefs", {
            "download.default_directory": self.downloads, "download.prompt_for_download": False})
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        self.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        self.driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                                    {"behavior": "allow", "downloadPath": self.downloads})

    def close(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)
            shutil.rmtree(self.downloads, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # --- the page ---------------------------------------------------------

    def load(self, page=PAGE):
        self.driver.get("file://" + os.path.abspath(page))
        self.wait(lambda d: d.execute_script("return document.body.dataset.ready") == "yes", "the core to start")

    def wait(self, condition, what, timeout_s=TIMEOUT_S):
        return WebDriverWait(self.driver, timeout_s).until(condition, "waiting for " + what)

    def find(self, css):
        return self.driver.find_element(By.CSS_SELECTOR, css)

    def open(self, *paths):
        """Chooses files as the caller does; waits for the list or a message."""
        self.script("document.getElementById('message').textContent = '';"
                    "document.getElementById('view-title').textContent = '';"
                    # Chromedriver adds to a multiple choice that is not emptied.
                    "document.getElementById('open-files').value = '';")
        self.find("#open-files").send_keys("\n".join(os.path.abspath(p) for p in paths))
        self.wait(lambda d: self.message() or self.title(), "the packet to open")

    def open_folder(self, path):
        """Chooses a folder as the caller does; waits for the list or a message."""
        self.find("#open-folder").send_keys(os.path.abspath(path))
        self.wait(lambda d: self.message() or self.title(), "the folder to open")

    def script(self, code, *args):
        return self.driver.execute_script(code, *args)

    def message(self):
        return self.find("#message").text

    def title(self):
        return self.find("#view-title").text

    def totals(self):
        return self.find("#totals").text

    def rows(self):
        """The rows drawn, top to bottom: their lines of text."""
        return self.script(
            "return Array.from(document.querySelectorAll('#spacer .row'))"
            ".sort((a, b) => a.dataset.index - b.dataset.index)"
            ".map(r => Array.from(r.children).map(c => c.textContent));")

    def current(self):
        return self.script("const r = document.querySelector('#spacer .row.current');"
                           "return r ? Array.from(r.children).map(c => c.textContent) : null;")

    def keys(self, *keys):
        """Keys to the focused element, or to the list when nothing is focused."""
        target = self.driver.switch_to.active_element
        target.send_keys(*keys)

    def focus_list(self):
        self.script("document.getElementById('list').focus()")

    def type_into(self, css, text):
        field = self.find(css)
        field.clear()
        field.send_keys(text)

    def move_to_row(self, first_line_part):
        """Arrows down from the top until the current row's first line holds the text."""
        self.focus_list()
        self.keys(Keys.HOME)
        seen = set()
        while True:
            row = self.current()
            if row and first_line_part in row[0]:
                return row
            key = tuple(row) if row else None
            if key in seen:
                raise AssertionError("no row holds " + first_line_part)
            seen.add(key)
            self.keys(Keys.ARROW_DOWN)

    def saved_file(self, name, timeout_s=TIMEOUT_S):
        """The bytes of a finished download of that name."""
        path = os.path.join(self.downloads, name)
        deadline = time.monotonic() + timeout_s
        while time.monotonic() < deadline:
            if os.path.exists(path) and not os.path.exists(path + ".crdownload"):
                with open(path, "rb") as f:
                    return f.read()
            time.sleep(0.05)
        raise AssertionError("no download " + name + " in " + str(os.listdir(self.downloads)))

    def console_errors(self):
        return [e["message"] for e in self.driver.get_log("browser") if e["level"] == "SEVERE"]
