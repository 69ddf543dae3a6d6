// Fuzz target: any text as the event dictionary's answer for a field. The
// events it names set the field's mask and items, the tag suffix, the
// record's replacement and the string slots, each within its size; the
// view's next record starts clean.
#include "dos/dos.h"
#include "fuzz_accept.h"
#include "fuzz_folder.h"
#include "tlx/convert.h"
#include "tlx/messages.h"
#include "tlx/model.h"
#include "tlx/outemit.h"
#include "tlx/outrun.h"
#include "tlx/recipe.h"

#include "test_dos_path.h"
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int quiet(int16_t, const char *) {
    return 1;
}
// While the table is set up a message is a failure worth reading.
int loud(int16_t id, const char *text) {
    fprintf(stderr, "events_fuzz: message %d: %s\n", id, text ? text : "");
    return 1;
}

[[noreturn]] void fail(const char *what) {
    fprintf(stderr, "events_fuzz: %s\n", what);
    abort();
}

// A dBASE III table of one character field NAME (10) and one record.
void write_table(const std::string &path) {
    uint8_t head[32] = {0x03, 126, 12, 27};
    head[4] = 1;           // one record
    head[8] = 32 + 32 + 1; // header length
    head[10] = 1 + 10;     // record length
    uint8_t field[32] = {'N', 'A', 'M', 'E'};
    field[11] = 'C';
    field[16] = 10;
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        fail("the table cannot be written");
    fwrite(head, 1, sizeof head, f);
    fwrite(field, 1, sizeof field, f);
    fputc(0x0D, f);
    fwrite(" Ann       ", 1, 11, f);
    fputc(0x1A, f);
    fclose(f);
}

void clean_up() {
    OutFinish();
    RecipeReset();
    DbFreeConvBuffer();
    RAX_APIEXIT(tlx_db_api);
}

bool ended_within(const char *text, size_t size) {
    return memchr(text, 0, size) != nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = false;
    if (!ready) {
        const char *folder = fuzz_folder("evz");
        if (!folder)
            fail("no folder");
        setenv("MIRVO_WINDIR", folder, 1);
        // The table is opened by a DOS name: drive D: is the folder.
        dos_init();
        dos_map_drive(3, folder);
        std::string table = std::string(folder) + "/NAMES.DBF";
        write_table(table);
        RAXSTARTBLOCK block{MIRVO_DIST_DIR, 1, 1, nullptr, "TLX", ""};
        if (RAX_APIINIT(&block, &tlx_db_api) != 0)
            fail("the database access does not start");
        ModelInstall();
        TlxSetMessageHandler(loud);
        RecipeReset();
        if (DbAllocConvBuffer() != 1)
            fail("no conversion buffer");
        RecipeSetItem(225, (dos_path(MIRVO_DIST_DIR) + "\\").c_str());
        std::string record = std::string("D:\\NAMES.DBF") + "\x80" + "ANSI\x80";
        if (RecipeReadTable(0, record.c_str()) != 0)
            fail("the table cannot be read");
        if (RecipeAddView(-1, 0) != 0 || RecipeAddField(0, 0) != 0)
            fail("the table's view cannot be made");
        atexit(clean_up);
        TlxSetMessageHandler(quiet);
        ready = true;
    }
    std::string answer(reinterpret_cast<const char *>(data), size);
    for (char &c : answer)
        if (!c)
            c = ' ';
    if (OutPrepareView(0) != 0)
        fail("the view is not prepared");
    VIEWREC *v = ModelView(0);
    v->event_mask = 0;
    v->tag_suffix[0] = 0;
    v->replacement[0] = 0;
    OutApplyEvents(0, 0, answer.c_str());
    if (OutFieldEventMask(0, 0) != v->event_mask || (v->event_mask & ~0x1FFFEu))
        fail("an event outside 1-16");
    if (v->event_mask)
        fuzz_accepted(); // an answer that named an event
    if (!ended_within(v->tag_suffix, sizeof v->tag_suffix) ||
        !ended_within(v->replacement, sizeof v->replacement))
        fail("a text past its size");
    for (int16_t slot = 0; slot < 10; slot++) {
        if (!OutGetString(slot))
            fail("a string slot lost");
    }
    // Item 41 is no event's.
    if (RecipeGetFieldItem(0, 0, 41)[0])
        fail("item 41 set by an event");
    OutEndView(0);
    return 0;
}
