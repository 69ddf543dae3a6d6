#!/usr/bin/env python3
"""An index computed on its own from a list of markers, for comparison with
the program's generated index file.

Input (argv[1]): one line per setting, then one line per marker:
  T <page template>
  H <0 or 1>                 letter headings
  M <chapter> <page> <absolute page> <chapter style> <kind> <text>
Characters are bytes of the program's set, written as \\xHH where needed.
Output (stdout, bytes): the index file.
"""
import sys

LETTERS = b"ABCDEFGHIJKLMNOPQRSTUVWXYZ"
MAX_PART = 120


def weight(c):
    if c == 0:
        return 1
    return c - 32 if 0x61 <= c <= 0x7A else c


def group_of(c):
    w = weight(c)
    g = 0
    for k, letter in enumerate(LETTERS):
        low = weight(letter)
        high = weight(LETTERS[k + 1]) if k + 1 < len(LETTERS) else 255
        if low <= w < high:
            g = k
    return g


def sort_key(text):
    return [weight(c) for c in text] + [1]


def parse(text):
    """primary, primary key, secondary, secondary key, has secondary"""
    parts = [bytearray(), bytearray(), bytearray(), bytearray()]
    part, in_key, second = 0, False, False
    i = 0
    while i < len(text):
        c = text[i]
        doubled = i + 1 < len(text) and text[i + 1] == c
        target = part + (1 if in_key else 0)
        if c in b"[];" and doubled:
            if len(parts[target]) < MAX_PART:
                parts[target].append(c)
            i += 2
            continue
        if c == ord('[') and not in_key:
            in_key = True
        elif c == ord(']') and in_key:
            in_key = False
        elif c == ord(';') and not in_key and part == 0:
            part, second = 2, True
        elif len(parts[target]) < MAX_PART:
            parts[target].append(c)
        i += 1
    has = second and (parts[2] or parts[3])
    return bytes(parts[0]), bytes(parts[1]), bytes(parts[2]), bytes(parts[3]), bool(has)


class Entry:
    def __init__(self, text, kind=0):
        self.text, self.kind, self.refs, self.subs = text, kind, [], []


def find(lst, key, text, kind):
    for sk, e in lst:
        if sk == key:
            return e, False
    e = Entry(text, kind)
    lst.append((key, e))
    lst.sort(key=lambda x: x[0])
    return e, True


def main():
    lines = open(sys.argv[1], 'rb').read().split(b'\n')
    tmpl, headings, markers = b'', 0, []
    for line in lines:
        if not line:
            continue
        line = line.decode('latin1').encode('latin1').decode('unicode_escape').encode('latin1')
        if line[:2] == b'T ':
            tmpl = line[2:]
        elif line[:2] == b'H ':
            headings = int(line[2:])
        elif line[:2] == b'M ':
            f = line[2:].split(b' ', 5)
            markers.append((int(f[0]), int(f[1]), int(f[2]), int(f[3]), int(f[4]), f[5]))
    pages = tmpl.count(b'[P#]')
    chapter = b'[C#]' in tmpl
    ranges = pages == 2
    page_only = pages not in (1, 2)

    def order(r):
        k = []
        if chapter:
            k = [1 if (r[3] & 15) == 1 else 0, r[0]]
        return k + [r[1]]

    def same_class(a, b):
        return not chapter or (a[0] == b[0] and ((a[3] & 15) == 1) == ((b[3] & 15) == 1))

    def add_ref(refs, r):
        # r: [chapter, first, last, style, absolute]
        for e in refs:
            if ranges and same_class(e, r) and e[1] - 1 <= r[1] <= e[2] + 1:
                e[1], e[2], e[4] = min(e[1], r[1]), max(e[2], r[2]), min(e[4], r[4])
                refs.sort(key=order)
                merged = []
                for x in refs:
                    if merged and same_class(merged[-1], x) and x[1] <= merged[-1][2] + 1:
                        merged[-1][2] = max(merged[-1][2], x[2])
                        merged[-1][4] = min(merged[-1][4], x[4])
                    else:
                        merged.append(x)
                refs[:] = merged
                return
            if not ranges and order(e) == order(r):
                return
        refs.append(r)
        refs.sort(key=order)

    groups = [[] for _ in LETTERS]
    for chap, page, absolute, style, kind, text in markers:
        p, pk, s, sk, has = parse(text)
        if not p:
            continue
        g = group_of((pk or p)[0])
        e, _ = find(groups[g], sort_key(pk or p), p, 0)
        target = e
        if has:
            sub, new = find(e.subs, sort_key(sk or s), s, kind)
            if new and kind in (1, 3):
                continue
            target = sub
        add_ref(target.refs, [chap, page, page, style, absolute])

    out = bytearray()

    def text_out(t):
        for c in t:
            if c in b'<>':
                out.append(c)
            if c >= 128:
                out.extend(b'<%03d>' % c)
            else:
                out.append(c)

    def refs_out(refs):
        if not refs:
            return
        for i, r in enumerate(refs):
            out.extend(b'\t' if i == 0 else b', ')
            if page_only:
                out.extend(b'%d' % r[1])
                continue
            n, skipping = 0, False
            pos = 0
            while pos < len(tmpl):
                if tmpl[pos:pos + 4] == b'[P#]':
                    n += 1
                    if n == 1:
                        out.extend(b'%d' % r[1])
                        skipping = r[1] == r[2]
                    elif skipping:
                        skipping = False
                    else:
                        out.extend(b'%d' % r[2])
                    pos += 4
                    continue
                if skipping:
                    pos += 1
                    continue
                if tmpl[pos:pos + 4] == b'[C#]':
                    out.extend(b'%d' % r[0] if (r[3] & 15) != 1 else bytes([64 + r[0]]))
                    pos += 4
                    continue
                out.append(tmpl[pos])
                pos += 1
        out.extend(b'<$!~%d>' % min(r[4] for r in refs))

    for g, entries in enumerate(groups):
        if not entries:
            continue
        if headings:
            out.extend(b'@Z_INDEX LETTER = ' + bytes([LETTERS[g]]) + b'\r\n\r\n')
        out.extend(b'@Z_INDEX ENTRY = ')
        for n, (_, e) in enumerate(entries):
            if n:
                out.extend(b'<R>\r\n')
            text_out(e.text)
            refs_out(e.refs)
            for _, s in e.subs:
                out.extend(b'<R>\r\n\t')
                if s.kind in (1, 3):
                    out.extend(b'See ' if s.kind == 1 else b'See also ')
                    text_out(s.text)
                else:
                    text_out(s.text)
                    refs_out(s.refs)
        out.extend(b'\r\n\r\n')
    sys.stdout.buffer.write(bytes(out))


main()
