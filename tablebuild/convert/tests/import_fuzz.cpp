// Fuzz target for the readers of outside input: the import converters of
// every kind, the sampling pass, host descriptions and recipe files. The
// first byte chooses the reader, the rest is the file.
#include "dbase/dbfcmd.h"
#include "rcv/host.h"
#include "rcv/import.h"
#include "rcv/process.h"
#include "rcv/rcpfile.h"
#include "rcv/recipe.h"

#include "dos/dos.h"
#include "fuzz_accept.h"
#include "fuzz_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct Folder {
    std::string path;
    Folder() {
        const char *dir = fuzz_folder("r"); // the folder name fits 8.3
        if (dir != nullptr)
            path = dir;
        setenv("MIRVO_WINDIR", path.c_str(), 1);
        // Drive D:, so that opening a file looks through no other folder.
        dos_init();
        dos_map_drive(3, path.c_str());
    }
    std::string dos(const std::string &name) const {
        return "D:\\" + name;
    }
    void put(const std::string &name, const uint8_t *data, size_t size) const {
        std::ofstream out(path + "/" + name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
    }
};

void fields() {
    const char *spec[][4] = {
        {"NAME", "C", "6", ""}, {"QTY", "N", "4", "1"}, {"WHEN", "D", "8", ""}, {"NOTE", "M", "300", ""}};
    for (int16_t i = 0; i < 4; ++i) {
        RcpSetFieldItemAt(i, FI_NAME, spec[i][0]);
        RcpSetFieldItemAt(i, FI_TYPE, spec[i][1]);
        RcpSetFieldItemAt(i, FI_WIDTH, spec[i][2]);
        RcpSetFieldItemAt(i, FI_DECIMALS, spec[i][3]);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Folder dir;
    static bool started = [] {
        RcvSetHost(nullptr);
        RcvSetProgramDir(MIRVO_DIST_DIR);
        return RcvStartEngine() == 1;
    }();
    if (size < 1 || !started)
        return 0;
    int which = data[0] % 6;
    dir.put("IN.TXT", data + 1, size - 1);
    RcpReset();
    RcpSetItem(RI_IMPORT, dir.dos("IN.TXT").c_str());
    RcpSetItem(RI_OUTPUT, dir.dos("OUT.DBF").c_str());
    RcpSetItem(RI_DATADIR, (dir.dos("") + "").c_str());
    RcpSetItem(RI_RECLEN, "24");
    RcpSetItem(RI_DELIM, ",");
    switch (which) {
    case 0:
    case 1:
    case 2:
        RcpSetItem(RI_KIND, std::to_string(which).c_str());
        fields();
        if (ImpRun(which == 2 ? 1 : 0) == 1)
            fuzz_accepted();
        break;
    case 3:
        ImpSampleFields();
        RcpSetItem(RI_KIND, "2");
        if (ImpRun(0) == 1)
            fuzz_accepted();
        break;
    case 4: {
        // The description is the file itself; the data is the same bytes.
        RcpSetItem(RI_KIND, "3");
        RcpSetItem(RI_HOSTDESC, dir.dos("IN.TXT").c_str());
        RcpSetItem(RI_HOSTDATA, dir.dos("IN.TXT").c_str());
        if (ImpRun(0) == 1)
            fuzz_accepted();
        break;
    }
    default:
        if (RcpLoad(nullptr, dir.dos("IN.TXT").c_str()) && (fuzz_accepted(), true))
            RcpSave(nullptr, dir.dos("BACK.RCP").c_str());
        break;
    }
    DbfCommand(nullptr, DBF_CLOSE, 0, 0);
    return 0;
}
