// Temporary file names of the KERNEL services.
#include "dos/dos.h"
#include "win/kernel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// The DOS folder for temporary files, without a closing backslash.
std::string temp_folder(BYTE drive) {
    // The low seven bits are the drive letter: TF_FORCEDRIVE | 'D' gives "D:", and TEMP is not
    // consulted.
    if (drive & TF_FORCEDRIVE)
        return std::string(1, (char)(drive & 0x7F)) + ":";
    char dos[DOS_MAXPATH];
    const char *temp = getenv("TEMP");
    if (temp && *temp) {
        // A colon or backslash marks a DOS path; anything else, such as /tmp/x, is translated as a
        // Linux path.
        if (strchr(temp, ':') || strchr(temp, '\\')) {
            if (dos_full_path(temp, dos, sizeof dos) == 0)
                return dos;
        } else if (dos_from_linux(temp, dos, sizeof dos) == 0) {
            return dos;
        }
    }
    const char *tmp = getenv("TMPDIR");
    if (dos_from_linux(tmp && *tmp ? tmp : "/tmp", dos, sizeof dos) == 0)
        return dos;
    return "C:";
}

} // namespace

extern "C" UINT GetTempFileName(BYTE drive, LPCSTR prefix, UINT unique, LPSTR out) {
    std::string folder = temp_folder(drive);
    while (!folder.empty() && folder.back() == '\\')
        folder.pop_back();
    // Three characters at most, so that with the tilde and four hex digits the name fits the eight
    // of DOS: TLXRUN and 0x2A give ~TLX002A.TMP.
    std::string pre = prefix ? std::string(prefix).substr(0, 3) : "";
    auto name_of = [&](UINT n) {
        char name[16];
        snprintf(name, sizeof name, "~%s%04X.TMP", pre.c_str(), n & 0xFFFF);
        return folder + "\\" + name;
    };
    std::string path;
    if (unique) {
        path = name_of(unique);
    } else {
        UINT start = (UINT)((getpid() ^ time(nullptr)) & 0xFFFF);
        // Tries each 16-bit number at most once, wrapping after FFFF; zero is skipped because
        // returning it means failure.
        for (UINT i = 0; i < 0x10000 && !unique; i++) {
            UINT n = (start + i) & 0xFFFF;
            if (!n)
                continue;
            // Creating only a new file keeps two callers from sharing a name.
            char host[4096];
            if (dos_to_linux(name_of(n).c_str(), 0, host, sizeof host) != 0)
                return 0;
            int fd = open(host, O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd >= 0) {
                close(fd);
                unique = n;
                path = name_of(n);
            }
        }
        if (!unique)
            return 0;
    }
    // A path of exactly DOS_MAXPATH characters would leave no room for the NUL.
    if (path.size() >= DOS_MAXPATH)
        return 0;
    strcpy(out, path.c_str());
    return unique;
}
