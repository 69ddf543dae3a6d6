/*
 * Runs each dialog test against a fresh temporary folder, so nothing one test writes reaches the
 * next. The drives are mapped before the message file is opened, because that open already goes
 * through drive P:. Tests then compile a description, open the resulting pair by its drive D: path
 * and may count the recorded alerts. The teardown closes the files first and removes the folder
 * last.
 */
#include "dlg_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include "bindings/aes.h"
#include "bindings/dos.h"
#include "dialogs/meas.h"
#include "dos/dos.h"
#include "shell/lmalert.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

const char *const kMenus = "file MEN\n"
                           "tree 0 M_BAR\n"
                           "0 - ibox 0 0 full 1\n"
                           "  1 - title 0 0 6 1 text=\" File \"\n"
                           "tree 1 M_SIDE\n"
                           "0 - box 0 0 10 10\n";

void DlgTest::SetUp() {
    // A writable array, since mkdtemp puts the final name in place of the X's.
    char tmpl[] = "/tmp/lmdlg-XXXXXX";
    char *p = mkdtemp(tmpl);
    ASSERT_NE(p, nullptr);
    dir_ = p;
    std::string win = dir_ + "/win";
    mkdir(win.c_str(), 0755);
    setenv("MIRVO_WINDIR", win.c_str(), 1);
    dos_reset();
    dos_init();
    dos_map_drive(3, dir_.c_str());
    dos_map_drive(15, MIRVO_DIST_DIR);
    alert_rec_install();
    g_once_mask = 0;
    near_heap_init();
    ASSERT_EQ(msg_file_open("P:\\LMWIN.STR"), 1);
    appl_init();
    os_register();
    meas_reset();
    meas_intl_reset();
}

void DlgTest::TearDown() {
    dlg_resources_close();
    msg_file_close();
    alert_set_sink(nullptr);
    lmw_dos_reset();
    dos_reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void DlgTest::write(const std::string &name, const std::vector<uint8_t> &bytes) {
    FILE *f = fopen(path(name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    fclose(f);
}

// Checks with EXPECT, as ASSERT cannot be used in a function that returns a value; the files are
// written even after a failed compile.
GEMRC_OUTPUT DlgTest::compile(const std::string &source) {
    GEMRC_OUTPUT out;
    EXPECT_EQ(gemrc_compile(source, "test.trees", &out), 0) << out.error;
    write("T.MSG", out.msg);
    write("T.MEN", out.men);
    return out;
}

int internal_errors(int code) {
    char digits[5];
    int_to_dec4(static_cast<int16_t>(code), digits);
    // The full stop ends the compared prefix, so a longer number that begins with the same digits
    // is not counted.
    std::string want = std::string("Internal error ") + digits + ".";
    int n = 0;
    for (int i = 0; i < alert_rec_count(); i++) {
        const ALERTREC *r = alert_rec_get(i);
        if (r->kind == 0 && r->number == 62 && std::string(r->text).rfind(want, 0) == 0)
            n++;
    }
    return n;
}
