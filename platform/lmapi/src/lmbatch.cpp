// lmbatch SCRIPT [LMWIN ARGUMENTS...]: runs lmwin headless with its
// automation add-on on the script. The procedures' answers appear on
// standard output as lmwin writes them. Exit status: 0 when every line of
// the script answered non-zero, 1 when a line answered 0 or the script
// could not be read, 2 when lmwin could not run the script to its end.
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char **environ;

namespace {

// Gives the folder of the running program, /opt/x for /opt/x/lmbatch, or an empty string when it
// can't be found, which main() treats as lmwin missing.
std::string program_dir(void) {
    char self[PATH_MAX];
    // readlink writes no closing zero, so one byte is kept free for the one set below.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "";
    self[n] = 0;
    std::string s(self);
    size_t slash = s.rfind('/');
    return slash == std::string::npos ? "" : s.substr(0, slash);
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argv[1][0] == 0) {
        fprintf(stderr, "usage: lmbatch SCRIPT [LMWIN ARGUMENTS...]\n");
        return 2;
    }
    char script[PATH_MAX];
    // The full path is what lmwin receives, so the script is found even if lmwin changes its
    // working directory.
    if (!realpath(argv[1], script)) {
        fprintf(stderr, "lmbatch: %s: %s\n", argv[1], strerror(errno));
        return 1;
    }
    struct stat st {};
    if (stat(script, &st) != 0 || !S_ISREG(st.st_mode)) {
        fprintf(stderr, "lmbatch: %s: not a file\n", argv[1]);
        return 1;
    }
    std::string dir = program_dir();
    std::string lmwin = dir + "/lmwin";
    if (dir.empty() || access(lmwin.c_str(), X_OK) != 0) {
        fprintf(stderr, "lmbatch: lmwin is not beside lmbatch (%s)\n", lmwin.c_str());
        return 2;
    }
    const char *tmp = getenv("TMPDIR");
    std::string status = std::string(tmp && *tmp ? tmp : "/tmp") + "/lmbatch.XXXXXX";
    // mkstemp replaces the X letters in the string itself, so status holds the real name
    // afterwards. The file starts empty, and that emptiness is what later shows that the script
    // never reached its end.
    int fd = mkstemp(status.data());
    if (fd < 0) {
        fprintf(stderr, "lmbatch: no temporary file: %s\n", strerror(errno));
        return 2;
    }
    // Only the name is needed; the add-on opens the file by itself.
    close(fd);

    std::vector<std::string> env;
    for (char **p = environ; *p; p++) {
        std::string v = *p;
        // rfind with position 0 tests for a prefix. The caller's own settings are dropped so that
        // the ones added below are the only ones of their name, and so that no window script of
        // the caller's runs alongside.
        if (v.rfind("MIRVO_LMAPI_", 0) == 0 || v.rfind("MIRVO_WIN_SCRIPT=", 0) == 0 ||
            v.rfind("MIRVO_WIN_BACKEND=", 0) == 0)
            continue;
        env.push_back(v);
    }
    env.push_back(std::string("MIRVO_LMAPI_SCRIPT=") + script);
    env.push_back("MIRVO_LMAPI_STATUS=" + status);
    env.push_back("MIRVO_WIN_BACKEND=headless");
    // Both lists hold pointers into env, lmwin and argv, so those strings must stay unchanged
    // until the program is started. Each list ends with a null pointer, as posix_spawn expects.
    std::vector<char *> e, a;
    for (auto &s : env)
        e.push_back(s.data());
    e.push_back(nullptr);
    a.push_back(lmwin.data());
    for (int i = 2; i < argc; i++)
        a.push_back(argv[i]);
    a.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, lmwin.c_str(), nullptr, nullptr, a.data(), e.data()) != 0) {
        fprintf(stderr, "lmbatch: lmwin cannot be started: %s\n", strerror(errno));
        unlink(status.c_str());
        return 2;
    }
    int wstatus = 0;
    // A signal arriving here can interrupt the wait; it is then simply taken up again.
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    char verdict[8] = {0};
    FILE *f = fopen(status.c_str(), "r");
    size_t got = f ? fread(verdict, 1, sizeof verdict - 1, f) : 0;
    if (f)
        fclose(f);
    unlink(status.c_str());
    // The verdict rests on the file, not on lmwin's exit status, which is used only to word the
    // message. An unreadable file counts like an empty one.
    if (got == 0) {
        if (WIFSIGNALED(wstatus))
            fprintf(stderr, "lmbatch: lmwin ended by signal %d before the script's end\n", WTERMSIG(wstatus));
        else
            fprintf(stderr, "lmbatch: lmwin ended before the script's end\n");
        return 2;
    }
    // The add-on writes "0" or "1" and a line end, so the first character decides.
    return verdict[0] == '0' ? 0 : 1;
}
