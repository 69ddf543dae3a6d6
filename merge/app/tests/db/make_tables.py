#!/usr/bin/env python3
"""Writes the tables of the database dialogs' tests into a folder:
customers, the cities their codes look up (with a memo), orders, and a
customer table with fewer fields and one with other field names, and
people with a date, a logical and a number.

    make_tables.py FOLDER
"""
import datetime
import os
import sys

import dbf


def make(path, fields, rows):
    t = dbf.Table(path, fields, dbf_type='db3', codepage='cp1252')
    t.open(dbf.READ_WRITE)
    for r in rows:
        t.append(r)
    t.close()


def main():
    folder = os.path.abspath(sys.argv[1])
    os.makedirs(folder, exist_ok=True)
    customers = [(1, 'Miller', 'BER', 250.0), (2, 'Adams', 'PAR', 80.5), (3, 'Jones', 'ROM', 100.0)]
    make(os.path.join(folder, 'CUSTOMER.DBF'), 'ID N(4,0); NAME C(20); CITY C(4); BALANCE N(8,2)', customers)
    make(os.path.join(folder, 'CUST2.DBF'), 'ID N(4,0); NAME C(20); CITY C(4); BALANCE N(8,2); EXTRA C(4)',
         [r + ('x',) for r in customers])
    make(os.path.join(folder, 'SHORT.DBF'), 'ID N(4,0); NAME C(20)', [(1, 'Miller')])
    make(os.path.join(folder, 'OTHER.DBF'), 'ID N(4,0); LABEL C(20); CITY C(4); BALANCE N(8,2)',
         [(1, 'Miller', 'BER', 1.0)])
    make(os.path.join(folder, 'CITIES.DBF'), 'CODE C(4); TITLE C(16); NOTES M',
         [('BER', 'Berlin', 'capital'), ('PAR', 'Paris', ''), ('ROM', 'Rome', 'old')])
    make(os.path.join(folder, 'PEOPLE.DBF'), 'NAME C(10); BORN D; ACTIVE L; SCORE N(6,1)',
         [('Ann', datetime.date(1999, 5, 1), True, 1.5), ('Bob', datetime.date(2001, 1, 2), False, 7.0)])
    make(os.path.join(folder, 'ORDERS.DBF'), 'CUST N(4,0); ITEM C(12)', [(1, 'Lamp'), (1, 'Desk'), (3, 'Chair')])


if __name__ == '__main__':
    main()
