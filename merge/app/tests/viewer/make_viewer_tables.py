#!/usr/bin/env python3
"""Writes the tables of the viewer's tests into a folder: BIG (100,000
records, written field by field in the dBASE III layout), NOTES (a memo of
20,000 bytes), WIDE11 and WIDE12 (11 and 12 fields), and MEMBERS (200
people with a number, a date and a logical).

    make_viewer_tables.py FOLDER
"""
import datetime
import os
import struct
import sys

import dbf


def make(path, fields, rows):
    t = dbf.Table(path, fields, dbf_type='db3', codepage='cp1252')
    t.open(dbf.READ_WRITE)
    for r in rows:
        t.append(r)
    t.close()


def big(path, count):
    fields = [(b'ID', b'N', 7), (b'NAME', b'C', 10)]
    record = 1 + sum(f[2] for f in fields)
    header = 32 + 32 * len(fields) + 1
    with open(path, 'wb') as f:
        f.write(struct.pack('<BBBBIHH20x', 3, 126, 12, 27, count, header, record))
        for name, kind, length in fields:
            f.write(struct.pack('<11sc4xBB14x', name, kind, length, 0))
        f.write(b'\r')
        rows = bytearray()
        for n in range(1, count + 1):
            rows += b' ' + (b'%7d' % n) + (b'R%-9d' % n)
        f.write(rows)
        f.write(b'\x1a')


def main():
    folder = os.path.abspath(sys.argv[1])
    os.makedirs(folder, exist_ok=True)
    big(os.path.join(folder, 'BIG.DBF'), 100000)
    memo = 'abcdefg\n' * 2500
    make(os.path.join(folder, 'NOTES.DBF'), 'CODE C(4); TEXT M', [('LONG', memo), ('NONE', '')])
    for n in (11, 12):
        spec = '; '.join('F%02d C(6)' % i for i in range(1, n + 1))
        make(os.path.join(folder, 'WIDE%d.DBF' % n), spec,
             [tuple('r%dc%d' % (r, i) for i in range(1, n + 1)) for r in range(3)])
    start = datetime.date(1990, 1, 1)
    members = []
    for i in range(200):
        name = ('Ann', 'Bob', 'Al', 'Cy', 'Ada')[i % 5] + str(i)
        members.append((name, start + datetime.timedelta(days=37 * i), i % 3 == 0, (i * 7) % 101 + 0.5))
    make(os.path.join(folder, 'MEMBERS.DBF'), 'NAME C(10); BORN D; ACTIVE L; SCORE N(6,1)', members)


if __name__ == '__main__':
    main()
