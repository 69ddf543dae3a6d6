// A saving program killed at any moment: at the Nth write, commit or
// rename of its save, and at random times. Afterwards the chapter opens and
// its file is the old or the new version byte for byte.
#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "chpfix.h"
#include "docfiles/chpdoc.h"
#include "docfiles/chpinfo.h"
#include "docfiles/safesave.h"
#include "docfiles/stylesheet.h"

namespace {

struct KillAt {
    int kind, at, seen;
};

int kill_hook(int kind, void *ctx) {
    KillAt *k = static_cast<KillAt *>(ctx);
    if (kind == k->kind && ++k->seen == k->at)
        raise(SIGKILL);
    return 0;
}

class ChpKill : public ChapterTest {
  protected:
    std::string old_chp, new_chp, old_cif;
    // The chapter saved and opened (a DOS path) and its folder in Linux.
    std::string path = "D:\\K.CHP", folder;

    void SetUp() override {
        ChapterTest::SetUp();
        chp_filters_default();
        chp_net_mode = 0;
        chp_readonly = 0;
        chp_path[0] = 0;
        dir.put("K.STY", {}); // named by the chapter; not read here
        folder = dir.tmp + "/d/";
    }
    void TearDown() override {
        chp_hold_open(0);
        dos_set_fault_hook(nullptr, nullptr);
        ChapterTest::TearDown();
    }
    std::string get(const char *name) {
        FILE *f = fopen((folder + name).c_str(), "rb");
        std::string out;
        if (!f)
            return out;
        for (int c; (c = fgetc(f)) != EOF;)
            out += (char)c;
        fclose(f);
        return out;
    }
    void put(const char *name, const std::string &s) {
        FILE *f = fopen((folder + name).c_str(), "wb");
        fwrite(s.data(), 1, s.size(), f);
        fclose(f);
    }
    // Saves the model as the old version, then changes it into the new one.
    void versions(void (*change)()) {
        strcpy(chapter_set.style_path, "D:\\K.STY");
        cif_seps[0] = 9;
        cif_sep_count = 1;
        ASSERT_EQ(chp_save(path.c_str()), 1);
        chp_hold_open(0);
        old_chp = get("K.CHP");
        old_cif = get("K.CIF");
        change();
        cif_seps[1] = -1;
        cif_sep_count = 2;
        new_chp = write();
        ASSERT_TRUE(old_chp != new_chp) << "the change makes a new version";
    }
    // Puts the old files back and leaves nothing else in the folder.
    void restore() {
        std::string cmd = "rm -f '" + folder + "'K.CHP '" + folder + "'K.CIF '" + folder + "'K.\\$*";
        ASSERT_EQ(system(cmd.c_str()), 0);
        put("K.CHP", old_chp);
        put("K.CIF", old_cif);
    }
    // Runs a save in a child; the wait status.
    int child_save(int kind, int at, int delay_us) {
        pid_t pid = fork();
        if (pid == 0) {
            KillAt k{kind, at, 0};
            if (at > 0)
                dos_set_fault_hook(kill_hook, &k);
            int ok = chp_save(path.c_str());
            _exit(ok ? 0 : 1);
        }
        if (delay_us >= 0) {
            usleep((useconds_t)delay_us);
            kill(pid, SIGKILL);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }
    // Whether a child opens the chapter.
    bool opens() {
        pid_t pid = fork();
        if (pid == 0)
            _exit(chp_open(path.c_str()) == 1 ? 0 : 1);
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    void check_after_kill(const std::string &what) {
        std::string chp = get("K.CHP");
        EXPECT_TRUE(chp == old_chp || chp == new_chp) << what << ": the chapter file is neither version";
        std::string cif = get("K.CIF");
        EXPECT_TRUE(cif == old_cif || cif.size() == old_cif.size() + 2) << what << ": the information file";
        EXPECT_TRUE(opens()) << what;
    }
    void kill_everywhere() {
        const int kinds[] = {DOS_FAULT_WRITE, DOS_FAULT_COMMIT, DOS_FAULT_RENAME};
        for (int kind : kinds) {
            int n = 1;
            for (;; n++) {
                restore();
                int status = child_save(kind, n, -1);
                if (WIFEXITED(status)) {
                    EXPECT_EQ(WEXITSTATUS(status), 0);
                    EXPECT_EQ(get("K.CHP"), new_chp) << "a save that ran to its end";
                    break;
                }
                ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
                check_after_kill("kind " + std::to_string(kind) + " at " + std::to_string(n));
                ASSERT_LT(n, 2000);
            }
            EXPECT_GT(n, 1) << "the save made calls of kind " << kind;
        }
        std::mt19937 random(7);
        for (int i = 0; i < 12; i++) {
            restore();
            int delay = (int)(random() % 30000);
            int status = child_save(-1, 0, delay);
            if (WIFSIGNALED(status))
                check_after_kill("killed after " + std::to_string(delay) + " us");
            else
                EXPECT_EQ(get("K.CHP"), new_chp);
        }
    }
};

TEST_F(ChpKill, ASmallChapterIsOldOrNewWhereverTheSaveIsKilled) {
    NEARPTR t = add_file(CHPK_TEXT, 0, "d:\\k.txt");
    dir.put("K.TXT", {});
    NEARPTR p = page(frame(FK_TEXT, 0, 0, 10200, 13200, t));
    page_add_frame(p, frame(FK_TEXT, 1200, 1200, 2400, 2400, t));
    versions([] { frame_host(page_host(page_list)->page_frame)->x = 600; });
    kill_everywhere();
}

TEST_F(ChpKill, ALongChapterIsOldOrNewWhereverTheSaveIsKilled) {
    build_long(300, 3);
    dir.put("LONG.TXT", {});
    versions([] {
        for (NEARPTR q = page_list; q; q = page_host(q)->next)
            if (NEARPTR f = page_host(q)->frames)
                frame_host(f)->h = 2999;
    });
    kill_everywhere();
}

// A disk that fills up during the save: message 17, the old files stay.
TEST_F(ChpKill, AFullDiskKeepsTheOldChapter) {
    build_long(20, 2);
    dir.put("LONG.TXT", {});
    versions([] { frame_host(page_host(page_list)->page_frame)->x = 900; });
    restore();
    chp_path[0] = 0;
    df_chapter_changed = 1;
    static int writes;
    writes = 0;
    dos_set_fault_hook([](int kind, void *) { return kind == DOS_FAULT_WRITE && ++writes >= 3 ? 1 : 0; },
                       nullptr);
    host.shown.clear();
    EXPECT_EQ(chp_save(path.c_str()), 0);
    dos_set_fault_hook(nullptr, nullptr);
    ASSERT_FALSE(host.shown.empty());
    EXPECT_EQ(host.shown[0], MSG_NOT_SAVED);
    EXPECT_EQ(get("K.CHP"), old_chp);
    EXPECT_EQ(get("K.CIF"), old_cif);
    EXPECT_EQ(df_chapter_changed, 1) << "the chapter still counts as changed";
}

// The sample chapter the build makes, opened from a copy, changed and saved.
TEST_F(ChpKill, TheSampleIsOldOrNewWhereverTheSaveIsKilled) {
    std::string cmd = "cp -r '" MIRVO_DIST_DIR "/SAMPLE' '" + dir.tmp + "/c/SAMPLE'";
    ASSERT_EQ(system(cmd.c_str()), 0);
    // The sample's texts wait for their filter; its style sheet is read
    // without its width table.
    sty_width_loader = [](const char *) { return 1; };
    clr_table_init();
    ASSERT_EQ(chp_open("C:\\SAMPLE\\SAMPLE.CHP"), 1);
    chp_hold_open(0);
    // Saved under K.CHP beside the sample's own files.
    folder = dir.tmp + "/c/SAMPLE/";
    path = "C:\\SAMPLE\\K.CHP";
    strcpy(chapter_set.style_path, "C:\\SAMPLE\\SAMPLE.STY");
    chp_path[0] = 0;
    ASSERT_EQ(chp_save(path.c_str()), 1);
    chp_hold_open(0);
    old_chp = get("K.CHP");
    old_cif = get("K.CIF");
    ASSERT_FALSE(old_chp.empty());
    frame_host(page_host(page_list)->page_frame)->x = 300;
    cif_seps[cif_sep_count++] = 4;
    new_chp = write();
    ASSERT_TRUE(old_chp != new_chp);
    kill_everywhere();
}

} // namespace
