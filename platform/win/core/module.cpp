// Modules (the program and the libraries it loads), their resource files,
// procedure lookup by name and the starting of programs.
#include "internal.h"
#include "path.h"
#include "win/resfile.h"

#include <dlfcn.h>
#include <link.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <unordered_set>

// Keeps one list of module records, for the running program and the libraries opened with dlopen,
// and answers module, procedure, resource and program-start calls from it. A module handle is the
// address of its record and is looked up in the list before it is followed. Resource bytes arrive
// separately: a module registers them under its link map, and they are parsed into entries once a
// record for that link map exists. FindResource then hands out entry addresses, which LoadResource
// turns into memory blocks. Started programs are remembered by process id until they are reaped.
extern char **environ;

namespace win {

namespace {

// A registration waiting for its module record. The bytes are not copied, so they must stay mapped
// as long as the module is loaded.
struct PendingRes {
    void *link_map;
    const uint8_t *data;
    size_t size;
};

// Created on first use and never destroyed, so a registration made from another object's static
// constructor finds a working list whatever the initialisation order.
std::vector<PendingRes> &pending_res() {
    static std::vector<PendingRes> &v = *new std::vector<PendingRes>;
    return v;
}

// Addresses of elements of entries serve as resource handles, so the vector must not grow or
// shrink while such handles are in use.
struct ModuleRec : Module {
    std::vector<ResEntry> entries;
};

std::vector<ModuleRec *> &modules() {
    static std::vector<ModuleRec *> &v = *new std::vector<ModuleRec *>;
    return v;
}
// The entries FindResource has handed out. LoadResource and SizeofResource test membership before
// they dereference a handle, so a stale or made-up one is refused without being read.
std::unordered_set<const ResEntry *> &g_res_handles = *new std::unordered_set<const ResEntry *>;
// Programs started by WinExec and not yet reaped.
std::vector<pid_t> g_children;

void *link_map_of_handle(void *dl) {
    void *lm = nullptr;
    if (dl && dlinfo(dl, RTLD_DI_LINKMAP, &lm) != 0)
        return nullptr;
    return lm;
}

// The address a dynamic entry of a loaded object points at: the loader
// relocates some entries in place, others keep their offset from the base.
template <typename T> const T *dyn_address(const link_map *lm, ElfW(Addr) value) {
    // A value below the load base can only be an offset. With base 0x10000, 0x3a8 becomes 0x103a8,
    // while 0x103a8 is already an address and stays.
    if (value < lm->l_addr)
        value += lm->l_addr;
    return reinterpret_cast<const T *>(value);
}

// The number of symbols of an object's dynamic symbol table, from its hash
// table (the classic one gives it; the GNU one through its last chain).
size_t dyn_symbol_count(const ElfW(Word) * hash, const uint32_t *gnu_hash) {
    // The second word of the classic table is its chain count, which equals the number of symbols.
    if (hash)
        return hash[1];
    if (!gnu_hash)
        return 0;
    // The header is four words, followed by the bloom filter in address-sized words, then the
    // buckets, then the chains. A chain slot is the symbol index less symoffset.
    uint32_t nbuckets = gnu_hash[0], symoffset = gnu_hash[1], bloom_size = gnu_hash[2];
    const ElfW(Addr) *bloom = reinterpret_cast<const ElfW(Addr) *>(gnu_hash + 4);
    const uint32_t *buckets = reinterpret_cast<const uint32_t *>(bloom + bloom_size);
    const uint32_t *chain = buckets + nbuckets;
    // Chains follow one another in symbol order, so the one that starts highest also holds the
    // last symbol.
    uint32_t last = 0;
    for (uint32_t i = 0; i < nbuckets; ++i)
        last = std::max(last, buckets[i]);
    // No bucket is filled: only the unhashed symbols below symoffset exist.
    if (last < symoffset)
        return symoffset;
    // A set lowest bit ends a chain. With symoffset 5 and last 9, an even chain[4] and an odd
    // chain[5] stop at symbol 10, giving a count of 11.
    while (!(chain[last - symoffset] & 1))
        ++last;
    return last + 1;
}

// The name of a symbol that an object defines and that equals name without
// regard to case; empty when there is none.
std::string exported_name_like(void *dl, const char *name) {
    // Walks the dynamic section in memory, as dlsym itself only matches exact spelling. The first
    // match in table order wins and is returned as the object spells it, ready for a second dlsym.
    const link_map *lm = static_cast<const link_map *>(link_map_of_handle(dl));
    if (!lm || !lm->l_ld)
        return "";
    const ElfW(Sym) *symtab = nullptr;
    const char *strtab = nullptr;
    size_t strsz = 0;
    const ElfW(Word) *hash = nullptr;
    const uint32_t *gnu_hash = nullptr;
    for (const ElfW(Dyn) *d = lm->l_ld; d->d_tag != DT_NULL; ++d) {
        switch (d->d_tag) {
        case DT_SYMTAB:
            symtab = dyn_address<ElfW(Sym)>(lm, d->d_un.d_ptr);
            break;
        case DT_STRTAB:
            strtab = dyn_address<char>(lm, d->d_un.d_ptr);
            break;
        case DT_STRSZ:
            strsz = d->d_un.d_val;
            break;
        case DT_HASH:
            hash = dyn_address<ElfW(Word)>(lm, d->d_un.d_ptr);
            break;
        case DT_GNU_HASH:
            gnu_hash = dyn_address<uint32_t>(lm, d->d_un.d_ptr);
            break;
        default:
            break;
        }
    }
    if (!symtab || !strtab)
        return "";
    size_t count = dyn_symbol_count(hash, gnu_hash);
    // Symbol 0 is the reserved null entry.
    for (size_t i = 1; i < count; ++i) {
        const ElfW(Sym) &s = symtab[i];
        // Undefined symbols are imports from other objects. The name offset is checked before it
        // is used to index the string table.
        if (s.st_shndx == SHN_UNDEF || s.st_name >= strsz)
            continue;
        int type = ELF64_ST_TYPE(s.st_info), bind = ELF64_ST_BIND(s.st_info);
        if ((type != STT_FUNC && type != STT_OBJECT) || (bind != STB_GLOBAL && bind != STB_WEAK))
            continue;
        const char *candidate = strtab + s.st_name;
        if (strcasecmp(candidate, name) == 0)
            return candidate;
    }
    return "";
}

uint16_t rd16(const uint8_t *p) {
    return (uint16_t)(p[0] | (p[1] << 8));
}
uint32_t rd32(const uint8_t *p) {
    // The top byte is widened to unsigned first; shifted as an int, a value of 0x80 or more would
    // reach the sign bit.
    return (uint32_t)(p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24));
}

// Reads the entries of a resource file, checking every length against the file.
void parse_resources(ModuleRec *m) {
    // Parsing stops at the first entry that does not fit and keeps those before it. A missing or
    // wrong header leaves the list empty.
    m->entries.clear();
    const uint8_t *d = m->res;
    size_t n = m->res_size;
    if (!d || n < sizeof(RESFILEHEADER) || std::memcmp(d, "MRES", 4) != 0 || rd16(d + 4) != RESFILE_VERSION)
        return;
    uint32_t count = rd32(d + 8);
    size_t off = sizeof(RESFILEHEADER);
    for (uint32_t i = 0; i < count; ++i) {
        // off never exceeds n, so this subtraction cannot wrap.
        if (n - off < sizeof(RESFILEENTRY))
            return;
        const uint8_t *e = d + off;
        ResEntry r;
        r.type_id = rd16(e);
        r.name_id = rd16(e + 2);
        size_t tl = rd16(e + 4), nl = rd16(e + 6);
        uint32_t size = rd32(e + 12);
        off += sizeof(RESFILEENTRY);
        // The second test runs only when both names fit, so its subtraction cannot wrap either.
        // With 20 bytes left and 8 of names, a size of 13 is refused because 12 remain.
        if (n - off < tl + nl || n - off - tl - nl < size)
            return;
        r.type_name.assign((const char *)d + off, tl);
        off += tl;
        r.name_name.assign((const char *)d + off, nl);
        off += nl;
        // Points into the registered bytes; only the names are copied.
        r.data = d + off;
        r.size = size;
        off += size;
        // Entries start on multiples of 4 from the start of the file, so 45 becomes 48. The last
        // entry may lack its padding, hence the clamp to n.
        off = (off + 3) & ~(size_t)3;
        if (off > n)
            off = n;
        m->entries.push_back(r);
    }
}

// If a link map was registered more than once, the last registration wins, because each parse
// clears the entries before it.
void attach_pending(ModuleRec *m, void *lm) {
    if (!lm)
        return;
    for (const PendingRes &p : pending_res()) {
        if (p.link_map == lm) {
            m->res = p.data;
            m->res_size = p.size;
            parse_resources(m);
        }
    }
}

// Cuts at the first dot, not the last: "/opt/Calc.v2.so" gives "CALC".
std::string module_name_of(const std::string &path) {
    size_t s = path.find_last_of('/');
    std::string base = s == std::string::npos ? path : path.substr(s + 1);
    size_t dot = base.find('.');
    if (dot != std::string::npos)
        base = base.substr(0, dot);
    return upper(base.c_str());
}

// Null until program_rec first runs; win_resource_register uses this to tell whether the program's
// record must be updated directly.
ModuleRec *g_program = nullptr;

ModuleRec *program_rec() {
    if (g_program)
        return g_program;
    g_program = new ModuleRec;
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink does not terminate the buffer, so the string is built from the returned length.
    g_program->path = n > 0 ? std::string(buf, (size_t)n) : std::string("program");
    g_program->name = module_name_of(g_program->path);
    g_program->is_program = true;
    g_program->usage = 1;
    void *self = dlopen(nullptr, RTLD_NOW);
    // dlopen with a null name yields the main program, whose link map is the key of its
    // registrations.
    attach_pending(g_program, link_map_of_handle(self));
    modules().push_back(g_program);
    return g_program;
}

std::string program_dir() {
    return path_dir_of(program_rec()->path);
}

// Finds the Linux file of a library or program name; *error gets the DOS
// error code when there is none.
std::string find_module_file(const char *name, bool library, int *error) {
    // The program's own directory comes first, ahead of the PATH directories.
    std::vector<std::string> dirs{program_dir()};
    std::string n = name;
    bool bare = n.find_first_of("\\/:") == std::string::npos;
    if (!library && bare) {
        // Bare program names are also looked for along PATH.
        const char *path = getenv("PATH");
        std::string all = path ? path : "";
        size_t i = 0;
        // Running up to and including the end handles the last directory, which has no colon after
        // it. Empty pieces are skipped.
        while (i <= all.size()) {
            size_t j = all.find(':', i);
            if (j == std::string::npos)
                j = all.size();
            if (j > i)
                dirs.push_back(all.substr(i, j - i));
            i = j + 1;
        }
    }
    std::string found = path_find_file(n.c_str(), dirs.data(), (int)dirs.size(), error);
    size_t slash = n.find_last_of("\\/");
    std::string base = slash == std::string::npos ? n : n.substr(slash + 1);
    // Only error 2, file not found, leads to a second try; another error is passed on as it is.
    if (found.empty() && *error == 2 && library && base.find('.') == std::string::npos) {
        // Windows adds ".DLL" to a name without an extension.
        found = path_find_file((n + ".DLL").c_str(), dirs.data(), (int)dirs.size(), error);
    }
    // The length test keeps a bare ".EXE" from being cut down to an empty name.
    if (found.empty() && *error == 2 && !library && base.size() > 4 &&
        strcasecmp(base.c_str() + base.size() - 4, ".EXE") == 0) {
        // A program named with ".EXE" is a Linux program without the extension.
        found = path_find_file(n.substr(0, n.size() - 4).c_str(), dirs.data(), (int)dirs.size(), error);
    }
    return found;
}

} // namespace

// Compares the handle with the known records and never follows it, so a freed handle or an error
// code from LoadLibrary gives null. program_rec runs first so that the program is in the list.
Module *module_from(HINSTANCE h) {
    if (!h)
        return nullptr;
    program_rec();
    for (ModuleRec *m : modules())
        if ((HINSTANCE)m == h)
            return m;
    return nullptr;
}

Module *module_program(void) {
    return program_rec();
}

// Brings the spellings of a name to one key: the integer 5 and the string "#5" both become "#5",
// other names go through upper.
std::string res_name_key(LPCSTR name) {
    if (IS_INTRESOURCE(name))
        return "#" + std::to_string((unsigned)(uintptr_t)name);
    if (name[0] == '#')
        return "#" + std::to_string(std::strtoul(name + 1, nullptr, 10));
    return upper(name);
}

// A null instance means the program. The entry returned belongs to the module and is gone after
// its last FreeLibrary.
const ResEntry *resource_find(HINSTANCE inst, LPCSTR name, LPCSTR type) {
    ModuleRec *m = (ModuleRec *)module_from(inst ? inst : (HINSTANCE)program_rec());
    if (!m || !name || !type)
        return nullptr;
    std::string nk = res_name_key(name), tk = res_name_key(type);
    for (const ResEntry &e : m->entries) {
        // An id of 0 marks an entry that is identified by its string instead.
        std::string ek = e.name_id ? "#" + std::to_string(e.name_id) : e.name_name;
        std::string et = e.type_id ? "#" + std::to_string(e.type_id) : e.type_name;
        if (ek == nk && et == tk)
            return &e;
    }
    return nullptr;
}

bool resource_bytes(HINSTANCE inst, LPCSTR name, LPCSTR type, std::vector<uint8_t> *out) {
    const ResEntry *e = resource_find(inst, name, type);
    if (!e)
        return false;
    out->assign(e->data, e->data + e->size);
    return true;
}

} // namespace win

using namespace win;

extern "C" {

// anchor must be an address inside the registering module, since dladdr1 finds the owner from it.
// The data pointer is kept, not copied.
void win_resource_register(const void *anchor, const uint8_t *data, size_t size) {
    Dl_info info{};
    void *lm = nullptr;
    if (!dladdr1(anchor, &info, &lm, RTLD_DL_LINKMAP) || !lm)
        return;
    if (size > RESFILE_MAX_SIZE)
        return;
    pending_res().push_back({lm, data, size});
    // The program registers before its first call; a module loaded later
    // registers while dlopen runs, and LoadLibrary attaches it.
    if (g_program && link_map_of_handle(dlopen(nullptr, RTLD_NOW)) == lm) {
        g_program->res = data;
        g_program->res_size = size;
        parse_resources(g_program);
    }
}

// Failure is reported as a small error number cast to a handle, not as null, so callers must
// compare the value.
HINSTANCE LoadLibrary(LPCSTR name) {
    if (!name || !*name)
        return (HINSTANCE)(uintptr_t)WIN_ERR_FILE_NOT_FOUND;
    int error = 0;
    std::string file = find_module_file(name, true, &error);
    if (file.empty())
        return (HINSTANCE)(uintptr_t)(error == 3 ? WIN_ERR_PATH_NOT_FOUND : WIN_ERR_FILE_NOT_FOUND);
    char real[4096];
    // Resolving links lets different routes to one file share a single record.
    if (realpath(file.c_str(), real))
        file = real;
    program_rec();
    for (ModuleRec *m : modules()) {
        if (!m->is_program && m->path == file) {
            // A repeated load only raises the count and skips dlopen, which is why FreeLibrary
            // closes the library just once.
            m->usage++;
            return (HINSTANCE)m;
        }
    }
    void *dl = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl)
        return (HINSTANCE)(uintptr_t)WIN_ERR_BAD_FORMAT;
    ModuleRec *m = new ModuleRec;
    m->path = file;
    m->name = module_name_of(file);
    m->dl = dl;
    m->usage = 1;
    // Must follow dlopen, as the library's registration happens while that call runs.
    attach_pending(m, link_map_of_handle(dl));
    modules().push_back(m);
    return (HINSTANCE)m;
}

void FreeLibrary(HINSTANCE module) {
    ModuleRec *m = (ModuleRec *)module_from(module);
    if (!m || m->is_program)
        return;
    if (--m->usage > 0)
        return;
    auto &v = modules();
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] == m)
            v.erase(v.begin() + (long)i);
    // The link map has to be fetched before dlclose. Resource handles and registrations are
    // dropped too: their memory goes away, and a later library could be given the same link map
    // address.
    void *lm = link_map_of_handle(m->dl);
    for (const ResEntry &e : m->entries)
        g_res_handles.erase(&e);
    auto &p = pending_res();
    for (size_t i = p.size(); i-- > 0;)
        if (p[i].link_map == lm)
            p.erase(p.begin() + (long)i);
    dlclose(m->dl);
    delete m;
}

// Numeric ordinals give null, as does a handle that is not in the list. A null module searches the
// global scope, which libraries opened here with RTLD_LOCAL do not join.
FARPROC GetProcAddress(HINSTANCE module, LPCSTR name) {
    if (!name || IS_INTRESOURCE(name))
        return nullptr;
    Module *m = module_from(module);
    void *sym = nullptr;
    if (!module || (m && m->is_program)) {
        sym = dlsym(RTLD_DEFAULT, name);
    } else if (m) {
        // Exported names are matched without regard to case, the exact
        // spelling first.
        sym = dlsym(m->dl, name);
        if (!sym) {
            std::string exported = exported_name_like(m->dl, name);
            if (!exported.empty())
                sym = dlsym(m->dl, exported.c_str());
        }
    }
    FARPROC proc = nullptr;
    static_assert(sizeof(proc) == sizeof(sym), "procedure addresses are data-pointer wide");
    // Copying the bits avoids a direct cast from a data pointer to a function pointer.
    std::memcpy(&proc, &sym, sizeof proc);
    return proc;
}

// Does not raise the usage count. Path extensions are dropped on both sides, so "calc.dll" finds
// "CALC".
HMODULE GetModuleHandle(LPCSTR name) {
    ModuleRec *prog = program_rec();
    if (!name)
        return (HMODULE)prog;
    std::string key = module_name_of(upper(name));
    for (ModuleRec *m : modules())
        if (m->name == key)
            return (HMODULE)m;
    return nullptr;
}

int GetModuleFileName(HINSTANCE module, LPSTR out, int size) {
    Module *m = module ? module_from(module) : module_program();
    if (!m || !out || size <= 0)
        return 0;
    std::string dos = path_linux_to_dos(m->path);
    // Leaves room for the terminator: with size 8, a path of 11 characters is cut to 7, and 7 is
    // returned.
    int n = (int)std::min(dos.size(), (size_t)size - 1);
    std::memcpy(out, dos.data(), (size_t)n);
    out[n] = 0;
    return n;
}

int GetModuleUsage(HINSTANCE module) {
    Module *m = module_from(module);
    return m ? m->usage : 0;
}

// The procedure itself is returned and nothing is allocated, so FreeProcInstance has nothing to
// release.
FARPROC MakeProcInstance(FARPROC proc, HINSTANCE) {
    return proc;
}
void FreeProcInstance(FARPROC) {}

UINT WinExec(LPCSTR commandLine, UINT) {
    // Reap programs that have ended since the last start.
    for (size_t i = g_children.size(); i-- > 0;) {
        int st = 0;
        if (waitpid(g_children[i], &st, WNOHANG) == g_children[i])
            g_children.erase(g_children.begin() + (long)i);
    }
    if (!commandLine)
        return WIN_ERR_FILE_NOT_FOUND;
    std::vector<std::string> words;
    std::string cur;
    // in_word is kept apart from cur so that "" still counts as an empty argument. Quotes may also
    // open inside a word: a"b c"d gives the one word ab cd.
    bool in_word = false, quoted = false;
    for (const char *p = commandLine;; ++p) {
        char c = *p;
        if (c == 0 || (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n'))) {
            if (in_word)
                words.push_back(cur);
            cur.clear();
            in_word = false;
            if (c == 0)
                break;
            continue;
        }
        if (c == '"') {
            quoted = !quoted;
            in_word = true;
            continue;
        }
        cur += c;
        in_word = true;
    }
    if (words.empty())
        return WIN_ERR_FILE_NOT_FOUND;
    int error = 0;
    std::string file = find_module_file(words[0].c_str(), false, &error);
    if (file.empty())
        return error == 3 ? WIN_ERR_PATH_NOT_FOUND : WIN_ERR_FILE_NOT_FOUND;
    if (access(file.c_str(), X_OK) != 0)
        return WIN_ERR_BAD_FORMAT;
    std::vector<char *> argv;
    // argv points into file and words, so neither may change before posix_spawn returns. The first
    // argument is the path found, not the word typed.
    argv.push_back(const_cast<char *>(file.c_str()));
    for (size_t i = 1; i < words.size(); ++i)
        argv.push_back(const_cast<char *>(words[i].c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, file.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return WIN_ERR_BAD_FORMAT;
    g_children.push_back(pid);
    // Any value above 31 is success; the low word of the process id, kept above 31.
    UINT h = (UINT)(pid & 0x7FFF);
    // Process id 32773 masks to 5 and is returned as 37.
    return h < 32 ? h + 32 : h;
}

// Blocks until the started programs end and returns how many were reaped here. The list is then
// emptied, so an immediate second call returns 0.
int win_wait_programs(void) {
    int n = 0;
    for (pid_t pid : g_children) {
        int st = 0;
        if (waitpid(pid, &st, 0) == pid)
            ++n;
    }
    g_children.clear();
    return n;
}

// The mode is only stored and handed back by the next call; the first call returns 0.
UINT SetErrorMode(UINT mode) {
    static UINT g_mode = 0;
    UINT old = g_mode;
    g_mode = mode;
    return old;
}

DWORD GetVersion(void) {
    return 0x05000A03;
}
DWORD GetWinFlags(void) {
    return WF_PMODE | WF_CPU386 | WF_ENHANCED | WF_80x87;
}
void Yield(void) {}
HTASK GetCurrentTask(void) {
    return (HTASK)(uintptr_t)1;
}
// _exit ends the process at once, without running exit handlers or static destructors.
void FatalExit(int code) {
    _exit(code);
}
void OutputDebugString(LPCSTR) {}

// ---- Resources ----

HRSRC FindResource(HINSTANCE instance, LPCSTR name, LPCSTR type) {
    const ResEntry *e = resource_find(instance, name, type);
    if (e)
        g_res_handles.insert(e);
    return (HRSRC)e;
}

// Accepts only handles from FindResource. An empty resource still gets a block of one byte, so
// that null keeps meaning failure.
HGLOBAL LoadResource(HINSTANCE, HRSRC res) {
    const ResEntry *e = (const ResEntry *)res;
    if (!e || !g_res_handles.count(e))
        return nullptr;
    // Each load is the caller's own copy, which it may change in place.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, e->size ? e->size : 1);
    if (!h)
        return nullptr;
    void *p = GlobalLock(h);
    if (e->size)
        std::memcpy(p, e->data, e->size);
    GlobalUnlock(h);
    return h;
}

LPVOID LockResource(HGLOBAL res) {
    return GlobalLock(res);
}
BOOL UnlockResource(HGLOBAL res) {
    return GlobalUnlock(res);
}
// GlobalFree returns null on success, so FALSE here means that the block was freed.
BOOL FreeResource(HGLOBAL res) {
    return GlobalFree(res) == nullptr ? FALSE : TRUE;
}

DWORD SizeofResource(HINSTANCE, HRSRC res) {
    const ResEntry *e = (const ResEntry *)res;
    return e && g_res_handles.count(e) ? e->size : 0;
}

// Strings are stored in blocks of 16, numbered from 1. Id 37 is in block (37 >> 4) + 1 = 3, after
// 37 & 15 = 5 others. Each is a length byte followed by its characters, without a terminator. A
// missing string and an empty one both return 0.
int LoadString(HINSTANCE instance, UINT id, LPSTR out, int size) {
    if (!out || size <= 0)
        return 0;
    out[0] = 0;
    const ResEntry *e = resource_find(instance, MAKEINTRESOURCE((id >> 4) + 1), RT_STRING);
    if (!e)
        return 0;
    const uint8_t *p = e->data, *end = e->data + e->size;
    for (UINT i = 0; i < (id & 15); ++i) {
        if (p >= end)
            return 0;
        p += 1 + *p;
    }
    if (p >= end)
        return 0;
    size_t len = *p++;
    // The stored length is checked against the bytes left before anything is copied.
    if ((size_t)(end - p) < len)
        return 0;
    size_t n = std::min(len, (size_t)size - 1);
    std::memcpy(out, p, n);
    out[n] = 0;
    return (int)n;
}

} // extern "C"
