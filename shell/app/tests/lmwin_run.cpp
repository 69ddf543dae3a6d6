/*
 * Gives each test its own program folder under /tmp and runs the copied programs there as child
 * processes. The constructor fills the folder, setup() and run() go through spawn, which waits for
 * the child, and start() goes through spawn_only, which does not. What a child is told travels in
 * MIRVO_ variables, and what it did comes back through its exit status and through files in the
 * folder that run() reads once the child has ended.
 */
#include "lmwin_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char **environ;

namespace fs = std::filesystem;

// Matches a whole line, not a part of one: "event wait" is not found in a line "event wait 2".
bool LmwinRun::logged(const std::string &line) const {
    std::istringstream in(log);
    for (std::string l; std::getline(in, l);)
        if (l == line)
            return true;
    return false;
}

namespace {

// Starts a program; its standard error goes to err_file when one is named.
pid_t spawn_only(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                 const std::string &err_file = "") {
    std::vector<char *> a, e;
    for (const auto &s : argv)
        a.push_back(const_cast<char *>(s.c_str()));
    a.push_back(nullptr);
    for (const auto &s : env)
        e.push_back(const_cast<char *>(s.c_str()));
    // The caller's own MIRVO_, DISPLAY and LSAN_OPTIONS settings are held back, so a child sees
    // only those named in env; the others, such as PATH, pass through.
    for (char **p = environ; *p; p++) {
        std::string v = *p;
        if (v.rfind("MIRVO_", 0) != 0 && v.rfind("DISPLAY=", 0) != 0 && v.rfind("LSAN_OPTIONS=", 0) != 0)
            e.push_back(*p);
    }
    e.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (!err_file.empty())
        posix_spawn_file_actions_addopen(&fa, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid;
    int started = posix_spawn(&pid, a[0], &fa, nullptr, a.data(), e.data());
    posix_spawn_file_actions_destroy(&fa);
    if (started != 0)
        return -1;
    return pid;
}

// Runs a program to its end: its exit status, 128 + the signal that ended it.
int spawn(const std::vector<std::string> &argv, const std::vector<std::string> &env,
          const std::string &err_file = "") {
    pid_t pid = spawn_only(argv, env, err_file);
    if (pid < 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0)
        return -1;
    // An exit with 3 gives 3, an end by signal 9 gives 137; -1 above means the child could not be
    // started or waited for.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

LmwinHome::LmwinHome() {
    char tmpl[] = "/tmp/lmwin_home_XXXXXX";
    dir_ = mkdtemp(tmpl);
    fs::create_directories(dir_ + "/prog");
    fs::create_directories(dir_ + "/win");
    // lmwsetup is only copied here; it runs when a test calls setup(). A file that cannot be
    // copied throws.
    for (const char *f : {"lmwin", "lmwsetup", "LMWIN.STR", "DEFAULT.STY", "ENVIRON.WID", "MIRVOLM.INI",
                          "IHDLL.WH1", "HYPHEXPT.DIC", "HYPHUSER.DIC", "LMWIN.MSG", "LMWIN.MEN"})
        fs::copy_file(std::string(MIRVO_DIST_DIR) + "/" + f, prog(f));
}

LmwinHome::~LmwinHome() {
    // MIRVO_KEEP_HOME keeps the folder for a look after a failure.
    if (getenv("MIRVO_KEEP_HOME"))
        return;
    // With an error code remove_all does not throw for a file system error, which would end the
    // process from a destructor.
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

bool LmwinHome::exists(const std::string &name) const {
    return fs::exists(prog(name));
}

void LmwinHome::remove(const std::string &name) const {
    fs::remove(prog(name));
}

std::vector<std::string> LmwinHome::files() const {
    std::vector<std::string> out;
    for (const auto &e : fs::directory_iterator(dir_ + "/prog"))
        out.push_back(e.path().filename().string());
    return out;
}

int LmwinHome::setup() const {
    return spawn({prog("lmwsetup")}, {"MIRVO_WINDIR=" + dir_ + "/win"});
}

// The caller has to wait for the process itself, and lmwin's standard error stays that of the
// test.
int LmwinHome::start(const std::vector<std::string> &args, const std::string &script_path) const {
    std::vector<std::string> argv = {prog("lmwin")};
    argv.insert(argv.end(), args.begin(), args.end());
    return spawn_only(argv, {"MIRVO_WINDIR=" + dir_ + "/win", "MIRVO_WIN_SCRIPT=" + script_path,
                             "MIRVO_LMWIN_LOG=" + dir_ + "/run.log"});
}

LmwinRun LmwinHome::run(const std::vector<std::string> &args, const std::string &script) const {
    std::string script_path = dir_ + "/script.txt", log_path = dir_ + "/run.log",
                err_path = dir_ + "/stderr.txt";
    std::ofstream(script_path) << script;
    // Without this, a run that ends before writing a log would be judged by the log of the run
    // before it.
    fs::remove(log_path);
    std::vector<std::string> argv = {prog("lmwin")};
    argv.insert(argv.end(), args.begin(), args.end());
    LmwinRun r;
    r.exit_code = spawn(argv,
                        {"MIRVO_WINDIR=" + dir_ + "/win", "MIRVO_WIN_SCRIPT=" + script_path,
                         "MIRVO_LMWIN_LOG=" + log_path,
                         "LSAN_OPTIONS=suppressions=\"" MIRVO_TEST_SOURCE_DIR "/lmwin_leaks.supp\""},
                        err_path);
    std::ifstream in(log_path);
    std::stringstream ss;
    ss << in.rdbuf();
    r.log = ss.str();
    std::ifstream err(err_path);
    std::stringstream es;
    es << err.rdbuf();
    r.errors = es.str();
    return r;
}
