#!/usr/bin/env python3
"""What the sample recipe must write, made from the tables with dbfread:
the customers with a balance of 100 or more, sorted by name, each name and
looked-up city as a tagged paragraph of PageMaker tagged text ("|" doubled,
an empty value without its tag, no line break before the first tag).

    expected.py FOLDER > CUSTOMER.TLX
"""
import os
import sys

from dbfread import DBF


def main():
    folder = sys.argv[1]
    cities = {}
    for r in DBF(os.path.join(folder, 'CITIES.DBF'), encoding='cp1252'):
        cities.setdefault(r['CODE'].strip().lower(), r['TITLE'].strip())
    chosen = [r for r in DBF(os.path.join(folder, 'CUSTOMER.DBF'), encoding='cp1252') if r['BALANCE'] >= 100]
    chosen.sort(key=lambda r: r['NAME'].upper())
    out = []
    for r in chosen:
        for tag, value in (('Customer', r['NAME'].rstrip()), ('City', cities.get(r['CITY'].strip().lower(), ''))):
            if value:
                out.append('\r\n<%s>' % tag if out else '<%s>' % tag)
                out.append(value.replace('|', '||'))
    sys.stdout.buffer.write(''.join(out).encode('cp1252'))


if __name__ == '__main__':
    main()
