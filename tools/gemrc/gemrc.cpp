// The GEM resource compiler: description parser, tree layout and the writer
// of the resource files and the header of names.
#include "gemrc.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

namespace {

// Turns a line-based text description of GEM object trees into two binary resource files and a C
// header of tree and object numbers. gemrc_compile splits each line into words, fills an Obj per
// object and collects them in a Tree, and the trees in one Unit per output file. After reading,
// link_tree turns indentation into parent and child indexes; write_unit relies on them, so that
// order must hold. The tree sizes that write_unit reports are checked against the tree cache
// before the header is built. A shared Ctx carries the current line and the first error.
struct Obj {
    // Indentation divided by two; 0 is the root. link_tree reads it to find the parent.
    int depth = 0;
    int line = 0;
    std::string name;
    // The same number as "ibox" in kinds. Padding objects use it too.
    int type = 25;
    // Packed by parse_coord: character cells in the low byte, pixel offset in the high byte.
    uint16_t x = 0, y = 0, w = 0, h = 0;
    uint16_t flags = 0, state = 0;
    // Written as it stands for the box kinds. For strings, formatted texts and images write_unit
    // puts a file offset in its place.
    uint32_t spec = 0;
    // These tell a text given as "" from a key that was left out, which the text itself cannot
    // show.
    bool has_text = false, has_tmplt = false, has_valid = false;
    std::string text, tmplt, valid;
    // txtlen has no key in the description: write_unit sets it to the room it reserved for the
    // text, end byte included.
    int16_t font = 3, just = 0, color = 0x1180, thick = 0, txtlen = 0;
    std::vector<uint8_t> bits;
    int16_t wbytes = 0, lines = 0, bcolor = 1;
    // Both this and kids hold indexes into Tree::objs, not pointers, so they stay right when that
    // vector grows. -1 means no parent, which is the root's case.
    int parent = -1;
    std::vector<int> kids;
};

struct Tree {
    // Equals the tree's place in its Unit, because gemrc_compile takes trees only in counting
    // order. The index at the end of the file depends on that.
    int number = 0;
    int line = 0;
    std::string name;
    std::vector<Obj> objs;
};

// The trees of one output file, in the order of its index.
struct Unit {
    std::vector<Tree> trees;
};

// Error state passed through the parser and the writer.
struct Ctx {
    std::string src_name;
    std::string error;
    // The line that fail() reports. Checks made after reading must set it first, or the message
    // would point at the last line read; 0 is used for errors that concern a whole file.
    int line = 0;
    // Returns false in all cases, so a caller can report and give up in one statement: return
    // c.fail(...).
    bool fail(const std::string &what) {
        // The first error wins, since later ones may just follow from it.
        if (error.empty())
            error = src_name + ":" + std::to_string(line) + ": " + what;
        return false;
    }
};

// These numbers go into the object records unchanged, and is_ted, is_str and write_unit choose the
// data to write by them. A kind added here needs a matching branch there if it points at data.
const std::map<std::string, int> kinds = {{"box", 20},   {"text", 21},     {"boxtext", 22}, {"image", 23},
                                          {"ibox", 25},  {"button", 26},   {"boxchar", 27}, {"string", 28},
                                          {"ftext", 29}, {"fboxtext", 30}, {"title", 32}};
// 0x20 has no name here because write_unit sets that bit itself on the last object of a tree.
const std::map<std::string, uint16_t> flag_names = {
    {"selectable", 0x01}, {"default", 0x02},   {"exit", 0x04},  {"editable", 0x08},
    {"radio", 0x10},      {"touchexit", 0x40}, {"hidden", 0x80}};
const std::map<std::string, uint16_t> state_names = {{"selected", 0x01}, {"crossed", 0x02},
                                                     {"checked", 0x04},  {"disabled", 0x08},
                                                     {"outlined", 0x10}, {"shadowed", 0x20}};

// Kinds whose spec points to a 28-byte text record, which in turn points to three strings.
bool is_ted(int type) {
    return type == 21 || type == 22 || type == 29 || type == 30;
}
// Kinds whose spec points straight at a zero-ended string.
bool is_str(int type) {
    return type == 26 || type == 28 || type == 32;
}

// Accepts a number only if the whole string is used and it lies within lo..hi, both included. *out
// is left alone on failure.
bool parse_number(const std::string &s, long lo, long hi, long *out) {
    if (s.empty())
        return false;
    char *end = nullptr;
    // Base 0 takes C notation: 16, 0x10 and 020 all give sixteen, so a leading zero means octal.
    long v = strtol(s.c_str(), &end, 0);
    if (*end || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

// "3", "3+2", "0-127"; "full" (widths) is 80 cells.
bool parse_coord(Ctx &c, const std::string &s, bool width, uint16_t *out) {
    if (width && s == "full") {
        *out = 80;
        return true;
    }
    // The search starts at the second character, so a leading sign stays with the cell count; "-3"
    // then fails the 0..255 range instead of being read as an offset. Without a sign p is npos and
    // substr takes the whole string.
    size_t p = s.find_first_of("+-", 1);
    long cells = 0, off = 0;
    if (!parse_number(s.substr(0, p), 0, 255, &cells))
        return c.fail("bad coordinate '" + s + "'");
    if (p != std::string::npos) {
        if (!parse_number(s.substr(p + 1), 0, 128, &off))
            return c.fail("bad pixel offset in '" + s + "' (0..128 added, 1..127 taken off)");
        if (s[p] == '-') {
            if (off > 127)
                return c.fail("bad pixel offset in '" + s + "' (0..128 added, 1..127 taken off)");
            // A negative offset is stored as a byte in two's complement: "0-127" gives 256 - 127 =
            // 129, so the result is 0x8100. "3+2" gives 0x0203. +128 already uses 0x80, which is
            // why 128 cannot be taken off. "-0" must stay 0, as 256 would not fit the byte.
            off = off ? 256 - off : 0;
        }
    }
    *out = static_cast<uint16_t>((off << 8) | cells);
    return true;
}

// Joins names separated by '|' into one mask: "selectable|exit" gives 0x01 | 0x04 = 0x05. An empty
// value gives 0, while an empty part before a '|' is an unknown name.
bool parse_bits(Ctx &c, const std::string &s, const std::map<std::string, uint16_t> &names, uint16_t *out) {
    std::stringstream ss(s);
    std::string part;
    *out = 0;
    while (std::getline(ss, part, '|')) {
        auto it = names.find(part);
        if (it == names.end())
            return c.fail("unknown name '" + part + "'");
        *out |= it->second;
    }
    return true;
}

// Splits a line into words; a double-quoted part keeps its blanks and
// escapes (\\, \", \xHH) and is taken as written.
bool split(Ctx &c, const std::string &line, std::vector<std::string> *words) {
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isspace(static_cast<unsigned char>(line[i])))
            i++;
        // '#' starts a comment only where a word would begin; inside a word it is an ordinary
        // character.
        if (i >= line.size() || line[i] == '#')
            break;
        std::string w;
        while (i < line.size() && !isspace(static_cast<unsigned char>(line[i]))) {
            // Quoted and plain parts may share a word, so text="a b" comes out as one word with
            // the key still in front.
            if (line[i] != '"') {
                w += line[i++];
                continue;
            }
            i++;
            bool closed = false;
            while (i < line.size()) {
                char ch = line[i++];
                if (ch == '"') {
                    closed = true;
                    break;
                }
                // A backslash that is the last character of the line is not an escape; it is kept,
                // and the text then fails as unterminated.
                if (ch == '\\' && i < line.size()) {
                    char e = line[i++];
                    if (e == 'x') {
                        if (i + 2 > line.size() || !isxdigit(static_cast<unsigned char>(line[i])) ||
                            !isxdigit(static_cast<unsigned char>(line[i + 1])))
                            return c.fail("bad \\x escape");
                        // Both digits were checked above, so strtol cannot stop early: \x41 gives
                        // 'A'.
                        ch = static_cast<char>(strtol(line.substr(i, 2).c_str(), nullptr, 16));
                        i += 2;
                    } else if (e == '\\' || e == '"') {
                        ch = e;
                    } else {
                        return c.fail(std::string("unknown escape \\") + e);
                    }
                    // Strings are stored with a zero at their end, so a zero inside would cut the
                    // text short for whoever reads the file.
                    if (ch == 0)
                        return c.fail("a text cannot hold a zero byte");
                }
                w += ch;
            }
            if (!closed)
                return c.fail("unterminated text");
            w += '\x01'; // marks the word as holding a quoted part
        }
        words->push_back(w);
    }
    return true;
}

// Succeeds only if the quoted part ends the word: text="a"b is refused because the mark is no
// longer last. An empty text "" passes, as the mark alone remains. The mark is removed from *out.
bool quoted(const std::string &v, std::string *out) {
    if (v.empty() || v.back() != '\x01')
        return false;
    *out = v.substr(0, v.size() - 1);
    return true;
}

// Stores one key=value word in o. o.type must be set before the call, because color goes to a
// different field for images. A key given twice keeps its last value.
bool parse_attr(Ctx &c, Obj &o, const std::string &word) {
    // The first '=' divides the word, so a text may hold further ones.
    size_t eq = word.find('=');
    if (eq == std::string::npos)
        return c.fail("expected key=value, got '" + word + "'");
    std::string key = word.substr(0, eq), val = word.substr(eq + 1);
    std::string text;
    long n = 0;
    if (key == "text" || key == "tmplt" || key == "valid") {
        if (!quoted(val, &text))
            return c.fail(key + " needs a quoted text");
        if (key == "text") {
            o.text = text;
            o.has_text = true;
        } else if (key == "tmplt") {
            o.tmplt = text;
            o.has_tmplt = true;
        } else {
            o.valid = text;
            o.has_valid = true;
        }
        return true;
    }
    if (key == "flags")
        return parse_bits(c, val, flag_names, &o.flags);
    if (key == "state")
        return parse_bits(c, val, state_names, &o.state);
    if (key == "spec") {
        char *end = nullptr;
        unsigned long v = strtoul(val.c_str(), &end, 0);
        if (val.empty() || *end || v > 0xFFFFFFFFul)
            return c.fail("bad spec '" + val + "'");
        o.spec = static_cast<uint32_t>(v);
        return true;
    }
    if (key == "bits") {
        // Two hexadecimal digits make a byte: "80FF" gives 0x80, 0xFF. Whether the number of bytes
        // suits wbytes and lines is checked in write_unit, since those keys may come later on the
        // line.
        if (val.size() % 2)
            return c.fail("bits need whole bytes");
        o.bits.clear();
        for (size_t i = 0; i < val.size(); i += 2) {
            if (!isxdigit(static_cast<unsigned char>(val[i])) ||
                !isxdigit(static_cast<unsigned char>(val[i + 1])))
                return c.fail("bits must be hexadecimal");
            o.bits.push_back(static_cast<uint8_t>(strtol(val.substr(i, 2).c_str(), nullptr, 16)));
        }
        return true;
    }
    // The remaining keys all fill an int16_t and differ only in target and range. color is allowed
    // up to 0xFFFF; the cast to int16_t keeps its 16 bits, and write_unit casts back, so the file
    // gets the value as given.
    int16_t *slot = nullptr;
    long lo = -32768, hi = 32767;
    if (key == "font")
        slot = &o.font;
    else if (key == "just")
        slot = &o.just, lo = 0, hi = 2;
    else if (key == "color")
        slot = o.type == 23 ? &o.bcolor : &o.color, lo = 0, hi = 0xFFFF;
    else if (key == "thick")
        slot = &o.thick, lo = -127, hi = 127;
    else if (key == "wbytes")
        slot = &o.wbytes, lo = 1, hi = 256;
    else if (key == "lines")
        slot = &o.lines, lo = 1, hi = 1024;
    if (!slot)
        return c.fail("unknown key '" + key + "'");
    if (!parse_number(val, lo, hi, &n))
        return c.fail("bad value of " + key + ": '" + val + "'");
    *slot = static_cast<int16_t>(n);
    return true;
}

// Names end up as enumerators in the header, so only letters, digits and '_' are taken, with no
// digit in front.
bool valid_name(const std::string &s) {
    if (s.empty() || isdigit(static_cast<unsigned char>(s[0])))
        return false;
    for (char ch : s)
        if (!(isalnum(static_cast<unsigned char>(ch)) || ch == '_'))
            return false;
    return true;
}

// Links parents and children from the indentation.
bool link_tree(Ctx &c, Tree &t) {
    // stack[d] is the latest object at depth d on the path to the current one.
    std::vector<int> stack;
    for (size_t i = 0; i < t.objs.size(); i++) {
        Obj &o = t.objs[i];
        c.line = o.line;
        if (i == 0) {
            if (o.depth != 0)
                return c.fail("object 0 must not be indented");
            stack.push_back(0);
            continue;
        }
        // An object may go at most one level below the one before it. A second object at depth 0
        // is refused too, so a tree has one root.
        if (o.depth < 1 || o.depth > static_cast<int>(stack.size()))
            return c.fail("indentation does not follow a parent");
        // Dropping the deeper entries leaves the parent on top. With depths 0, 1, 2, 1 the stack
        // holds 0, 1, 2 when object 3 arrives; it is cut to just 0, so object 3 becomes the second
        // child of object 0. Children are thus listed in rising order.
        stack.resize(static_cast<size_t>(o.depth));
        o.parent = stack.back();
        t.objs[static_cast<size_t>(o.parent)].kids.push_back(static_cast<int>(i));
        stack.push_back(static_cast<int>(i));
    }
    return true;
}

// Stores v low byte first: 0x1234 becomes 34 12. The two bytes must already exist in b.
void put16(std::vector<uint8_t> &b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    put16(b, at, static_cast<uint16_t>(v));
    put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}
// Adds n bytes at the end and returns the offset where they start. p must not point into b, which
// may move as it grows.
size_t append(std::vector<uint8_t> &b, const void *p, size_t n) {
    size_t at = b.size();
    b.insert(b.end(), static_cast<const uint8_t *>(p), static_cast<const uint8_t *>(p) + n);
    return at;
}
// room counts the end byte: "ab" with room 6 takes 2 bytes and 4 zeros. If room is not larger than
// the text, as with 0, a single zero is added.
size_t append_text(std::vector<uint8_t> &b, const std::string &s, size_t room) {
    size_t at = append(b, s.data(), s.size());
    b.resize(b.size() + (room > s.size() ? room - s.size() : 1), 0);
    return at;
}

// What the first pass over a tree leaves for the second, which writes the object records. Objects
// without data of their own keep 0 in spec.
struct Placed {
    std::vector<uint32_t> spec; // file offsets of each object's ob_spec
    uint32_t slot_bytes = 0;
    uint32_t last_text = 0;
};

// Writes a file: data of every tree, then all objects, then the index.
bool write_unit(Ctx &c, Unit &u, std::vector<uint8_t> *file, std::vector<uint32_t> *tree_bytes) {
    std::vector<uint8_t> &b = *file;
    // Keeps the place of the 18 header words, filled in last when the offsets are known. As data
    // therefore starts at 36 or later, an offset of 0 can mean "none yet" in the code below.
    b.assign(36, 0);
    std::vector<Placed> placed(u.trees.size());
    uint32_t nted = 0, nbb = 0, nobs = 0;
    uint32_t first_ted = 0, first_bb = 0, first_img = 0, first_str = 0;
    for (size_t ti = 0; ti < u.trees.size(); ti++) {
        Tree &t = u.trees[ti];
        Placed &p = placed[ti];
        p.spec.assign(t.objs.size(), 0);
        std::vector<uint32_t> ptext(t.objs.size()), ptmplt(t.objs.size()), pvalid(t.objs.size());
        uint32_t txt_lo = 0xFFFFFFFF, txt_hi = 0, last_len = 0;
        // Records where texts start and how long the last one is. The buffer only grows, so the
        // latest text noted is also the highest.
        auto note_text = [&](size_t at, size_t len) {
            if (!first_str)
                first_str = static_cast<uint32_t>(at);
            txt_lo = std::min<uint32_t>(txt_lo, static_cast<uint32_t>(at));
            if (at >= txt_hi) {
                txt_hi = static_cast<uint32_t>(at);
                last_len = static_cast<uint32_t>(len);
            }
        };
        // Texts first, all of a tree together.
        for (size_t i = 0; i < t.objs.size(); i++) {
            Obj &o = t.objs[i];
            if (is_str(o.type)) {
                p.spec[i] = static_cast<uint32_t>(append_text(b, o.text, 0));
                note_text(p.spec[i], o.text.size());
            } else if (is_ted(o.type)) {
                size_t holes = 0;
                for (char ch : o.tmplt)
                    holes += ch == '_';
                // A formatted text needs room for one character per '_' of its template, even if
                // it starts out shorter. Template "No: ____" with text "ab" has 4 holes, so room
                // is 5: two letters and three zeros. Other text kinds get just their length plus
                // the end byte.
                size_t room = std::max(o.text.size(), o.type >= 29 ? holes : o.text.size()) + 1;
                ptext[i] = static_cast<uint32_t>(append_text(b, o.text, room));
                note_text(ptext[i], o.text.size());
                ptmplt[i] = static_cast<uint32_t>(append_text(b, o.tmplt, 0));
                note_text(ptmplt[i], o.tmplt.size());
                pvalid[i] = static_cast<uint32_t>(append_text(b, o.valid, 0));
                note_text(pvalid[i], o.valid.size());
                o.txtlen = static_cast<int16_t>(room);
            }
        }
        uint32_t ted_lo = 0xFFFFFFFF, ted_hi = 0, bb_lo = 0xFFFFFFFF, bb_hi = 0, img_bytes = 0;
        for (size_t i = 0; i < t.objs.size(); i++) {
            Obj &o = t.objs[i];
            if (!is_ted(o.type))
                continue;
            // A GEM TEDINFO. The words at 14 and 20 have no key and stay zero. The template length
            // at 26 counts its end byte, as txtlen does.
            std::vector<uint8_t> r(28, 0);
            put32(r, 0, ptext[i]);
            put32(r, 4, ptmplt[i]);
            put32(r, 8, pvalid[i]);
            put16(r, 12, static_cast<uint16_t>(o.font));
            put16(r, 16, static_cast<uint16_t>(o.just));
            put16(r, 18, static_cast<uint16_t>(o.color));
            put16(r, 22, static_cast<uint16_t>(o.thick));
            put16(r, 24, static_cast<uint16_t>(o.txtlen));
            put16(r, 26, static_cast<uint16_t>(o.tmplt.size() + 1));
            p.spec[i] = static_cast<uint32_t>(append(b, r.data(), 28));
            if (!first_ted)
                first_ted = p.spec[i];
            nted++;
            ted_lo = std::min(ted_lo, p.spec[i]);
            ted_hi = std::max(ted_hi, p.spec[i]);
        }
        for (size_t i = 0; i < t.objs.size(); i++) {
            Obj &o = t.objs[i];
            if (o.type != 23)
                continue;
            c.line = o.line;
            // With wbytes=4 and lines=16, bits must hold 64 bytes. The empty test also catches an
            // image whose wbytes and lines were left at 0, where 0 x 0 would match.
            if (o.bits.size() != static_cast<size_t>(o.wbytes) * static_cast<size_t>(o.lines) ||
                o.bits.empty())
                return c.fail("an image needs wbytes x lines bytes of bits");
            size_t data = append(b, o.bits.data(), o.bits.size());
            if (!first_img)
                first_img = static_cast<uint32_t>(data);
            img_bytes += static_cast<uint32_t>(o.bits.size());
            // A GEM BITBLK, placed right after its own image data. The words at 8 and 10 stay
            // zero.
            std::vector<uint8_t> r(14, 0);
            put32(r, 0, static_cast<uint32_t>(data));
            put16(r, 4, static_cast<uint16_t>(o.wbytes));
            put16(r, 6, static_cast<uint16_t>(o.lines));
            put16(r, 12, static_cast<uint16_t>(o.bcolor));
            p.spec[i] = static_cast<uint32_t>(append(b, r.data(), 14));
            if (!first_bb)
                first_bb = p.spec[i];
            nbb++;
            bb_lo = std::min(bb_lo, p.spec[i]);
            bb_hi = std::max(bb_hi, p.spec[i]);
        }
        uint32_t bytes = static_cast<uint32_t>(t.objs.size() * 24);
        if (bb_hi)
            bytes += bb_hi - bb_lo + 14;
        // The text records of a tree follow one another, so the distance from first to last plus
        // one record covers them all: three of them give 56 + 28 = 84.
        if (ted_hi)
            bytes += ted_hi - ted_lo + 28;
        // The last text is counted as a flat 82 bytes from its start, whatever its length. That is
        // why the check below limits last_len: a longer one would not be covered by the sum.
        if (txt_hi)
            bytes += txt_hi - txt_lo + 82;
        bytes += img_bytes;
        p.slot_bytes = bytes;
        c.line = t.line;
        if (txt_hi && last_len > GEMRC_LAST_TEXT_MAX)
            return c.fail("the last text of tree " + std::to_string(t.number) + " is longer than " +
                          std::to_string(GEMRC_LAST_TEXT_MAX) + " characters");
        tree_bytes->push_back(bytes);
    }
    // Texts have any length, so this brings the objects to an even offset. Records of 24 bytes and
    // index entries of 4 keep it even from here on.
    if (b.size() & 1)
        b.push_back(0);
    uint32_t first_obj = static_cast<uint32_t>(b.size());
    std::vector<uint32_t> index;
    for (size_t ti = 0; ti < u.trees.size(); ti++) {
        Tree &t = u.trees[ti];
        index.push_back(static_cast<uint32_t>(b.size()));
        for (size_t i = 0; i < t.objs.size(); i++) {
            const Obj &o = t.objs[i];
            std::vector<uint8_t> r(24, 0);
            int16_t next = -1, head = -1, tail = -1;
            // A child links to its next sibling, and the last child links back to its parent; the
            // root has -1. If object 0 holds 1 and 3, and 1 holds 2, then next is 3 for object 1,
            // 1 for object 2 and 0 for object 3.
            if (o.parent >= 0) {
                const std::vector<int> &sib = t.objs[static_cast<size_t>(o.parent)].kids;
                size_t k = 0;
                // Ends because link_tree put i into its parent's list; without that call the loop
                // would run past the end.
                while (sib[k] != static_cast<int>(i))
                    k++;
                next = static_cast<int16_t>(k + 1 < sib.size() ? sib[k + 1] : o.parent);
            }
            if (!o.kids.empty()) {
                head = static_cast<int16_t>(o.kids.front());
                tail = static_cast<int16_t>(o.kids.back());
            }
            uint16_t flags = o.flags;
            // Marks the last object, by which GEM knows where the tree ends.
            if (i + 1 == t.objs.size())
                flags |= 0x20;
            put16(r, 0, static_cast<uint16_t>(next));
            put16(r, 2, static_cast<uint16_t>(head));
            put16(r, 4, static_cast<uint16_t>(tail));
            put16(r, 6, static_cast<uint16_t>(o.type));
            put16(r, 8, flags);
            put16(r, 10, o.state);
            // A spec= given for a string, formatted text or image has no effect, as the offset of
            // its data is written instead.
            put32(r, 12, is_str(o.type) || is_ted(o.type) || o.type == 23 ? placed[ti].spec[i] : o.spec);
            put16(r, 16, o.x);
            put16(r, 18, o.y);
            put16(r, 20, o.w);
            put16(r, 22, o.h);
            append(b, r.data(), 24);
            nobs++;
        }
    }
    uint32_t trindex = static_cast<uint32_t>(b.size());
    for (uint32_t off : index) {
        uint8_t r[4] = {static_cast<uint8_t>(off), static_cast<uint8_t>(off >> 8),
                        static_cast<uint8_t>(off >> 16), static_cast<uint8_t>(off >> 24)};
        append(b, r, 4);
    }
    c.line = 0;
    // Must come before the header is built: its words are 16 bits wide, and a larger offset would
    // lose its upper bits in the casts.
    if (b.size() >= GEMRC_FILE_LIMIT)
        return c.fail("the file would be " + std::to_string(b.size()) + " bytes; it must stay below 64 KB");
    // The GEM resource header, in its fixed word order. A kind that does not occur still gets an
    // offset inside the file, together with a count of 0, so the offset alone does not show that
    // records exist.
    uint16_t words[18] = {0,
                          static_cast<uint16_t>(first_obj),
                          static_cast<uint16_t>(first_ted ? first_ted : first_obj),
                          static_cast<uint16_t>(first_obj),
                          static_cast<uint16_t>(first_bb ? first_bb : first_obj),
                          static_cast<uint16_t>(trindex),
                          static_cast<uint16_t>(first_str ? first_str : 36),
                          static_cast<uint16_t>(first_img ? first_img : first_obj),
                          static_cast<uint16_t>(trindex),
                          static_cast<uint16_t>(trindex),
                          static_cast<uint16_t>(nobs),
                          static_cast<uint16_t>(u.trees.size()),
                          static_cast<uint16_t>(nted),
                          0,
                          static_cast<uint16_t>(nbb),
                          0,
                          0,
                          static_cast<uint16_t>(b.size())};
    for (int i = 0; i < 18; i++)
        put16(b, static_cast<size_t>(2 * i), words[i]);
    return true;
}

std::string upper(const std::string &s) {
    std::string r = s;
    for (char &ch : r)
        ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    return r;
}

} // namespace

// Returns 0 with msg, men, header and slot_bytes filled in, or 1 with the first error in
// out->error.
int gemrc_compile(const std::string &source, const std::string &source_name, GEMRC_OUTPUT *out) {
    Ctx c;
    c.src_name = source_name;
    Unit units[2]; // 0 MSG, 1 MEN
    // cur is the file that new trees go to, tree the one that new objects go to. tree points into
    // a vector that may move when a tree is added, so it is set again after each push_back and
    // cleared at each 'file' line.
    Unit *cur = nullptr;
    Tree *tree = nullptr;
    std::set<std::string> tree_names;
    // Holds the full header names in capitals, across both files. Tree A_B with object C and tree
    // A with object B_C would both become A_B_C, so the second is refused.
    std::set<std::string> obj_names;
    std::stringstream in(source);
    std::string line;
    bool ok = true;
    while (ok && std::getline(in, line)) {
        c.line++;
        // getline leaves the carriage return of a CR LF line ending.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t indent = 0;
        while (indent < line.size() && line[indent] == ' ')
            indent++;
        std::vector<std::string> w;
        if (!split(c, line, &w)) {
            ok = false;
            break;
        }
        if (w.empty())
            continue;
        if (w[0] == "file") {
            if (w.size() != 2 || (w[1] != "MSG" && w[1] != "MEN"))
                ok = c.fail("expected 'file MSG' or 'file MEN'");
            else
                cur = &units[w[1] == "MEN" ? 1 : 0], tree = nullptr;
            continue;
        }
        if (w[0] == "tree") {
            long n = 0;
            if (!cur) {
                ok = c.fail("a tree before any 'file' line");
            } else if (w.size() != 3 || !parse_number(w[1], 0, 9999, &n) || !valid_name(w[2])) {
                // The number must be the current tree count of this file. A later 'file' line may
                // return to a file, whose count then goes on where it stopped.
                ok = c.fail("expected 'tree <number> <NAME>'");
            } else if (n != static_cast<long>(cur->trees.size())) {
                ok = c.fail("tree " + w[1] + " out of order: the next tree of this file is " +
                            std::to_string(cur->trees.size()));
            } else if (!tree_names.insert(w[2]).second) {
                ok = c.fail("tree name " + w[2] + " used twice");
            } else {
                cur->trees.push_back(Tree{});
                tree = &cur->trees.back();
                tree->number = static_cast<int>(n);
                tree->name = w[2];
                tree->line = c.line;
            }
            continue;
        }
        if (!tree) {
            ok = c.fail("an object outside a tree");
            break;
        }
        if (indent % 2) {
            ok = c.fail("indent by two blanks a level");
            break;
        }
        int depth = static_cast<int>(indent / 2);
        if (w[0] == "pad") {
            long upto = 0;
            if (w.size() != 2 || !parse_number(w[1], 1, 4095, &upto) ||
                upto < static_cast<long>(tree->objs.size())) {
                ok = c.fail("expected 'pad <next object number>'");
                break;
            }
            // Fills up with hidden objects: with 3 objects present, "pad 5" adds numbers 3 and 4,
            // and the next line must be object 5. They take the depth of the pad line and are
            // linked like the others.
            while (static_cast<long>(tree->objs.size()) < upto) {
                Obj o;
                o.depth = depth;
                o.line = c.line;
                o.type = 25;
                o.flags = 0x80;
                tree->objs.push_back(o);
            }
            continue;
        }
        long n = 0;
        if (w.size() < 7 || !parse_number(w[0], 0, 4095, &n)) {
            ok = c.fail("expected '<n> <NAME|-> <kind> <x> <y> <w> <h> ...'");
            break;
        }
        // The number given adds nothing new; it is compared with the real position so that a
        // forgotten or doubled line is noticed.
        if (n != static_cast<long>(tree->objs.size())) {
            ok = c.fail("object " + w[0] + " out of order: the next object is " +
                        std::to_string(tree->objs.size()));
            break;
        }
        Obj o;
        o.depth = depth;
        o.line = c.line;
        if (w[1] != "-") {
            if (!valid_name(w[1])) {
                ok = c.fail("bad object name '" + w[1] + "'");
                break;
            }
            if (!obj_names.insert(upper(tree->name + "_" + w[1])).second) {
                ok = c.fail("object name " + w[1] + " used twice in tree " + tree->name);
                break;
            }
            o.name = w[1];
        }
        auto k = kinds.find(w[2]);
        if (k == kinds.end()) {
            ok = c.fail("unknown object kind '" + w[2] + "'");
            break;
        }
        // Has to precede the attributes, see parse_attr.
        o.type = k->second;
        ok = parse_coord(c, w[3], true, &o.x) && parse_coord(c, w[4], false, &o.y) &&
             parse_coord(c, w[5], true, &o.w) && parse_coord(c, w[6], false, &o.h);
        for (size_t i = 7; ok && i < w.size(); i++)
            ok = parse_attr(c, o, w[i]);
        // The formatted kinds may leave text out and start empty; they need a template instead,
        // checked next.
        if (ok && (is_str(o.type) || is_ted(o.type)) && !o.has_text && o.type != 29 && o.type != 30)
            ok = c.fail("this kind of object needs text=\"...\"");
        if (ok && (o.type == 29 || o.type == 30) && !o.has_tmplt)
            ok = c.fail("a formatted text needs tmplt=\"...\"");
        if (ok && o.type == 23 && o.bits.empty())
            ok = c.fail("an image needs bits=");
        if (ok)
            tree->objs.push_back(o);
    }
    for (int u = 0; ok && u < 2; u++)
        for (Tree &t : units[u].trees) {
            c.line = t.line;
            // An empty tree would get an index entry that points at whatever follows it.
            if (t.objs.empty()) {
                ok = c.fail("tree " + t.name + " has no objects");
                break;
            }
            if (!(ok = link_tree(c, t)))
                break;
        }
    // Also protects the cache sum below, which reads men_bytes[0] and men_bytes[1].
    if (ok && units[1].trees.size() < 2) {
        c.line = 0;
        ok = c.fail("LMWIN.MEN needs its two trees (the menu tree and the side-bar panel)");
    }
    if (ok && units[1].trees.size() > units[0].trees.size()) {
        c.line = 0;
        ok =
            c.fail("LMWIN.MEN has more trees than LMWIN.MSG; its index would not fit the block sized for it");
    }
    std::vector<uint32_t> men_bytes, msg_bytes;
    if (ok)
        ok = write_unit(c, units[1], &out->men, &men_bytes) && write_unit(c, units[0], &out->msg, &msg_bytes);
    if (ok) {
        uint32_t fill = 0;
        // Each of the first two trees of the menu file is rounded up to 16 bytes. Sizes 500 and
        // 700 give 515 cut to 512, then 512 + 700 + 15 = 1227 cut to 1216.
        for (int i = 0; i < 2; i++)
            fill = (fill + men_bytes[static_cast<size_t>(i)] + 15) & ~15u;
        // Without this test the unsigned subtraction below would wrap round to a huge slot.
        if (fill >= GEMRC_CACHE_BYTES) {
            c.line = 0;
            ok = c.fail("the two trees of LMWIN.MEN take the whole tree cache");
        } else {
            // Dialogs share what is left as two slots of equal size, so each tree of the dialog
            // file must fit in one half.
            out->slot_bytes = (GEMRC_CACHE_BYTES - fill) / 2;
            for (size_t i = 0; ok && i < msg_bytes.size(); i++)
                if (msg_bytes[i] > out->slot_bytes) {
                    c.line = units[0].trees[i].line;
                    ok = c.fail("tree " + units[0].trees[i].name + " takes " + std::to_string(msg_bytes[i]) +
                                " bytes; a dialog slot of the tree cache holds " +
                                std::to_string(out->slot_bytes));
                }
        }
    }
    // By now one or both files may have been written, so they are emptied: a failed run hands out
    // no half result.
    if (!ok) {
        out->error = c.error;
        out->msg.clear();
        out->men.clear();
        return 1;
    }
    std::string &h = out->header;
    // Keeps only the file name, so the header does not depend on the folder the compiler was run
    // from. If there is no '/', npos + 1 is 0 and the whole name is used.
    h = "// Tree and object numbers of LMWIN.MSG and LMWIN.MEN, written by gemrc\n// from " +
        source_name.substr(source_name.find_last_of('/') + 1) + ".\n#pragma once\n\n";
    for (int u = 0; u < 2; u++) {
        h += u == 0 ? "// Dialog trees (LMWIN.MSG).\n" : "// Menu and side-bar trees (LMWIN.MEN).\n";
        for (const Tree &t : units[u].trees) {
            h += "enum {\n    TREE_" + upper(t.name) + " = " + std::to_string(t.number) + ",\n";
            // Unnamed objects are left out but still counted, so each value is the true object
            // number. Tree About, number 3, with Ok as object 2 gives TREE_ABOUT = 3 and ABOUT_OK
            // = 2.
            for (size_t i = 0; i < t.objs.size(); i++)
                if (!t.objs[i].name.empty())
                    h += "    " + upper(t.name + "_" + t.objs[i].name) + " = " + std::to_string(i) + ",\n";
            h += "};\n";
        }
        h += "\n";
    }
    return 0;
}
