#include "mem_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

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

bool shell_mem_up(const MEMSETUP &s, const TempDir &dir) {
    alert_rec_install();
    g_shell_flags = LMSHELLFLAGS{};
    g_once_mask = 0;
    near_heap_init();
    if (!msg_file_open(dist_file("LMWIN.STR").c_str()))
        return false;
    mem_set_strict(s.strict ? 1 : 0);
    if (mem_ems_init(s.ems, 0) != 0 || mem_pages_init() != 0)
        return false;
    if (s.overflow && mem_overflow_open(dir.file("OVERFLOW.MEM").c_str()) != 0)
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
}

int internal_errors(int code) {
    char digits[5];
    int_to_dec4((int16_t)code, digits);
    std::string want = std::string("Internal error ") + digits + ".";
    int n = 0;
    for (int i = 0; i < alert_rec_count(); i++) {
        const ALERTREC *r = alert_rec_get(i);
        if (r->kind == 0 && r->number == 62 && std::string(r->text).rfind(want, 0) == 0)
            n++;
    }
    return n;
}

int alerts_shown() {
    return alert_rec_count();
}
