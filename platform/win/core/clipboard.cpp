// The atom table, registered messages and formats, and the clipboard of the
// process with its ownership and delayed rendering.
#include "gdi_internal.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>

namespace win {

namespace {

// The key in g_atoms is the atom number. refs counts successful adds of the name; the entry goes
// when deletes bring it to zero.
struct AtomEntry {
    std::string name;
    int refs = 0;
};
std::map<ATOM, AtomEntry> g_atoms;
// Named atoms run from 0xC000 to 0xFFFE. The counter moves forward until clipboard_reset, so a
// deleted atom's number is not handed out again before then.
ATOM g_next_atom = 0xC000;

// A null data marks a format promised by the owner but not rendered yet.
struct ClipItem {
    UINT format;
    HANDLE data;
};

struct Clipboard {
    bool open = false;
    HWND opener = nullptr;
    HWND owner = nullptr;
    std::vector<ClipItem> items;
    // Counts WM_RENDERFORMAT requests in progress; SetClipboardData accepts data while it is above
    // zero.
    int rendering = 0;
    bool changed = false;      // set or emptied since it was opened
    std::string desktop_text;  // the text last exchanged with the desktop's clipboard
    std::string desktop_image; // the picture last taken from it (a packed bitmap)
};
Clipboard g_clip;

// Integer atoms and "#123" strings give their number without touching the table. Other names are
// compared without case by a linear scan; 0 means not found.
ATOM atom_find(LPCSTR name) {
    if (!name)
        return 0;
    if (IS_INTRESOURCE(name))
        return (ATOM)(uintptr_t)name;
    if (name[0] == '#')
        return (ATOM)std::strtoul(name + 1, nullptr, 10);
    std::string u = upper(name);
    for (auto &a : g_atoms)
        if (upper(a.second.name.c_str()) == u)
            return a.first;
    return 0;
}

ATOM atom_add(LPCSTR name) {
    if (!name)
        return 0;
    if (IS_INTRESOURCE(name) || name[0] == '#')
        return atom_find(name);
    // Names are 1 to 255 characters long; anything else gives 0.
    if (!*name || std::strlen(name) > 255)
        return 0;
    // A name already present, in any case, keeps its first spelling and its number; just the count
    // rises.
    ATOM a = atom_find(name);
    if (a) {
        g_atoms[a].refs++;
        return a;
    }
    if (g_next_atom == 0xFFFF)
        return 0;
    a = g_next_atom++;
    g_atoms[a] = {name, 1};
    return a;
}

ATOM atom_delete(ATOM a) {
    auto it = g_atoms.find(a);
    // An unknown number below 0xC000 is an integer atom with nothing to delete, so it succeeds
    // with 0. An unknown named atom is returned as the sign of failure.
    if (it == g_atoms.end())
        return a < 0xC000 ? 0 : a;
    if (--it->second.refs <= 0)
        g_atoms.erase(it);
    return 0;
}

UINT atom_name(ATOM a, LPSTR out, int size) {
    if (!out || size <= 0)
        return 0;
    std::string s;
    if (a < 0xC000)
        s = "#" + std::to_string(a);
    else {
        auto it = g_atoms.find(a);
        if (it == g_atoms.end())
            return 0;
        s = it->second.name;
    }
    // The name is cut to leave room for the terminator: "#1234" with size 4 gives "#12" and
    // returns 3.
    int n = (int)std::min(s.size(), (size_t)size - 1);
    std::memcpy(out, s.data(), (size_t)n);
    out[n] = 0;
    return (UINT)n;
}

// These formats carry GDI object handles, not global memory, so they are checked with
// GetObjectType and freed with DeleteObject.
bool gdi_format(UINT f) {
    return f == CF_BITMAP || f == CF_DSPBITMAP || f == CF_PALETTE ||
           (f >= CF_GDIOBJFIRST && f <= CF_GDIOBJLAST);
}

void free_item(ClipItem &it) {
    // Formats awaiting delayed rendering own nothing yet.
    if (!it.data)
        return;
    if (gdi_format(it.format)) {
        DeleteObject(it.data);
    } else if (it.format == CF_METAFILEPICT || it.format == CF_DSPMETAFILEPICT) {
        // The metafile picture block holds the metafile: both go.
        METAFILEPICT *mp = (METAFILEPICT *)GlobalLock(it.data);
        if (mp && GlobalSize(it.data) >= sizeof(METAFILEPICT))
            DeleteMetaFile(mp->hMF);
        GlobalUnlock(it.data);
        GlobalFree(it.data);
    } else if (it.format >= CF_PRIVATEFIRST && it.format <= CF_PRIVATELAST) {
        // Private formats belong to the owner, which frees them on WM_DESTROYCLIPBOARD.
    } else {
        GlobalFree(it.data);
    }
    // Cleared so that a second call on the same item does nothing.
    it.data = nullptr;
}

// The pointer points into g_clip.items and goes stale once an item is added or the list is
// emptied.
ClipItem *find_format(UINT f) {
    for (ClipItem &it : g_clip.items)
        if (it.format == f)
            return &it;
    return nullptr;
}

} // namespace

// Text or a picture another program put on the desktop's clipboard since
// it was last looked at replaces what is here.
void desktop_refresh(void) {
    // While a program has the clipboard open its contents must not change underneath it.
    if (g_clip.open || !backend_active())
        return;
    // Asking the desktop takes a round trip: at most every tenth of a second.
    static std::chrono::steady_clock::time_point last;
    auto now = std::chrono::steady_clock::now();
    // The second test lets the first call through, when last still holds its zero start value.
    if (now - last < std::chrono::milliseconds(100) && last.time_since_epoch().count())
        return;
    last = now;
    std::string text, dib;
    // Comparing with the last text exchanged keeps text this process exported itself from coming
    // back as new and displacing the richer formats beside it.
    bool new_text = backend_clipboard_import(&text) && text != g_clip.desktop_text;
    bool new_image = backend_clipboard_image(&dib) && dib != g_clip.desktop_image;
    if (!new_text && !new_image)
        return;
    std::vector<ClipItem> items;
    auto block = [](const std::string &bytes, size_t extra) {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, bytes.size() + extra);
        if (char *p = h ? static_cast<char *>(GlobalLock(h)) : nullptr) {
            std::memcpy(p, bytes.data(), bytes.size());
            GlobalUnlock(h);
        }
        return h;
    };
    // The extra byte, zeroed by GMEM_ZEROINIT, ends the text; a bitmap needs none.
    if (new_text)
        if (HGLOBAL h = block(text, 1))
            items.push_back({CF_TEXT, h});
    if (new_image)
        if (HGLOBAL h = block(dib, 0))
            items.push_back({CF_DIB, h});
    // Old items stay in place until at least one new block exists, so a failed allocation loses
    // nothing.
    if (items.empty())
        return;
    for (ClipItem &it : g_clip.items)
        free_item(it);
    g_clip.items = items;
    // The data now comes from outside, so no window here is asked to render it or told of its
    // destruction.
    g_clip.owner = nullptr;
    if (new_text)
        g_clip.desktop_text = text;
    if (new_image)
        g_clip.desktop_image = dib;
}

// Drops the contents without sending WM_DESTROYCLIPBOARD, and restarts atom numbering, so earlier
// atoms and registered ids stop being valid.
void clipboard_reset(void) {
    for (ClipItem &it : g_clip.items)
        free_item(it);
    g_clip = Clipboard{};
    g_atoms.clear();
    g_next_atom = 0xC000;
}

} // namespace win

using namespace win;

extern "C" {

ATOM GlobalAddAtom(LPCSTR name) {
    return atom_add(name);
}
ATOM GlobalFindAtom(LPCSTR name) {
    return atom_find(name);
}
ATOM GlobalDeleteAtom(ATOM atom) {
    return atom_delete(atom);
}
UINT GlobalGetAtomName(ATOM atom, LPSTR out, int size) {
    return atom_name(atom, out, size);
}
// Local and global atoms share one table here: AddAtom and GlobalAddAtom with the same name give
// the same number and raise the same count.
ATOM AddAtom(LPCSTR name) {
    return atom_add(name);
}
ATOM FindAtom(LPCSTR name) {
    return atom_find(name);
}
ATOM DeleteAtom(ATOM atom) {
    return atom_delete(atom);
}
UINT GetAtomName(ATOM atom, LPSTR out, int size) {
    return atom_name(atom, out, size);
}

// Message and format ids come from the atom table too, so registering a name twice returns one id.
// Integer names are refused.
UINT RegisterWindowMessage(LPCSTR name) {
    return name && !IS_INTRESOURCE(name) ? atom_add(name) : 0;
}
UINT RegisterClipboardFormat(LPCSTR name) {
    return name && !IS_INTRESOURCE(name) ? atom_add(name) : 0;
}

int GetClipboardFormatName(UINT format, LPSTR out, int size) {
    // Predefined formats lie below 0xC000 and have no registered name.
    if (format < 0xC000)
        return 0;
    return (int)atom_name((ATOM)format, out, size);
}

BOOL OpenClipboard(HWND owner) {
    if (g_clip.open)
        return FALSE;
    if (owner && !IsWindow(owner))
        return FALSE;
    // This must come before open is set, because desktop_refresh returns at once on an open
    // clipboard.
    desktop_refresh();
    g_clip.open = true;
    g_clip.opener = owner;
    g_clip.changed = false;
    return TRUE;
}

BOOL CloseClipboard(void) {
    if (!g_clip.open)
        return FALSE;
    g_clip.open = false;
    g_clip.opener = nullptr;
    // Text goes to the desktop just when something was set or emptied in this session. Unrendered
    // CF_TEXT is skipped.
    if (g_clip.changed && backend_active()) {
        for (ClipItem &it : g_clip.items) {
            if (it.format != CF_TEXT || !it.data)
                continue;
            const char *p = (const char *)GlobalLock(it.data);
            if (p) {
                // The length is bounded by the block size, in case the text has no terminator.
                // Remembering it here stops desktop_refresh from importing it again.
                g_clip.desktop_text.assign(p, strnlen(p, GlobalSize(it.data)));
                GlobalUnlock(it.data);
                backend_clipboard_export(g_clip.desktop_text.c_str());
            }
        }
    }
    return TRUE;
}

BOOL EmptyClipboard(void) {
    if (!g_clip.open)
        return FALSE;
    // The old owner hears first, while the handles still exist, since it must free its private
    // formats itself.
    if (g_clip.owner && IsWindow(g_clip.owner))
        SendMessage(g_clip.owner, WM_DESTROYCLIPBOARD, 0, 0);
    for (ClipItem &it : g_clip.items)
        free_item(it);
    g_clip.items.clear();
    // Ownership passes to the window that opened the clipboard, which may be null.
    g_clip.owner = g_clip.opener;
    g_clip.changed = true;
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
    if (!g_clip.open && !g_clip.rendering)
        return nullptr;
    if (format == 0)
        return nullptr;
    g_clip.changed = true;
    // Null data is allowed and promises the format for later; a real handle must match the kind
    // the format calls for.
    if (data) {
        bool ok = gdi_format(format) ? GetObjectType(data) != 0 : global_valid(data);
        if (!ok)
            return nullptr;
    }
    if (ClipItem *it = find_format(format)) {
        // Setting the same handle again must not free the block that is being stored.
        if (it->data != data)
            free_item(*it);
        it->data = data;
    } else {
        g_clip.items.push_back({format, data});
    }
    // A promise has no handle to return, so 1 reports success.
    return data ? data : (HANDLE)1;
}

HANDLE GetClipboardData(UINT format) {
    if (!g_clip.open)
        return nullptr;
    ClipItem *it = find_format(format);
    if (!it)
        return nullptr;
    if (!it->data && g_clip.owner && IsWindow(g_clip.owner)) {
        // Delayed rendering: the owner is asked for the data now.
        g_clip.rendering++;
        SendMessage(g_clip.owner, WM_RENDERFORMAT, format, 0);
        g_clip.rendering--;
        // The owner's SetClipboardData may have changed the list, so the earlier pointer cannot be
        // used.
        it = find_format(format);
    }
    return it ? it->data : nullptr;
}

// Passing 0 starts the walk and passing the last result continues it. The last format, or one not
// present, gives 0.
UINT EnumClipboardFormats(UINT format) {
    if (!g_clip.open)
        return 0;
    if (format == 0)
        return g_clip.items.empty() ? 0 : g_clip.items[0].format;
    for (size_t i = 0; i + 1 < g_clip.items.size(); ++i)
        if (g_clip.items[i].format == format)
            return g_clip.items[i + 1].format;
    return 0;
}

// Promised formats count as available, even before they are rendered.
BOOL IsClipboardFormatAvailable(UINT format) {
    desktop_refresh();
    return find_format(format) != nullptr;
}
int CountClipboardFormats(void) {
    desktop_refresh();
    return (int)g_clip.items.size();
}
HWND GetClipboardOwner(void) {
    // The owner may have been destroyed since it took the clipboard.
    return g_clip.owner && IsWindow(g_clip.owner) ? g_clip.owner : nullptr;
}
HWND GetOpenClipboardWindow(void) {
    return g_clip.open ? g_clip.opener : nullptr;
}

} // extern "C"
