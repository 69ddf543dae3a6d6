// A temporary folder for the files a fuzz target writes: made on first use
// under the system's temporary folder, removed with all it holds when the
// process ends.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

// The folder's path (its name starts with tag); nullptr when it cannot be made.
inline const char *fuzz_folder(const char *tag) {
    // A plain array: it outlives every static object, so the removal at
    // exit never reads a destroyed name.
    static char path[512];
    if (path[0])
        return path;
    const char *tmp = std::getenv("TMPDIR");
    std::snprintf(path, sizeof path, "%s/%s-XXXXXX", tmp && *tmp ? tmp : "/tmp", tag);
    if (!mkdtemp(path)) {
        path[0] = 0;
        return nullptr;
    }
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    });
    return path;
}
