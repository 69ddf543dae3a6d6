// The example program run by its input script: it must leave with the
// ticks of its timer, and its picture must show the command's red.
#include <gtest/gtest.h>

#include <cairo.h>

#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Spawns the built program in a fresh temporary directory, with its output sent to a file there
// and the script named in its environment. After the child has ended, the test checks the exit
// status, then the printed line, then one pixel of the PNG. The files are unlinked before rmdir,
// which removes only an empty directory.
TEST(Example, ScriptedCommandAndScreenshot) {
    char dir[] = "/tmp/winexampleXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::string d = dir, out = d + "/stdout";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addchdir_np(&fa, dir);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string script = std::string("MIRVO_WIN_SCRIPT=") + WIN_EXAMPLE_SCRIPT;
    // This list replaces the inherited environment, so the test runner's own time zone and locale
    // do not reach the child.
    char *envp[] = {(char *)script.c_str(), (char *)"TZ=UTC", (char *)"LC_ALL=C", nullptr};
    char *argv[] = {(char *)WIN_EXAMPLE_PATH, nullptr};
    pid_t pid;
    // If waitpid failed, st would stay -1, which WIFEXITED does not accept as a normal exit.
    int st = -1;
    ASSERT_EQ(posix_spawn(&pid, WIN_EXAMPLE_PATH, &fa, nullptr, argv, envp), 0);
    waitpid(pid, &st, 0);
    posix_spawn_file_actions_destroy(&fa);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "ticks 4 red 1\n");
    std::string png = d + "/example.png";
    cairo_surface_t *s = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(s), 320);
    const uint32_t *row =
        (const uint32_t *)(cairo_image_surface_get_data(s) + 150 * (size_t)cairo_image_surface_get_stride(s));
    EXPECT_EQ(row[160] & 0xFFFFFF, 0xFF0000u);
    cairo_surface_destroy(s);
    unlink(png.c_str());
    unlink(out.c_str());
    rmdir(dir);
}
