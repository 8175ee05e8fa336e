"""Packets for the page's tests, laid out by the tests' own builder (none
of the door's or the reader's code): AREAS.DAT records of 255 bytes,
FILES.DAT of 29, DESC.DAT of 80, numbers little-endian."""
import os
import struct


def text_field(text, size):
    return bytes([len(text)]) + text + bytes(size - 1 - len(text))


def lay_out(caller, bbs, areas):
    """areas: [(name, selected, [(file name, size, dos date, [lines])])] -> the three files' bytes."""
    area_bytes = bytearray(text_field(caller, 255) + text_field(bbs, 255))
    files_bytes = bytearray()
    desc_bytes = bytearray()
    for position, (name, selected, files) in enumerate(areas, start=1):
        first = len(files_bytes) // 29 + 1
        record = bytearray(text_field(name, 246))
        record += struct.pack("<IIB", first if files else 0, len(files), 1 if selected else 0)
        area_bytes += bytes(record)
        for file_name, size, date, lines in files:
            first_desc = len(desc_bytes) // 80 + 1
            files_bytes += (file_name + bytes(13 - len(file_name)) +
                            struct.pack("<IHIIH", size, date, first_desc if lines else 0, len(lines), position))
            for line in lines:
                desc_bytes += bytes([len(line)]) + line + b" " * (79 - len(line))
    return bytes(area_bytes), bytes(files_bytes), bytes(desc_bytes)


def dos_date(year, month, day):
    return (year - 1980) << 9 | month << 5 | day


SAMPLE = ("John Caller".encode(), "Star Base BBS".encode(), [
    (b"Utilities", True, [
        (b"LIST92.ZIP", 61234, dos_date(2024, 3, 5), [b"Buerg's LIST viewer"]),
        (b"PKZ204G.EXE", 2 * 1024 * 1024, dos_date(2023, 1, 9),
         [b"PKZIP 2.04g", b"  compresses, tests and lists \x84rchives"]),
    ]),
    (b"Empty", False, []),
    # What a hostile or careless BBS may put into a description: markup,
    # entities, quotes, an ANSI sequence, CP437's letters and box drawing.
    (b"Caf\x82 \xb0\xb1\xb2\xdb", True, [
        (b"TETRIS.ZIP", 900, dos_date(2024, 3, 6),
         [b"<script>document.title='owned'</script> &amp; \"quoted\" 'single'",
          b"\x1b[31mred\x1b[0m <img src=x onerror=alert(1)> \x81ber \xc9\xcd\xbb"]),
        (b"CHESS.ARJ", 120000, dos_date(2022, 12, 24), []),
    ]),
])


def write_packet(directory, files=None, names=("AREAS.DAT", "FILES.DAT", "DESC.DAT")):
    files = files or lay_out(*SAMPLE)
    os.makedirs(directory, exist_ok=True)
    paths = []
    for name, data in zip(names, files):
        paths.append(os.path.join(directory, name))
        with open(paths[-1], "wb") as f:
            f.write(data)
    return paths
