// Temporary folders mapped to drives C: (the program directory) and D: of
// the DOS layer, with their own Windows directory.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "dos/dos.h"

// Builds a private folder tree under /tmp, writes a WIN.INI whose [Drives] section maps C: and D:
// into it, and starts the DOS layer on that setup; the destructor resets the layer and deletes the
// tree. The file helpers use plain host calls on the mapped folder, so a test sees the bytes on
// disk without going through the DOS layer it is testing.
struct DosFolder {
    std::string tmp;
    DosFolder() {
        char tmpl[] = "/tmp/docfilestest.XXXXXX";
        if (mkdtemp(tmpl))
            tmp = tmpl;
        mkdir((tmp + "/d").c_str(), 0777);
        mkdir((tmp + "/c").c_str(), 0777);
        mkdir((tmp + "/win").c_str(), 0777);
        write("/win/WIN.INI", "[Drives]\r\nC=" + tmp + "/c\r\nD=" + tmp + "/d\r\n");
        setenv("MIRVO_WINDIR", (tmp + "/win").c_str(), 1);
        // Comes after WIN.INI is written and MIRVO_WINDIR is set, so the layer starts with both in
        // place.
        dos_reset();
        dos_init();
    }
    ~DosFolder() {
        dos_reset();
        pid_t pid = fork();
        if (pid == 0) {
            execl("/bin/rm", "rm", "-rf", tmp.c_str(), (char *)nullptr);
            // Reached only if execl fails; _exit keeps the child from running the parent's exit
            // handlers.
            _exit(127);
        }
        int status;
        waitpid(pid, &status, 0);
    }
    void write(const std::string &rel, const std::string &bytes) const {
        FILE *f = fopen((tmp + rel).c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    // A file of drive D: ("X.WID" is D:\X.WID).
    void put(const std::string &name, const std::vector<uint8_t> &bytes) const {
        write("/d/" + name, std::string(bytes.begin(), bytes.end()));
    }
    // A missing file and an empty one both give an empty vector; exists() tells them apart.
    std::vector<uint8_t> get(const std::string &name) const {
        std::vector<uint8_t> out;
        FILE *f = fopen((tmp + "/d/" + name).c_str(), "rb");
        if (!f)
            return out;
        // An int, so that a 0xFF byte is not taken for EOF.
        int c;
        while ((c = fgetc(f)) != EOF)
            out.push_back((uint8_t)c);
        fclose(f);
        return out;
    }
    std::string path(const std::string &name) const { return tmp + "/d/" + name; }
    bool exists(const std::string &name) const {
        struct stat st;
        return stat((tmp + "/d/" + name).c_str(), &st) == 0;
    }
};
