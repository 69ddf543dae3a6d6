// The spelling engine over hunspell and the system's installed
// dictionaries: each language's first file name stands for one installed
// dictionary; words travel from the engine's character set through UTF-8 to
// the dictionary's own encoding (its SET line) and back.
#include "spelleng/spelleng.h"

#include <hunspell.h>
#include <iconv.h>
#include <strings.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "win/charset.h"
#include "win/memory.h"

namespace {

// The languages the engine knows, by their first file name.
struct LANGFILE {
    // Compared without regard to case. dict is only the base name: open_dict adds the folder and
    // the .aff and .dic endings.
    const char *first_file;
    const char *dict;
};
const LANGFILE kLanguages[] = {
    {"IAMFX528.RAM", "en_US"}, {"IFRFX629.RAM", "fr_FR"}, {"IGRFX629.RAM", "de_DE"},
    {"ISWFX529.RAM", "sv_SE"}, {"ISPFX519.RAM", "es_ES"}, {"IITFX529.RAM", "it_IT"},
    {"IDNFX220.RAM", "da_DK"}, {"IDUFX620.RAM", "nl_NL"}, {"IPIFX220.RAM", "pt_PT"},
    {"INBFX220.RAM", "nb_NO"},
};

// The engine's set differs from Windows ANSI in three exchanged groups:
// each code with its ANSI code and back.
struct SWAP {
    uint8_t code, to_ansi, to_engine;
};
// In the groups of three the codes rotate, so the two directions need separate columns: engine A4
// is ANSI A6, while ANSI A4 is engine A8. The rows must stay inverse to each other, or a
// suggestion sent back for checking would turn into another word.
const SWAP kSwaps[] = {{0xA4, 0xA6, 0xA8}, {0xA6, 0xA8, 0xA4}, {0xA8, 0xA4, 0xA6}, {0xDD, 0xDE, 0xDE},
                       {0xDE, 0xDD, 0xDD}, {0xFD, 0xFF, 0xFE}, {0xFE, 0xFD, 0xFF}, {0xFF, 0xFE, 0xFD}};

uint8_t engine_to_ansi(uint8_t c) {
    for (const SWAP &s : kSwaps)
        if (s.code == c)
            return s.to_ansi;
    return c;
}
uint8_t ansi_to_engine(uint8_t c) {
    for (const SWAP &s : kSwaps)
        if (s.code == c)
            return s.to_engine;
    return c;
}

// One open language: its block, the dictionary and the converters between
// UTF-8 and the dictionary's encoding (none when it is UTF-8 itself).
struct OPENDICT {
    // The handle serves as the key of an open language; find_open compares it and never locks it.
    HGLOBAL block;
    Hunhandle *hun;
    // (iconv_t)-1 marks "no conversion needed"; convert then copies the text as it is.
    iconv_t to_dict, from_dict;
};
// Entries are plain copies without a destructor, so close_dict has to run on an entry before it is
// erased, or the dictionary and converters leak.
std::vector<OPENDICT> g_open;
std::vector<std::string> g_user_words; // UTF-8, given to every open dictionary
std::string g_dir = "/usr/share/hunspell";

// The pointer goes into g_open and holds only until an entry is added or erased.
OPENDICT *find_open(HGLOBAL block) {
    for (OPENDICT &d : g_open)
        if (d.block == block)
            return &d;
    return nullptr;
}

// Answers false, leaving *out as it was, when the text has a character that the target encoding
// lacks or is malformed.
bool convert(iconv_t cd, const std::string &in, std::string *out) {
    if (cd == (iconv_t)-1) {
        *out = in;
        return true;
    }
    // The converter is reused from word to word; this puts it back in its initial state, whatever
    // an earlier or failed conversion left behind.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Four bytes for each input byte and eight spare: a 5-byte word gets 28.
    std::vector<char> buf(in.size() * 4 + 8);
    char *src = const_cast<char *>(in.data());
    size_t left = in.size(), room = buf.size();
    char *dst = buf.data();
    if (iconv(cd, &src, &left, &dst, &room) == (size_t)-1)
        return false;
    // iconv has moved dst just past the last byte written, so it marks the end of the result.
    out->assign(buf.data(), dst);
    return true;
}

// A word of the engine's set as UTF-8.
std::string engine_to_utf8(const uint8_t *word, int n) {
    std::string ansi;
    for (int i = 0; i < n && word[i]; i++)
        ansi += static_cast<char>(engine_to_ansi(word[i]));
    // A character of the ANSI set takes at most three bytes in UTF-8 (the euro sign does); the
    // extra one is for the NUL.
    std::vector<char> out(ansi.size() * 3 + 1);
    cs_ansi_to_utf8(ansi.c_str(), out.data(), out.size());
    return out.data();
}

// UTF-8 to the engine's set; false when a character has no code there.
bool utf8_to_engine(const std::string &utf8, std::string *out) {
    std::vector<char> ansi(utf8.size() + 1);
    int lost = 0;
    cs_utf8_to_ansi(utf8.c_str(), ansi.data(), ansi.size(), '?', &lost);
    // A word with a '?' put in for a lost character would be a wrong suggestion, so the whole word
    // is refused.
    if (lost)
        return false;
    out->clear();
    for (const char *p = ansi.data(); *p; p++)
        *out += static_cast<char>(ansi_to_engine(static_cast<uint8_t>(*p)));
    return true;
}

// A word that the dictionary's encoding cannot hold is skipped for this language only; it stays in
// g_user_words for the others.
void add_user_word(OPENDICT &d, const std::string &utf8) {
    std::string w;
    if (convert(d.to_dict, utf8, &w))
        Hunspell_add(d.hun, w.c_str());
}

// Releases what the entry holds but leaves it in g_open; the caller removes it. It also takes an
// entry with only one converter opened, as open_dict may pass it.
void close_dict(OPENDICT &d) {
    Hunspell_destroy(d.hun);
    if (d.to_dict != (iconv_t)-1)
        iconv_close(d.to_dict);
    if (d.from_dict != (iconv_t)-1)
        iconv_close(d.from_dict);
}

int16_t open_dict(HGLOBAL handle, const uint8_t *block) {
    // A block that is already open is not read again: to switch it to another language, close it
    // first.
    if (find_open(handle))
        return SPELL_OK;
    char first[SD_FILE_BYTES];
    memcpy(first, block + SD_FILE1, SD_FILE_BYTES);
    // The name may fill all 65 bytes of its field, so the last one is forced to NUL before the
    // copy is used as a string.
    first[SD_FILE_BYTES - 1] = 0;
    const char *dict = spelleng_dict_for(first);
    if (!dict)
        return SPELL_NOT_FOUND;
    std::string aff = g_dir + "/" + dict + ".aff", dic = g_dir + "/" + dict + ".dic";
    if (access(aff.c_str(), R_OK) != 0 || access(dic.c_str(), R_OK) != 0)
        return SPELL_NOT_FOUND;
    Hunhandle *hun = Hunspell_create(aff.c_str(), dic.c_str());
    if (!hun)
        return SPELL_NOT_FOUND;
    // Both converters start as "none", so close_dict can tell which of them were really opened if
    // a step below fails.
    OPENDICT d{handle, hun, (iconv_t)-1, (iconv_t)-1};
    const char *enc = Hunspell_get_dic_encoding(hun);
    if (enc && strcasecmp(enc, "UTF-8") != 0) {
        d.to_dict = iconv_open(enc, "UTF-8");
        d.from_dict = iconv_open("UTF-8", enc);
        if (d.to_dict == (iconv_t)-1 || d.from_dict == (iconv_t)-1) {
            close_dict(d);
            return SPELL_NOT_FOUND;
        }
    }
    // Words added before this language was opened are replayed here; SPUOP_ADD reaches only
    // dictionaries already in g_open.
    for (const std::string &w : g_user_words)
        add_user_word(d, w);
    g_open.push_back(d);
    return SPELL_OK;
}

int16_t check(OPENDICT &d, const std::string &utf8, bool period) {
    std::string w;
    if (!convert(d.to_dict, utf8, &w))
        return SPELL_BAD_WORD;
    // The bare word is tried first, so the period matters only for a word that is unknown without
    // it.
    if (Hunspell_spell(d.hun, w.c_str()))
        return SPELL_KNOWN;
    // An abbreviation is known with its period.
    if (period && Hunspell_spell(d.hun, (w + ".").c_str()))
        return SPELL_KNOWN;
    return SPELL_UNKNOWN;
}

// Fills the suggestion fields: as many whole suggestions as the room takes,
// each in the engine's set; those it cannot show are left out.
int16_t suggest(OPENDICT &d, const std::string &utf8, uint8_t *block) {
    // Cleared before anything can fail, so a refused word leaves no older suggestions behind. The
    // zeros also serve as the NULs between suggestions, since only the letters are copied in.
    memset(block + SD_SUGGESTIONS, 0, SD_SUGG_BYTES);
    memset(block + SD_SUGG_COUNT, 0, 2);
    std::string w;
    if (!convert(d.to_dict, utf8, &w))
        return SPELL_BAD_WORD;
    char **list = nullptr;
    int n = Hunspell_suggest(d.hun, &list, w.c_str());
    uint16_t count = 0;
    size_t at = 0;
    for (int i = 0; i < n; i++) {
        std::string u, e;
        if (!convert(d.from_dict, list[i], &u) || !utf8_to_engine(u, &e) || e.empty())
            continue;
        // The NUL counts too: at 240 a 7-byte word ends exactly at 248 and fits, an 8-byte one
        // does not. The first that does not fit ends the list, even if a later one is shorter.
        if (at + e.size() + 1 > SD_SUGG_BYTES)
            break;
        memcpy(block + SD_SUGGESTIONS + at, e.data(), e.size());
        at += e.size() + 1;
        count++;
    }
    // Freed with n, the count hunspell returned, not with count, which leaves out the skipped
    // ones.
    if (list)
        Hunspell_free_list(d.hun, &list, n);
    memcpy(block + SD_SUGG_COUNT, &count, 2);
    return SPELL_OK;
}

// Copies the word out of its block (at most length bytes, up to a NUL).
bool read_word(HGLOBAL word, int16_t length, std::vector<uint8_t> *out) {
    out->clear();
    // No length means an empty word and success, without looking at the handle, so open and close
    // can be called with a null word.
    if (length <= 0)
        return true;
    if (!word)
        return false;
    const auto *p = static_cast<const uint8_t *>(GlobalLock(word));
    if (!p)
        return false;
    DWORD size = GlobalSize(word);
    for (DWORD i = 0; i < size && i < static_cast<DWORD>(length) && p[i]; i++)
        out->push_back(p[i]);
    GlobalUnlock(word);
    return true;
}

} // namespace

extern "C" {

// The language code is ignored: the file name in the block decides the dictionary. The word is
// copied out before the block is locked, so the early returns leave nothing locked.
int16_t SpellWordOp(HGLOBAL word, int16_t length, int16_t language, HGLOBAL block) {
    (void)language;
    // This size check covers every fixed offset used below; the suggestions, for one, end at 291 +
    // 248 = 539, within 557.
    if (!block || GlobalSize(block) < SPELLDICT_BYTES)
        return SPELL_BAD_BLOCK;
    std::vector<uint8_t> w;
    if (!read_word(word, length, &w))
        return SPELL_BAD_BLOCK;
    auto *b = static_cast<uint8_t *>(GlobalLock(block));
    if (!b)
        return SPELL_BAD_BLOCK;
    uint16_t op;
    // Fields are copied with memcpy because the block's layout is not aligned; the suggestion
    // count sits at the odd offset 287.
    memcpy(&op, b + SD_OP, 2);
    // This answer stands for an unknown operation and for a check or suggestion on a block that is
    // not open.
    int16_t r = SPELL_BAD_BLOCK;
    OPENDICT *d = find_open(block);
    std::string utf8 = engine_to_utf8(w.data(), static_cast<int>(w.size()));
    switch (op) {
    case SPOP_OPEN:
        r = open_dict(block, b);
        break;
    case SPOP_CLOSE:
        if (d) {
            close_dict(*d);
            // d points into the vector's own storage, so the subtraction gives its index. d is
            // invalid after the erase.
            g_open.erase(g_open.begin() + (d - g_open.data()));
        }
        r = SPELL_OK;
        break;
    case SPOP_CHECK:
        if (d) {
            uint16_t period;
            memcpy(&period, b + SD_PERIOD, 2);
            r = check(*d, utf8, period == 1);
        }
        break;
    case SPOP_SUGGEST:
        if (d)
            r = suggest(*d, utf8, b);
        break;
    default:
        break;
    }
    GlobalUnlock(block);
    return r;
}

int16_t SpellUserOp(HGLOBAL word, int16_t length, int16_t index, HGLOBAL block) {
    if (index != 0 || !block || GlobalSize(block) < SPELLUSER_BYTES)
        return SPELL_BAD_BLOCK;
    std::vector<uint8_t> w;
    if (!read_word(word, length, &w))
        return SPELL_BAD_BLOCK;
    auto *b = static_cast<uint8_t *>(GlobalLock(block));
    if (!b)
        return SPELL_BAD_BLOCK;
    uint16_t op;
    memcpy(&op, b + SU_OP, 2);
    // Only the operation is needed from this block, so it is unlocked before the work starts and
    // no return below has to do it.
    GlobalUnlock(block);
    switch (op) {
    case SPUOP_CREATE:
        g_user_words.clear();
        return SPELL_OK;
    case SPUOP_ADD: {
        if (w.empty())
            return SPELL_BAD_WORD;
        std::string utf8 = engine_to_utf8(w.data(), static_cast<int>(w.size()));
        // Kept even when no language is open; open_dict hands it over later.
        g_user_words.push_back(utf8);
        for (OPENDICT &d : g_open)
            add_user_word(d, utf8);
        return SPELL_OK;
    }
    default:
        return SPELL_BAD_BLOCK;
    }
}

void spelleng_set_dict_dir(const char *dir) {
    // Takes effect at the next open; dictionaries already open stay as they are.
    g_dir = dir ? dir : "/usr/share/hunspell";
}

const char *spelleng_dict_for(const char *first_file) {
    if (!first_file)
        return nullptr;
    for (const LANGFILE &l : kLanguages)
        if (strcasecmp(l.first_file, first_file) == 0)
            return l.dict;
    return nullptr;
}

void spelleng_reset(void) {
    // Each entry is closed before the list is cleared. The dictionary folder is not reset here.
    for (OPENDICT &d : g_open)
        close_dict(d);
    g_open.clear();
    g_user_words.clear();
}

} // extern "C"
