// The atom table, registered messages and formats, and the clipboard of the
// process with its ownership and delayed rendering.
#include "gdi_internal.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace win {

namespace {

struct AtomEntry {
    std::string name;
    int refs = 0;
};
std::map<ATOM, AtomEntry> g_atoms;
ATOM g_next_atom = 0xC000;

struct ClipItem {
    UINT format;
    HANDLE data;
};

struct Clipboard {
    bool open = false;
    HWND opener = nullptr;
    HWND owner = nullptr;
    std::vector<ClipItem> items;
    int rendering = 0;
    bool changed = false;     // set or emptied since it was opened
    std::string desktop_text; // the text last exchanged with the desktop's clipboard
};
Clipboard g_clip;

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
    if (!*name || std::strlen(name) > 255)
        return 0;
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
    int n = (int)std::min(s.size(), (size_t)size - 1);
    std::memcpy(out, s.data(), (size_t)n);
    out[n] = 0;
    return (UINT)n;
}

bool gdi_format(UINT f) {
    return f == CF_BITMAP || f == CF_DSPBITMAP || f == CF_PALETTE ||
           (f >= CF_GDIOBJFIRST && f <= CF_GDIOBJLAST);
}

void free_item(ClipItem &it) {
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
    it.data = nullptr;
}

ClipItem *find_format(UINT f) {
    for (ClipItem &it : g_clip.items)
        if (it.format == f)
            return &it;
    return nullptr;
}

} // namespace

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

UINT RegisterWindowMessage(LPCSTR name) {
    return name && !IS_INTRESOURCE(name) ? atom_add(name) : 0;
}
UINT RegisterClipboardFormat(LPCSTR name) {
    return name && !IS_INTRESOURCE(name) ? atom_add(name) : 0;
}

int GetClipboardFormatName(UINT format, LPSTR out, int size) {
    if (format < 0xC000)
        return 0;
    return (int)atom_name((ATOM)format, out, size);
}

BOOL OpenClipboard(HWND owner) {
    if (g_clip.open)
        return FALSE;
    if (owner && !IsWindow(owner))
        return FALSE;
    g_clip.open = true;
    g_clip.opener = owner;
    g_clip.changed = false;
    // Text another program put on the desktop's clipboard replaces what is here.
    std::string text;
    if (backend_clipboard_import(&text) && text != g_clip.desktop_text) {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, text.size() + 1);
        if (h) {
            std::memcpy(GlobalLock(h), text.c_str(), text.size() + 1);
            GlobalUnlock(h);
            for (ClipItem &it : g_clip.items)
                free_item(it);
            g_clip.items.clear();
            g_clip.items.push_back({CF_TEXT, h});
            g_clip.owner = nullptr;
            g_clip.desktop_text = text;
        }
    }
    return TRUE;
}

BOOL CloseClipboard(void) {
    if (!g_clip.open)
        return FALSE;
    g_clip.open = false;
    g_clip.opener = nullptr;
    if (g_clip.changed && backend_active()) {
        for (ClipItem &it : g_clip.items) {
            if (it.format != CF_TEXT || !it.data)
                continue;
            const char *p = (const char *)GlobalLock(it.data);
            if (p) {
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
    if (g_clip.owner && IsWindow(g_clip.owner))
        SendMessage(g_clip.owner, WM_DESTROYCLIPBOARD, 0, 0);
    for (ClipItem &it : g_clip.items)
        free_item(it);
    g_clip.items.clear();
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
    if (data) {
        bool ok = gdi_format(format) ? GetObjectType(data) != 0 : global_valid(data);
        if (!ok)
            return nullptr;
    }
    if (ClipItem *it = find_format(format)) {
        if (it->data != data)
            free_item(*it);
        it->data = data;
    } else {
        g_clip.items.push_back({format, data});
    }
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
        it = find_format(format);
    }
    return it ? it->data : nullptr;
}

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

BOOL IsClipboardFormatAvailable(UINT format) {
    return find_format(format) != nullptr;
}
int CountClipboardFormats(void) {
    return (int)g_clip.items.size();
}
HWND GetClipboardOwner(void) {
    return g_clip.owner && IsWindow(g_clip.owner) ? g_clip.owner : nullptr;
}
HWND GetOpenClipboardWindow(void) {
    return g_clip.open ? g_clip.opener : nullptr;
}

} // extern "C"
