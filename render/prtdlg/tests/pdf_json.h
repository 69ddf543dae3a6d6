// A small JSON reader for the tests: enough of the format to walk what
// qpdf --json writes (objects, arrays, strings, numbers, true, false, null).
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pdfjson {

// Parses a JSON text into a tree of Value nodes by recursive descent. Reader::value picks the kind
// from the first character, fills the node it was given and calls itself for the members of
// objects and arrays. The parsing steps share the position p_, and a step that succeeds leaves it
// just behind what it took. A failure is passed up through every level to read and may leave the
// tree partly filled.
struct Value {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool b = false;
    double n = 0;
    std::string s;
    std::vector<Value> a;
    std::map<std::string, Value> o;

    // A missing key gives a shared Null value, so a chain such as v["a"]["b"] needs no checks; on
    // a node that is not an object the map is empty and the same happens.
    const Value &operator[](const std::string &k) const {
        static const Value none;
        auto it = o.find(k);
        return it == o.end() ? none : it->second;
    }
    const Value &operator[](size_t i) const {
        static const Value none;
        return i < a.size() ? a[i] : none;
    }
};

class Reader {
  public:
    explicit Reader(const std::string &t) : t_(t) {}
    // Anything but blanks after the value is an error, so "1 2" fails. The position is not set
    // back, so a Reader serves for one read.
    bool read(Value *v) {
        bool ok = value(v);
        blanks();
        return ok && p_ == t_.size();
    }

  private:
    void blanks() {
        while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\n' || t_[p_] == '\r' || t_[p_] == '\t'))
            p_++;
    }
    bool literal(const char *w) {
        size_t n = std::char_traits<char>::length(w);
        // p_ moves only on a match, so the next word can be tried at the same place.
        if (t_.compare(p_, n, w) != 0)
            return false;
        p_ += n;
        return true;
    }
    bool string(std::string *out) {
        // At the end of the text p_ equals the size, where std::string yields a zero character, so
        // such a look ahead simply fails to match.
        if (t_[p_] != '"')
            return false;
        p_++;
        while (p_ < t_.size() && t_[p_] != '"') {
            char c = t_[p_++];
            if (c == '\\' && p_ < t_.size()) {
                char e = t_[p_++];
                switch (e) {
                case 'n':
                    *out += '\n';
                    break;
                case 't':
                    *out += '\t';
                    break;
                case 'r':
                    *out += '\r';
                    break;
                case 'b':
                    *out += '\b';
                    break;
                case 'f':
                    *out += '\f';
                    break;
                case 'u': {
                    // Writes the code as UTF-8: 00e9 is below 0x800 and becomes C3 A9, while 20ac
                    // takes three bytes, E2 82 AC.
                    unsigned v = static_cast<unsigned>(std::strtoul(t_.substr(p_, 4).c_str(), nullptr, 16));
                    // This can step past the end of a cut-off text; the loop then stops and the
                    // check after it answers false.
                    p_ += 4;
                    if (v < 0x80) {
                        *out += static_cast<char>(v);
                    } else if (v < 0x800) {
                        *out += static_cast<char>(0xC0 | (v >> 6));
                        *out += static_cast<char>(0x80 | (v & 0x3F));
                    } else {
                        *out += static_cast<char>(0xE0 | (v >> 12));
                        *out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
                        *out += static_cast<char>(0x80 | (v & 0x3F));
                    }
                    break;
                }
                // Covers the quote, the backslash and the slash, which stand for themselves.
                default:
                    *out += e;
                }
            } else {
                *out += c;
            }
        }
        if (p_ >= t_.size())
            return false;
        p_++;
        return true;
    }
    bool value(Value *v) {
        blanks();
        if (p_ >= t_.size())
            return false;
        char c = t_[p_];
        if (c == '{') {
            v->kind = Value::Object;
            p_++;
            blanks();
            if (t_[p_] == '}')
                return ++p_, true;
            for (;;) {
                blanks();
                std::string k;
                if (!string(&k))
                    return false;
                blanks();
                if (t_[p_++] != ':')
                    return false;
                if (!value(&v->o[k]))
                    return false;
                blanks();
                if (t_[p_] == ',') {
                    p_++;
                    continue;
                }
                return t_[p_++] == '}';
            }
        }
        if (c == '[') {
            v->kind = Value::Array;
            p_++;
            blanks();
            // An empty array must be caught here, because the loop expects a value first; for the
            // same reason "[1,]" fails.
            if (t_[p_] == ']')
                return ++p_, true;
            for (;;) {
                // The element is parsed in place. Recursion grows the element's own vector and not
                // this one, so the pointer to back() stays good.
                v->a.emplace_back();
                if (!value(&v->a.back()))
                    return false;
                blanks();
                if (t_[p_] == ',') {
                    p_++;
                    continue;
                }
                return t_[p_++] == ']';
            }
        }
        if (c == '"') {
            v->kind = Value::String;
            return string(&v->s);
        }
        if (literal("true")) {
            v->kind = Value::Bool;
            v->b = true;
            return true;
        }
        if (literal("false")) {
            v->kind = Value::Bool;
            return true;
        }
        // A fresh Value is already of kind Null.
        if (literal("null"))
            return true;
        char *end = nullptr;
        v->n = std::strtod(t_.c_str() + p_, &end);
        // strtod leaves end at the start when it finds no number, which also catches stray
        // characters.
        if (end == t_.c_str() + p_)
            return false;
        v->kind = Value::Number;
        p_ = static_cast<size_t>(end - t_.c_str());
        return true;
    }
    // Only a reference is kept, so the text must outlive the Reader.
    const std::string &t_;
    size_t p_ = 0;
};

} // namespace pdfjson
