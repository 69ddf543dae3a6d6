// Small helpers shared by the test programs.
#pragma once

#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace testkit {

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
