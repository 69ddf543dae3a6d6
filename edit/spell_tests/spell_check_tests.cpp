// Spell Check over fixture chapters: the words each paragraph's language
// finds unknown and the suggestions shown (with hunspell itself as the
// peer), corrections written back with their attributes, the Change All
// and Skip All lists, templates, and the dialogs' pictures.
#include <cairo.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "alert/alert.h"
#include "cp_fixture.h"
#include "edit/edit.h"
#include "edit/frames.h"
#include "lmwinlib/charset.h"
#include "model/model.h"
#include "spell_fixture.h"
#include "spelleng/spelleng.h"
#include "win/headless.h"
#include "win/windows.h"

namespace {

// What the correction dialog showed, and how a test answers it.
struct Shown {
    std::string word;                     // field 302 (ANSI)
    std::string context;                  // field 301
    std::vector<std::string> suggestions; // list 304
    bool add_enabled;
};
struct Answer {
    // Not explicit, so that {306, "the"} or {2} in a list of answers builds an Answer. An empty
    // change_to leaves field 303 as the dialog filled it.
    Answer(int b, std::string to = {}, bool a = false) : button(b), change_to(std::move(to)), add(a) {}
    int button;            // 306 Change, 309 Change All, 307 Skip, 310 Skip All, 2 Done
    std::string change_to; // typed into 303 when not empty
    bool add;              // "Add to personal dictionary"
};
// The hook receives nothing but the dialog, so it shares these two lists with the tests: each
// dialog is appended to g_shown, and answers are taken from the front of g_answers.
std::vector<Shown> g_shown;
std::deque<Answer> g_answers;

// Runs in place of a user for each correction dialog: it first reads what the dialog shows, then
// fills in the next answer and presses its button.
void record_and_answer(HWND dlg) {
    Shown s;
    char text[300];
    GetDlgItemText(dlg, 302, text, sizeof text);
    s.word = text;
    GetDlgItemText(dlg, 301, text, sizeof text);
    s.context = text;
    int n = static_cast<int>(SendDlgItemMessage(dlg, 304, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; i++) {
        // LB_GETTEXT is told no buffer size, so a suggestion has to fit in text: 299 characters
        // and the closing zero.
        SendDlgItemMessage(dlg, 304, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
        s.suggestions.push_back(text);
    }
    s.add_enabled = IsWindowEnabled(GetDlgItem(dlg, 308)) != 0;
    g_shown.push_back(s);
    // When the answers have run out the word is skipped, so an unexpected dialog does not stall
    // the run but still turns up in g_shown.
    Answer a{307};
    if (!g_answers.empty()) {
        a = g_answers.front();
        g_answers.pop_front();
    }
    if (!a.change_to.empty())
        SetDlgItemText(dlg, 303, a.change_to.c_str());
    if (a.add)
        CheckDlgButton(dlg, 308, 1);
    // Posted rather than sent: the button is handled from the message queue after this function
    // has returned, with field 303 and the check box already set.
    PostMessage(dlg, WM_COMMAND, static_cast<WPARAM>(a.button), 0);
}

// The length is given because the code holds a zero byte; built from the plain literal, the string
// would end after four bytes.
const std::string B = std::string("\x18\xFF\xFF\x01\x00\xFF\xFF\xFF\x18", 9); // bold on
const std::string N = std::string("\x18\xFF\xFF\xFF\x7F\xFF\xFF\xFF\x18", 9); // as the tag

// A test lays paragraphs into blocks, lets spell_run work on them and reads the blocks back. The
// dialogs in between are answered by record_and_answer, except in SpellDialogs below, which takes
// the hook out and scripts the input.
class SpellCheck : public CpTest, public SpellHome {
  protected:
    void SetUp() override {
        CpTest::SetUp();
        setup();
        alert_reset();
        g_shown.clear();
        g_answers.clear();
        spell_fix_shown = record_and_answer;
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.hInstance = GetModuleHandle(nullptr);
        wc.lpszClassName = "SpellOwner";
        RegisterClass(&wc);
        owner = CreateWindow("SpellOwner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                             nullptr, wc.hInstance, nullptr);
        SetActiveWindow(owner);
        // Every test starts in frame mode with no headers or footers set; those that check a
        // selection or templates set up their own state.
        ed_mode = EDITMODE_FRAME;
        memset(&chapter_set, 0, sizeof chapter_set);
    }
    void TearDown() override {
        // The hook goes first, then the window, then the two bases in the reverse order of SetUp.
        spell_fix_shown = nullptr;
        if (owner)
            DestroyWindow(owner);
        teardown();
        CpTest::TearDown();
    }
    // A text file of the chapter holding the paragraphs.
    NEARPTR text_file(const std::vector<MEMHANDLE> &blocks, const char *path = "C:\\TEXT.TXT") {
        // Makes a file entry, chains the blocks into one flow and hangs its first block on the
        // entry. A test with two files has to pass its own paths, as the default is the same each
        // time.
        NEARPTR e = chp_file_append(CHPK_TEXT, 0);
        EXPECT_NE(e, 0);
        CHPFILEDESC *d = chp_file_desc(e);
        d->first_block = flow(blocks);
        snprintf(d->path, sizeof d->path, "%s", path);
        return e;
    }
    std::string text(MEMHANDLE h) {
        const uint8_t *p = mem_h_addr(h);
        // The size is passed because the codes in a block may hold zero bytes. The result is the
        // whole block, with the closing 25 and, for an indexed block, the index in front.
        return std::string(reinterpret_cast<const char *>(p), mem_h_size(h));
    }
    // Checks one paragraph of the body tag as the whole chapter; its text
    // after the check, without the closing 25.
    std::string check(const std::string &in, std::deque<Answer> answers = {}) {
        g_answers = std::move(answers);
        MEMHANDLE h = para(in, body);
        NEARPTR file = text_file({h});
        // The first argument chooses what is checked: the tests use 1 for the text of the chapter,
        // 3 for the selection and 4 for the header and footer strings.
        spell_run(1, 0);
        // The flag belongs to the file entry and must be read before the entry is freed; the block
        // itself is still read afterwards.
        changed = (chp_file_host(file)->flags & CHPF_TEXT_CHANGED) != 0;
        chp_file_free(file);
        std::string out = text(h);
        return out.substr(0, out.size() - 1);
    }
    std::vector<std::string> shown_words() {
        std::vector<std::string> w;
        for (const Shown &s : g_shown)
            w.push_back(s.word);
        return w;
    }
    HWND owner = nullptr;
    bool changed = false;
};

TEST_F(SpellCheck, CorrectionsInTheText) {
    spell_init();
    struct Case {
        const char *name;
        std::string in;
        std::deque<Answer> answers;
        std::string out;
        std::vector<std::string> shown;
    } cases[] = {
        // The period is not part of the word and stays after a correction.
        {"period", "Look at teh.", {{306, "the"}}, "Look at the.", {"teh"}},
        // Apostrophes around a word are not part of it.
        {"quotes", "He said 'teh' twice", {{306, "the"}}, "He said 'the' twice", {"teh"}},
        // Change All corrects the same spelling later without asking, a
        // different capital is asked again.
        {"change all",
         "teh dog, teh cat, Teh end",
         {{309, "the"}, {307}},
         "the dog, the cat, Teh end",
         {"teh", "Teh"}},
        {"skip all", "zorp zorp and zorp", {{310}}, "zorp zorp and zorp", {"zorp"}},
        {"skip", "zorp and qwx zorp", {{307}, {307}, {307}}, "zorp and qwx zorp", {"zorp", "qwx", "zorp"}},
        // Digits and periods are word characters: a version number is one
        // word, and the engine accepts it.
        {"digits", "Version 1.2.3 of 1990", {}, "Version 1.2.3 of 1990", {}},
        // A bold word stays bold.
        {"bold", "a " + B + "teh" + N + " b", {{306, "the"}}, "a " + B + "the" + N + " b", {"teh"}},
        // A tab after the word stays.
        {"tab", "teh\tend", {{306, "the"}}, "the\tend", {"teh"}},
        // Hyphen codes inside the word go; the replacement comes whole.
        {"hyphen codes", "misp\x17spelt word", {{306, "misspelt"}}, "misspelt word", {"mispspelt"}},
    };
    // All cases share one spell_init, yet "teh" is asked about again after the Change All case and
    // "zorp" after the Skip All case: both lists last for one spell_run only.
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        g_shown.clear();
        EXPECT_EQ(check(c.in, c.answers), c.out);
        EXPECT_EQ(shown_words(), c.shown);
        // Anything corrected marks the file changed.
        EXPECT_EQ(changed, c.in != c.out);
    }
    // Every run ends with the completion alert.
    ASSERT_GE(alert_log_count(), 1);
    EXPECT_STREQ(alert_log_get(0)->text, "Spell Check Complete");
}

TEST_F(SpellCheck, DoneStopsAfterTheWord) {
    spell_init();
    // The first answer is carried out and stays. Button 2 at "zorp" ends the run, so "qwx" is
    // never shown.
    EXPECT_EQ(check("teh zorp qwx", {{306, "the"}, {2}}), "the zorp qwx");
    EXPECT_EQ(shown_words(), (std::vector<std::string>{"teh", "zorp"}));
    EXPECT_EQ(spell_stop & 2, 2);
    EXPECT_EQ(alert_log_count(), 0) << "no completion alert after Done";
}

TEST_F(SpellCheck, ACorrectionThatDoesNotFitIsRefused) {
    spell_init();
    // Room for "qx zq": 6 bytes, a quarter and 64 more. The first long
    // correction fits, the second would not.
    std::string long1(60, 'x'), long2(60, 'y');
    // The room is 6 + 1 + 64 = 71 bytes. After the first correction the block has 60 + 3 + 1 = 64
    // bytes; the second would make it 60 + 1 + 60 + 1 = 122, so "zq" stays.
    EXPECT_EQ(check("qx zq", {{306, long1}, {306, long2}}), long1 + " zq");
    EXPECT_EQ(shown_words(), (std::vector<std::string>{"qx", "zq"}));
    ASSERT_GE(alert_log_count(), 1);
    // The refusal is logged during the run, ahead of the completion alert, so it is entry 0.
    EXPECT_EQ(alert_log_get(0)->kind, 4);
    EXPECT_NE(strstr(alert_log_get(0)->text, "does not fit"), nullptr);
}

TEST_F(SpellCheck, FootnoteTextIsCheckedInItsReference) {
    spell_init();
    // 26, L, 2, the footnote's text, the 22-byte trailer, 27.
    std::string note = "see teh page";
    std::string trailer(22, '\0');
    // The trailer has two spans that open and close with 24, bytes 0 to 8 and 13 to 21, with zeros
    // elsewhere. It has to come through the correction byte for byte.
    trailer[0] = 24;
    trailer[8] = 24;
    trailer[13] = 24;
    trailer[21] = 24;
    // L counts the byte 2 and the text but not the trailer: 1 + 12 = 13 here. It is stored low
    // byte first.
    uint16_t l = static_cast<uint16_t>(note.size() + 1);
    std::string item = std::string("\x1A") + char(l & 0xFF) + char(l >> 8) + '\x02' + note + trailer + '\x1B';
    std::string out = check("Body" + item + " text", {{306, "the"}});
    // "the" is as long as "teh", so L is 13 again; what is tested is that the item around the text
    // is put back whole.
    uint16_t l2 = static_cast<uint16_t>(std::string("see the page").size() + 1);
    EXPECT_EQ(out, "Body" + std::string("\x1A") + char(l2 & 0xFF) + char(l2 >> 8) + '\x02' + "see the page" +
                       trailer + '\x1B' + " text");
    ASSERT_EQ(g_shown.size(), 1u);
    // The context is the text of the footnote alone, without the "Body" it stands in.
    EXPECT_EQ(g_shown[0].context, "see teh page");
}

TEST_F(SpellCheck, TemplatesPassOverFieldsAndCodes) {
    spell_init();
    chapter_set.hf_present = 1; // the left header only
    const char header[] = "Page [P#] of teh <$R>[[zorp";
    memcpy(chapter_set.hfdef[0], header, sizeof header);
    // The 16 bytes are 15 characters and the closing zero. This string is not marked present, so
    // its "teh" must neither be shown nor changed.
    memcpy(chapter_set.hfdef[2], "not checked teh", 16);
    // Two answers are enough: [P#] and <$R> are not offered as words, while "zorp" is found
    // although "[[" stands right before it.
    g_answers = {{306, "the"}, {307}};
    spell_run(4, 1);
    EXPECT_EQ(shown_words(), (std::vector<std::string>{"teh", "zorp"}));
    EXPECT_STREQ(reinterpret_cast<char *>(chapter_set.hfdef[0]), "Page [P#] of the <$R>[[zorp");
    EXPECT_STREQ(reinterpret_cast<char *>(chapter_set.hfdef[2]), "not checked teh");
    // A correction the 64-byte string cannot take is refused.
    std::string full(60, 'a');
    full += " qx";
    memset(chapter_set.hfdef[0], 0, 64);
    // 60 + 3 = 63 characters, which leaves just the closing zero of the 64 bytes.
    memcpy(chapter_set.hfdef[0], full.data(), full.size());
    g_shown.clear();
    // The long run of a's is skipped first. "quixotic" for "qx" would then need 63 - 2 + 8 = 69
    // characters, so the string must stay as it was.
    g_answers = {{307}, {306, "quixotic"}};
    spell_run(4, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(chapter_set.hfdef[0])), full);
}

TEST_F(SpellCheck, TheSelectionOnly) {
    spell_init();
    MEMHANDLE h = para("teh one zorp two qwx", body);
    text_file({h});
    ed_mode = EDITMODE_TEXT;
    // Offset 4 is the first letter of "one" and 13 the first of "two", so the unknown words "teh"
    // and "qwx" lie outside and may not be shown.
    g_model.text_sel = TEXTSEL{0, h, 13, h, 4}; // "one zorp"
    g_answers = {{306, "zap"}};
    spell_run(3, 0);
    EXPECT_EQ(shown_words(), (std::vector<std::string>{"zorp"}));
    EXPECT_EQ(text(h), std::string("teh one zap two qwx\x19"));
}

TEST_F(SpellCheck, AddToThePersonalDictionary) {
    // The dictionary exists but is empty before spell_init, so the line read from it below can
    // only come from the dialog.
    write("SPLDICT.PD", "");
    spell_init();
    // The word is skipped, not changed, but with the box checked it is added all the same. Its
    // second occurrence is then known, which is why one dialog is expected.
    EXPECT_EQ(check("Blorptastic and Blorptastic", {{307, {}, true}}), "Blorptastic and Blorptastic");
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_TRUE(g_shown[0].add_enabled);
    EXPECT_EQ(read("SPLDICT.PD"), "Blorptastic\r\n");
    // Known from now on, in this run and the next.
    g_shown.clear();
    check("Blorptastic");
    EXPECT_TRUE(g_shown.empty());
}

// ---- Peers: hunspell on the same words ----

// Runs hunspell with the arguments on the text (UTF-8) and answers its output.
std::string hunspell(const std::vector<std::string> &args, const std::string &input) {
    // The input goes through a file, so this process only has to read. With pipes both ways, each
    // side could wait for the other once the buffers were full.
    char in_path[] = "/tmp/spellpeer_XXXXXX";
    int fd = mkstemp(in_path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(fd);
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        int in = open(in_path, O_RDONLY);
        dup2(in, 0);
        dup2(out[1], 1);
        close(out[0]);
        std::vector<char *> argv{const_cast<char *>("hunspell")};
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execvp("hunspell", argv.data());
        // Reached only when hunspell could not be started. _exit leaves without running the exit
        // handlers copied from the test process, and the status 127 fails the check of the exit
        // status below.
        _exit(127);
    }
    // The writing end must be closed here too: while this process held it open, the read loop
    // would never see the end of the output.
    close(out[1]);
    std::string result;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
        result.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    // Waiting comes after the output is read to its end; the other way round, a child with more
    // output than the pipe holds would never finish.
    waitpid(pid, &status, 0);
    unlink(in_path);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return result;
}

// Empty lines are dropped, which matters for the pipe mode of hunspell: it closes the answer for
// each input line with an empty one.
std::vector<std::string> lines(const std::string &s) {
    std::vector<std::string> out;
    std::stringstream ss(s);
    for (std::string l; std::getline(ss, l);)
        if (!l.empty())
            out.push_back(l);
    return out;
}

// A byte from 0x80 up is taken as the code point of the same number and split into two bytes: 0xFC
// becomes 0xC3 0xBC. That suits ANSI letters from 0xA0 up.
std::string ansi_to_utf8(const std::string &a) {
    std::string out;
    for (unsigned char c : a) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string prog_to_utf8(const std::string &p) {
    std::string a;
    for (unsigned char c : p)
        a += static_cast<char>(lmw_cs_prog_to_ansi(c));
    return ansi_to_utf8(a);
}

TEST_F(SpellCheck, UnknownWordsAndSuggestionsAsHunspellGivesThem) {
    // English in the first hyphenation language, German in the second.
    std::filesystem::copy_file(IHDLL_PATH, path("IHDLL.WH1"));
    std::filesystem::copy_file(IHDLL_GERMAN_PATH, path("GERMAN.WH2"));
    ASSERT_NE(hyphdll_load(nullptr, 0, "C:\\IHDLL.WH1"), 0);
    ASSERT_NE(hyphdll_load(nullptr, 1, "C:\\GERMAN.WH2"), 0);
    EXPECT_STREQ(hyph_slot_language[1], "GERMAN");
    spell_init();
    TAGREC t = base_tag();
    // With 0x4000 set, paragraphs of this tag take the language in slot 1, German here; the body
    // tag stays with slot 0.
    t.flags = static_cast<uint16_t>(t.flags | 0x4000);
    strcpy(t.name, "Deutsch");
    NEARPTR german = make_tag(t);
    // \x81 is the program's u with diaeresis, \xE1 its sharp s.
    const std::string english = "The quick brown fox jumpd over teh lazy dog, recieve the mesage tomorow";
    // The literal is split after \x81 because b is a hexadecimal digit too and would otherwise be
    // read as part of the escape.
    const std::string deutsch = "Der schnelle braune Fuchs springt \x81"
                                "br den faulen Hund, Strasse Haus Fenstr";
    text_file({para(english, body), para(deutsch, german)});
    spell_run(1, 0);
    // The words as hunspell reads them.
    auto words_of = [](const std::string &s) {
        std::string w;
        for (char c : s)
            w += c == ',' ? ' ' : c;
        return w;
    };
    // -l lists the unknown words in the order of the text, repeats included, which is the order
    // the dialogs come in.
    std::vector<std::string> en =
        lines(hunspell({"-i", "UTF-8", "-d", "en_US", "-l"}, prog_to_utf8(words_of(english)) + "\n"));
    std::vector<std::string> de =
        lines(hunspell({"-i", "UTF-8", "-d", "de_DE", "-l"}, prog_to_utf8(words_of(deutsch)) + "\n"));
    // English first, then German, as the two paragraphs follow each other in the file.
    std::vector<std::string> expected = en;
    expected.insert(expected.end(), de.begin(), de.end());
    std::vector<std::string> shown;
    for (const Shown &s : g_shown)
        shown.push_back(ansi_to_utf8(s.word));
    EXPECT_EQ(shown, expected);
    // Keeps the comparison from passing on two empty or nearly empty lists.
    ASSERT_GE(expected.size(), 6u);
    // The suggestions shown are the first ones hunspell's pipe mode gives.
    for (const Shown &s : g_shown) {
        SCOPED_TRACE(s.word);
        // The dialog does not record its language, so it is found from the list the word is in.
        const char *dict =
            std::find(de.begin(), de.end(), ansi_to_utf8(s.word)) != de.end() ? "de_DE" : "en_US";
        std::vector<std::string> out =
            lines(hunspell({"-i", "UTF-8", "-d", dict, "-a"}, ansi_to_utf8(s.word) + "\n"));
        // One line of greeting and one with the answer for the word.
        ASSERT_EQ(out.size(), 2u);
        std::vector<std::string> theirs;
        size_t colon = out[1].find(": ");
        // A line that begins with & has suggestions after ": ", separated by ", ". Any other
        // answer leaves theirs empty, and then the dialog may not have shown any either.
        if (out[1][0] == '&' && colon != std::string::npos) {
            std::string list = out[1].substr(colon + 2);
            for (size_t at = 0; at <= list.size();) {
                size_t comma = list.find(", ", at);
                theirs.push_back(
                    list.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
                if (comma == std::string::npos)
                    break;
                at = comma + 2;
            }
        }
        // The dialog may show fewer suggestions than hunspell gives, but they have to be the first
        // ones in the same order, and not none when there are some.
        ASSERT_LE(s.suggestions.size(), theirs.size());
        EXPECT_FALSE(s.suggestions.empty() && !theirs.empty());
        for (size_t i = 0; i < s.suggestions.size(); i++)
            EXPECT_EQ(ansi_to_utf8(s.suggestions[i]), theirs[i]);
    }
}

TEST_F(SpellCheck, CorrectionsAreHyphenatedAsTheLibraryHyphenates) {
    std::filesystem::copy_file(IHDLL_PATH, path("IHDLL.WH1"));
    ASSERT_NE(hyphdll_load(nullptr, 0, "C:\\IHDLL.WH1"), 0);
    spell_init();
    uint8_t expected[64] = {0};
    HYPHWORD w{0, sizeof expected, reinterpret_cast<const uint8_t *>("information"), expected};
    // The library itself is asked for the expected form, so the test does not depend on where its
    // patterns break the word.
    ASSERT_NE(hyphdll_word(0, HYPH_CODE_WORD, &w), 0);
    std::string hyphenated(reinterpret_cast<char *>(expected));
    // If the library found no break, the comparison below would hold without any hyphenation
    // having taken place.
    EXPECT_NE(hyphenated.find('\x17'), std::string::npos);
    EXPECT_EQ(check("More informashun here", {{306, "information"}}), "More " + hyphenated + " here");
    // A block that is not hyphenated takes the replacement as it stands.
    MEMHANDLE h = para("More informashun here", body);
    mem_h_set_flags(h, static_cast<uint16_t>(mem_h_flags(h) | 0x200));
    // The steps of check() are written out here because the flag has to be set on the block before
    // the run.
    NEARPTR file = text_file({h});
    g_answers = {{306, "information"}};
    spell_run(1, 0);
    chp_file_free(file);
    EXPECT_EQ(text(h), std::string("More information here\x19"));
}

TEST_F(SpellCheck, TableTextKeepsItsParagraphIndex) {
    spell_init();
    // An indexed block of two cells; the second cell's word grows.
    std::string cells[2] = {std::string("one cell\x19"), std::string("teh other\x19")};
    // The block begins with the index header and one entry for each cell; the text follows at this
    // offset.
    uint16_t start = PARAINDEX_BYTES + 2 * PARAENTRY_BYTES;
    Bytes data(start, 0);
    PARAINDEX ix{};
    ix.count = 2;
    ix.text_start = start;
    memcpy(data.data(), &ix, sizeof ix);
    for (int i = 0; i < 2; i++) {
        PARAENTRY e{};
        // The length of a cell includes its closing 25, so the entries start out as 9 and 10.
        e.length = static_cast<uint16_t>(cells[i].size());
        e.tag = body;
        memcpy(data.data() + PARAINDEX_BYTES + i * PARAENTRY_BYTES, &e, sizeof e);
        data.insert(data.end(), cells[i].begin(), cells[i].end());
    }
    MEMHANDLE h = mem_h_alloc(0, static_cast<uint32_t>(data.size()));
    memcpy(mem_h_addr(h), data.data(), data.size());
    mem_h_set_flags(h, TB_INDEXED);
    NEARPTR file = text_file({h});
    g_answers = {{306, "their"}};
    spell_run(1, 0);
    chp_file_free(file);
    EXPECT_EQ(shown_words(), (std::vector<std::string>{"teh"}));
    std::string after = text(h);
    EXPECT_EQ(after.substr(start), "one cell\x19their other\x19");
    // The index must still describe the block after the text has grown, and the text must still
    // begin at the same offset.
    EXPECT_EQ(
        pidx_check(reinterpret_cast<const uint8_t *>(after.data()), static_cast<uint16_t>(after.size())),
        PIDX_OK);
    // "their" is two bytes longer than "teh", so the entry of the second cell goes from 10 to 12.
    EXPECT_EQ(para_entry(h, 1)->length, 12);
}

TEST_F(SpellCheck, FinnishParagraphsStayUnchecked) {
    // The language names are set by hand and no library is loaded: the body has no name in slot 0
    // and is still checked as English.
    hyph_slot_language[0][0] = 0;
    strcpy(hyph_slot_language[1], "FINNISH");
    spell_init();
    TAGREC t = base_tag();
    t.flags = static_cast<uint16_t>(t.flags | 0x4000);
    strcpy(t.name, "Suomi");
    NEARPTR finnish = make_tag(t);
    // "qwzx" would be unknown in English; that it is not shown proves the whole paragraph was
    // passed over.
    text_file({para("Tama on suomea qwzx", finnish), para("and teh English", body)});
    spell_run(1, 0);
    EXPECT_EQ(shown_words(), (std::vector<std::string>{"teh"}));
    // An unknown library name takes the default language.
    strcpy(hyph_slot_language[1], "KLINGON");
    EXPECT_EQ(spell_select_dict(finnish), 0);
    EXPECT_EQ(spell_dicts[spell_choice.entry].code, 16);
    strcpy(hyph_slot_language[0], "US DICT");
    // The choice made earlier is dropped, so that the dictionary for the body is looked up again
    // from the new name in slot 0.
    spell_reset_choice();
    EXPECT_EQ(spell_select_dict(body), 0);
    EXPECT_EQ(spell_dicts[spell_choice.entry].code, 16);
}

} // namespace

// ---- The dialogs driven by scripted input ----

namespace {

class SpellDialogs : public SpellCheck {
  protected:
    void SetUp() override {
        SpellCheck::SetUp();
        // With the recorder still in place it would press a button before the scripted keys
        // arrived.
        spell_fix_shown = nullptr;
    }
    std::string shot(const std::string &name) { return "shot " + dir + "/" + name + ".png\n"; }
    void expect_golden(const std::string &name) {
        std::string got = dir + "/" + name + ".png";
        std::string golden = std::string(MIRVO_TEST_SOURCE_DIR) + "/golden/" + name + ".png";
        ASSERT_TRUE(std::filesystem::exists(got)) << name;
        // With MIRVO_UPDATE_GOLDEN set to something, the new picture replaces the stored one first
        // and is then compared with it.
        if (const char *u = getenv("MIRVO_UPDATE_GOLDEN"); u && *u) {
            std::filesystem::create_directories(std::string(MIRVO_TEST_SOURCE_DIR) + "/golden");
            std::filesystem::copy_file(got, golden, std::filesystem::copy_options::overwrite_existing);
        }
        cairo_surface_t *a = cairo_image_surface_create_from_png(got.c_str());
        cairo_surface_t *b = cairo_image_surface_create_from_png(golden.c_str());
        ASSERT_EQ(cairo_surface_status(a), CAIRO_STATUS_SUCCESS);
        ASSERT_EQ(cairo_surface_status(b), CAIRO_STATUS_SUCCESS) << golden;
        int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
        ASSERT_EQ(w, cairo_image_surface_get_width(b));
        ASSERT_EQ(h, cairo_image_surface_get_height(b));
        long differing = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                // Rows are found by the stride, which may be larger than four bytes times the
                // width.
                uint32_t u = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(a) +
                                                          static_cast<size_t>(y) *
                                                              cairo_image_surface_get_stride(a))[x];
                uint32_t v = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(b) +
                                                          static_cast<size_t>(y) *
                                                              cairo_image_surface_get_stride(b))[x];
                // Only the three colour bytes count; the top byte of each pixel is masked out.
                if ((u & 0xFFFFFF) != (v & 0xFFFFFF))
                    differing++;
            }
        EXPECT_EQ(differing, 0) << name;
        cairo_surface_destroy(a);
        cairo_surface_destroy(b);
    }
    // A text frame on a page showing the file, selected in frame mode.
    NEARPTR selected_frame(NEARPTR file) {
        // The frame needs a page to stand on, and it is given its kind and file before it is
        // selected, since the dialog finds the file through the selected frame.
        NEARPTR page = ed_insert_page_rec(0, 0);
        NEARPTR f = frame_new_on_page(page);
        EXPECT_NE(f, 0);
        frame_host(f)->kind = FK_TEXT;
        frame_host(f)->file_entry = file;
        ed_mode = EDITMODE_FRAME;
        sel_add(0, EDITMODE_FRAME, 0, &g_model.sel_frames, f, f);
        return f;
    }
};

TEST_F(SpellDialogs, WhatToCheck) {
    spell_init();
    MEMHANDLE a = para("first teh", body), b = para("second zorp", body);
    NEARPTR fa = text_file({a}, "C:\\DOCS\\FIRST.TXT");
    text_file({b}, "C:\\DOCS\\SECOND.TXT");
    selected_frame(fa);
    // The frame's file is offered by name, the selection is not; the
    // file's check runs on it alone.
    win_input_script_text((shot("wsplchk") + "key DOWN\nkey DOWN\nkey RETURN\n" + shot("wsplfix") +
                           "key END\nkey BACK\nkey BACK\nkey BACK\nchar \"the\"\nkey C alt\n")
                              .c_str());
    // The script is queued beforehand because this call returns only after the dialogs have
    // closed. The keys move to the choice of the file, start the check, rub out the three letters
    // of "teh" and type "the".
    spell_command();
    expect_golden("wsplchk");
    expect_golden("wsplfix");
    EXPECT_EQ(text(a), std::string("first the\x19"));
    EXPECT_EQ(text(b), std::string("second zorp\x19"));
    EXPECT_TRUE(spell_req.chapter_changed);
    // Cancel checks nothing.
    alert_reset();
    // "zorp" is still unknown in the second file, so a check started by mistake would stop at it
    // or end with an alert.
    win_input_script_text("key ESCAPE\n");
    spell_command();
    EXPECT_EQ(alert_log_count(), 0);
}

TEST_F(SpellDialogs, ChooseFile) {
    spell_init();
    MEMHANDLE a = para("first teh", body), b = para("second zorp", body);
    text_file({a}, "C:\\DOCS\\FIRST.TXT");
    NEARPTR fb = text_file({b}, "C:\\DOCS\\SECOND.TXT");
    // The flag is set by hand so that one of the two files counts as modified; the first must then
    // stay out of the check with its "teh".
    chp_file_host(fb)->flags |= CHPF_TEXT_CHANGED;
    // "Modified Files" selects the changed one; the captions box is left
    // on; Check runs on the marked file.
    win_input_script_text(
        ("key F alt\nkey RETURN\ncommand 204\n" + shot("wsplchk2") + "command 1\nkey S alt\n").c_str());
    spell_command();
    expect_golden("wsplchk2");
    EXPECT_EQ(text(a), std::string("first teh\x19"));
    EXPECT_EQ(text(b), std::string("second zorp\x19"));
    // The dialog marks the chosen files with 0x1000 in their flags. A mark left behind would
    // outlast this check.
    EXPECT_EQ(chp_file_host(fb)->flags & 0x1000, 0) << "the mark is cleared";
    ASSERT_GE(alert_log_count(), 1);
    EXPECT_STREQ(alert_log_get(alert_log_count() - 1)->text, "Spell Check Complete");
}

} // namespace
