"""A caller's tagging in the page, for the door's round trip:

    tag_in_page.py PACKET OUT_DIR NAME...

opens PACKET (as the caller received it, or the folder it was unpacked
into, with the page's copy there) in QUIV_PAGE, finds each NAME by
the search field and tags it (the first with Space, the others with a
click), saves the tag file into OUT_DIR, and prints "AREA:NAME" for each
tag as the page showed it, one a line."""
import os
import sys

from selenium.webdriver.common.keys import Keys

from page_driver import PageBrowser


def main(packet, out_dir, names):
    with PageBrowser() as b:
        b.load()
        if os.path.isdir(packet):
            b.open_folder(packet)
        else:
            b.open(packet)
        if b.message():
            sys.exit("the page: " + b.message())
        tagged = []
        for i, name in enumerate(names):
            b.type_into("#search", name)
            b.keys(Keys.ENTER)
            row = b.move_to_row(name)
            if i == 0:
                b.keys(" ")
            else:
                b.find("#spacer .row.current").click()
            head = row[0].split()
            tagged.append(head[-1] + ":" + head[2])
        b.keys("w")
        saved = b.saved_file(b.script("return state.summary.tagFile"))
        name = b.script("return state.summary.tagFile")
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(saved)
        print("\n".join(tagged))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3:])
