#!/usr/bin/env python3
"""Draws the bitmaps of the database viewer as 16-colour BMP files: the
memo and sub-view marks of the grid's cells (MEMO, SUBVIEW, 20 x 10) and
the buttons of the viewer's bar (SB_COMPR, SB_EXPAN, SB_VIEW and its greyed
SB_VIEW_G, SB_SRCH, SB_CLSAL, SB_CLOSE, 20 x 18).

    make_viewer_bitmaps.py FOLDER
"""
import os
import sys

from make_bitmaps import BLACK, GREY, NAVY, RED, SILVER, WHITE, YELLOW, Picture


def memo():
    p = Picture(20, 10, WHITE)
    p.frame(3, 0, 16, 9, BLACK)
    for y in (2, 4, 6):
        p.line(5, y, 14, y, NAVY)
    return p


def subview():
    p = Picture(20, 10, WHITE)
    p.frame(1, 0, 9, 6, BLACK)
    p.box(2, 1, 8, 1, NAVY)
    p.frame(9, 3, 18, 9, BLACK)
    p.box(10, 4, 17, 4, NAVY)
    return p


def button(kind):
    p = Picture(20, 18)
    if kind == 'compress':
        p.line(2, 9, 8, 9, BLACK)
        p.line(11, 9, 17, 9, BLACK)
        for i in range(4):
            p.line(8 - i, 9 - i, 8 - i, 9 + i, BLACK)
            p.line(11 + i, 9 - i, 11 + i, 9 + i, BLACK)
        p.line(9, 3, 9, 15, NAVY)
        p.line(10, 3, 10, 15, NAVY)
    elif kind == 'expand':
        p.line(5, 9, 14, 9, BLACK)
        for i in range(4):
            p.line(2 + i, 9 - i, 2 + i, 9 + i, BLACK)
            p.line(17 - i, 9 - i, 17 - i, 9 + i, BLACK)
    elif kind == 'view':
        p.frame(2, 2, 11, 10, BLACK)
        p.box(3, 3, 10, 4, NAVY)
        p.frame(8, 7, 17, 15, BLACK)
        p.box(9, 8, 16, 9, NAVY)
        p.box(9, 10, 16, 14, WHITE)
    elif kind == 'search':
        p.ellipse(8, 7, 5, 5, BLACK, WHITE)
        for i in range(5):
            p.line(12 + i, 11 + i, 13 + i, 11 + i, BLACK)
    elif kind == 'close':
        for i in range(10):
            p.line(5 + i, 4 + i, 6 + i, 4 + i, RED)
            p.line(14 - i, 4 + i, 15 - i, 4 + i, RED)
    elif kind == 'closeall':
        p.frame(2, 2, 12, 11, BLACK)
        p.frame(6, 6, 16, 15, BLACK)
        p.box(7, 7, 15, 14, YELLOW)
        for i in range(7):
            p.dot(8 + i, 8 + i, RED)
            p.dot(14 - i, 8 + i, RED)
    return p


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    memo().save(os.path.join(folder, 'MEMO.BMP'))
    subview().save(os.path.join(folder, 'SUBVIEW.BMP'))
    names = {'compress': 'SB_COMPR', 'expand': 'SB_EXPAN', 'view': 'SB_VIEW', 'search': 'SB_SRCH',
             'close': 'SB_CLOSE', 'closeall': 'SB_CLSAL'}
    for kind, name in names.items():
        button(kind).save(os.path.join(folder, name + '.BMP'))
    button('view').recolour({SILVER}).save(os.path.join(folder, 'SB_VIEW_G.BMP'))


if __name__ == '__main__':
    main()
