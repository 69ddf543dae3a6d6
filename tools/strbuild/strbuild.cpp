// strbuild: makes the message-text file LMWIN.STR from a text source.
//
// Source: one message a line, "<number> <text>"; blank lines and lines that
// begin with '#' are skipped. Numbers 0..163 and 1000..1212 go through the
// index, 2000 and up through the offset table in front of it. In the text,
// \n \r \t \\ and \xHH stand for those bytes; a text is at most 511 bytes.
//
// Output, little-endian:
//   0: A = 12 (32 bits), 4: B (32 bits), 8: 0 (16 bits), 10: file offset of
//   message 2000's text (16 bits);
//   A: one word per message 2000.. (offset from A; the first word repeats
//   message 2000's), then the texts of 2000..;
//   A + B: the 756-byte index (word 2 + 2n: message n of 0..163, offset from
//   A + B; word 330 + 2(n - 1000): message n of 1000..1212), the texts of
//   0..163, then the resident block with the texts of 1000..1212.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

const uint32_t kHeader = 12;
const uint32_t kIndexBytes = 756;
const size_t kMaxText = 511;

bool parse_text(const std::string &in, std::string *out, std::string *err) {
    out->clear();
    for (size_t i = 0; i < in.size(); i++) {
        char c = in[i];
        if (c != '\\') {
            out->push_back(c);
            continue;
        }
        if (++i >= in.size()) {
            *err = "a backslash ends the line";
            return false;
        }
        switch (in[i]) {
        case 'n':
            out->push_back('\n');
            break;
        case 'r':
            out->push_back('\r');
            break;
        case 't':
            out->push_back('\t');
            break;
        case '\\':
            out->push_back('\\');
            break;
        case 'x': {
            if (i + 2 >= in.size() + 0 || !isxdigit((unsigned char)in[i + 1]) ||
                !isxdigit((unsigned char)in[i + 2])) {
                *err = "\\x needs two hexadecimal digits";
                return false;
            }
            int v = (int)strtol(in.substr(i + 1, 2).c_str(), nullptr, 16);
            if (v == 0) {
                *err = "\\x00 would end the text";
                return false;
            }
            out->push_back((char)v);
            i += 2;
            break;
        }
        default:
            *err = std::string("unknown escape \\") + in[i];
            return false;
        }
    }
    if (out->size() > kMaxText) {
        *err = "text longer than 511 bytes";
        return false;
    }
    return true;
}

void put16(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    b[at] = (uint8_t)v;
    b[at + 1] = (uint8_t)(v >> 8);
}
void put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++)
        b[at + i] = (uint8_t)(v >> (8 * i));
}
void add_text(std::vector<uint8_t> &b, const std::string &t) {
    b.insert(b.end(), t.begin(), t.end());
    b.push_back(0);
}

bool fail(const char *what) {
    fprintf(stderr, "strbuild: %s\n", what);
    return false;
}

bool build(const std::map<int, std::string> &msgs, std::vector<uint8_t> &out) {
    int far_last = 1999;
    for (const auto &m : msgs)
        if (m.first >= 2000)
            far_last = m.first;
    uint32_t far_count = far_last >= 2000 ? (uint32_t)(far_last - 2000 + 1) : 1;

    // The 2000.. area: table, one empty text for gaps, the texts.
    std::vector<uint8_t> area(2 * far_count, 0);
    uint32_t empty_at = (uint32_t)area.size();
    area.push_back(0);
    std::vector<uint32_t> far_off(far_count, empty_at);
    for (const auto &m : msgs)
        if (m.first >= 2000) {
            far_off[(size_t)(m.first - 2000)] = (uint32_t)area.size();
            add_text(area, m.second);
        }
    if (kHeader + area.size() > 0xFFFF)
        return fail("the texts of 2000 and up do not fit in 64 KB");
    for (uint32_t i = 0; i < far_count; i++)
        put16(area, 2 * i, far_off[i]);

    // The index with the low texts and the resident block.
    std::vector<uint8_t> idx(kIndexBytes, 0);
    uint32_t low_empty = (uint32_t)idx.size();
    idx.push_back(0);
    for (int n = 0; n <= 163; n++) {
        auto it = msgs.find(n);
        uint32_t at = low_empty;
        if (it != msgs.end()) {
            at = (uint32_t)idx.size();
            add_text(idx, it->second);
        }
        put16(idx, 2 + 2 * (size_t)n, at);
    }
    uint32_t base = (uint32_t)idx.size();
    uint32_t res_empty = base;
    idx.push_back(0);
    for (int n = 1000; n <= 1212; n++) {
        auto it = msgs.find(n);
        uint32_t at = res_empty;
        if (it != msgs.end() && n > 1000) {
            at = (uint32_t)idx.size();
            add_text(idx, it->second);
        } else if (it != msgs.end()) {
            // Message 1000 is the first text of the resident block.
            idx.pop_back();
            at = base;
            add_text(idx, it->second);
            res_empty = (uint32_t)idx.size();
            idx.push_back(0);
        }
        if (at > 0xFFFF)
            return fail("the texts of 0..163 and 1000..1212 do not fit in 64 KB");
        put16(idx, 330 + 2 * (size_t)(n - 1000), at);
    }
    if (idx.size() > 0x10000)
        return fail("the texts of 0..163 and 1000..1212 do not fit in 64 KB");

    out.assign(kHeader, 0);
    put32(out, 0, kHeader);
    put32(out, 4, (uint32_t)area.size());
    put16(out, 10, kHeader + far_off[0]);
    out.insert(out.end(), area.begin(), area.end());
    out.insert(out.end(), idx.begin(), idx.end());
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: strbuild SOURCE.txt LMWIN.STR\n");
        return 2;
    }
    FILE *in = fopen(argv[1], "rb");
    if (!in) {
        fprintf(stderr, "strbuild: cannot open %s: %s\n", argv[1], strerror(errno));
        return 1;
    }
    std::map<int, std::string> msgs;
    char line[4096];
    int lineno = 0;
    bool ok = true;
    while (ok && fgets(line, sizeof line, in)) {
        lineno++;
        std::string s(line);
        if (!s.empty() && s.back() != '\n' && !feof(in)) {
            fprintf(stderr, "strbuild: %s:%d: line too long\n", argv[1], lineno);
            ok = false;
            break;
        }
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        if (s.empty() || s[0] == '#')
            continue;
        size_t i = 0;
        while (i < s.size() && isdigit((unsigned char)s[i]))
            i++;
        if (i == 0 || i > 5 || (i < s.size() && s[i] != ' ')) {
            fprintf(stderr, "strbuild: %s:%d: expected a message number and a blank\n", argv[1], lineno);
            ok = false;
            break;
        }
        int n = atoi(s.substr(0, i).c_str());
        bool in_range = n <= 163 || (n >= 1000 && n <= 1212) || (n >= 2000 && n <= 9999);
        if (!in_range) {
            fprintf(stderr, "strbuild: %s:%d: message %d has no place in the file\n", argv[1], lineno, n);
            ok = false;
            break;
        }
        if (msgs.count(n)) {
            fprintf(stderr, "strbuild: %s:%d: message %d given twice\n", argv[1], lineno, n);
            ok = false;
            break;
        }
        std::string text, err;
        if (!parse_text(i < s.size() ? s.substr(i + 1) : std::string(), &text, &err)) {
            fprintf(stderr, "strbuild: %s:%d: %s\n", argv[1], lineno, err.c_str());
            ok = false;
            break;
        }
        msgs[n] = text;
    }
    // A source that could not be read to its end (a folder, an I/O error)
    // would otherwise give a file with the messages read so far.
    if (ok && ferror(in)) {
        fprintf(stderr, "strbuild: cannot read %s: %s\n", argv[1], strerror(errno));
        ok = false;
    }
    fclose(in);
    std::vector<uint8_t> out;
    if (!ok || !build(msgs, out))
        return 1;
    std::string tmp = std::string(argv[2]) + ".tmp";
    FILE *o = fopen(tmp.c_str(), "wb");
    if (!o) {
        fprintf(stderr, "strbuild: cannot create %s: %s\n", tmp.c_str(), strerror(errno));
        return 1;
    }
    bool written = fwrite(out.data(), 1, out.size(), o) == out.size();
    written = (fclose(o) == 0) && written;
    if (!written || rename(tmp.c_str(), argv[2]) != 0) {
        fprintf(stderr, "strbuild: cannot write %s\n", argv[2]);
        remove(tmp.c_str());
        return 1;
    }
    return 0;
}
