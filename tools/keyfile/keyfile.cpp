// keyfile: builds a dictionary pair (data file and index file) of the
// keyed index-file library from a text source.
//
//   keyfile [--reverse] [--key-length N] SOURCE DATA.DIC INDEX.DIX
//
// Every line of the source that is neither empty nor a comment (first
// non-blank character "#") holds a key and its translation separated by
// blanks or tabs; --reverse swaps the two columns. The key length is the
// longest key unless given; each record holds the key padded with zero
// bytes and the translation with its NUL.
#include "ctpwin/keyfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One source line after the column swap. The line number is kept because some errors show up only
// while building, long after the line was read.
struct Entry {
    std::string key, value;
    int line;
};

// Returns 2, the exit status for a bad command line; faults in the source or the output give 1.
int usage() {
    fprintf(stderr, "usage: keyfile [--reverse] [--key-length N] SOURCE DATA.DIC INDEX.DIX\n");
    return 2;
}

// The first word goes to a, the rest of the line to b, with inner blanks kept and trailing blanks
// and the CR cut: "blue\tblau und mehr\r" gives "blue" and "blau und mehr". False when either part
// is empty.
bool split(const std::string &line, std::string *a, std::string *b) {
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        i++;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t')
        i++;
    *a = line.substr(start, i - start);
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        i++;
    size_t end = line.size();
    while (end > i && (line[end - 1] == ' ' || line[end - 1] == '\t' || line[end - 1] == '\r'))
        end--;
    *b = line.substr(i, end - i);
    return !a->empty() && !b->empty();
}

} // namespace

int main(int argc, char **argv) {
    bool reverse = false;
    // 0 stands for "not given"; the option itself refuses values below 1.
    long key_length = 0;
    std::vector<const char *> files;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--reverse") == 0) {
            reverse = true;
        } else if (strcmp(argv[i], "--key-length") == 0 && i + 1 < argc) {
            char *end = nullptr;
            key_length = strtol(argv[++i], &end, 10);
            if (*end || key_length < 1 || key_length > 1024) {
                fprintf(stderr, "keyfile: bad key length %s\n", argv[i]);
                return 2;
            }
        } else if (argv[i][0] == '-' && argv[i][1]) {
            return usage();
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.size() != 3)
        return usage();

    FILE *in = fopen(files[0], "rb");
    if (!in) {
        fprintf(stderr, "keyfile: cannot open %s: %s\n", files[0], strerror(errno));
        return 1;
    }
    std::vector<Entry> entries;
    char buf[4096];
    int lineno = 0;
    size_t longest_key = 0, longest_value = 0;
    bool bad = false;
    while (fgets(buf, sizeof buf, in)) {
        lineno++;
        std::string line(buf);
        // A line may lack its newline only at the end of the file. Anywhere else the buffer was
        // full, and the rest of the line would pass for another entry.
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        else if (!feof(in)) {
            fprintf(stderr, "%s:%d: line too long\n", files[0], lineno);
            bad = true;
            break;
        }
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        Entry e;
        e.line = lineno;
        std::string a, b;
        if (!split(line, &a, &b)) {
            fprintf(stderr, "%s:%d: a key and a translation are needed\n", files[0], lineno);
            bad = true;
            continue;
        }
        e.key = reverse ? b : a;
        e.value = reverse ? a : b;
        // Only --reverse can bring blanks into a key, since the key is then the rest of the line
        // and not its first word.
        if (e.key.find(' ') != std::string::npos || e.key.find('\t') != std::string::npos) {
            fprintf(stderr, "%s:%d: a key is one word\n", files[0], lineno);
            bad = true;
            continue;
        }
        longest_key = std::max(longest_key, e.key.size());
        longest_value = std::max(longest_value, e.value.size());
        entries.push_back(e);
    }
    // fgets returns null both at the end and on a read error, so a source cut short by an error
    // would otherwise look complete.
    if (ferror(in)) {
        fprintf(stderr, "keyfile: cannot read %s: %s\n", files[0], strerror(errno));
        bad = true;
    }
    fclose(in);
    if (bad)
        return 1;
    // A source without entries still gets a key length of 1.
    if (key_length == 0)
        key_length = (long)std::max<size_t>(longest_key, 1);
    // Key field, longest translation and its NUL: the keys "red" and "blue" with "rot" and "blau
    // und mehr" give 4 + 13 + 1 = 18.
    long record_length = key_length + (long)longest_value + 1;
    // This limit also keeps both lengths within the uint16_t casts below.
    if (record_length > 16384) {
        fprintf(stderr, "keyfile: records longer than 16384 bytes\n");
        return 1;
    }

    CtpPairBuilder *b = nullptr;
    if (ctp_build_begin(files[1], files[2], (uint16_t)key_length, (uint16_t)record_length, &b) != 0) {
        fprintf(stderr, "keyfile: cannot create %s and %s\n", files[1], files[2]);
        return 1;
    }
    for (const Entry &e : entries) {
        // Possible only with --key-length, as the length is otherwise that of the longest key.
        if ((long)e.key.size() > key_length) {
            fprintf(stderr, "%s:%d: key longer than %ld bytes\n", files[0], e.line, key_length);
            ctp_build_abort(b);
            return 1;
        }
        int16_t r = ctp_build_add(b, (const uint8_t *)e.key.data(), (uint16_t)e.key.size(), e.value.c_str());
        if (r != 0) {
            fprintf(stderr, "%s:%d: %s\n", files[0], e.line,
                    r == 1   ? "duplicate key"
                    : r == 2 ? "translation too long"
                             : "write failed");
            // Once begun, the builder is ended by one call: abort on an error here, finish after
            // the last entry.
            ctp_build_abort(b);
            return 1;
        }
    }
    if (ctp_build_finish(b) != 0) {
        fprintf(stderr, "keyfile: writing %s and %s failed\n", files[1], files[2]);
        return 1;
    }
    return 0;
}
