// Running the test host and SANE's own tools, and reading what they wrote.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace scnxkit {

struct TempDir {
    std::string path;
    TempDir() {
        const char *base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/scnx-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back(0);
        if (mkdtemp(buf.data()))
            path = buf.data();
    }
    ~TempDir() {
        std::error_code ec;
        if (!path.empty())
            std::filesystem::remove_all(path, ec);
    }
};

// Runs a program with an argument list; its output goes to out_path (or is
// dropped). Answers the exit code, -1 when it could not run or died, -2 when
// it was stopped after the time limit.
inline int run_once(const std::vector<std::string> &args, const std::vector<std::string> &env,
                    const std::string &out_path, int seconds) {
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back((char *)a.c_str());
    argv.push_back(nullptr);
    std::vector<std::string> env_strings;
    for (char **e = environ; *e; e++)
        env_strings.push_back(*e);
    for (const std::string &e : env)
        env_strings.push_back(e);
    std::vector<char *> envp;
    for (const std::string &e : env_strings)
        envp.push_back((char *)e.c_str());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out_path.empty() ? "/dev/null" : out_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        return -1;
    int status = 0;
    for (int waited_ms = 0;; waited_ms += 10) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            break;
        if (r < 0 && errno != EINTR)
            return -1;
        if (waited_ms >= seconds * 1000) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -2;
        }
        usleep(10000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// SANE's test backend can, rarely, hang a program as a scan ends (its reader
// thread is stopped inside the allocator); such a run is tried again.
inline int run(const std::vector<std::string> &args, const std::vector<std::string> &env,
               const std::string &out_path) {
    int rc = -2;
    for (int attempt = 0; attempt < 3 && rc == -2; attempt++)
        rc = run_once(args, env, out_path, 30);
    return rc;
}

inline std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Pnm {
    char kind = 0; // '4', '5' or '6'
    int width = 0, height = 0;
    std::string raster;
};

inline bool read_pnm(const std::string &path, Pnm *pnm) {
    std::string data = read_file(path);
    size_t pos = 0;
    auto token = [&]() {
        for (;;) {
            while (pos < data.size() && isspace((unsigned char)data[pos]))
                pos++;
            if (pos < data.size() && data[pos] == '#') {
                while (pos < data.size() && data[pos] != '\n')
                    pos++;
                continue;
            }
            break;
        }
        size_t start = pos;
        while (pos < data.size() && !isspace((unsigned char)data[pos]))
            pos++;
        return data.substr(start, pos - start);
    };
    std::string magic = token();
    if (magic.size() != 2 || magic[0] != 'P')
        return false;
    pnm->kind = magic[1];
    pnm->width = atoi(token().c_str());
    pnm->height = atoi(token().c_str());
    if (pnm->kind != '4')
        token(); // maximum value
    pos++;       // the one white-space byte before the raster
    if (pos > data.size())
        return false;
    pnm->raster = data.substr(pos);
    return true;
}

// An edge in 1/1000 inch as the millimetres the scanner library hands SANE,
// written so that scanimage reads back the same fixed-point value.
inline int64_t edge_fixed(int thou, bool far_edge) {
    int64_t num = (int64_t)thou * 254 * 65536;
    return far_edge ? (num + 9999) / 10000 : num / 10000;
}
inline std::string mm(int64_t fixed) {
    char buf[64];
    snprintf(buf, sizeof buf, "%.16f", (double)fixed / 65536.0);
    return buf;
}

// A SANE configuration like the shipped one, with another test picture.
inline void write_sane_config(const std::string &dir, const std::string &picture) {
    std::string src = SCNX_SANE_CONFIG;
    std::ofstream(dir + "/dll.conf") << read_file(src + "/dll.conf");
    std::istringstream conf(read_file(src + "/test.conf"));
    std::ofstream out(dir + "/test.conf");
    std::string line;
    while (std::getline(conf, line))
        out << (line.rfind("test-picture", 0) == 0 ? "test-picture \"" + picture + "\"" : line) << "\n";
}

inline uint16_t word_at(const std::string &b, size_t off) {
    return (uint16_t)((uint8_t)b[off] | ((uint8_t)b[off + 1] << 8));
}

} // namespace scnxkit
