#!/usr/bin/python3
"""Writes the bundled sample chapter into copied-chapter/: a chapter whose
file list and style sheet still name the folder it was copied from
(D:\\OLDPLACE), as a plain file copy leaves it."""
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "copied-chapter")
os.makedirs(here, exist_ok=True)


def put(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)


def lines(*rows):
    return b"".join(r.encode("ascii") + b"\r\n" for r in rows)


def frame(kind, file_pos, x, y, w, h, columns_width):
    # Main line, left and right margins-and-columns lines, picture lines.
    margins = "__ 04B0 04B0 04B0 04B0 * * * * %04X * " % columns_width
    return [
        "#B%s %s * . . 01 %04X %04X %04X %04X . * * * * * * \"\" " % (kind, file_pos, x, y, w, h),
        margins,
        margins,
        "__ * . . * * * * * * * * ",
        "__ * * * * * * *   ",
    ]


chapter = lines(
    "#D 1004 0020 0003 0001 02 02 00 0000 0000 d:\\oldplace\\demo.sty ",
    "__ 80 * 80 * 80 * 80 * 03E8 * * ",
    "#T 00 d:\\oldplace\\text\\intro.txt * * * ",
    "#T 00 d:\\oldplace\\text\\notes.txt * * * ",
    "#I 00 d:\\oldplace\\pics\\logo.img * 0FA0 01F4 ",
    *["#RT "] * 9,
    "#P 0002 * . * ",
    *frame("T", "FF", 0, 0, 10200, 13200, 0x1FE0),
    *frame("T", "00", 1200, 1200, 7800, 4800, 0x1680),
    *frame("I", "02", 1200, 7200, 4000, 500, 0x0FA0),
    "#C * * * * * * * * * 0001 0002 * ",
) + b"\x1a"
put("DEMO.CHP", chapter)

put("INTRO.TXT", lines(
    "@CHAPTER TITLE = A chapter that moved",
    "",
    "@BODY TEXT = This chapter was copied from D:\\OLDPLACE with plain file copies.",
    "",
    "@BODY TEXT = Its file list still names the old folder until repath rewrites it.",
))
put("NOTES.TXT", lines(
    "@BODY TEXT = Notes: every file of the chapter sits beside DEMO.CHP.",
))

# A small GEM IMG picture: 16 x 4 pixels, one plane, each line a bit string.
img = struct.pack(">8H", 1, 8, 1, 2, 85, 85, 16, 4)
for row in (b"\xff\xff", b"\x81\x81", b"\x81\x81", b"\xff\xff"):
    img += b"\x80\x02" + row
put("LOGO.IMG", img)

# The style sheet: settings block, one tag record, the auto-numbering
# strings and an empty colour table.
settings = bytearray(284)
struct.pack_into("<4H", settings, 0, 101, 1, 1, 1)
wid = b"D:\\OLDPLACE\\FONTS\\ENVIRON.WID"
settings[8:8 + len(wid)] = wid
struct.pack_into("<4H", settings, 76, 0, 0, 10200, 13200)
struct.pack_into("<3H", settings, 276, 228, 114, 0x0020)
settings[282:284] = b".\x00"
tag = bytearray(228)
name = b"Body Text"
tag[4 + 150:4 + 150 + len(name)] = name
numbering = b"".join(b"[*Body Text,1]".ljust(48, b"\x00") for _ in range(10))
put("DEMO.STY", bytes(settings) + bytes(tag) + numbering + bytes(32))
