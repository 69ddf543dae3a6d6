#!/usr/bin/env python3
"""Draws the table builder's work-step buttons as 16-colour BMP files:
C0N-C3N enabled, C0G-C3G greyed (load an import file, the interactive
definition, the form definition, process output).

    make_bitmaps.py FOLDER
"""
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tlx'))
from make_bitmaps import (Picture, BLACK, GREY, NAVY, RED, SILVER, TEAL, WHITE, YELLOW,  # noqa: E402
                          database, output)


def load_import():
    p = Picture(60, 60)
    p.box(6, 8, 30, 46, WHITE)
    p.frame(6, 8, 30, 46, BLACK)
    for y in range(14, 42, 5):
        p.line(10, y, 26, y, GREY)
    p.box(32, 24, 40, 30, NAVY)
    for i in range(8):
        p.line(40, 19 + i, 40 + i, 27, NAVY)
        p.line(40, 35 - i, 40 + i, 27, NAVY)
    return p


def interactive():
    p = Picture(60, 60)
    p.box(6, 10, 53, 40, WHITE)
    p.frame(6, 10, 53, 40, BLACK)
    for y in (18, 26, 34):
        p.line(10, y, 49, y, GREY)
    for x in (20, 34):
        p.line(x, 12, x, 38, RED)
    p.box(24, 42, 36, 50, YELLOW)
    p.frame(24, 42, 36, 50, BLACK)
    return p


def form():
    p = Picture(60, 60)
    p.box(10, 6, 49, 52, WHITE)
    p.frame(10, 6, 49, 52, BLACK)
    for y in (14, 24, 34, 44):
        p.line(14, y, 24, y, BLACK)
        p.box(28, y - 3, 45, y + 2, TEAL)
        p.frame(28, y - 3, 45, y + 2, BLACK)
    return p


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for n, draw in enumerate([load_import, interactive, form, output]):
        pic = draw()
        pic.save(os.path.join(folder, 'C%dN.BMP' % n))
        pic.recolour({SILVER}).save(os.path.join(folder, 'C%dG.BMP' % n))


if __name__ == '__main__':
    main()
