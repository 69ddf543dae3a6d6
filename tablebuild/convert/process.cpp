// A recipe run without dialogs.
#include "rcv/process.h"

#include "ctpwin/ctpwin.h"
#include "dbase/dbfcmd.h"
#include "rcv/host.h"
#include "rcv/rcpfile.h"
#include "rcv/recipe.h"

#include <cstring>

int RcvStartEngine(void) {
    // Set only once both start calls have succeeded, so a failed start is tried again on the next
    // call.
    static bool started = false;
    if (started)
        return 1;
    // The two calls report success in opposite ways: nonzero from the first, 0 from the second.
    if (CtpRegister() == 0 || CtpStartEngine(6, 22, 4) != 0)
        return 0;
    started = true;
    return 1;
}

int RcvRunRecipe(HWND owner, const RCVRUN *run, IMPRESULT *result) {
    // Cleared before the first check, so a run that stops early leaves zeros.
    if (result != nullptr)
        *result = IMPRESULT{};
    if (run == nullptr || run->recipe == nullptr || !RcvStartEngine())
        return 0;
    if (!RcpLoad(owner, run->recipe))
        return 0;
    RcpSetItem(RI_PATH, run->recipe);
    const char *kind = RcpItem(RI_KIND);
    bool host = kind[0] == '3';
    if (run->import != nullptr)
        RcpSetItem(host ? RI_HOSTDATA : RI_IMPORT, run->import);
    if (run->output != nullptr)
        RcpSetItem(RI_OUTPUT, run->output);
    // Set after output, so it wins when both are given.
    if (run->output_file != nullptr)
        RcpSetItem(RI_OUTPUT, run->output_file); // names the table in messages; the file is given below
    // A trial run writes to RCV_TEMP.DBF and needs no output table.
    if (!run->trial && RcpItem(RI_OUTPUT)[0] == 0) {
        DlgErrorBox(owner, nullptr, "%s names no output table", run->recipe);
        return 0;
    }
    if (!host && !RcpHasFields()) {
        DlgErrorBox(owner, nullptr, "%s defines no fields", run->recipe);
        return 0;
    }
    // The character set (the second number of item 214) tells how the table
    // is read back.
    const char *space = strchr(kind, ' ');
    // For "1 1 SDF" the character after the first space is '1', so ANSI is set; a value without a
    // space counts as not ANSI.
    DbfSetAnsi(space != nullptr && space[1] == '1');
    ImpSetOwner(owner);
    ImpSetOutputFile(run->output_file);
    ImpRun(run->trial ? 0 : 1);
    // Reset so that the path does not carry over into a later run.
    ImpSetOutputFile(nullptr);
    DbfCommand(owner, DBF_CLOSE, 0, 0);
    const IMPRESULT *r = ImpLastResult();
    if (result != nullptr)
        *result = *r;
    return r->written;
}
