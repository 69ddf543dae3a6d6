#!/usr/bin/env python3
"""Draws the bitmaps of the merge program's main window as 16-colour BMP
files: the eight work-step buttons (P0N-P7N, greyed P1G-P7G), the four
status-bar buttons (PB0-PB3), the check indicator (CHECKBOX), the control
states of heading fields (HCON, HCOFF), the document-tree nodes (HEADER),
the summary functions (ST0-ST6), the sort directions
(UPARROW, DNARROW) and the cell links (LINKL, LINKU).

    make_bitmaps.py FOLDER
"""
import math
import os
import struct
import sys

# The standard 16-colour palette.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
    (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
    (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER, GREY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE = range(16)


class Picture:
    def __init__(self, w, h, bg=SILVER):
        self.w, self.h = w, h
        self.px = [[bg] * w for _ in range(h)]

    def dot(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def box(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.dot(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.dot(x, y0, c)
            self.dot(x, y1, c)
        for y in range(y0, y1 + 1):
            self.dot(x0, y, c)
            self.dot(x1, y, c)

    def line(self, x0, y0, x1, y1, c):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            self.dot(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)

    def ellipse(self, cx, cy, rx, ry, c, fill=None):
        for y in range(cy - ry, cy + ry + 1):
            for x in range(cx - rx, cx + rx + 1):
                d = ((x - cx) / max(rx, 1)) ** 2 + ((y - cy) / max(ry, 1)) ** 2
                if fill is not None and d <= 1.0:
                    self.dot(x, y, fill)
        for i in range(360):
            a = math.radians(i)
            self.dot(round(cx + rx * math.cos(a)), round(cy + ry * math.sin(a)), c)

    def recolour(self, keep):
        """The greyed look: every drawn colour but the background becomes grey."""
        p = Picture(self.w, self.h)
        for y in range(self.h):
            for x in range(self.w):
                c = self.px[y][x]
                p.px[y][x] = c if c in keep else (WHITE if c == WHITE else GREY)
        return p

    def save(self, path):
        row = (self.w + 1) // 2
        stride = (row + 3) & ~3
        bits = bytearray()
        for y in range(self.h - 1, -1, -1):
            r = bytearray(stride)
            for x in range(self.w):
                v = self.px[y][x]
                r[x // 2] |= v << 4 if x % 2 == 0 else v
            bits += r
        pal = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in PALETTE)
        info = struct.pack('<IiiHHIIiiII', 40, self.w, self.h, 1, 4, 0, len(bits), 0, 0, 16, 0)
        off = 14 + len(info) + len(pal)
        head = struct.pack('<2sIHHI', b'BM', off + len(bits), 0, 0, off)
        with open(path, 'wb') as f:
            f.write(head + info + pal + bits)


def database():
    p = Picture(60, 60)
    for top in (10, 22, 34):
        p.box(14, top, 45, top + 12, TEAL)
        p.ellipse(30, top + 12, 16, 4, BLACK, TEAL)
    p.ellipse(30, 10, 16, 4, BLACK, AQUA)
    p.line(14, 10, 14, 46, BLACK)
    p.line(46, 10, 46, 46, BLACK)
    return p


def method():
    p = Picture(60, 60)
    p.ellipse(30, 30, 17, 17, BLACK, YELLOW)
    p.ellipse(30, 30, 7, 7, BLACK, SILVER)
    for i in range(8):
        a = math.radians(i * 45)
        x, y = round(30 + 21 * math.cos(a)), round(30 + 21 * math.sin(a))
        p.box(x - 2, y - 2, x + 2, y + 2, OLIVE)
    return p


def selection():
    p = Picture(60, 60)
    for i in range(22):
        p.line(8 + i, 10 + i, 52 - i, 10 + i, BLUE)
    p.box(27, 32, 33, 50, BLUE)
    p.line(8, 10, 52, 10, BLACK)
    p.line(8, 10, 27, 31, BLACK)
    p.line(52, 10, 33, 31, BLACK)
    p.frame(27, 32, 33, 50, BLACK)
    return p


def sorting():
    p = Picture(60, 60)
    for i, length in enumerate((10, 18, 26, 34, 42)):
        y = 10 + i * 8
        p.box(8, y, 8 + length, y + 5, GREEN)
        p.frame(8, y, 8 + length, y + 5, BLACK)
    p.line(54, 8, 54, 52, RED)
    p.line(54, 52, 49, 46, RED)
    p.line(54, 52, 59, 46, RED)
    return p


def fields():
    p = Picture(60, 60)
    p.box(10, 6, 50, 54, WHITE)
    p.frame(10, 6, 50, 54, BLACK)
    for i in range(5):
        y = 12 + i * 8
        p.frame(14, y, 19, y + 5, BLACK)
        if i % 2 == 0:
            p.line(15, y + 3, 16, y + 4, RED)
            p.line(16, y + 4, 19, y, RED)
        p.box(23, y + 2, 46, y + 3, NAVY)
    return p


def attributes():
    p = Picture(60, 60)
    p.line(12, 50, 28, 8, NAVY)
    p.line(13, 50, 29, 8, NAVY)
    p.line(28, 8, 44, 50, NAVY)
    p.line(29, 8, 45, 50, NAVY)
    p.box(19, 34, 39, 36, NAVY)
    p.box(6, 52, 54, 54, RED)
    return p


def global_attributes():
    p = Picture(60, 60)
    p.ellipse(30, 30, 22, 22, NAVY, AQUA)
    p.ellipse(30, 30, 10, 22, NAVY)
    p.line(8, 30, 52, 30, NAVY)
    p.line(12, 19, 48, 19, NAVY)
    p.line(12, 41, 48, 41, NAVY)
    return p


def output():
    p = Picture(60, 60)
    p.box(8, 6, 36, 50, WHITE)
    p.frame(8, 6, 36, 50, BLACK)
    for y in range(12, 46, 6):
        p.line(12, y, 32, y, GREY)
    p.box(30, 26, 44, 32, RED)
    for i in range(10):
        p.line(44, 19 + i, 44 + i, 29, RED)
        p.line(44, 39 - i, 44 + i, 29, RED)
    return p


def small(kind):
    p = Picture(20, 18)
    if kind == 0:  # the sort table editor: a table with arrows
        p.box(2, 2, 13, 15, WHITE)
        p.frame(2, 2, 13, 15, BLACK)
        for y in (6, 10):
            p.line(2, y, 13, y, BLACK)
        p.line(17, 3, 17, 14, RED)
        p.line(17, 14, 15, 12, RED)
        p.line(17, 14, 19, 12, RED)
    elif kind == 1:  # the dictionary editor: a book
        p.box(3, 2, 16, 15, NAVY)
        p.box(5, 3, 15, 13, WHITE)
        p.frame(3, 2, 16, 15, BLACK)
        p.line(7, 6, 13, 6, BLACK)
        p.line(7, 9, 13, 9, BLACK)
    elif kind == 2:  # the keypad editor: keys
        for r in range(3):
            for c in range(3):
                p.box(2 + c * 6, 1 + r * 6, 6 + c * 6, 5 + r * 6, WHITE)
                p.frame(2 + c * 6, 1 + r * 6, 6 + c * 6, 5 + r * 6, BLACK)
    else:  # the recipe manager: a folder
        p.box(2, 5, 17, 15, YELLOW)
        p.box(2, 3, 8, 5, YELLOW)
        p.frame(2, 5, 17, 15, BLACK)
        p.line(2, 3, 8, 3, BLACK)
    return p


def checkbox():
    # The check mark on a white ground: the white is the background the
    # program floods with the dialog's own brush.
    p = Picture(18, 20, WHITE)
    for i in range(4):
        p.line(3, 9 + i, 7, 13 + i, BLACK)
        p.line(7, 13 + i, 14, 4 + i, BLACK)
    return p


def control(on):
    # A heading field's control state: a key when it controls, a crossed
    # key when it does not.
    p = Picture(13, 13, WHITE)
    p.ellipse(3, 6, 2, 2, OLIVE if on else GREY)
    p.line(5, 6, 11, 6, OLIVE if on else GREY)
    p.line(9, 7, 9, 9, OLIVE if on else GREY)
    p.line(11, 7, 11, 9, OLIVE if on else GREY)
    if not on:
        p.line(1, 1, 11, 11, RED)
        p.line(1, 11, 11, 1, RED)
    return p


def header():
    # The node icons of the document tree, one row of 14 each: a heading,
    # a subtotal (a sum sign) and the body (lines of text).
    p = Picture(13, 42, SILVER)
    p.box(1, 1, 11, 11, WHITE)
    p.frame(1, 1, 11, 11, BLACK)
    p.box(3, 3, 9, 4, NAVY)
    p.line(3, 7, 9, 7, BLACK)
    p.line(3, 9, 7, 9, BLACK)
    p.box(1, 15, 11, 25, WHITE)
    p.frame(1, 15, 11, 25, BLACK)
    for y0, x in ((17, 3), (23, 3)):
        p.line(x, y0, x + 6, y0, MAROON)
    p.line(3, 17, 6, 20, MAROON)
    p.line(6, 20, 3, 23, MAROON)
    p.box(1, 29, 11, 39, WHITE)
    p.frame(1, 29, 11, 39, BLACK)
    for y in (31, 33, 35, 37):
        p.line(3, y, 9, y, GREY)
    return p


def function(n):
    # The summary functions: Sum, Average, Minimum, Maximum, Count,
    # Recalculate, Current.
    p = Picture(13, 13, WHITE)
    c = [MAROON, GREEN, NAVY, NAVY, PURPLE, TEAL, OLIVE][n]
    if n == 0:
        p.line(2, 2, 10, 2, c)
        p.line(2, 2, 6, 6, c)
        p.line(6, 6, 2, 10, c)
        p.line(2, 10, 10, 10, c)
    elif n == 1:
        p.ellipse(6, 6, 4, 4, c)
        p.line(2, 10, 10, 2, c)
    elif n == 2:
        p.line(6, 2, 6, 10, c)
        p.line(3, 7, 6, 10, c)
        p.line(9, 7, 6, 10, c)
    elif n == 3:
        p.line(6, 2, 6, 10, c)
        p.line(3, 5, 6, 2, c)
        p.line(9, 5, 6, 2, c)
    elif n == 4:
        for x in (2, 5, 8):
            p.line(x, 2, x, 10, c)
        p.line(1, 8, 11, 4, c)
    elif n == 5:
        p.ellipse(6, 6, 4, 4, c)
        p.line(10, 2, 10, 6, c)
        p.line(7, 6, 10, 6, c)
    else:
        p.box(4, 4, 8, 8, c)
    return p


def arrow(up):
    # A sort key's direction: an arrow up for ascending, down for descending.
    p = Picture(13, 13, WHITE)
    for i in range(5):
        y = 2 + i if up else 10 - i
        p.line(6 - i, y, 6 + i, y, NAVY)
    p.box(5, 7 if up else 2, 7, 10 if up else 5, NAVY)
    return p


def link(left):
    # A header cell joined to the cell on its left or above: an arrow
    # pointing there.
    p = Picture(16, 16, SILVER)
    if left:
        p.line(3, 8, 12, 8, BLACK)
        for i in range(4):
            p.line(3 + i, 8 - i, 3 + i, 8 + i, BLACK)
    else:
        p.line(8, 3, 8, 12, BLACK)
        for i in range(4):
            p.line(8 - i, 3 + i, 8 + i, 3 + i, BLACK)
    return p


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    steps = [database, method, selection, sorting, fields, attributes, global_attributes, output]
    for n, draw in enumerate(steps):
        pic = draw()
        pic.save(os.path.join(folder, 'P%dN.BMP' % n))
        if n > 0:
            pic.recolour({SILVER}).save(os.path.join(folder, 'P%dG.BMP' % n))
    for k in range(4):
        small(k).save(os.path.join(folder, 'PB%d.BMP' % k))
    checkbox().save(os.path.join(folder, 'CHECKBOX.BMP'))
    control(True).save(os.path.join(folder, 'HCON.BMP'))
    control(False).save(os.path.join(folder, 'HCOFF.BMP'))
    header().save(os.path.join(folder, 'HEADER.BMP'))
    link(True).save(os.path.join(folder, 'LINKL.BMP'))
    link(False).save(os.path.join(folder, 'LINKU.BMP'))
    arrow(True).save(os.path.join(folder, 'UPARROW.BMP'))
    arrow(False).save(os.path.join(folder, 'DNARROW.BMP'))
    for n in range(7):
        function(n).save(os.path.join(folder, 'ST%d.BMP' % n))


if __name__ == '__main__':
    main()
