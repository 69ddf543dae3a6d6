/*
 * Gives a test a temporary folder, a DOS layer mapped onto it and the shell's memory on top.
 * shell_mem_up maps the drives first, because the message and overflow files are opened through
 * them, and clears the recorded alerts last, so a test counts only its own. It stops at the first
 * step that fails and answers false.
 */
#include "mem_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include "dos/dos.h"

TempDir::TempDir() {
    char tmpl[] = "/tmp/lmmem-XXXXXX";
    char *p = mkdtemp(tmpl);
    path_ = p ? p : "/tmp";
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string dist_file(const char *name) {
    return std::string(MIRVO_DIST_DIR) + "/" + name;
}

void shell_dos_up(const TempDir &dir) {
    std::string win = dir.file("win");
    mkdir(win.c_str(), 0755);
    setenv("MIRVO_WINDIR", win.c_str(), 1);
    dos_reset();
    dos_init();
    // Drives count from A: as 0, so 3 is D: and 15 is P:.
    dos_map_drive(3, dir.path().c_str());
    dos_map_drive(15, MIRVO_DIST_DIR);
}

bool shell_mem_up(const MEMSETUP &s, const TempDir &dir) {
    shell_dos_up(dir);
    alert_rec_install();
    g_shell_flags = LMSHELLFLAGS{};
    g_once_mask = 0;
    near_heap_init();
    if (!msg_file_open(DIST_STR))
        return false;
    mem_set_strict(s.strict ? 1 : 0);
    if (mem_ems_init(s.ems, 0) != 0 || mem_pages_init() != 0)
        return false;
    if (s.overflow && mem_overflow_open(dir.dos("OVERFLOW.MEM").c_str()) != 0)
        return false;
    if (mem_far_add_segments(s.far_segments) != s.far_segments)
        return false;
    alert_rec_clear();
    return true;
}

void shell_mem_down() {
    mem_shutdown();
    mem_set_strict(0);
    msg_file_close();
    alert_set_sink(nullptr);
    dos_reset();
}

int internal_errors(int code) {
    char digits[5];
    int_to_dec4((int16_t)code, digits);
    std::string want = std::string("Internal error ") + digits + ".";
    int n = 0;
    for (int i = 0; i < alert_rec_count(); i++) {
        const ALERTREC *r = alert_rec_get(i);
        // The text must begin with the code as four digits and a point, as in "Internal error
        // 0021." for 21.
        if (r->kind == 0 && r->number == 62 && std::string(r->text).rfind(want, 0) == 0)
            n++;
    }
    return n;
}

int alerts_shown() {
    return alert_rec_count();
}
