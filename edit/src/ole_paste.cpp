// An object pasted from the clipboard: the object is made and saved into
// the new object file, then the file is added to the chapter (kind 8,
// format 5; adding loads the object from it) and attached to the first
// selected frame.
#include <cstdio>
#include <cstring>

#include "edit/clipblk.h" // before the document files, whose message names it shares

#include "docfiles/chpdoc.h"
#include "docfiles/dfhost.h"
#include "docfiles/paths.h"
#include "edit/edit.h"
#include "edit/oleclip.h"
#include "edit/side.h"
#include "model/chpfile.h"
#include "shell/lmfile.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

CLIPOLEHOST clip_ole_host;

namespace {

constexpr uint8_t kObjectFormat = 5;
constexpr int kMsgReplace = 58;
constexpr const char *kMask = "*.LMO";

// The new object file's full name: 1 when one was chosen (an existing file
// only when the user agrees to replace it).
int ask_file(char *path, size_t size) {
    char dir_mask[DOS_MAXPATH];
    if (!path_set_name(chp_documents_dir, kMask, kMask, dir_mask, sizeof dir_mask))
        std::snprintf(dir_mask, sizeof dir_mask, "%s", kMask);
    char chosen[DOS_MAXPATH] = {};
    if (!fcmd_file_dialog || !fcmd_file_dialog(0, dir_mask, kMask, chosen))
        return 0;
    chosen[sizeof chosen - 1] = 0;
    path_take_ext(chosen, sizeof chosen, ".LMO", 0);
    std::snprintf(path, size, "%s", chosen);
    if (lmf_size(path) >= 0 && alert_msg_s(1, kMsgReplace, path_name_part(path)) != 2)
        return 0;
    return 1;
}

} // namespace

extern "C" int clip_paste_ole_file(int link) {
    if (!clip_ole_host.can_paste || !clip_ole_host.create_from_clip || !clip_ole_host.can_paste(link))
        return 0;
    char path[DOS_MAXPATH];
    if (!ask_file(path, sizeof path))
        return 1;
    uint16_t record = clip_ole_host.create_from_clip(link, path);
    if (!record)
        return 1;
    int saved = clip_ole_host.save ? clip_ole_host.save(record) : 0;
    if (clip_ole_host.release)
        clip_ole_host.release(record);
    NEARPTR entry = saved ? chp_file_add(CHPK_OLE, kObjectFormat, nullptr, path) : 0;
    if (!entry)
        return 1;
    df_chapter_changed = 1;
    if (g_model.sel_frames) {
        int flag = 0, code = 0;
        chp_file_attach(0, entry, &flag, &code);
    }
    if (side_host.tools_refresh)
        side_host.tools_refresh();
    return 1;
}
