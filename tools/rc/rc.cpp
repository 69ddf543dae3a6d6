// mirvo_rc: the resource compiler. Reads a resource script (DIALOG, MENU,
// STRINGTABLE, ACCELERATORS, RCDATA, BITMAP, ICON, CURSOR and user types,
// with #include and #define) and writes the resource file a deliverable
// carries, and optionally a C++ source that embeds it.
//
//   mirvo_rc [-I dir]... -o out.res [--embed out.cpp] [--depfile out.d] script.rc
#include "win/charset.h"
#include "win/resfile.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Carries a finished message from the lexer, the parser or main to the one handler in main, which
// prints it and returns 1.
struct Error {
    std::string text;
};

// ---- Text sources ----

struct Token {
    // END is not put into the token list; it is the kind of the token that Parser::peek returns
    // past the end.
    enum Kind { END, IDENT, NUMBER, STRING, PUNCT } kind = END;
    std::string text; // identifier (as written), string bytes, punctuation
    long value = 0;
    // The number was written with an L: a data block then stores it in 32 bits and not in 16.
    bool is_long = false;
    // Where the token stands, for messages. Tokens out of a macro carry the place where the macro
    // is used.
    std::string file;
    int line = 0;
};

std::vector<std::string> g_include_dirs;
// The files that includes and file statements have read, for the depfile. As a set it names a file
// once however often it is read.
std::set<std::string> g_deps;
// Shared by all Lexer objects, so a #define in an included file stays in force in the file that
// includes it. Names are stored and looked up as written, so upper and lower case differ.
std::map<std::string, std::string> g_macros; // upper-case name -> replacement text

std::string upper(std::string s) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes from 0x80 on have where char is signed.
    for (char &c : s)
        c = (char)std::toupper((unsigned char)c);
    return s;
}

bool read_file(const std::string &path, std::string *out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    *out = ss.str();
    return true;
}

std::string dir_of(const std::string &p) {
    size_t k = p.find_last_of('/');
    return k == std::string::npos ? "." : p.substr(0, k);
}

// Tries the folder of the file that holds the name, then the -I folders in the order given, and
// returns the first path that opens, or "" if none does. Backslashes become slashes, so
// "res\a.bmp" is found as res/a.bmp. A path that starts with a slash is tried as it stands.
std::string find_include(const std::string &name, const std::string &from_dir) {
    std::vector<std::string> dirs{from_dir};
    dirs.insert(dirs.end(), g_include_dirs.begin(), g_include_dirs.end());
    std::string n = name;
    for (char &c : n)
        if (c == '\\')
            c = '/';
    if (!n.empty() && n[0] == '/') {
        std::ifstream t(n);
        return t ? n : "";
    }
    for (const std::string &d : dirs) {
        std::string p = d + "/" + n;
        std::ifstream t(p);
        if (t)
            return p;
    }
    return "";
}

// Unicode code point to code page 1252, or -1: the suite's one table.
int unicode_to_ansi(uint32_t u) {
    return cs_unicode_to_ansi(u);
}

// Turns a text into a token list and carries out the directives on the way. Macro texts and
// included files are read by nested Lexers that share g_macros, while each Lexer has its own
// position and open conditions. The text is held by reference, so it must outlive the Lexer.
class Lexer {
  public:
    Lexer(const std::string &text, const std::string &file) : src_(text), file_(file) {}

    std::vector<Token> run() {
        std::vector<Token> out;
        while (true) {
            // Leaves pos_ at a token, at the "#" of a directive or at the end. Text in a false
            // branch is passed over here as well, so the code below sees only text that counts.
            skip_space();
            if (pos_ >= src_.size())
                break;
            char c = src_[pos_];
            // A "#" is a directive only as the first non-blank of its line; elsewhere it becomes
            // punctuation.
            if (c == '#' && at_line_start()) {
                directive(&out);
                continue;
            }
            Token t;
            t.file = file_;
            t.line = line_;
            if (c == '"') {
                t.kind = Token::STRING;
                t.text = string_lit();
            } else if (std::isdigit((unsigned char)c)) {
                t.kind = Token::NUMBER;
                size_t start = pos_;
                // Takes letters as well as digits, so that "0x1F" is one word and "12ab" is
                // refused as a whole, not split into a number and a name.
                while (pos_ < src_.size() && std::isalnum((unsigned char)src_[pos_]))
                    ++pos_;
                std::string s = src_.substr(start, pos_ - start);
                if (!s.empty() && (s.back() == 'L' || s.back() == 'l')) {
                    t.is_long = true;
                    s.pop_back();
                }
                char *end = nullptr;
                // Base 0 follows the C notation: 0x10 is 16, 010 is 8, 10 is 10.
                t.value = std::strtol(s.c_str(), &end, 0);
                if (!end || *end)
                    throw Error{where() + "bad number " + s};
                t.text = s;
            } else if (std::isalpha((unsigned char)c) || c == '_') {
                size_t start = pos_;
                while (pos_ < src_.size() && (std::isalnum((unsigned char)src_[pos_]) || src_[pos_] == '_'))
                    ++pos_;
                t.text = src_.substr(start, pos_ - start);
                auto m = g_macros.find(t.text);
                // A macro is not expanded again inside its own text: with "#define A A" the inner
                // A stays a name, where the nesting would otherwise have no end.
                if (m != g_macros.end() && expanding_.count(t.text) == 0) {
                    // A macro is replaced by the tokens of its text.
                    expanding_.insert(t.text);
                    // The text is read at the place of use, with the macros known by then, so it
                    // may use names defined after it. A macro with an empty text adds no token.
                    Lexer sub(m->second, file_);
                    sub.line_ = line_;
                    sub.expanding_ = expanding_;
                    std::vector<Token> toks = sub.run();
                    expanding_.erase(t.text);
                    out.insert(out.end(), toks.begin(), toks.end());
                    continue;
                }
                t.kind = Token::IDENT;
            } else {
                t.kind = Token::PUNCT;
                t.text = std::string(1, c);
                ++pos_;
            }
            out.push_back(t);
        }
        // Conditions belong to one Lexer, so an #if has to be closed in the file that opened it;
        // the nested run of an include makes the same check.
        if (!conds_.empty())
            throw Error{file_ + ": #if without #endif"};
        return out;
    }

  private:
    std::string where() const { return file_ + ":" + std::to_string(line_) + ": "; }

    bool at_line_start() const {
        size_t p = pos_;
        while (p > 0 && (src_[p - 1] == ' ' || src_[p - 1] == '\t'))
            --p;
        return p == 0 || src_[p - 1] == '\n';
    }

    // Text counts only if all open conditions are true. An #ifdef nested in a false branch pushes
    // its own result, but the outer false still hides it.
    bool skipping() const {
        for (bool c : conds_)
            if (!c)
                return true;
        return false;
    }

    // Passes over blanks, both kinds of comment and the lines of false branches, and counts the
    // newlines on the way so that messages name the right line.
    void skip_space() {
        while (pos_ < src_.size()) {
            char c = src_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f') {
                ++pos_;
            } else if (c == '/' && pos_ + 1 < src_.size() && src_[pos_ + 1] == '/') {
                while (pos_ < src_.size() && src_[pos_] != '\n')
                    ++pos_;
            } else if (c == '/' && pos_ + 1 < src_.size() && src_[pos_ + 1] == '*') {
                size_t e = src_.find("*/", pos_ + 2);
                if (e == std::string::npos)
                    throw Error{where() + "comment without an end"};
                // A block comment is jumped over in one step, so its newlines are counted
                // separately.
                for (size_t i = pos_; i < e; ++i)
                    if (src_[i] == '\n')
                        ++line_;
                pos_ = e + 2;
            } else if (skipping() && !(c == '#' && at_line_start())) {
                // Drops the line of a false branch. Lines that start with "#" are exempt, since
                // #else and #endif must still reach directive() for the branch to end.
                while (pos_ < src_.size() && src_[pos_] != '\n')
                    ++pos_;
            } else {
                break;
            }
        }
    }

    // Stops on the newline and does not take it, so that skip_space still counts the line.
    std::string rest_of_line() {
        size_t e = src_.find('\n', pos_);
        if (e == std::string::npos)
            e = src_.size();
        std::string s = src_.substr(pos_, e - pos_);
        pos_ = e;
        size_t c = s.find("//");
        if (c != std::string::npos)
            s = s.substr(0, c);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
            s.pop_back();
        return s;
    }

    // Carries out one directive; pos_ is at its "#". The conditional ones come before the
    // skipping() test, as their nesting has to be followed in false branches too; the others have
    // no effect there.
    void directive(std::vector<Token> *out) {
        ++pos_;
        std::string line = rest_of_line();
        std::istringstream in(line);
        std::string word;
        in >> word;
        std::string arg;
        std::getline(in, arg);
        size_t a = arg.find_first_not_of(" \t");
        arg = a == std::string::npos ? "" : arg.substr(a);
        if (word == "ifdef" || word == "ifndef") {
            bool def = g_macros.count(arg) != 0;
            conds_.push_back(word == "ifdef" ? def : !def);
            return;
        }
        if (word == "if") {
            conds_.push_back(std::strtol(arg.c_str(), nullptr, 0) != 0);
            return;
        }
        if (word == "else") {
            if (conds_.empty())
                throw Error{where() + "#else without #if"};
            conds_.back() = !conds_.back();
            return;
        }
        if (word == "endif") {
            if (conds_.empty())
                throw Error{where() + "#endif without #if"};
            conds_.pop_back();
            return;
        }
        // From here on a directive changes macros or adds tokens, which a false branch must not
        // do.
        if (skipping())
            return;
        if (word == "define") {
            std::istringstream d(arg);
            std::string name;
            d >> name;
            std::string value;
            std::getline(d, value);
            size_t v = value.find_first_not_of(" \t");
            value = v == std::string::npos ? "" : value.substr(v);
            if (name.find('(') != std::string::npos)
                return; // function-like macros are not for resources
            // Stores the rest of the line as text: "#define IDD_MAIN 100" keeps "100" and tokens
            // are made only on use. A second #define of the name replaces the first.
            g_macros[name] = value;
            return;
        }
        if (word == "undef") {
            g_macros.erase(arg);
            return;
        }
        if (word == "include") {
            std::string name = arg;
            // Cuts the first and the last character, the pair of quotes or angle brackets; both
            // forms are then searched for in the same way.
            if (name.size() >= 2 && (name[0] == '"' || name[0] == '<'))
                name = name.substr(1, name.size() - 2);
            // The search starts in the folder of the file with the directive, which need not be
            // that of the script.
            std::string path = find_include(name, dir_of(file_));
            if (path.empty())
                throw Error{where() + "cannot find include file " + name};
            std::string text;
            if (!read_file(path, &text))
                throw Error{where() + "cannot read " + path};
            // The counter is static, so it counts across nested Lexers. A header that includes
            // itself without a guard ends with an error at the 33rd level, not with an exhausted
            // stack.
            if (++g_include_depth > 32)
                throw Error{where() + "includes nested too deeply"};
            g_deps.insert(path);
            // The nested run leaves the file's macros in g_macros; its tokens are a separate
            // matter, decided below.
            Lexer sub(text, path);
            std::vector<Token> toks = sub.run();
            --g_include_depth;
            // Only resource statements of .rc includes count; a header gives its #defines.
            if (path.size() > 2 && upper(path.substr(path.size() - 2)) != ".H")
                out->insert(out->end(), toks.begin(), toks.end());
            return;
        }
        if (word == "pragma" || word == "error" || word == "line")
            return;
        throw Error{where() + "unknown directive #" + word};
    }

    // Reads a text from its opening quote and returns its bytes in the Windows ANSI code page. A
    // doubled quote stands for one quote, and a text may not run over the end of its line.
    std::string string_lit() {
        ++pos_;
        std::string out;
        while (true) {
            if (pos_ >= src_.size() || src_[pos_] == '\n')
                throw Error{where() + "string without an end"};
            unsigned char c = (unsigned char)src_[pos_];
            if (c == '"') {
                if (pos_ + 1 < src_.size() && src_[pos_ + 1] == '"') {
                    out += '"';
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                break;
            }
            if (c == '\\' && pos_ + 1 < src_.size()) {
                char e = src_[pos_ + 1];
                pos_ += 2;
                switch (e) {
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 'a':
                    out += '\b';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '"':
                    out += '"';
                    break;
                case 'x': {
                    int v = 0, n = 0;
                    // Takes at most two hex digits: "\x41B" is the byte 0x41 followed by the
                    // letter B.
                    while (n < 2 && pos_ < src_.size() && std::isxdigit((unsigned char)src_[pos_])) {
                        v = v * 16 + (std::isdigit((unsigned char)src_[pos_])
                                          ? src_[pos_] - '0'
                                          : (std::tolower(src_[pos_]) - 'a' + 10));
                        ++pos_;
                        ++n;
                    }
                    out += (char)v;
                    break;
                }
                default:
                    if (e >= '0' && e <= '7') {
                        int v = e - '0', n = 1;
                        // Takes at most three octal digits, the first of them already in v: "\101"
                        // goes 1, 8, 65, which is "A".
                        while (n < 3 && pos_ < src_.size() && src_[pos_] >= '0' && src_[pos_] <= '7') {
                            v = v * 8 + (src_[pos_] - '0');
                            ++pos_;
                            ++n;
                        }
                        out += (char)v;
                    } else {
                        // An unknown escape keeps its backslash: "\d" stays two characters.
                        out += '\\';
                        out += e;
                    }
                }
                continue;
            }
            if (c >= 0x80) {
                // UTF-8 in the source becomes the Windows ANSI character.
                int len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
                if (!len || pos_ + (size_t)len > src_.size())
                    throw Error{where() + "text is not UTF-8"};
                // The mask keeps the payload of the lead byte, 5, 4 or 3 bits for a length of 2, 3
                // or 4. For the bytes C3 BC, C3 & 1F is 3, and 3 << 6 | 3C gives FC, the code
                // point U+00FC.
                uint32_t u = c & (0x3F >> (len - 1));
                for (int i = 1; i < len; ++i) {
                    unsigned char k = (unsigned char)src_[pos_ + (size_t)i];
                    // Following bytes must have the form 10xxxxxx. This also stops a broken
                    // sequence from swallowing the closing quote.
                    if ((k & 0xC0) != 0x80)
                        throw Error{where() + "text is not UTF-8"};
                    u = (u << 6) | (k & 0x3F);
                }
                int a = unicode_to_ansi(u);
                if (a < 0)
                    throw Error{where() + "character U+" + std::to_string(u) + " has no Windows ANSI code"};
                out += (char)a;
                pos_ += (size_t)len;
                continue;
            }
            out += (char)c;
            ++pos_;
        }
        return out;
    }

    const std::string &src_;
    std::string file_;
    size_t pos_ = 0;
    int line_ = 1;
    // One entry for each open condition, innermost last; true while its branch is being read.
    std::vector<bool> conds_;
    // The macros whose texts are being read on the way down to this Lexer.
    std::set<std::string> expanding_;
    static int g_include_depth;
};
int Lexer::g_include_depth = 0;

// ---- Known constants ----

const std::map<std::string, long> &constants() {
    // Names a script may use without an include. A macro of the same name wins, because the lexer
    // has replaced it before the parser looks here. Some values occur twice: WS_GROUP equals
    // WS_MINIMIZEBOX and WS_TABSTOP equals WS_MAXIMIZEBOX, as Windows reads these bits differently
    // for controls and for framed windows.
    static const std::map<std::string, long> k = {
        {"WS_OVERLAPPED", 0L},
        {"WS_POPUP", 0x80000000L},
        {"WS_CHILD", 0x40000000L},
        {"WS_MINIMIZE", 0x20000000L},
        {"WS_VISIBLE", 0x10000000L},
        {"WS_DISABLED", 0x08000000L},
        {"WS_CLIPSIBLINGS", 0x04000000L},
        {"WS_CLIPCHILDREN", 0x02000000L},
        {"WS_MAXIMIZE", 0x01000000L},
        {"WS_CAPTION", 0x00C00000L},
        {"WS_BORDER", 0x00800000L},
        {"WS_DLGFRAME", 0x00400000L},
        {"WS_VSCROLL", 0x00200000L},
        {"WS_HSCROLL", 0x00100000L},
        {"WS_SYSMENU", 0x00080000L},
        {"WS_THICKFRAME", 0x00040000L},
        {"WS_GROUP", 0x00020000L},
        {"WS_TABSTOP", 0x00010000L},
        {"WS_MINIMIZEBOX", 0x00020000L},
        {"WS_MAXIMIZEBOX", 0x00010000L},
        {"WS_OVERLAPPEDWINDOW", 0x00CF0000L},
        {"WS_POPUPWINDOW", 0x80880000L},
        {"WS_CHILDWINDOW", 0x40000000L},
        {"DS_ABSALIGN", 0x01},
        {"DS_SYSMODAL", 0x02},
        {"DS_LOCALEDIT", 0x20},
        {"DS_SETFONT", 0x40},
        {"DS_MODALFRAME", 0x80},
        {"DS_NOIDLEMSG", 0x100},
        {"BS_PUSHBUTTON", 0},
        {"BS_DEFPUSHBUTTON", 1},
        {"BS_CHECKBOX", 2},
        {"BS_AUTOCHECKBOX", 3},
        {"BS_RADIOBUTTON", 4},
        {"BS_3STATE", 5},
        {"BS_AUTO3STATE", 6},
        {"BS_GROUPBOX", 7},
        {"BS_USERBUTTON", 8},
        {"BS_AUTORADIOBUTTON", 9},
        {"BS_OWNERDRAW", 0xB},
        {"BS_LEFTTEXT", 0x20},
        {"ES_LEFT", 0},
        {"ES_CENTER", 1},
        {"ES_RIGHT", 2},
        {"ES_MULTILINE", 4},
        {"ES_UPPERCASE", 8},
        {"ES_LOWERCASE", 0x10},
        {"ES_PASSWORD", 0x20},
        {"ES_AUTOVSCROLL", 0x40},
        {"ES_AUTOHSCROLL", 0x80},
        {"ES_NOHIDESEL", 0x100},
        {"ES_OEMCONVERT", 0x400},
        {"ES_READONLY", 0x800},
        {"ES_WANTRETURN", 0x1000},
        {"SS_LEFT", 0},
        {"SS_CENTER", 1},
        {"SS_RIGHT", 2},
        {"SS_ICON", 3},
        {"SS_BLACKRECT", 4},
        {"SS_GRAYRECT", 5},
        {"SS_WHITERECT", 6},
        {"SS_BLACKFRAME", 7},
        {"SS_GRAYFRAME", 8},
        {"SS_WHITEFRAME", 9},
        {"SS_SIMPLE", 0xB},
        {"SS_LEFTNOWORDWRAP", 0xC},
        {"SS_NOPREFIX", 0x80},
        {"LBS_NOTIFY", 1},
        {"LBS_SORT", 2},
        {"LBS_NOREDRAW", 4},
        {"LBS_MULTIPLESEL", 8},
        {"LBS_OWNERDRAWFIXED", 0x10},
        {"LBS_OWNERDRAWVARIABLE", 0x20},
        {"LBS_HASSTRINGS", 0x40},
        {"LBS_USETABSTOPS", 0x80},
        {"LBS_NOINTEGRALHEIGHT", 0x100},
        {"LBS_MULTICOLUMN", 0x200},
        {"LBS_WANTKEYBOARDINPUT", 0x400},
        {"LBS_EXTENDEDSEL", 0x800},
        {"LBS_DISABLENOSCROLL", 0x1000},
        {"LBS_STANDARD", 0x00A00003L},
        {"CBS_SIMPLE", 1},
        {"CBS_DROPDOWN", 2},
        {"CBS_DROPDOWNLIST", 3},
        {"CBS_OWNERDRAWFIXED", 0x10},
        {"CBS_OWNERDRAWVARIABLE", 0x20},
        {"CBS_AUTOHSCROLL", 0x40},
        {"CBS_OEMCONVERT", 0x80},
        {"CBS_SORT", 0x100},
        {"CBS_HASSTRINGS", 0x200},
        {"CBS_NOINTEGRALHEIGHT", 0x400},
        {"CBS_DISABLENOSCROLL", 0x800},
        {"SBS_HORZ", 0},
        {"SBS_VERT", 1},
        {"IDOK", 1},
        {"IDCANCEL", 2},
        {"IDABORT", 3},
        {"IDRETRY", 4},
        {"IDIGNORE", 5},
        {"IDYES", 6},
        {"IDNO", 7},
        {"VK_BACK", 0x08},
        {"VK_TAB", 0x09},
        {"VK_RETURN", 0x0D},
        {"VK_SHIFT", 0x10},
        {"VK_CONTROL", 0x11},
        {"VK_MENU", 0x12},
        {"VK_ESCAPE", 0x1B},
        {"VK_SPACE", 0x20},
        {"VK_PRIOR", 0x21},
        {"VK_NEXT", 0x22},
        {"VK_END", 0x23},
        {"VK_HOME", 0x24},
        {"VK_LEFT", 0x25},
        {"VK_UP", 0x26},
        {"VK_RIGHT", 0x27},
        {"VK_DOWN", 0x28},
        {"VK_INSERT", 0x2D},
        {"VK_DELETE", 0x2E},
        {"VK_HELP", 0x2F},
        {"VK_ADD", 0x6B},
        {"VK_SUBTRACT", 0x6D},
        {"VK_MULTIPLY", 0x6A},
        {"VK_DIVIDE", 0x6F},
        {"WM_USER", 0x400},
    };
    return k;
}

// Looks a name up exactly as written, so constants must be in upper case; false when it is
// unknown.
bool constant_value(const std::string &name, long *v) {
    auto &k = constants();
    auto it = k.find(name);
    if (it != k.end()) {
        *v = it->second;
        return true;
    }
    // Function keys are computed and not listed: VK_F5 gives 0x70 + 5 - 1 = 0x74. Numbers outside
    // 1 to 24 are unknown names.
    if (name.size() >= 4 && name.compare(0, 4, "VK_F") == 0) {
        int n = std::atoi(name.c_str() + 4);
        if (n >= 1 && n <= 24) {
            *v = 0x70 + n - 1;
            return true;
        }
    }
    return false;
}

// ---- Parser ----

struct Resource {
    // Type and name are each a number or a text. An id of 0 says that the text is used, which is
    // why the parser refuses 0 as a number.
    uint16_t type_id = 0;
    std::string type_name;
    uint16_t name_id = 0;
    std::string name;
    // The default is moveable (0x10), pure (0x20) and discardable (0x1000), without preload
    // (0x40); load_options changes single bits of it.
    uint16_t flags = 0x1030;
    std::vector<uint8_t> data;
};

// Low byte first. Higher bits are dropped, so -1 and 65535 both give FF FF.
void put16(std::vector<uint8_t> &v, long x) {
    v.push_back((uint8_t)x);
    v.push_back((uint8_t)(x >> 8));
}
void put32(std::vector<uint8_t> &v, long x) {
    for (int i = 0; i < 4; ++i)
        v.push_back((uint8_t)((unsigned long)x >> (8 * i)));
}
void putsz(std::vector<uint8_t> &v, const std::string &s) {
    v.insert(v.end(), s.begin(), s.end());
    v.push_back(0);
}

// Reads the token list once from front to back by recursive descent, with i_ as the only position.
// Each resource is built as the bytes of its template and collected in out_; string tables are
// gathered in strings_ and come last.
class Parser {
  public:
    explicit Parser(std::vector<Token> toks) : t_(std::move(toks)) {}

    // A statement is a name, a type, load options and a body; STRINGTABLE alone has no name.
    // Resources come out in script order, followed by the string blocks in ascending order.
    std::vector<Resource> run() {
        while (!at_end()) {
            Token name = next();
            if (name.kind == Token::IDENT && upper(name.text) == "STRINGTABLE") {
                stringtable();
                continue;
            }
            if (name.kind != Token::IDENT && name.kind != Token::NUMBER && name.kind != Token::STRING)
                fail(name, "a resource name was expected");
            Token type = next();
            Resource r;
            set_name(&r, name);
            std::string ut = upper(type.text);
            if (type.kind == Token::IDENT && ut == "DIALOG") {
                r.type_id = 5;
                load_options(&r);
                dialog(&r);
            } else if (type.kind == Token::IDENT && ut == "MENU") {
                r.type_id = 4;
                load_options(&r);
                menu(&r);
            } else if (type.kind == Token::IDENT && (ut == "ACCELERATORS")) {
                r.type_id = 9;
                load_options(&r);
                accelerators(&r);
            } else if (type.kind == Token::IDENT && ut == "RCDATA") {
                r.type_id = 10;
                load_options(&r);
                raw_data(&r);
            } else if (type.kind == Token::IDENT && (ut == "BITMAP" || ut == "ICON" || ut == "CURSOR")) {
                r.type_id = ut == "BITMAP" ? 2 : ut == "ICON" ? 3 : 1;
                load_options(&r);
                // Only BITMAP data is checked and loses a header; ICON and CURSOR files are stored
                // byte for byte.
                file_or_data(&r, ut == "BITMAP");
            } else if (type.kind == Token::NUMBER) {
                if (type.value <= 0 || type.value > 0x7FFF)
                    fail(type, "bad resource type number");
                r.type_id = (uint16_t)type.value;
                load_options(&r);
                file_or_data(&r, false);
            } else if (type.kind == Token::IDENT || type.kind == Token::STRING) {
                // Any other word is a type of the user's own. It is kept as upper-case text, with
                // type_id left at 0.
                r.type_name = upper(type.text);
                load_options(&r);
                file_or_data(&r, false);
            } else {
                fail(type, "a resource type was expected");
            }
            add(r);
        }
        // String tables become blocks of 16 counted strings.
        for (auto &b : strings_) {
            Resource r;
            r.type_id = 6;
            // Block numbers start at 1: string 100 is at place 100 & 15 = 4 of block 100 >> 4 = 6,
            // which becomes resource 7.
            r.name_id = (uint16_t)(b.first + 1);
            // All 16 places are written, a missing string as a zero length byte. The block has no
            // index, so a place can be found only by stepping over the ones before it.
            for (int i = 0; i < 16; ++i) {
                auto it = b.second.find(i);
                std::string s = it == b.second.end() ? "" : it->second;
                r.data.push_back((uint8_t)s.size());
                r.data.insert(r.data.end(), s.begin(), s.end());
            }
            add(r);
        }
        return out_;
    }

  private:
    [[noreturn]] void fail(const Token &t, const std::string &what) {
        throw Error{t.file + ":" + std::to_string(t.line) + ": " + what +
                    (t.text.empty() ? "" : " (at \"" + t.text + "\")")};
    }

    bool at_end() const { return i_ >= t_.size(); }
    // Past the end this gives an END token with the position of the last real token, so callers
    // can test the kind without a bounds check and messages still name a line.
    const Token &peek(size_t k = 0) const {
        static Token end;
        if (i_ + k < t_.size())
            return t_[i_ + k];
        end.file = t_.empty() ? "" : t_.back().file;
        end.line = t_.empty() ? 0 : t_.back().line;
        return end;
    }
    Token next() {
        if (at_end())
            fail(peek(), "unexpected end of the script");
        return t_[i_++];
    }
    // The word must be passed in upper case. Quoted texts do not match, so a text "END" cannot
    // close a block.
    bool peek_is(const char *word, size_t k = 0) const {
        const Token &t = peek(k);
        return (t.kind == Token::IDENT || t.kind == Token::PUNCT) && upper(t.text) == word;
    }
    bool accept(const char *word) {
        if (peek_is(word)) {
            ++i_;
            return true;
        }
        return false;
    }
    void expect(const char *word) {
        if (!accept(word))
            fail(peek(), std::string("\"") + word + "\" was expected");
    }
    void begin() {
        if (!accept("BEGIN") && !accept("{"))
            fail(peek(), "BEGIN was expected");
    }
    // Either closing form is accepted, whichever one opened the block.
    bool end_block() { return accept("END") || accept("}"); }
    // Commas between values are optional here. One is needed before a negative number, though: "10
    // -5" is read by expr as 5, "10, -5" as two values.
    void comma() { accept(","); }

    // Names become upper case, so that add() finds duplicates whatever their spelling.
    void set_name(Resource *r, const Token &t) {
        if (t.kind == Token::NUMBER) {
            if (t.value <= 0 || t.value > 0xFFFF)
                fail(t, "a resource number must be 1 to 65535");
            r->name_id = (uint16_t)t.value;
        } else {
            r->name = upper(t.text);
            if (r->name.empty() || r->name.size() > 255)
                fail(t, "bad resource name");
        }
    }

    // Takes option words until the first token that is none, and leaves that one to the body.
    // Words are applied in order, so of PRELOAD and LOADONCALL the later one holds.
    void load_options(Resource *r) {
        for (;;) {
            std::string u = upper(peek().text);
            if (peek().kind != Token::IDENT)
                return;
            if (u == "PRELOAD")
                r->flags |= 0x40;
            else if (u == "LOADONCALL")
                r->flags &= (uint16_t)~0x40;
            else if (u == "MOVEABLE")
                r->flags |= 0x10;
            else if (u == "FIXED")
                r->flags &= (uint16_t)~0x10;
            else if (u == "DISCARDABLE")
                r->flags |= 0x1000;
            else if (u == "PURE")
                r->flags |= 0x20;
            else if (u == "IMPURE")
                r->flags &= (uint16_t)~0x20;
            else
                return;
            ++i_;
        }
    }

    // expr := term { ('|' | '+' | '-') term }; term := number | constant | NOT term | '(' expr ')' | '~' term
    long expr(bool *not_mask = nullptr, long *removed = nullptr) {
        // All operators have the same rank and work from left to right: "1 | 1 + 1" is (1 | 1) + 1
        // = 2, where C would give 3. Bits named after NOT are gathered in removed if the caller
        // passes it.
        long v = term(removed);
        for (;;) {
            if (accept("|")) {
                v |= term(removed);
            } else if (accept("+")) {
                v += term(removed);
            } else if (peek_is("-")) {
                ++i_;
                v -= term(removed);
            } else if (peek_is("&")) {
                ++i_;
                v &= term(removed);
            } else {
                break;
            }
        }
        (void)not_mask;
        return v;
    }

    // Reads one operand; signs and NOT apply to the single term that follows them.
    long term(long *removed) {
        Token t = next();
        if (t.kind == Token::NUMBER)
            return t.value;
        if (t.kind == Token::PUNCT && t.text == "(") {
            // Passes removed on, so that a NOT inside parentheses reaches the caller as well.
            long v = expr(nullptr, removed);
            expect(")");
            return v;
        }
        if (t.kind == Token::PUNCT && t.text == "~")
            return ~term(removed);
        if (t.kind == Token::PUNCT && t.text == "-")
            return -term(removed);
        if (t.kind == Token::IDENT && upper(t.text) == "NOT") {
            // NOT adds nothing to the value. It notes its bits, and the caller takes them out of
            // the finished style, where they may come from a default that the script does not
            // mention.
            long v = term(removed);
            if (removed)
                *removed |= v;
            return 0;
        }
        long v;
        if (t.kind == Token::IDENT && constant_value(t.text, &v))
            return v;
        fail(t, "a number or a known constant was expected");
    }

    // Ids, coordinates and the like may be whole expressions, such as a constant plus 3.
    long number() { return expr(); }

    std::string text() {
        Token t = next();
        if (t.kind != Token::STRING)
            fail(t, "a text in double quotes was expected");
        return t.text;
    }

    // Only collects the strings; run() writes them at the end. Two tables may therefore fill
    // places of the same block, which could not be joined once it was written.
    void stringtable() {
        // The load options of a string table are read and dropped, as the blocks are built with
        // the default flags.
        Resource dummy;
        load_options(&dummy);
        begin();
        while (!end_block()) {
            // Remembers the token of the id, so that errors found after the text still point to
            // the start of the entry.
            Token at = peek();
            long id = number();
            comma();
            std::string s = text();
            if (id < 0 || id > 0xFFFF)
                fail(at, "a string number must be 0 to 65535");
            // The length is stored in a single byte.
            if (s.size() > 255)
                fail(at, "a string is longer than 255 characters");
            auto &block = strings_[(int)(id >> 4)];
            if (block.count((int)(id & 15)))
                fail(at, "string " + std::to_string(id) + " is defined twice");
            block[(int)(id & 15)] = s;
        }
    }

    // Writes one level of a menu. A POPUP is followed directly by the items of its own level,
    // through the recursion, so the tree lies depth first in d.
    void menu_items(std::vector<uint8_t> &d, int depth) {
        if (depth > 16)
            fail(peek(), "menus nested too deeply");
        begin();
        // Offsets of this level's items; the recursion has its own list. Offsets are used because
        // d may move in memory while it grows.
        std::vector<size_t> starts;
        while (!end_block()) {
            Token kw = next();
            std::string u = upper(kw.text);
            starts.push_back(d.size());
            if (u == "MENUITEM") {
                if (accept("SEPARATOR")) {
                    // A separator is an item with flags 0, id 0 and an empty label.
                    put16(d, 0);
                    put16(d, 0);
                    d.push_back(0);
                    continue;
                }
                std::string label = text();
                comma();
                long id = number();
                // In the script the options follow the id, but in the record the flags come first,
                // so everything is read before anything is written.
                long flags = item_options();
                put16(d, flags);
                put16(d, id);
                putsz(d, label);
            } else if (u == "POPUP") {
                std::string label = text();
                // 0x10 marks a submenu. Such an item has no id: its label follows the flags at
                // once.
                long flags = item_options() | 0x10;
                put16(d, flags);
                putsz(d, label);
                menu_items(d, depth + 1);
            } else {
                fail(kw, "MENUITEM or POPUP was expected");
            }
        }
        if (starts.empty())
            fail(peek(), "a menu needs at least one item");
        // The last item of a level carries the end mark.
        size_t last = starts.back();
        // Flags are stored low byte first, so the offset of the item is that of the byte that
        // takes 0x80. For a last POPUP this is the POPUP's own record, not the last one of its
        // submenu.
        d[last] |= 0x80;
    }

    // Reads options with or without commas between them. Without a comma only a known option word
    // goes on, so the next MENUITEM ends the list; after a comma anything else is an error.
    long item_options() {
        long f = 0;
        while (peek_is(",") || (peek().kind == Token::IDENT && is_item_option(peek().text))) {
            accept(",");
            Token o = next();
            std::string u = upper(o.text);
            if (u == "GRAYED")
                f |= 0x01;
            else if (u == "INACTIVE")
                f |= 0x02;
            else if (u == "CHECKED")
                f |= 0x08;
            else if (u == "MENUBARBREAK")
                f |= 0x20;
            else if (u == "MENUBREAK")
                f |= 0x40;
            else if (u == "HELP")
                f |= 0x4000;
            else
                fail(o, "unknown menu item option");
        }
        return f;
    }

    static bool is_item_option(const std::string &s) {
        std::string u = upper(s);
        return u == "GRAYED" || u == "INACTIVE" || u == "CHECKED" || u == "MENUBARBREAK" ||
               u == "MENUBREAK" || u == "HELP";
    }

    // Two zero words come before the first item.
    void menu(Resource *r) {
        put16(r->data, 0);
        put16(r->data, 0);
        menu_items(r->data, 0);
    }

    // Each entry takes five bytes: flags, key and id. The key is a quoted character, a control key
    // such as "^C", or a number such as a VK_ constant.
    void accelerators(Resource *r) {
        begin();
        std::vector<size_t> starts;
        while (!end_block()) {
            Token k = peek();
            long key;
            bool ascii_ctrl = false;
            if (k.kind == Token::STRING) {
                ++i_;
                if (k.text.size() == 2 && k.text[0] == '^') {
                    // "^C" gives 'C' - '@' = 67 - 64 = 3; only the letters A to Z pass the range
                    // check.
                    key = std::toupper((unsigned char)k.text[1]) - '@';
                    ascii_ctrl = true;
                    if (key < 1 || key > 26)
                        fail(k, "bad control key");
                } else if (k.text.size() == 1) {
                    key = (unsigned char)k.text[0];
                } else {
                    fail(k, "a key is one character");
                }
            } else {
                key = number();
            }
            comma();
            long id = number();
            long flags = 0;
            bool virt = false;
            // Unlike in menus, each option here needs its comma. Of VIRTKEY and ASCII the later
            // one holds.
            while (accept(",")) {
                Token o = next();
                std::string u = upper(o.text);
                if (u == "VIRTKEY")
                    virt = true;
                else if (u == "ASCII")
                    virt = false;
                else if (u == "SHIFT")
                    flags |= 0x04;
                else if (u == "CONTROL")
                    flags |= 0x08;
                else if (u == "ALT")
                    flags |= 0x10;
                else if (u == "NOINVERT")
                    flags |= 0x02;
                else
                    fail(o, "unknown accelerator option");
            }
            if (virt) {
                flags |= 0x01;
                // The virtual key codes of letters are their capitals, so "a" with VIRTKEY becomes
                // 65. Numbers and control keys are left as they are.
                if (k.kind == Token::STRING && !ascii_ctrl)
                    key = std::toupper((int)key);
            } else if (flags & (0x04 | 0x08)) {
                fail(k, "SHIFT and CONTROL need VIRTKEY");
            }
            starts.push_back(r->data.size());
            r->data.push_back((uint8_t)flags);
            put16(r->data, key);
            put16(r->data, id);
        }
        if (starts.empty())
            fail(peek(), "an accelerator table needs at least one entry");
        // 0x80 in the flags marks the last entry, as the table holds no count.
        r->data[starts.back()] |= 0x80;
    }

    // Numbers (16 bits, 32 with an L), and texts (no terminator unless written).
    void data_block(std::vector<uint8_t> &d) {
        begin();
        while (!end_block()) {
            Token t = peek();
            if (t.kind == Token::STRING) {
                ++i_;
                d.insert(d.end(), t.text.begin(), t.text.end());
            } else {
                // The width depends on the first token of the expression: "1L + 2" takes 32 bits,
                // "1 + 2L" takes 16.
                bool is_long = t.kind == Token::NUMBER && t.is_long;
                long v = number();
                if (is_long)
                    put32(d, v);
                else
                    put16(d, v);
            }
            comma();
        }
    }

    void raw_data(Resource *r) {
        // A text right after the options is a file name. Texts that are data have to stand inside
        // the block.
        if (peek().kind == Token::STRING) {
            file_data(r, false);
            return;
        }
        data_block(r->data);
    }

    // Loads the bytes of a named file. The search starts in the folder of the file that holds the
    // statement, so the files named in an included script lie relative to that script. The path
    // goes into g_deps once it has been read.
    void file_data(Resource *r, bool bitmap) {
        Token f = next();
        std::string path = find_include(f.text, dir_of(f.file));
        std::string bytes;
        if (path.empty() || !read_file(path, &bytes))
            fail(f, "cannot read " + f.text);
        if (bytes.size() > RESFILE_MAX_SIZE)
            fail(f, "file too large");
        g_deps.insert(path);
        std::vector<uint8_t> d(bytes.begin(), bytes.end());
        if (bitmap) {
            // A BMP file loses its file header: the resource is the DIB.
            if (d.size() < 14 + 40 || d[0] != 'B' || d[1] != 'M')
                fail(f, "not a BMP file: " + f.text);
            // Drops the 14 bytes of the file header. The size test above has made sure that a
            // 40-byte DIB header is left.
            d.erase(d.begin(), d.begin() + 14);
        }
        r->data = d;
    }

    void file_or_data(Resource *r, bool bitmap) {
        if (peek().kind == Token::STRING) {
            file_data(r, bitmap);
            return;
        }
        // Data written in the script has no file header to drop, so a bitmap block must begin with
        // the DIB header itself.
        data_block(r->data);
        if (bitmap && (r->data.size() < 40 || r->data[0] != 40))
            fail(peek(), "bitmap data must be a DIB (a 40-byte header first)");
    }

    // Controls are gathered before anything is written, since their count stands ahead of them in
    // the template. With a cls_code of 0 the class name in cls is used.
    struct Control {
        std::string cls;  // "" for the predefined classes below
        int cls_code = 0; // 0x80 button ... 0x85 combo box
        std::string text;
        long id = 0, x = 0, y = 0, cx = 0, cy = 0;
        long style = 0;
    };

    // Joins the default style with the script's and takes out the NOT bits of both. PUSHBUTTON
    // starts from 0x00010000; "NOT WS_TABSTOP" clears that and leaves 0x50000000, child and
    // visible.
    void control_style(Control *c, long deflt) {
        long removed = 0;
        long add = 0;
        if (accept(","))
            add = expr(nullptr, &removed);
        c->style = ((deflt | add) & ~removed) | 0x50000000L; // WS_CHILD | WS_VISIBLE
        // WS_VISIBLE has just been forced on, so NOT WS_VISIBLE has to be applied a second time.
        c->style &= ~(removed & 0x10000000L);
    }

    void rect4(Control *c) {
        c->x = number();
        comma();
        c->y = number();
        comma();
        c->cx = number();
        comma();
        c->cy = number();
    }

    // Reads the position, the optional statements and the controls, and writes the template only
    // when the whole block has been read without an error.
    void dialog(Resource *r) {
        long x = number();
        comma();
        long y = number();
        comma();
        long cx = number();
        comma();
        long cy = number();
        long style = 0x80880000L; // WS_POPUP | WS_BORDER | WS_SYSMENU
        bool style_given = false;
        std::string caption, menu_name, cls, face;
        uint16_t menu_id = 0;
        long points = 0;
        bool font = false;
        // The statements may come in any order; a repeated one replaces the earlier.
        for (;;) {
            if (accept("STYLE")) {
                // Replaces the default style as a whole and does not add to it.
                style = expr();
                style_given = true;
            } else if (accept("CAPTION")) {
                caption = text();
            } else if (accept("MENU")) {
                Token m = next();
                if (m.kind == Token::NUMBER)
                    menu_id = (uint16_t)m.value;
                else
                    menu_name = upper(m.text);
            } else if (accept("CLASS")) {
                cls = text();
            } else if (accept("FONT")) {
                points = number();
                comma();
                face = text();
                font = true;
            } else {
                break;
            }
        }
        // A caption turns on the title bar only under the default style, which becomes 0x80C80000;
        // a STYLE statement is taken at its word.
        if (!caption.empty() && !style_given)
            style |= 0x00C00000L;
        // DS_SETFONT tells the reader of the template that a point size and a face name follow the
        // caption, so it has to be set whenever these are written.
        if (font)
            style |= 0x40;
        std::vector<Control> items;
        begin();
        while (!end_block()) {
            Token kw = next();
            std::string u = upper(kw.text);
            Control c;
            // One row for each short control statement: class code, default style, and whether a
            // text comes before the id. In the styles 0x00010000 is WS_TABSTOP and 0x00020000 is
            // WS_GROUP.
            struct Kind {
                const char *name;
                int code;
                long style;
                bool has_text;
            };
            static const Kind kinds[] = {
                {"LTEXT", 0x82, 0x00020000L | 0, true},
                {"RTEXT", 0x82, 0x00020000L | 2, true},
                {"CTEXT", 0x82, 0x00020000L | 1, true},
                {"PUSHBUTTON", 0x80, 0x00010000L | 0, true},
                {"DEFPUSHBUTTON", 0x80, 0x00010000L | 1, true},
                {"CHECKBOX", 0x80, 0x00010000L | 2, true},
                {"AUTOCHECKBOX", 0x80, 0x00010000L | 3, true},
                {"RADIOBUTTON", 0x80, 4, true},
                {"AUTORADIOBUTTON", 0x80, 9, true},
                {"STATE3", 0x80, 0x00010000L | 5, true},
                {"AUTO3STATE", 0x80, 0x00010000L | 6, true},
                {"GROUPBOX", 0x80, 7, true},
                {"EDITTEXT", 0x81, 0x00810000L, false},
                {"LISTBOX", 0x83, 0x00800001L, false},
                {"COMBOBOX", 0x85, 0x00010001L, false},
                {"SCROLLBAR", 0x84, 0, false},
                {"ICON", 0x82, 3, true},
            };
            const Kind *k = nullptr;
            for (const Kind &kk : kinds)
                if (u == kk.name)
                    k = &kk;
            if (k) {
                c.cls_code = k->code;
                if (k->has_text) {
                    Token tt = next();
                    c.text = tt.text; // an icon may be named without quotes
                    comma();
                }
                c.id = number();
                comma();
                // An icon may leave out its size, which then stays 0. A style can follow only
                // after a size, because the value after y is read as the width.
                if (u == "ICON") {
                    c.x = number();
                    comma();
                    c.y = number();
                    if (accept(",")) {
                        c.cx = number();
                        comma();
                        c.cy = number();
                    }
                    control_style(&c, k->style);
                } else {
                    rect4(&c);
                    control_style(&c, k->style);
                }
            } else if (u == "CONTROL") {
                Token tt = next();
                c.text = tt.text;
                comma();
                c.id = number();
                comma();
                Token cl = next();
                std::string ucl = upper(cl.text);
                static const char *pre[] = {"BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX"};
                // The code is 0x80 plus the place in the list, so the order of the names is fixed:
                // "STATIC" is third and gives 0x82. Other names are window classes and are kept as
                // text.
                for (int p = 0; p < 6; ++p)
                    if (ucl == pre[p])
                        c.cls_code = 0x80 + p;
                if (!c.cls_code)
                    c.cls = cl.text;
                comma();
                long removed = 0;
                long st = expr(nullptr, &removed);
                c.style = (st & ~removed) | 0x50000000L;
                comma();
                rect4(&c);
            } else {
                fail(kw, "a control statement was expected");
            }
            // Covers the signed and the unsigned reading of 16 bits; -1 and 65535 end up as the
            // same id.
            if (c.id < -32768 || c.id > 0xFFFF)
                fail(kw, "bad control id");
            items.push_back(c);
        }
        // The count is stored in one byte.
        if (items.size() > 255)
            fail(peek(), "a dialog holds at most 255 controls");
        std::vector<uint8_t> &d = r->data;
        // From here on the order is the layout of the template: style, count, rectangle, menu,
        // class, caption, the font if there is one, then the controls.
        put32(d, style);
        d.push_back((uint8_t)items.size());
        put16(d, x);
        put16(d, y);
        put16(d, cx);
        put16(d, cy);
        // A menu given by number is marked with 0xFF. With no menu at all the empty name leaves a
        // single zero byte.
        if (menu_id) {
            d.push_back(0xFF);
            put16(d, menu_id);
        } else {
            putsz(d, menu_name);
        }
        putsz(d, cls);
        putsz(d, caption);
        if (font) {
            put16(d, points);
            putsz(d, face);
        }
        for (const Control &c : items) {
            put16(d, c.x);
            put16(d, c.y);
            put16(d, c.cx);
            put16(d, c.cy);
            put16(d, c.id);
            put32(d, c.style);
            // A predefined class takes one byte from 0x80 to 0x85 in place of a name with its NUL.
            if (c.cls_code)
                d.push_back((uint8_t)c.cls_code);
            else
                putsz(d, c.cls);
            putsz(d, c.text);
            // The last byte of a control is the length of its creation data, which is none.
            d.push_back(0);
        }
    }

    // Refuses a second resource of the same type and name. As string blocks pass through here too,
    // one cannot clash unnoticed with a resource that a script defines with type number 6.
    void add(const Resource &r) {
        for (const Resource &o : out_)
            if (o.type_id == r.type_id && o.type_name == r.type_name && o.name_id == r.name_id &&
                o.name == r.name)
                throw Error{"resource " + (r.name_id ? std::to_string(r.name_id) : r.name) +
                            " is defined twice"};
        out_.push_back(r);
    }

    std::vector<Token> t_;
    size_t i_ = 0;
    std::vector<Resource> out_;
    // Block number, then place 0 to 15, then text. The maps are sorted, so the output does not
    // depend on the order in the script.
    std::map<int, std::map<int, std::string>> strings_;
};

// Writes a 12-byte file header and, for each resource, 16 bytes of fields followed by type name,
// name and data. The names have no NUL, as their lengths are among the fields.
std::vector<uint8_t> write_resfile(const std::vector<Resource> &res) {
    std::vector<uint8_t> out;
    out.insert(out.end(), {'M', 'R', 'E', 'S'});
    put16(out, RESFILE_VERSION);
    put16(out, 0);
    put32(out, (long)res.size());
    for (const Resource &r : res) {
        put16(out, r.type_id);
        put16(out, r.name_id);
        put16(out, (long)r.type_name.size());
        put16(out, (long)r.name.size());
        put16(out, r.flags);
        put16(out, 0);
        put32(out, (long)r.data.size());
        out.insert(out.end(), r.type_name.begin(), r.type_name.end());
        out.insert(out.end(), r.name.begin(), r.name.end());
        out.insert(out.end(), r.data.begin(), r.data.end());
        // Pads to a multiple of 4, so that the next resource starts aligned: 5 bytes of data
        // without names end at 12 + 16 + 5 = 33 and are filled up to 36.
        while (out.size() % 4)
            out.push_back(0);
    }
    return out;
}

// Writes a ".tmp" file and renames it over the target, so that a failed write leaves an existing
// target unchanged.
bool write_bytes(const std::string &path, const std::string &bytes) {
    std::string tmp = path + ".tmp";
    {
        // The inner block closes the stream before the rename. The flush ahead of the second check
        // brings out write errors that would otherwise show only on closing, unnoticed.
        std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
        if (!o)
            return false;
        o.write(bytes.data(), (std::streamsize)bytes.size());
        o.flush();
        if (!o)
            return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

// Builds a C++ source with the bytes as an array, 16 to a line. The constructor of a static object
// registers them when the module is initialised, so no code has to call it. The array is aligned
// to 4, to match the padding in the resource file.
std::string embed_source(const std::vector<uint8_t> &bytes) {
    std::ostringstream s;
    s << "// Generated by mirvo_rc: the resource file of this module.\n"
         "#include \"win/resfile.h\"\n\n"
         "namespace {\n"
         "alignas(4) const unsigned char k_resources[] = {";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % 16 == 0)
            s << "\n   ";
        s << " " << (int)bytes[i] << ",";
    }
    s << "\n};\n"
         "int k_anchor;\n"
         "struct Registration {\n"
         "    Registration() { win_resource_register(&k_anchor, k_resources, sizeof k_resources); }\n"
         "} k_registration;\n"
         "} // namespace\n";
    return s.str();
}

} // namespace

// Reads the arguments, then runs lexer, parser and writer in turn. Returns 2 for a bad command
// line and 1 for an error in the script or the files.
int main(int argc, char **argv) {
    std::string out, embed, depfile, script;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // "-I dir" and "-Idir" are both taken. An option that lacks its value, like a second
        // script, ends up as an unknown argument.
        if (a == "-I" && i + 1 < argc)
            g_include_dirs.push_back(argv[++i]);
        else if (a.size() > 2 && a.compare(0, 2, "-I") == 0)
            g_include_dirs.push_back(a.substr(2));
        else if (a == "-o" && i + 1 < argc)
            out = argv[++i];
        else if (a == "--embed" && i + 1 < argc)
            embed = argv[++i];
        else if (a == "--depfile" && i + 1 < argc)
            depfile = argv[++i];
        else if (!a.empty() && a[0] != '-' && script.empty())
            script = a;
        else {
            std::fprintf(stderr, "mirvo_rc: unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    if (script.empty() || out.empty()) {
        std::fprintf(
            stderr, "usage: mirvo_rc [-I dir]... -o out.res [--embed out.cpp] [--depfile out.d] script.rc\n");
        return 2;
    }
    try {
        std::string text;
        if (!read_file(script, &text))
            throw Error{"cannot read " + script};
        // The lexer keeps a reference to text, which therefore lives as long as the whole block.
        Lexer lex(text, script);
        Parser parser(lex.run());
        std::vector<Resource> res = parser.run();
        // The script is fully compiled before the first file is written, so an error in it leaves
        // the earlier outputs alone.
        std::vector<uint8_t> bytes = write_resfile(res);
        if (!write_bytes(out, std::string(bytes.begin(), bytes.end())))
            throw Error{"cannot write " + out};
        if (!embed.empty() && !write_bytes(embed, embed_source(bytes)))
            throw Error{"cannot write " + embed};
        if (!depfile.empty()) {
            g_deps.insert(script); // never an empty list: the build tool would read it as missing
            // One make rule: the resource file depends on the script and on the files read for it,
            // so a change in a header or a bitmap leads to a new build.
            std::string d = out + ":";
            for (const std::string &p : g_deps)
                d += " " + p;
            d += "\n";
            if (!write_bytes(depfile, d))
                throw Error{"cannot write " + depfile};
        }
    } catch (const Error &e) {
        std::fprintf(stderr, "mirvo_rc: %s\n", e.text.c_str());
        return 1;
    }
    return 0;
}
