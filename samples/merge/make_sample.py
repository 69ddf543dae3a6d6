#!/usr/bin/env python3
"""Writes the merge program's sample into a folder: a customer table, a
table of cities that the customers' city codes look up, and a recipe that
writes the customers with a balance of 100 or more, sorted by name, as
tagged text (All Tagged).

    make_sample.py FOLDER

The recipe names the tables and its output by their DOS paths under drive
Z: (the root of the Linux tree), so FOLDER's names must fit 8.3.
"""
import os
import sys

import dbf

SEP = '\x80'

CUSTOMERS = [
    (1, 'Miller', 'ber', 250.00),
    (2, 'Adams', 'PAR', 80.50),
    (3, 'Jones|Smith', 'rom', 100.00),
    (4, 'Baker', 'xxx', 1200.75),
    (5, 'Clark', 'par', 99.99),
    (6, 'Evans {RET}', 'BER', 310.00),
    (7, 'Dunn', '', 150.00),
]
CITIES = [('BER', 'Berlin'), ('par', 'Paris'), ('ROM', 'Rome')]


def make(path, fields, rows):
    t = dbf.Table(path, fields, dbf_type='db3', codepage='cp1252')
    t.open(dbf.READ_WRITE)
    for r in rows:
        t.append(r)
    t.close()


def dos(path):
    return 'Z:' + path.replace('/', '\\')


def fmt(*items):
    return ''.join(i + SEP for i in items)


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: make_sample.py FOLDER')
    folder = os.path.abspath(sys.argv[1])
    os.makedirs(folder, exist_ok=True)
    make(os.path.join(folder, 'CUSTOMER.DBF'), 'ID N(4,0); NAME C(20); CITY C(4); BALANCE N(8,2)', CUSTOMERS)
    make(os.path.join(folder, 'CITIES.DBF'), 'CODE C(4); TITLE C(16)', CITIES)
    lines = [
        'STAMP:Sun Dec 27 08:00:00 2026',
        'TARGET:Aldus PageMaker 4.0',
        'IDXDIR:' + dos(folder) + '\\',
        'OUTFILE:' + dos(os.path.join(folder, 'CUSTOMER.TLX')),
        'INDEXVALID:N',
        'RECORDS:*',
        'T0_TABLE:' + fmt(dos(os.path.join(folder, 'CUSTOMER.DBF')), 'ANSI', '0x0', '0x0'),
        'T1_TABLE:' + fmt(dos(os.path.join(folder, 'CITIES.DBF')), 'ANSI', '0x0', '0x0'),
        # I: the records that meet the conditions; F: the recipe got as far as its fields' attributes.
        'V0_VIEW:' + fmt('0', '0', '0', 'DEFAULT TAGGED', '', 'I', 'F'),
        # The city code looks its city up, ignoring case.
        'V1_JOIN:' + fmt('t0.CITY', '', 'I', 't1.CODE', '0'),
        'S1_COND:AND t0.BALANCE >= 100',
        'S1_SORTKEY:' + fmt('t0.NAME', 'A', '', '', '20', ''),
        'F1_NAME:t0.NAME',
        'F1_TAG:Customer',
        'F2_NAME:t1.TITLE',
        'F2_TAG:City',
    ]
    with open(os.path.join(folder, 'CUSTOMER.RCP'), 'w', encoding='latin-1', newline='') as f:
        f.write(''.join(line + '\r\n' for line in lines))


if __name__ == '__main__':
    main()
