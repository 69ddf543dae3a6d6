// What the spelling tests share: a program directory mapped as C: with the
// settings file's place, the user dictionary path, and the program's
// dictionaries loaded from its resources.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "docfiles/hyphglue.h"
#include "dos/dos.h"
#include "edit/spell.h"

// Gives a test its own temporary directory and resets the process-wide DOS, spelling and
// hyphenation state around it. Call setup before spell_init and teardown last; write and read
// reach host files the spelling code sees under C:.
class SpellHome {
  public:
    void setup() {
        char tmpl[] = "/tmp/spelltest_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        std::filesystem::create_directories(dir + "/win");
        std::filesystem::create_directories(dir + "/prog");
        setenv("MIRVO_WINDIR", (dir + "/win").c_str(), 1);
        dos_reset();
        dos_init();
        dos_map_drive(2, (dir + "/prog").c_str());
        // The user dictionary takes its directory from this path and its name from the next:
        // C:\SPLDICT.PD, which is prog/SPLDICT.PD on the host.
        snprintf(spell_host.inf_path, sizeof spell_host.inf_path, "C:\\LMWIN.INF");
        snprintf(spell_host.default_dict_path, sizeof spell_host.default_dict_path, "C:\\SPELL\\SPLDICT.PD");
        // A test may install a hook here; it must not carry over into the next.
        spell_host.disk_write_failed = nullptr;
        memset(hyph_slots, 0, sizeof hyph_slots);
        memset(hyph_slot_language, 0, sizeof hyph_slot_language);
    }
    void teardown() {
        spell_free();
        hyphdll_unload(0);
        hyphdll_unload(1);
        dos_reset();
        std::filesystem::remove_all(dir);
    }
    std::string path(const char *name) const { return dir + "/prog/" + name; }
    void write(const char *name, const std::string &bytes) const {
        // Binary mode keeps CR LF and 0x1A exact; the temporary stream closes before write
        // returns.
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string read(const char *name) const {
        // A file that cannot be opened reads as an empty string.
        std::ifstream f(path(name), std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    std::string dir;
};
