// Fuzz target: the tables the merge program reads from its program
// directory. The first byte chooses the file, the rest is its bytes:
//   0  the sort table ANSI.SRT (SortLoadTable), then every character collated
//   1  a code-page file X.CPT, cut or padded to the 256 bytes a code page
//      has, then a text translated through it
//   2  a code-page file as it is (most are refused for their size)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "fuzz_accept.h"
#include "fuzz_folder.h"
#include "tlx/collate.h"
#include "tlx/recipe.h"

namespace {

std::string dir;

void put(const std::string &name, const uint8_t *data, size_t size) {
    FILE *f = fopen((dir + "/" + name).c_str(), "wb");
    if (!f)
        abort();
    if (size)
        fwrite(data, 1, size, f);
    fclose(f);
}

bool set_up() {
    const char *folder = fuzz_folder("t"); // a name that fits 8.3
    if (!folder)
        return false;
    dir = folder;
    std::filesystem::create_directories(dir + "/win");
    setenv("MIRVO_WINDIR", (dir + "/win").c_str(), 1);
    // Drive D:, so that opening a file looks through no other folder.
    dos_init();
    dos_map_drive(3, dir.c_str());
    return true;
}

void sort_table(const uint8_t *data, size_t size) {
    put("ANSI.SRT", data, size);
    uint8_t *table = nullptr;
    char name[SORT_NAME_SIZE] = "";
    if (SortLoadTable(&table, name) == 1)
        fuzz_accepted();
    if (table) {
        SortUseTable(table);
        for (int c = 0; c < 256; c++) {
            SortIsAlpha(static_cast<uint8_t>(c));
            SortCollate(static_cast<uint8_t>(c), 'A', 0);
            SortCollate(static_cast<uint8_t>(c), 'D', 0);
        }
        SortUseTable(nullptr);
        free(table);
    }
    std::filesystem::remove(dir + "/ANSI.SRT");
}

void code_page(const uint8_t *data, size_t size, bool fit) {
    std::vector<uint8_t> bytes(data, data + size);
    if (fit)
        bytes.resize(256, 0);
    put("X.CPT", bytes.data(), bytes.size());
    CpLoadCodePages(1);
    int16_t n = CpFindByName("X");
    if (n > 0) {
        fuzz_accepted();
        std::string text;
        for (int c = 1; c < 256; c++)
            text += static_cast<char>(c);
        CpTranslate(text.c_str(), n);
        CpTranslateBytes(bytes.data(), static_cast<uint16_t>(bytes.size()), n);
        CpTable("X");
        CpName(n);
    }
    CpFreeCodePages();
    std::filesystem::remove(dir + "/X.CPT");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = set_up();
    if (!ready)
        abort();
    if (size < 1)
        return 0;
    RecipeReset();
    RecipeSetItem(225, "D:\\");
    switch (data[0]) {
    case 0:
        sort_table(data + 1, size - 1);
        break;
    case 1:
    case 2:
        code_page(data + 1, size - 1, data[0] == 1);
        break;
    default:
        break;
    }
    RecipeReset();
    return 0;
}
