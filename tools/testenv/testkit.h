// Small helpers shared by the test programs.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace testkit {

// How long a test waits at most for a state another process reaches; a
// loaded machine may take long (a sanitized program among a dozen others
// can take most of a minute to start), a test that sees the state goes on
// at once.
inline constexpr double kPatience = 120;

// Asks ready() every poll_ms until it answers true or seconds have passed;
// its last answer.
template <typename Ready> bool wait_until(Ready ready, double seconds = kPatience, int poll_ms = 20) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds((long)(seconds * 1000));
    for (;;) {
        if (ready())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
    }
}

// The whole text of a file; empty when it cannot be read.
inline std::string read_text(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// How often what occurs in text.
inline int occurrences(const std::string &text, const std::string &what) {
    int n = 0;
    for (size_t at = text.find(what); !what.empty() && at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Waits until the file at path holds a line that is exactly line.
inline bool wait_for_line(const std::string &path, const std::string &line, double seconds = kPatience) {
    return wait_until(
        [&] {
            std::istringstream in(read_text(path));
            for (std::string l; std::getline(in, l);)
                if (l == line)
                    return true;
            return false;
        },
        seconds);
}

// A path in the temporary folder that no other process uses: stem, six
// characters of its own, then suffix (such as ".png"). The empty file is
// made so that the name stays this process's; the test removes it.
inline std::string unique_temp(const std::string &stem, const std::string &suffix = "") {
    const char *dir = getenv("TMPDIR");
    std::string t = std::string(dir && *dir ? dir : "/tmp") + "/" + stem + ".XXXXXX" + suffix;
    int fd = mkstemps(t.data(), (int)suffix.size());
    if (fd < 0)
        return "";
    close(fd);
    return t;
}

// Runs Debian's /usr/bin/python3 with a script (its own modules, such as
// python3-dbfread, belong to that interpreter) and gives its standard output.
inline std::string python(const std::string &script) {
    int fds[2];
    if (pipe(fds) != 0)
        return "";
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return "";
    }
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        execl("/usr/bin/python3", "python3", "-c", script.c_str(), (char *)nullptr);
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status;
    waitpid(pid, &status, 0);
    return out;
}

} // namespace testkit
