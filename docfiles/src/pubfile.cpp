// Publications: the line writer and the line reader, shared with the list
// of a chapter file's paths.
#include "docfiles/pubfile.h"

#include <cstdio>
#include <cstring>

#include "docfiles/dfhost.h"
#include "docfiles/safesave.h"
#include "dos/dos.h"

// Keeps one publication in memory, its settings and chapter list, and turns it into text lines of
// "#", a letter and a blank, and back. Saving runs from pub_save_to through the line writers to
// file_close_checked, which decides whether the target is replaced. Loading reads blocks in
// pub_read_file, cuts them in pub_split_lines and stores the lines in pub_parse_line, which tells
// the settings apart by their order of arrival. pub_mode chooses between publication and chapter
// file and must be set before reading. Loading appends to the chapter list, so pub_clear comes
// first when the old list is to go.
PUBSET pub_set;
// An entry is a blank followed by the path, so the path itself starts at index 1.
char pub_list[PUB_MAX_CHAPTERS][PUB_PATH_BYTES];
int pub_count;
int pub_mode;
int pub_changed;

namespace {

// The strings of the settings, in file order, with their fields' sizes.
struct Field {
    int offset, size;
};
const Field toc_fields[12] = {{0, 64},   {64, 66},  {130, 50}, {180, 50}, {230, 50}, {280, 50},
                              {330, 50}, {380, 50}, {430, 50}, {480, 50}, {530, 50}, {580, 50}};
// File order differs from offset order here: the fields at 130 and 178 come last. Bytes 128 and
// 129 belong to no string; they hold the letter word.
const Field idx_fields[8] = {{0, 64},   {64, 64},  {226, 48}, {274, 48},
                             {322, 48}, {370, 48}, {130, 48}, {178, 48}};
const int idx_letter_word = 128;

struct ReadState {
    int toc_next = 0;
    int idx_next = 0;
};
ReadState g_read;

// Cuts the text to size - 1 bytes and clears the field first, so the string stays terminated: a
// 64-byte field keeps at most 63 characters.
void put_field(uint8_t *base, const Field &f, const char *text, size_t n) {
    size_t k = n < (size_t)f.size - 1 ? n : (size_t)f.size - 1;
    memset(base + f.offset, 0, f.size);
    memcpy(base + f.offset, text, k);
}

// The path at a column of a chapter-file line, up to its blank.
void add_path_at(const char *line, const char *end, size_t column) {
    if ((size_t)(end - line) <= column)
        return;
    char path[PUB_PATH_BYTES];
    size_t n = 0;
    for (const char *p = line + column; p < end && *p != ' ' && n + 1 < sizeof path; p++)
        path[n++] = *p;
    path[n] = 0;
    if (!n)
        return;
    // Converted before it is stored, since the list holds paths in the program's character set.
    df_host.from_oem(path, (int)n);
    pub_add_chapter(path);
}

} // namespace

void pub_clear(void) {
    memset(&pub_set, 0, sizeof pub_set);
    memset(pub_list, 0, sizeof pub_list);
    pub_count = 0;
    g_read = ReadState{};
}

int pub_add_chapter(const char *path) {
    if (pub_count >= PUB_MAX_CHAPTERS) {
        df_host.alert_msg(MSG_LIST_FULL, nullptr, 1);
        return 0;
    }
    char *entry = pub_list[pub_count];
    entry[0] = ' ';
    size_t n = 0;
    // The path ends at its first blank; the 2 leaves room for the leading blank and the closing
    // zero.
    while (path[n] && path[n] != ' ' && n + 2 < PUB_PATH_BYTES) {
        entry[1 + n] = path[n];
        n++;
    }
    entry[1 + n] = 0;
    pub_count++;
    return 1;
}

int pub_write_line(int handle, char letter, const char *text) {
    char head[3] = {'#', letter, ' '};
    return df_write(handle, head, 3) && df_write(handle, text, (uint32_t)strlen(text)) &&
           df_write(handle, "\r\n", 2);
}

int pub_write_body(int handle, const char *(*chapter)(int i, void *ctx), void *ctx) {
    char text[80];
    int ok = 1;
    for (const Field &f : toc_fields) {
        // The buffer must hold the largest field, 66 bytes. A failed line does not stop the loop;
        // it just clears ok.
        memcpy(text, pub_set.toc + f.offset, f.size);
        text[f.size - 1] = 0;
        ok &= pub_write_line(handle, 'T', text);
    }
    for (const Field &f : idx_fields) {
        memcpy(text, pub_set.idx + f.offset, f.size);
        text[f.size - 1] = 0;
        ok &= pub_write_line(handle, 'I', text);
    }
    // The word is stored low byte first and its lowest bit picks the letter: 0 writes "A", 1
    // writes "B". The reader turns them back by subtracting 'A'.
    uint16_t word = (uint16_t)(pub_set.idx[idx_letter_word] | pub_set.idx[idx_letter_word + 1] << 8);
    ok &= pub_write_line(handle, 'I', (word & 1) ? "B" : "A");
    for (int i = 0; i < pub_count; i++)
        ok &= pub_write_line(handle, 'C', chapter ? chapter(i, ctx) : pub_list[i] + 1);
    ok &= df_write(handle, "\x1A", 1);
    return ok;
}

int pub_write_file(int handle) {
    // The result can be dropped because df_write marks the save as failed, and the close below
    // then returns 0 and leaves the target alone.
    pub_write_body(handle, nullptr, nullptr);
    return file_close_checked(handle);
}

// Closes the handle when the kind is wrong, so the caller must not use it again. On success the
// file is rewound, and the first line is read once more as data.
int pub_check_kind(int handle) {
    char head[4];
    uint32_t done = 0;
    int ok = dos_read(handle, head, 4, &done) == DOSERR_NONE && done == 4 && head[0] == '#' &&
             head[1] == (pub_mode ? 'T' : 'D') && head[2] == ' ';
    if (!ok) {
        dos_close(handle);
        df_host.alert_msg(pub_mode ? MSG_NOT_PUBLICATION : MSG_NOT_CHAPTER, nullptr, 1);
        return 0;
    }
    dos_seek(handle, 0, DOS_SEEK_SET, nullptr);
    return 1;
}

void pub_parse_line(const char *line, const char *end) {
    if (end - line < 3 || line[0] != '#' || line[2] != ' ')
        return;
    char letter = line[1];
    if (letter >= 'a' && letter <= 'z')
        letter = (char)(letter - 32);
    const char *text = line + 3;
    size_t n = (size_t)(end - text);
    if (pub_mode) {
        if (letter == 'T') {
            put_field(pub_set.toc, toc_fields[g_read.toc_next], text, n);
            // A thirteenth "T" line wraps round and overwrites the first field.
            g_read.toc_next = (g_read.toc_next + 1) % 12;
        } else if (letter == 'I') {
            if (g_read.idx_next < 8) {
                // The first eight "I" lines are strings and the ninth is the letter. An empty
                // ninth line leaves the word unchanged but still counts.
                put_field(pub_set.idx, idx_fields[g_read.idx_next], text, n);
            } else if (g_read.idx_next == 8 && n > 0) {
                uint16_t v = (uint16_t)(text[0] - 'A');
                pub_set.idx[idx_letter_word] = (uint8_t)v;
                pub_set.idx[idx_letter_word + 1] = (uint8_t)(v >> 8);
            }
            // Lines past the ninth are not the publication's.
            if (g_read.idx_next < 9)
                g_read.idx_next++;
        } else if (letter == 'C') {
            char path[PUB_PATH_BYTES];
            size_t k = n < sizeof path - 1 ? n : sizeof path - 1;
            memcpy(path, text, k);
            path[k] = 0;
            pub_add_chapter(path);
        }
        return;
    }
    // A chapter file: the style sheet at column 42 of "#D", paths at column 6.
    if (letter == 'D')
        add_path_at(line, end, 42);
    else if (strchr("GIOTZ", letter))
        add_path_at(line, end, 6);
}

// Returns how many bytes are used up. With "#T A", CR, LF, "#T", 8 bytes in all, the first line is
// parsed and 6 comes back, so the caller keeps the last two bytes. After 0x1A the whole piece
// counts as used.
size_t pub_split_lines(const char *bytes, size_t n) {
    size_t at = 0;
    while (at < n) {
        while (at < n && (bytes[at] == '\r' || bytes[at] == '\n' || bytes[at] == ' '))
            at++;
        if (at >= n || bytes[at] == 0x1A)
            return n;
        size_t start = at;
        while (at < n && bytes[at] != '\r' && bytes[at] != '\n' && bytes[at] != 0x1A)
            at++;
        if (at >= n)
            return start; // the rest of the line comes with the next piece
        pub_parse_line(bytes + start, bytes + at);
        if (bytes[at] == 0x1A)
            return n;
    }
    return at;
}

// Closes the handle on success and on failure. Lines parsed before a read error stay stored.
int pub_read_file(int handle, int skip_check) {
    if (!skip_check && !pub_check_kind(handle))
        return 0;
    g_read = ReadState{};
    static char buf[PUB_WINDOW];
    size_t kept = 0;
    bool at_end = false, failed = false;
    while (!at_end) {
        uint32_t done = 0;
        if (dos_read(handle, buf + kept, (uint32_t)(sizeof buf - kept), &done) != DOSERR_NONE) {
            failed = true;
            break;
        }
        size_t n = kept + done;
        at_end = done == 0 || memchr(buf + kept, 0x1A, done) != nullptr;
        // A line that fills the whole buffer is taken as it stands.
        size_t used = pub_split_lines(buf, n);
        // Without this, a full buffer holding one unfinished line would leave no room for the next
        // read.
        if (used == 0 && n == sizeof buf) {
            pub_parse_line(buf, buf + n);
            used = n;
        }
        // At the end of the file a last line without a line end is still parsed.
        if (at_end && used < n)
            pub_parse_line(buf + used, buf + n);
        kept = n - used;
        memmove(buf, buf + used, kept);
    }
    dos_close(handle);
    return failed ? 0 : 1;
}

int pub_save_to(const char *path) {
    int h = file_open_checked(path, 0);
    if (h < 0)
        return 0;
    int ok = pub_write_file(h);
    if (ok)
        pub_changed = 0;
    return ok;
}

int pub_load_from(const char *path) {
    int h = file_open_checked(path, 1);
    if (h < 0)
        return 0;
    return pub_read_file(h, 0);
}

// Joins the publication's folder, up to five characters of its name, "ERR" and the mask's
// extension: "C:\TY\MANUAL1.PUB" with "*.GEN" gives "C:\TY\MANUAERR.GEN". Returns 0 if the result
// does not fit.
int gen_err_file_name(const char *pub_path, const char *mask, char *out, size_t size) {
    const char *name = pub_path;
    for (const char *p = pub_path; *p; p++)
        if (*p == '\\' || *p == ':')
            name = p + 1;
    size_t folder = (size_t)(name - pub_path);
    char base[6] = {0};
    for (int i = 0; i < 5 && name[i] && name[i] != '.'; i++)
        base[i] = name[i];
    const char *ext = strrchr(mask, '.');
    int n = snprintf(out, size, "%.*s%sERR%s", (int)folder, pub_path, base, ext ? ext : "");
    return n > 0 && (size_t)n < size;
}

// Counts the three-digit extension up, in the caller's buffer, until a name can be created:
// "X.007" becomes "X.009" if 007 and 008 exist. Returns 1 with keep_closed, otherwise the open
// handle, and 0 on failure.
int temp_unique_create(char *name, int keep_closed) {
    size_t n = strlen(name);
    if (n < 4 || name[n - 4] != '.')
        return 0;
    char *digits = name + n - 3;
    for (int i = 0; i < 3; i++)
        if (digits[i] < '0' || digits[i] > '9')
            return 0;
    int value = (digits[0] - '0') * 100 + (digits[1] - '0') * 10 + (digits[2] - '0');
    for (; value <= 999; value++) {
        digits[0] = (char)('0' + value / 100);
        digits[1] = (char)('0' + value / 10 % 10);
        digits[2] = (char)('0' + value % 10);
        int h = 0;
        int err = dos_create_new(name, 0, &h);
        // An existing file moves on to the next number; another error ends the search.
        if (err == DOSERR_FILE_EXISTS)
            continue;
        if (err != DOSERR_NONE)
            return 0;
        dos_close(h);
        if (keep_closed)
            return 1;
        if (dos_open(name, DOS_OPEN_READWRITE | DOS_SHARE_DENY_WRITE, &h) != DOSERR_NONE)
            return 0;
        return h;
    }
    return 0;
}
