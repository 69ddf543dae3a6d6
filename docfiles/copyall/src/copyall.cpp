// Copy All: the plan, the copying, the rewriters of chapter path lines and
// of the style sheet's width-table path, and the temporary files.
#include "docfiles/copyall.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

#include "docfiles/chpinfo.h"
#include "docfiles/dfhost.h"
#include "docfiles/fltreg.h"
#include "docfiles/pubfile.h"
#include "docfiles/safesave.h"
#include "shell/lmalert.h"
#include "shell/lmmsg.h"
#include "win/windows.h"

// Plans and carries out the copy of a whole publication, or of one chapter, into the destination
// directories. pub_copy_all checks and makes the directories, then fills copy_plan by walking the
// chapters, each source entering once under a normalised key. copy_all_files then writes each
// planned file through a temporary file. The same chapter walker serves both passes: without an
// output it only collects paths, with one it replaces them by the destinations found in the plan.
// The plan must therefore be complete before the first file is written. copy_stop, once set, ends
// planning and copying alike.
COPYHOST copy_host;
// Indexed from 0, while the dialog counts its fields from 1. Field 0 takes the publication file;
// kind_field picks the field for each kind.
char copy_dirs[COPY_DIRS][COPY_DIR_BYTES];
// When set, field 0 is not a destination: copy_check_dirs starts at field 1 and the plan begins
// with copy_chapter_path.
int copy_single;
char copy_chapter_path[DOS_MAXPATH];
char copy_pub_path[DOS_MAXPATH];
// Cleared only at the start of pub_copy_all. The loops test it between files, so the file in hand
// is finished or cleaned up first.
int copy_stop;
int copy_files_written;
COPYPLAN copy_plan;

namespace {

// The directory field (0-based) of each kind.
const int kind_field[9] = {0, 1, 1, 2, 3, 4, 5, 4, 4};

// Extensions of the files that go with a chapter.
const char *const chapter_companions[] = {".CAP", ".LGR", ".FRM", ".DB", ".PX", ".CIF"};

// Steps of the progress panel.
enum { STATUS_OPEN = 7, STATUS_FILE = 10, STATUS_CLOSE = 0 };

void status(int step, const char *path) {
    if (copy_host.status)
        copy_host.status(step, path);
}

// A colon counts as a separator too, so "C:A.TXT" gives "A.TXT". A path ending in a separator
// gives an empty name.
const char *name_part(const char *path) {
    const char *name = path;
    for (const char *p = path; *p; p++)
        if (*p == '\\' || *p == '/' || *p == ':')
            name = p + 1;
    return name;
}

bool is_drive_dir(const char *d) {
    return ((d[0] >= 'A' && d[0] <= 'Z') || (d[0] >= 'a' && d[0] <= 'z')) && d[1] == ':' && d[2] == '\\';
}

// A destination directory without its trailing backslash ("C:\" stays).
void trimmed_dir(const char *field, char *out, size_t size) {
    snprintf(out, size, "%s", field);
    for (char *p = out; *p; p++)
        if (*p == '/')
            *p = '\\';
    size_t n = strlen(out);
    // The limit of 3 keeps the root's backslash: "C:/PUB/" becomes "C:\PUB", but "C:\" stays.
    while (n > 3 && out[n - 1] == '\\')
        out[--n] = 0;
}

// Adds a backslash only when dir lacks one, so "C:\" and "C:\OUT" both join correctly. Answers 0
// when the result was cut to fit, and out must not be used then.
int join(const char *dir, const char *name, char *out, size_t size) {
    size_t n = strlen(dir);
    int w = snprintf(out, size, "%s%s%s", dir, n && dir[n - 1] == '\\' ? "" : "\\", name);
    return w > 0 && (size_t)w < size;
}

// The key under which a path is found in the plan: its full DOS form in
// the OEM set, upper-cased.
void path_key(const char *path, char *key) {
    char oem[DOS_MAXPATH];
    snprintf(oem, sizeof oem, "%s", path);
    df_host.to_oem(oem, (int)strlen(oem));
    // A path that cannot be resolved still gets a key, its own OEM text, so equal spellings of it
    // still match.
    if (dos_full_path(oem, key, DOS_MAXPATH) != DOSERR_NONE)
        snprintf(key, DOS_MAXPATH, "%s", oem);
    for (char *p = key; *p; p++)
        if (*p >= 'a' && *p <= 'z')
            *p = (char)(*p - 32);
}

// DOS names are upper case; so are the destinations the copy writes.
void upper(char *path) {
    for (char *p = path; *p; p++)
        if (*p >= 'a' && *p <= 'z')
            *p = (char)(*p - 32);
}

// True for directories as well, since only the attribute query has to succeed.
bool exists(const char *path) {
    uint8_t attributes;
    return dos_get_attributes(path, &attributes) == DOSERR_NONE;
}

// Whether two DOS paths name one file (through aliases, links and drives).
bool same_file(const char *a, const char *b) {
    char la[4096], lb[4096];
    if (dos_to_linux(a, 1, la, sizeof la) != DOSERR_NONE || dos_to_linux(b, 1, lb, sizeof lb) != DOSERR_NONE)
        return false;
    struct stat sa, sb;
    // Device and inode together identify a file. A destination that does not exist yet fails stat
    // and so counts as a different file.
    return stat(la, &sa) == 0 && stat(lb, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// ---- Transfers over DOS handles ----

long dos_in_read(void *ctx, uint8_t *buffer, uint32_t count) {
    // Keeps the COPYIN convention: a negative answer is an error, 0 is the end of the file, and a
    // short count is allowed.
    uint32_t done = 0;
    if (dos_read(*static_cast<int *>(ctx), buffer, count, &done) != DOSERR_NONE)
        return -1;
    return (long)done;
}
int dos_out_write(void *ctx, const uint8_t *data, uint32_t count) {
    uint32_t done = 0;
    // DOS can report success for a short write on a full disk, so the count is compared as well.
    return dos_write(*static_cast<int *>(ctx), data, count, &done) == DOSERR_NONE && done == count;
}

// ---- The chapter walker ----

// A buffered reader with one byte of look-ahead and a pass-through writer.
struct Stream {
    const COPYIN *in = nullptr;
    const COPYOUT *out = nullptr;
    uint8_t buf[COPY_WINDOW];
    uint32_t at = 0, n = 0;
    bool eof = false, failed = false;

    // Refills the window only once it is used up and answers -1 at the end or after an error.
    // Callers that must tell the two apart look at failed. Both flags stick, so no further read is
    // tried.
    int peek() {
        if (at == n) {
            if (eof || failed)
                return -1;
            long got = in->read(in->ctx, buf, sizeof buf);
            if (got < 0)
                failed = true;
            if (got <= 0) {
                eof = true;
                return -1;
            }
            at = 0;
            n = (uint32_t)got;
        }
        return buf[at];
    }
    int take() {
        int c = peek();
        if (c >= 0)
            at++;
        return c;
    }
    // Output is gathered into windows of the same size.
    uint8_t obuf[COPY_WINDOW];
    uint32_t on = 0;
    bool flush() {
        // failed is tested first, so nothing is written after an error and the output never has a
        // gap followed by more data.
        if (out && on && !failed && !out->write(out->ctx, obuf, on))
            failed = true;
        on = 0;
        return !failed;
    }
    bool put(const void *data, size_t count) {
        // Without an output this succeeds and drops the data, which lets the planning pass run the
        // same walker.
        if (!out || failed)
            return !failed;
        const uint8_t *p = static_cast<const uint8_t *>(data);
        while (count) {
            if (on == sizeof obuf && !flush())
                return false;
            // Data larger than the space left is split: the window is filled, flushed, and the
            // loop goes on with the remainder.
            size_t k = std::min<size_t>(count, sizeof obuf - on);
            memcpy(obuf + on, p, k);
            on += (uint32_t)k;
            p += k;
            count -= k;
        }
        return true;
    }
    bool put_byte(int c) {
        uint8_t b = (uint8_t)c;
        return put(&b, 1);
    }
    // Copies the rest of the input unchanged.
    bool rest() {
        if (!out)
            return !failed;
        // The gathered output must go first, because the loop below writes the input windows
        // directly, past obuf.
        if (!flush())
            return false;
        while (peek() >= 0) {
            // Starts at the current position, so a byte that was only peeked at is still written.
            if (!out->write(out->ctx, buf + at, n - at)) {
                failed = true;
                return false;
            }
            at = n;
        }
        return !failed;
    }
};

// Takes both cases; -1 marks a byte that is no hex digit.
int hex_digit(int c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Reads the path at the current position (up to the first byte below "!")
// and writes it, or its replacement.
bool walk_path(Stream &s, char letter, int format, COPYVISIT visit, void *ctx) {
    char path[DOS_MAXPATH];
    size_t n = 0;
    bool too_long = false;
    // The byte that ends the path is only peeked at. It stays in the stream and is copied by
    // walk_to_next_line.
    for (int c; (c = s.peek()) >= '!';) {
        s.take();
        if (n + 1 < sizeof path)
            path[n++] = (char)c;
        else {
            // A path that no field could hold is copied as it stands.
            if (!too_long && !s.put(path, n))
                return false;
            too_long = true;
            n = 0;
            if (!s.put_byte(c))
                return false;
        }
    }
    path[n] = 0;
    if (too_long)
        return s.put(path, n);
    char replacement[DOS_MAXPATH] = "";
    // The visitor answers through replacement. Leaving it empty keeps the path, so a visitor that
    // only collects needs no output of its own. An empty path is not reported.
    if (n && visit)
        visit(ctx, letter, format, path, replacement, sizeof replacement);
    if (replacement[0])
        return s.put(replacement, strlen(replacement));
    return s.put(path, n);
}

// Copies through the end of the line and any continuation lines: up to a
// line feed followed by "#", or the end of the input. Answers false at
// the end.
bool walk_to_next_line(Stream &s) {
    for (int c; (c = s.take()) >= 0;) {
        if (!s.put_byte(c))
            return false;
        // The "#" is left unread, so the caller finds it as the first byte of the next line.
        if (c == '\n' && s.peek() == '#')
            return true;
    }
    // Also reached after a failed read; the caller sees that in s.failed at its end.
    return false;
}

} // namespace

// Answers 1 for a walked chapter, -1 when the input has no "#D" line and was passed on unchanged,
// and 0 on a read or write error. The walk goes line by line over the leading path lines and
// leaves everything after them alone. in must stand at the start of the file; out may be null.
int copy_walk_chapter(const COPYIN *in, const COPYOUT *out, COPYVISIT visit, void *ctx) {
    // The object holds two whole windows, so it goes on the heap rather than the stack.
    Stream *sp = new Stream();
    sp->in = in;
    sp->out = out;
    Stream &s = *sp;
    int result = 1;
    // The "#D" line: its first 42 bytes as they stand, then the style sheet.
    uint8_t head[COPY_CHP_STYLE_COLUMN];
    size_t n = 0;
    while (n < sizeof head) {
        int c = s.peek();
        // A first line shorter than the style column stops here with n below the full size, which
        // makes the chapter test fail. The line end stays in the stream for rest().
        if (c < 0 || c == '\r' || c == '\n')
            break;
        head[n++] = (uint8_t)s.take();
    }
    bool chapter = n == sizeof head && head[0] == '#' && (head[1] == 'D' || head[1] == 'd') && head[2] == ' ';
    // The head is put out before the test result is used, so both branches continue right behind
    // it.
    if (!s.put(head, n)) {
        result = 0;
    } else if (!chapter) {
        result = s.rest() ? -1 : 0;
    } else if (!walk_path(s, 'D', 0, visit, ctx)) {
        result = 0;
    } else {
        // Each round starts at a "#" in column 0. The text between path lines, including the rest
        // of the current line, has been copied by then.
        while (walk_to_next_line(s)) {
            // A line "#" + letter + blank: its letter decides.
            uint8_t line[COPY_CHP_PATH_COLUMN];
            size_t k = 0;
            while (k < sizeof line) {
                int c = s.peek();
                if (c < 0 || c == '\r' || c == '\n')
                    break;
                line[k++] = (uint8_t)s.take();
            }
            if (!s.put(line, k)) {
                result = 0;
                break;
            }
            char letter = k >= 3 ? (char)line[1] : 0;
            if (letter >= 'a' && letter <= 'z')
                letter = (char)(letter - 32);
            // The length is tested first, so line[2] is read only when it was filled. strchr also
            // finds the string's closing zero, hence the separate test of letter. The first line
            // of another form ends the path lines.
            if (k < sizeof line || line[2] != ' ' || !strchr("GIOTZ", letter) || !letter) {
                if (!s.rest())
                    result = 0;
                break;
            }
            int hi = hex_digit(line[3]), lo = hex_digit(line[4]);
            // The two digits are the format: "1F" gives 1 * 16 + 15 = 31. If either is no hex
            // digit the format is 0, and the path is still walked.
            int format = hi >= 0 && lo >= 0 ? hi * 16 + lo : 0;
            if (!walk_path(s, letter, format, visit, ctx)) {
                result = 0;
                break;
            }
        }
    }
    // The last window is still in obuf here. The test of failed also catches read errors, which
    // the loops above take for the end of the input.
    if (!s.flush() || s.failed)
        result = 0;
    delete sp;
    return result;
}

// Takes the path only if the whole field is present, closed by a zero within its bounds, not
// empty, and without blanks or control bytes. On 0, out is left untouched.
int copy_style_width_path(const uint8_t *bytes, size_t n, char *out, size_t size) {
    if (n < COPY_STY_PATH + COPY_PATH_FIELD || size == 0)
        return 0;
    const uint8_t *field = bytes + COPY_STY_PATH;
    const void *nul = memchr(field, 0, COPY_PATH_FIELD);
    if (!nul)
        return 0;
    size_t len = (size_t)(static_cast<const uint8_t *>(nul) - field);
    if (len == 0 || len + 1 > size)
        return 0;
    for (size_t i = 0; i < len; i++)
        if (field[i] < '!')
            return 0;
    memcpy(out, field, len);
    out[len] = 0;
    return 1;
}

int copy_style_rewrite(const COPYIN *in, const COPYOUT *out, const char *width_path) {
    size_t len = strlen(width_path);
    // The closing zero must fit inside the field too, so a path that fills it completely is
    // refused before anything is written.
    if (len + 1 > COPY_PATH_FIELD)
        return 0;
    uint8_t head[COPY_STY_PATH + COPY_PATH_FIELD];
    size_t n = 0;
    // A read may return less than asked, so the loop collects until the head is full or the input
    // ends.
    while (n < sizeof head) {
        long got = in->read(in->ctx, head + n, (uint32_t)(sizeof head - n));
        if (got < 0)
            return 0;
        if (got == 0)
            break;
        n += (size_t)got;
    }
    // A file too short to hold the field is written back unchanged.
    if (n == sizeof head) {
        // Clearing the whole field first leaves no tail of a longer old path behind the new one.
        memset(head + COPY_STY_PATH, 0, COPY_PATH_FIELD);
        memcpy(head + COPY_STY_PATH, width_path, len);
    }
    if (n && !out->write(out->ctx, head, (uint32_t)n))
        return 0;
    static uint8_t buf[COPY_WINDOW];
    for (;;) {
        long got = in->read(in->ctx, buf, sizeof buf);
        if (got < 0)
            return 0;
        if (got == 0)
            return 1;
        if (!out->write(out->ctx, buf, (uint32_t)got))
            return 0;
    }
}

// The dot is searched for in the name alone, so a dot in a directory does no harm:
// "C:\OUT.1\A.CHP" gives "C:\OUT.1\A.$$". The temporary file lies in the destination's directory.
// Names that differ only in extension share it, so only one may be in work at a time.
int copy_temp_name(const char *dest, char *temp, size_t size) {
    const char *name = name_part(dest);
    const char *dot = strrchr(name, '.');
    size_t base = dot ? (size_t)(dot - dest) : strlen(dest);
    int w = snprintf(temp, size, "%.*s.$$", (int)base, dest);
    return w > 0 && (size_t)w < size;
}

// ---- The destination directories ----

namespace {

// Room a directory must leave in a 64-byte path field: a backslash and a
// full 8.3 name; the chapters' field also goes into the publication's
// list, whose entries start with a blank.
size_t dir_room(int field) {
    // With the 64-byte field this leaves 64 - 1 - 1 - 12 = 50 characters, and 49 for the chapters'
    // field.
    return COPY_PATH_FIELD - 1 - 1 - 12 - (field == 1 ? 1 : 0);
}

// Expects a trimmed path with a drive and root. Starting at 3 skips "C:\"; for "C:\A\B" it then
// tests or makes "C:\A" and "C:\A\B", parents first. A plain file in the way gives 0.
int make_dirs(const char *dir) {
    char part[DOS_MAXPATH];
    size_t n = strlen(dir);
    for (size_t i = 3; i <= n; i++) {
        if (i < n && dir[i] != '\\')
            continue;
        memcpy(part, dir, i);
        part[i] = 0;
        uint8_t attributes;
        if (dos_get_attributes(part, &attributes) == DOSERR_NONE) {
            if (!(attributes & DOS_ATTR_DIRECTORY))
                return 0;
            continue;
        }
        if (dos_mkdir(part) != DOSERR_NONE)
            return 0;
    }
    return 1;
}

} // namespace

int copy_check_dirs(void) {
    // The publication file goes to the first field; a single chapter shows
    // its own path there.
    int first = copy_single ? 1 : 0;
    // All fields are checked before the second loop makes the first directory, so a bad entry
    // leaves the disk unchanged.
    for (int f = first; f < COPY_DIRS; f++) {
        char dir[COPY_DIR_BYTES];
        trimmed_dir(copy_dirs[f], dir, sizeof dir);
        if (!is_drive_dir(dir)) {
            df_host.alert_msg(MSG_COPY_BAD_DIR, nullptr, 1);
            return 0;
        }
        if (strlen(dir) > dir_room(f)) {
            df_host.alert_msg(MSG_COPY_DIR_TOO_LONG, dir, 1);
            return 0;
        }
    }
    for (int f = first; f < COPY_DIRS; f++) {
        char dir[COPY_DIR_BYTES];
        trimmed_dir(copy_dirs[f], dir, sizeof dir);
        if (!make_dirs(dir)) {
            df_host.alert_msg(MSG_COPY_NO_DIR, dir, 1);
            return 0;
        }
    }
    return 1;
}

// Fills only empty fields. With field 1 "D:\OUT", the source "C:\WORK\BOOK.PUB" and no message
// text, the chapters' field becomes "D:\BOOK\CHAPTERS": only the drive and root of field 1 are
// used.
void copy_default_dirs(void) {
    // Fields 2-6 hold chapters, texts, line art, pictures and the rest.
    static const int names[COPY_DIRS] = {0, 106, 103, 105, 104, 107};
    static const char *const fallback[COPY_DIRS] = {"", "CHAPTERS", "TEXT", "LINEART", "PICTURES", "OTHER"};
    const char *source = copy_single ? copy_chapter_path : copy_pub_path;
    char base[9] = "";
    const char *name = name_part(source);
    // Takes at most eight characters, up to the first dot, which fits base with its closing zero.
    for (int i = 0; i < 8 && name[i] && name[i] != '.'; i++)
        base[i] = name[i];
    for (int f = 1; f < COPY_DIRS; f++) {
        if (copy_dirs[f][0])
            continue;
        const char *sub = msg_text(names[f]);
        if (!sub[0])
            sub = fallback[f];
        snprintf(copy_dirs[f], COPY_DIR_BYTES, "%.3s%s\\%s", copy_dirs[0], base, sub);
    }
}

// ---- The plan ----

namespace {

// The floppy substitute: with field 1 on drive A or B, a source on A or B
// is looked for on that drive.
char g_floppy;

void substitute_floppy(char *path) {
    // g_floppy is 0 when field 1 is not on a floppy drive, and then paths stay as they are.
    // Planning and rewriting both call this, so the keys agree.
    if (g_floppy && path[1] == ':' && (path[0] == 'A' || path[0] == 'B' || path[0] == 'a' || path[0] == 'b'))
        path[0] = g_floppy;
}

// Looks at entries whether or not they are still to be copied, because references to them must be
// rewritten either way.
int find_key(const COPYPLAN *plan, const char *key) {
    for (int i = 0; i < plan->count; i++)
        if (strcmp(plan->entries[i].key, key) == 0)
            return i;
    return -1;
}

// Skips entries with to_copy cleared, so a file dropped by the user no longer blocks its
// destination.
int find_dest(const COPYPLAN *plan, const char *dest) {
    for (int i = 0; i < plan->count; i++)
        if (plan->entries[i].to_copy && strcasecmp(plan->entries[i].dest, dest) == 0)
            return i;
    return -1;
}

// Reads the first bytes of a file; the count, or -1 when it cannot be read.
long read_head(const char *path, uint8_t *buffer, uint32_t size) {
    int h = 0;
    if (dos_open(path, DOS_OPEN_READ, &h) != DOSERR_NONE)
        return -1;
    uint32_t done = 0;
    int err = dos_read(h, buffer, size, &done);
    dos_close(h);
    // A short file is no error: the count tells the caller how much of buffer is valid.
    return err == DOSERR_NONE ? (long)done : -1;
}

struct PlanVisit {
    COPYPLAN *plan;
};

// Leaves the replacement empty. It also ignores the answers of copy_plan_add: a duplicate is
// harmless, and a real stop shows in copy_stop.
void plan_visit(void *ctx, char letter, int format, const char *path, char *, size_t) {
    COPYPLAN *plan = static_cast<PlanVisit *>(ctx)->plan;
    if (copy_stop)
        return;
    switch (letter) {
    case 'D': {
        copy_plan_add(plan, path, COPY_STYLE, 0);
        // copy_plan_add converts its own copy of the path. The style sheet is opened here as well,
        // so it needs the same conversion and floppy drive.
        char p[DOS_MAXPATH];
        snprintf(p, sizeof p, "%s", path);
        df_host.from_oem(p, (int)strlen(p));
        substitute_floppy(p);
        copy_plan_width_table(plan, p);
        break;
    }
    case 'G':
        copy_plan_add(plan, path, COPY_LINEART, format);
        break;
    case 'I':
        copy_plan_add(plan, path, COPY_IMAGE, format);
        break;
    case 'O':
        copy_plan_add(plan, path, COPY_OLE, format);
        break;
    case 'T':
        copy_plan_add(plan, path, COPY_TEXT, format);
        break;
    case 'Z':
        copy_plan_add(plan, path, COPY_DCS, format);
        break;
    default:
        break;
    }
}

} // namespace

// Answers the index of the new entry, or -1 when nothing was added: after a stop, for an empty
// path or for a source already planned. Only copy_stop tells a stop from the harmless cases. The
// path is in the OEM set and ends at the first byte below "!".
int copy_plan_add(COPYPLAN *plan, const char *path, int kind, int format) {
    if (copy_stop)
        return -1;
    char source[DOS_MAXPATH];
    size_t n = 0;
    while (path[n] >= '!' && n + 1 < sizeof source) {
        source[n] = path[n];
        n++;
    }
    source[n] = 0;
    if (!n)
        return -1;
    substitute_floppy(source);
    df_host.from_oem(source, (int)n);
    char key[DOS_MAXPATH];
    path_key(source, key);
    // A picture used by several chapters is planned once, with the kind and format of its first
    // mention.
    if (find_key(plan, key) >= 0)
        return -1;
    if (plan->count >= COPY_PLAN_MAX) {
        df_host.alert_msg(MSG_COPY_PLAN_FULL, nullptr, 1);
        copy_stop = 1;
        return -1;
    }
    COPYENTRY e{};
    snprintf(e.source, sizeof e.source, "%s", source);
    snprintf(e.key, sizeof e.key, "%s", key);
    e.kind = (uint8_t)kind;
    e.format = (uint8_t)format;
    e.to_copy = 1;
    char dir[COPY_DIR_BYTES];
    trimmed_dir(copy_dirs[kind_field[kind]], dir, sizeof dir);
    if (!join(dir, name_part(source), e.dest, sizeof e.dest)) {
        df_host.alert_msg(MSG_COPY_DIR_TOO_LONG, dir, 1);
        copy_stop = 1;
        return -1;
    }
    upper(e.dest);
    if (kind >= COPY_TEXT && kind <= COPY_IMAGE) {
        // The filter's default extension is kept for copy_companions, which looks for a second
        // file of that name beside the source.
        if (const FLTREC *f = flt_find((uint8_t)(kind - COPY_TEXT), (uint8_t)format)) {
            e.flt_flags = f->flags;
            snprintf(e.flt_ext, sizeof e.flt_ext, "%.4s", f->default_ext);
        }
    }
    // Two sources going to one destination.
    for (int other; (other = find_dest(plan, e.dest)) >= 0;) {
        int answer = df_host.alert_msg(MSG_COPY_SAME_DEST, e.dest, 1);
        if (answer == 1) {
            char edited[DOS_MAXPATH];
            snprintf(edited, sizeof edited, "%s", e.dest);
            if (!copy_host.rename_dialog ||
                !copy_host.rename_dialog(plan->entries[other].source, edited, sizeof edited)) {
                copy_stop = 1;
                return -1;
            }
            if (strlen(edited) + 1 > COPY_PATH_FIELD) {
                df_host.alert_msg(MSG_COPY_DIR_TOO_LONG, edited, 1);
                // e.dest is unchanged here, so the same collision is found and the question comes
                // again.
                continue;
            }
            snprintf(e.dest, sizeof e.dest, "%s", edited);
            upper(e.dest);
        } else if (answer == 2) {
            // The earlier file is not copied, but it stays in the plan. References to it are then
            // rewritten to the shared destination, where the new file goes.
            plan->entries[other].to_copy = 0;
        } else {
            copy_stop = 1;
            return -1;
        }
    }
    // A name longer than 8.3 can overrun the field even though the directory passed its own length
    // check.
    if (strlen(e.dest) + 1 > COPY_PATH_FIELD) {
        df_host.alert_msg(MSG_COPY_DIR_TOO_LONG, dir, 1);
        copy_stop = 1;
        return -1;
    }
    plan->entries[plan->count] = e;
    return plan->count++;
}

int copy_plan_width_table(COPYPLAN *plan, const char *style_path) {
    uint8_t head[COPY_STY_HEAD];
    long n = read_head(style_path, head, sizeof head);
    char path[DOS_MAXPATH];
    // A style sheet that cannot be read or names no width table adds nothing and raises no alert
    // here.
    if (n < 0 || !copy_style_width_path(head, (size_t)n, path, sizeof path))
        return -1;
    return copy_plan_add(plan, path, COPY_WIDTHS, 0);
}

int copy_plan_chapter_files(COPYPLAN *plan, const char *chapter_path) {
    int h = 0;
    if (dos_open(chapter_path, DOS_OPEN_READ, &h) != DOSERR_NONE)
        return 0;
    COPYIN in{&h, dos_in_read};
    PlanVisit v{plan};
    // The null output makes this a pure reading pass. Only 1 counts as success, so a file without
    // a "#D" line gives 0.
    int r = copy_walk_chapter(&in, nullptr, plan_visit, &v);
    dos_close(h);
    return r == 1;
}

int copy_plan_publication(COPYPLAN *plan) {
    copy_plan_add(plan, copy_pub_path, COPY_PUBLICATION, 0);
    for (int i = 0; i < pub_count && !copy_stop; i++) {
        char path[DOS_MAXPATH];
        // The list entries start with a blank, which + 1 skips.
        snprintf(path, sizeof path, "%s", pub_list[i] + 1);
        substitute_floppy(path);
        int e = copy_plan_add(plan, path, COPY_CHAPTER, 0);
        // The entry's source is used because it is already converted and moved to the right drive.
        // A chapter listed twice gives -1 and is not walked again.
        if (e >= 0)
            copy_plan_chapter_files(plan, plan->entries[e].source);
    }
    return !copy_stop;
}

// ---- Copying ----

namespace {

struct RewriteVisit {
    const COPYPLAN *plan;
};

// The destination of a source named in a file being rewritten, in the OEM
// set; unchanged when the plan does not hold it.
void rewrite_visit(void *ctx, char, int, const char *path, char *replacement, size_t size) {
    // The steps up to find_key repeat those of copy_plan_add. If one side changed alone, the keys
    // would differ and the paths would silently stay unrewritten.
    const COPYPLAN *plan = static_cast<RewriteVisit *>(ctx)->plan;
    char source[DOS_MAXPATH];
    snprintf(source, sizeof source, "%s", path);
    df_host.from_oem(source, (int)strlen(source));
    substitute_floppy(source);
    char key[DOS_MAXPATH];
    path_key(source, key);
    int i = find_key(plan, key);
    if (i < 0)
        return;
    snprintf(replacement, size, "%s", plan->entries[i].dest);
    df_host.to_oem(replacement, (int)strlen(replacement));
}

const COPYPLAN *g_pub_plan;
// Answers a static buffer that the next call overwrites. g_pub_plan must be set before
// pub_write_body calls this; a chapter outside the plan keeps its listed path.
const char *pub_chapter_dest(int i, void *) {
    static char dest[DOS_MAXPATH];
    char key[DOS_MAXPATH];
    path_key(pub_list[i] + 1, key);
    int e = find_key(g_pub_plan, key);
    snprintf(dest, sizeof dest, "%s", e >= 0 ? g_pub_plan->entries[e].dest : pub_list[i] + 1);
    return dest;
}

int copy_raw(int in, int out) {
    static uint8_t buf[COPY_WINDOW];
    for (;;) {
        uint32_t got = 0, done = 0;
        if (dos_read(in, buf, sizeof buf, &got) != DOSERR_NONE)
            return 0;
        if (got == 0)
            return 1;
        if (dos_write(out, buf, got, &done) != DOSERR_NONE || done != got)
            return 0;
    }
}

uint64_t free_bytes_of(int drive) {
    if (copy_host.free_bytes)
        return copy_host.free_bytes(drive);
    DOSDISKFREE f{};
    // A failed query counts as no room, so the user is asked rather than the copy started.
    if (dos_free_space(drive, &f) != DOSERR_NONE)
        return 0;
    return f.free_bytes;
}

// Asks until the drive has room for size bytes and the margin; 0 stops.
int copy_check_space(int drive, uint32_t size) {
    // The sum is made in 64 bits, so a size near 4 GB cannot wrap. Any answer but 2 measures
    // again, which allows for a changed disk.
    while (free_bytes_of(drive) < (uint64_t)size + COPY_SPACE_MARGIN)
        if (df_host.alert_msg(MSG_COPY_NO_ROOM, nullptr, 2) == 2)
            return 0;
    return 1;
}

// Answers 1 for A, 3 for "C:\X", and 0 when the path gives no drive letter.
int drive_of(const char *path) {
    char full[DOS_MAXPATH];
    if (dos_full_path(path, full, sizeof full) != DOSERR_NONE)
        return 0;
    char d = full[0];
    if (d >= 'a' && d <= 'z')
        d = (char)(d - 32);
    return d >= 'A' && d <= 'Z' ? d - 'A' + 1 : 0;
}

// The host's own hook comes first, then the text from the resources, then the built-in one. A true
// answer means go on with the other files.
int no_temp_alert(const char *path) {
    if (copy_host.no_temp)
        return copy_host.no_temp(path);
    char text[256];
    if (LoadString(GetModuleHandle(nullptr), STR_COPY_NO_TEMP, text, sizeof text) <= 0)
        snprintf(text, sizeof text,
                 "[1][Cannot create the file in the specified path|Do you wish to continue "
                 "copying files?][Continue | Cancel]");
    return alert_sink_show(1, STR_COPY_NO_TEMP, text) == 1;
}

// Creates the temporary file of a destination exclusively (an old one of
// that name deleted first); -1 when it cannot be made.
int copy_temp_create(const char *dest, char *temp) {
    if (!copy_temp_name(dest, temp, DOS_MAXPATH))
        return -1;
    dos_delete(temp);
    int h = 0;
    if (dos_create_new(temp, 0, &h) != DOSERR_NONE)
        return -1;
    return h;
}

// Closes the temporary file and puts it in place over the destination in
// one step; after a failure it is deleted. 1 when in place.
int copy_temp_finish(int handle, const char *temp, const char *dest, int ok) {
    // The data is committed before the replace, so the old destination is given up only for a
    // complete file. The handle is closed in either case, before the delete.
    if (ok && dos_commit(handle) != DOSERR_NONE)
        ok = 0;
    if (dos_close(handle) != DOSERR_NONE)
        ok = 0;
    if (ok && dos_replace(temp, dest) != DOSERR_NONE)
        ok = 0;
    if (!ok)
        dos_delete(temp);
    return ok;
}

enum CopyResult { COPY_DONE, COPY_SKIPPED, COPY_STOPPED };

CopyResult copy_file(const COPYPLAN *plan, int kind, const char *source, const char *dest,
                     bool quiet_missing);

void copy_companions(const COPYPLAN *plan, const COPYENTRY &e);

// Copies one file by its kind: source to dest through a temporary file.
// quiet_missing: a missing source (a companion) is skipped unasked.
CopyResult copy_file(const COPYPLAN *plan, int kind, const char *source, const char *dest,
                     bool quiet_missing) {
    status(STATUS_FILE, source);
    int in = 0;
    uint32_t size = 0;
    uint16_t date = 0, time = 0;
    // The publication has no source to open: its body is written from the chapter list in memory.
    // Its size stays 0, so only the margin is asked for on the disk.
    if (kind != COPY_PUBLICATION) {
        for (;;) {
            if (dos_open(source, DOS_OPEN_READ, &in) == DOSERR_NONE)
                break;
            if (quiet_missing)
                return COPY_SKIPPED;
            int answer = df_host.alert_msg(MSG_COPY_NOT_FOUND, source, 1);
            // 1 skips this file, 3 stops the whole copy, and any other answer tries to open it
            // again.
            if (answer == 1)
                return COPY_SKIPPED;
            if (answer == 3) {
                copy_stop = 1;
                return COPY_STOPPED;
            }
        }
        uint32_t end = 0;
        dos_seek(in, 0, DOS_SEEK_END, &end);
        dos_seek(in, 0, DOS_SEEK_SET, nullptr);
        size = end;
        dos_get_file_time(in, &date, &time);
    }
    auto close_in = [&] {
        if (in > 0)
            dos_close(in);
        in = 0;
    };
    // A copy onto its own source is no copy.
    if (kind != COPY_PUBLICATION ? same_file(source, dest) : same_file(copy_pub_path, dest)) {
        close_in();
        return COPY_SKIPPED;
    }
    if (exists(dest)) {
        bool up_to_date = false;
        // Relies on the order of the kinds: publication, chapter and style sheet come first. Their
        // contents depend on the chosen destinations, so an equal date would not prove them up to
        // date.
        bool rewritten = kind <= COPY_STYLE;
        if (!rewritten) {
            int h = 0;
            uint16_t d = 0, t = 0;
            if (dos_open(dest, DOS_OPEN_READ, &h) == DOSERR_NONE) {
                // Plain copies get their source's date and time, so equality means the file was
                // copied by an earlier run and needs no question.
                up_to_date = dos_get_file_time(h, &d, &t) == DOSERR_NONE && d == date && t == time;
                dos_close(h);
            }
        }
        if (up_to_date) {
            close_in();
            return COPY_SKIPPED;
        }
        int answer = df_host.alert_msg(MSG_COPY_EXISTS, dest, 2);
        if (answer == 2) {
            close_in();
            return COPY_SKIPPED;
        }
        if (answer != 1) {
            close_in();
            copy_stop = 1;
            return COPY_STOPPED;
        }
    }
    if (!copy_check_space(drive_of(dest), size)) {
        close_in();
        copy_stop = 1;
        return COPY_STOPPED;
    }
    char dir[DOS_MAXPATH];
    snprintf(dir, sizeof dir, "%.*s", (int)(name_part(dest) - dest), dest);
    trimmed_dir(dir, dir, sizeof dir);
    // An edited destination may name a directory that copy_check_dirs never saw. A failure here
    // shows when the temporary file cannot be created.
    make_dirs(dir);
    char temp[DOS_MAXPATH];
    int out = copy_temp_create(dest, temp);
    if (out < 0) {
        close_in();
        if (!no_temp_alert(dest)) {
            copy_stop = 1;
            return COPY_STOPPED;
        }
        return COPY_SKIPPED;
    }
    int ok = 0;
    COPYIN cin{&in, dos_in_read};
    COPYOUT cout{&out, dos_out_write};
    if (kind == COPY_PUBLICATION) {
        g_pub_plan = plan;
        ok = pub_write_body(out, pub_chapter_dest, nullptr);
    } else if (kind == COPY_CHAPTER) {
        RewriteVisit v{plan};
        // -1 counts as success: a file without a "#D" line has been copied unchanged.
        ok = copy_walk_chapter(&cin, &cout, rewrite_visit, &v) != 0;
    } else if (kind == COPY_STYLE) {
        uint8_t head[COPY_STY_HEAD];
        uint32_t got = 0;
        char wid[DOS_MAXPATH], dest_wid[DOS_MAXPATH] = "";
        RewriteVisit v{plan};
        if (dos_read(in, head, sizeof head, &got) == DOSERR_NONE &&
            copy_style_width_path(head, got, wid, sizeof wid))
            rewrite_visit(&v, 'W', 0, wid, dest_wid, sizeof dest_wid);
        // The look at the head moved the file position, and both ways of copying must start at the
        // first byte.
        dos_seek(in, 0, DOS_SEEK_SET, nullptr);
        // Empty when the style sheet names no width table or the plan does not hold it; the file
        // is then copied byte for byte.
        if (dest_wid[0])
            ok = copy_style_rewrite(&cin, &cout, dest_wid);
        else
            ok = copy_raw(in, out);
    } else {
        ok = copy_raw(in, out);
        // Set on the open temporary file, before it is put in place. The test for up-to-date files
        // on a later run depends on it.
        if (ok)
            ok = dos_set_file_time(out, date, time) == DOSERR_NONE;
    }
    close_in();
    if (!copy_temp_finish(out, temp, dest, ok)) {
        // A failed read, write or replace ends the whole copy, not only this file.
        copy_stop = 1;
        return COPY_STOPPED;
    }
    copy_files_written++;
    return COPY_DONE;
}

// The file with the same name and another extension, beside path.
bool with_extension(const char *path, const char *ext, char *out) {
    return chp_companion_name(path, ext, out, DOS_MAXPATH) != 0;
}

// These files are not in the plan: they are found beside the source and go beside the destination,
// so a renamed chapter takes them along under its new name.
void copy_companions(const COPYPLAN *plan, const COPYENTRY &e) {
    char src[DOS_MAXPATH], dst[DOS_MAXPATH];
    if (e.kind == COPY_CHAPTER) {
        for (const char *ext : chapter_companions) {
            if (copy_stop)
                return;
            if (!with_extension(e.source, ext, src) || !with_extension(e.dest, ext, dst))
                continue;
            if (!exists(src))
                continue;
            // The source's information file records that it was copied.
            if (strcmp(ext, ".CIF") == 0)
                cif_record(e.source, CIF_COPIED);
            // COPY_IMAGE is passed only to get the plain copy with the source's date; the kind
            // selects no directory here.
            copy_file(plan, COPY_IMAGE, src, dst, true);
        }
    } else if (e.kind == COPY_DCS && copy_host.plate_name) {
        // Up to four plates are asked for by index. Unlike the other companions, a missing plate
        // file brings up the question to the user.
        for (int index = -4; index <= -1 && !copy_stop; index++) {
            if (!copy_host.plate_name(e.source, index, src, sizeof src))
                continue;
            char dir[DOS_MAXPATH];
            snprintf(dir, sizeof dir, "%.*s", (int)(name_part(e.dest) - e.dest), e.dest);
            if (!join(dir, name_part(src), dst, sizeof dst))
                continue;
            copy_file(plan, COPY_IMAGE, src, dst, false);
        }
    } else if (e.kind == COPY_OLE && copy_host.ole_copy_object) {
        copy_host.ole_copy_object(e.source, e.dest);
    }
    if (e.flt_ext[0] && !copy_stop) {
        char ext[6];
        // The extension may be stored with or without its dot: ".ABC" and "ABC" both give ".ABC".
        // Dot, four characters and the closing zero fill ext exactly.
        snprintf(ext, sizeof ext, ".%s", e.flt_ext[0] == '.' ? e.flt_ext + 1 : e.flt_ext);
        if (with_extension(e.source, ext, src) && with_extension(e.dest, ext, dst) && exists(src))
            copy_file(plan, COPY_IMAGE, src, dst, true);
    }
}

void copy_one(COPYPLAN *plan, COPYENTRY &e) {
    // Cleared first, so the last pass of copy_all_files does not take the entry again. The entry
    // itself stays for later path lookups.
    e.to_copy = 0;
    CopyResult r = copy_file(plan, e.kind, e.source, e.dest, false);
    // A skipped file still has its companions copied, for they may be newer or absent at the
    // destination.
    if (r != COPY_STOPPED)
        copy_companions(plan, e);
}

} // namespace

int copy_all_files(COPYPLAN *plan) {
    const int first[3] = {COPY_PUBLICATION, COPY_CHAPTER, COPY_STYLE};
    // The publication goes first, then chapters, then style sheets. The second loop takes whatever
    // is still marked.
    for (int kind : first)
        for (int i = 0; i < plan->count && !copy_stop; i++)
            if (plan->entries[i].to_copy && plan->entries[i].kind == kind)
                copy_one(plan, plan->entries[i]);
    for (int i = 0; i < plan->count && !copy_stop; i++)
        if (plan->entries[i].to_copy)
            copy_one(plan, plan->entries[i]);
    return !copy_stop;
}

void pub_copy_all(void) {
    // Must come before planning, because copy_plan_add refuses everything while it is set.
    copy_stop = 0;
    copy_files_written = 0;
    status(STATUS_OPEN, nullptr);
    if (!copy_check_dirs()) {
        status(STATUS_CLOSE, nullptr);
        return;
    }
    char d = copy_dirs[0][0];
    if (d >= 'a' && d <= 'z')
        d = (char)(d - 32);
    // Set before the first copy_plan_add, since the drive letter is part of each key.
    g_floppy = (copy_dirs[0][1] == ':' && (d == 'A' || d == 'B')) ? d : 0;
    // Empties the plan of an earlier run; its count of 0 is what the searches go by.
    memset(&copy_plan, 0, sizeof copy_plan);
    if (copy_single) {
        int e = copy_plan_add(&copy_plan, copy_chapter_path, COPY_CHAPTER, 0);
        if (e >= 0)
            copy_plan_chapter_files(&copy_plan, copy_plan.entries[e].source);
    } else {
        copy_plan_publication(&copy_plan);
    }
    // A plan that was stopped halfway is not copied at all, so no file is written with references
    // to missing entries.
    if (!copy_stop)
        copy_all_files(&copy_plan);
    status(STATUS_CLOSE, nullptr);
}
