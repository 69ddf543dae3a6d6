#!/usr/bin/env python3
"""Writes the tables of the viewer's tests into a folder: T25 and T8 (25
and 8 fields), NAMES (names inside longer values), MEMO3 (a dBASE III memo
of 700 characters), FOXMEMO (a FoxPro memo whose head is then given the
length 0) and BROKEN (a dBASE III memo whose end marks are then removed).

    make_view_tables.py FOLDER
"""
import os
import sys

import dbf


def make(path, fields, rows, kind='db3'):
    t = dbf.Table(path, fields, dbf_type=kind, codepage='cp1252')
    t.open(dbf.READ_WRITE)
    for r in rows:
        t.append(r)
    t.close()


def main():
    folder = os.path.abspath(sys.argv[1])
    os.makedirs(folder, exist_ok=True)
    for n in (25, 8):
        make(os.path.join(folder, 'T%d.DBF' % n), '; '.join('F%02d C(6)' % i for i in range(1, n + 1)),
             [tuple('r%dc%d' % (r, i) for i in range(1, n + 1)) for r in range(2)])
    make(os.path.join(folder, 'NAMES.DBF'), 'NAME C(30)', [('Adams',), ('the SMITH family',), ('Jones',)])
    text = ''.join(chr(ord('a') + i % 26) for i in range(700))
    make(os.path.join(folder, 'MEMO3.DBF'), 'CODE C(4); NOTE M', [('A', text)])
    make(os.path.join(folder, 'FOXMEMO.DBF'), 'CODE C(4); NOTE M', [('A', 'abc')], kind='fp')
    with open(os.path.join(folder, 'FOXMEMO.FPT'), 'r+b') as f:
        data = bytearray(f.read())
        size = data[6] << 8 | data[7]
        block = data.find(b'abc') // size * size
        data[block + 4:block + 8] = b'\0\0\0\0'
        f.seek(0)
        f.write(data)
    make(os.path.join(folder, 'BROKEN.DBF'), 'CODE C(4); NOTE M', [('A', 'x' * 600)])
    with open(os.path.join(folder, 'BROKEN.DBT'), 'r+b') as f:
        data = f.read().replace(b'\x1a', b'y')
        f.seek(0)
        f.write(data)


if __name__ == '__main__':
    main()
