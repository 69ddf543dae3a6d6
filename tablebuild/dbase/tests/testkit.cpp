/*
 * Handles files and runs outside programs for the table tests. Before main starts, a static object
 * makes a scratch Windows directory and names it in the environment, which child processes
 * inherit. Tests write raw bytes under a temporary folder, give the engine the drive Z: form of
 * the path, and read the results back through a lookup that ignores case. Python scripts and other
 * programs all go through run_in, which gathers both output streams and the exit code.
 */
#include "testkit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace dbtest {

namespace {

// Every test process gets its own Windows directory, so that the file calls
// find their drive map there and nothing is written elsewhere.
struct WindowsDirectory {
    std::string path;
    // If mkdtemp fails, path stays empty: the variable is not set and the destructor removes
    // nothing.
    WindowsDirectory() {
        char tmpl[] = "/tmp/dbwXXXXXX";
        if (mkdtemp(tmpl) != nullptr) {
            path = tmpl;
            setenv("MIRVO_WINDIR", tmpl, 1);
        }
    }
    ~WindowsDirectory() {
        std::error_code ec;
        if (!path.empty())
            std::filesystem::remove_all(path, ec);
    }
} windows_directory;

} // namespace

// Folder names fit 8.3, so that the DOS form of a path reaches them as they are.
TempDir::TempDir() {
    std::string tmpl = "/tmp/dbXXXXXX";
    // mkdtemp writes the chosen name over the X characters, so it needs a writable copy ending in
    // a zero byte.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    if (mkdtemp(buf.data()) != nullptr)
        path = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    if (!path.empty())
        std::filesystem::remove_all(path, ec);
}

// An exact match wins; otherwise the first name in the folder that differs only in case. With no
// match the path comes back unchanged, and read_bytes then yields an empty vector.
std::string find_file(const std::string &path) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec))
        return path;
    std::filesystem::path p(path);
    for (const auto &e : std::filesystem::directory_iterator(p.parent_path(), ec))
        if (strcasecmp(e.path().filename().c_str(), p.filename().c_str()) == 0)
            return e.path().string();
    return path;
}

std::string dos_path(const std::string &linux_path) {
    std::string p = "Z:" + linux_path;
    for (char &c : p)
        if (c == '/')
            c = '\\';
    return p;
}

std::vector<uint8_t> read_bytes(const std::string &path) {
    std::ifstream in(find_file(path), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

RunResult run(const std::vector<std::string> &argv) {
    return run_in("", argv);
}

RunResult run_in(const std::string &cwd, const std::vector<std::string> &argv) {
    RunResult r;
    int out_pipe[2], err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0)
        return r;
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        close(out_pipe[0]);
        close(out_pipe[1]);
        return r;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The copies at 1 and 2 lose the close-on-exec flag, so the child keeps them while the pipe
    // ends themselves close.
    posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err_pipe[1], 2);
    if (!cwd.empty())
        posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    std::vector<char *> args;
    for (const auto &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    // PATH is not searched, so argv must begin with the program's path.
    int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // While the parent held these write ends, the reads below would never reach the end of the
    // output.
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (rc == 0) {
        // Both pipes are drained together; reading one to its end first could leave the child
        // blocked on the other once that is full.
        pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
        int open_fds = 2;
        char buf[4096];
        while (open_fds > 0 && poll(fds, 2, -1) > 0) {
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                    continue;
                ssize_t n = read(fds[i].fd, buf, sizeof buf);
                if (n <= 0) {
                    // poll skips negative descriptors; the pipe itself is closed after the loop.
                    fds[i].fd = -1;
                    --open_fds;
                } else {
                    (i == 0 ? r.out : r.err).append(buf, size_t(n));
                }
            }
        }
        int status;
        // A child ended by a signal leaves status at -1.
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            r.status = WEXITSTATUS(status);
    }
    close(out_pipe[0]);
    close(err_pipe[0]);
    return r;
}

bool have_program(const std::string &path) {
    return access(path.c_str(), X_OK) == 0;
}

RunResult python(const std::string &script, const std::vector<std::string> &args) {
    std::vector<std::string> argv = {"/usr/bin/python3", "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv);
}

const char *const DBFREAD_DUMP = R"PY(
import sys
from dbfread import DBF
t = DBF(sys.argv[1], encoding='latin-1', char_decode_errors='strict')
for f in t.fields:
    print('F', f.name, f.type, f.length, f.decimal_count)
for i, rec in enumerate(t):
    for name, value in rec.items():
        print('V', i, name, repr(value))
print('N', len(t))
)PY";

} // namespace dbtest
