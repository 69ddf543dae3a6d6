// Dictionary lookups over the keyed files of the index library.
#include "qrn1dm/qrn1dm.h"

#include "ctpwin/keyfile.h"

#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct Dictionary {
    CtpKeyFile *index = nullptr;
    CtpKeyFile *data = nullptr;
};

struct Manager {
    uint32_t handle = 0;
    std::string directory;                  // with its separator
    std::map<std::string, Dictionary> open; // by upper-case name; failed opens kept as empty
    std::vector<uint8_t> record;
    std::string answer;
};

// There is only one manager at a time; the handle merely tells the current opening from an earlier
// one.
Manager dm;
uint32_t next_handle = 0x444D0001u;

// Clearing the map also forgets the failed opens, so those dictionaries are tried again at the
// next lookup.
void close_all() {
    for (auto &[name, d] : dm.open) {
        ctp_kf_close(d.index);
        ctp_kf_close(d.data);
    }
    dm.open.clear();
}

// Opens a pair at its first use and keeps it. The pointer stays valid until close_all, as a
// std::map does not move its elements.
Dictionary *dictionary(const std::string &name) {
    auto it = dm.open.find(name);
    if (it != dm.open.end())
        return it->second.index ? &it->second : nullptr;
    Dictionary d;
    std::string base = dm.directory + name;
    // The key lengths must agree, because DmLookup builds the key by the index's length and skips
    // as many bytes in the data record.
    if (ctp_kf_open((base + ".DIX").c_str(), 0, &d.index) != 0 ||
        ctp_kf_open((base + ".DIC").c_str(), 0, &d.data) != 0 || ctp_kf_kind(d.index) != CTP_KIND_INDEX ||
        ctp_kf_kind(d.data) != CTP_KIND_DATA || ctp_kf_key_length(d.index) != ctp_kf_key_length(d.data)) {
        ctp_kf_close(d.index);
        ctp_kf_close(d.data);
        d = Dictionary{};
    }
    dm.open[name] = d;
    return d.index ? &dm.open[name] : nullptr;
}

} // namespace

extern "C" {

uint32_t DmOpen(uint32_t, const char *directory, void *) {
    // Opening again closes the former manager, so its handle stops working even if the new
    // directory is refused.
    DmClose(dm.handle);
    if (!directory || !*directory)
        return 0;
    std::string dir = directory;
    // A backslash or a drive letter marks a DOS path: "C:DICT" gets a backslash, "/tmp/d" a slash.
    char sep = (dir.find('\\') != std::string::npos || (dir.size() > 1 && dir[1] == ':')) ? '\\' : '/';
    if (dir.back() != '\\' && dir.back() != '/')
        dir += sep;
    dm.directory = dir;
    dm.handle = next_handle++;
    return dm.handle;
}

void DmClose(uint32_t manager) {
    if (!manager || manager != dm.handle)
        return;
    close_all();
    dm.handle = 0;
    dm.directory.clear();
}

const char *DmLookup(uint32_t manager, const char *key, const char *names) {
    if (!manager || manager != dm.handle || !key || !names)
        return nullptr;
    const char *p = names;
    while (*p) {
        while (*p == ' ' || *p == ',' || *p == ';')
            p++;
        const char *start = p;
        while (*p && *p != ' ' && *p != ',' && *p != ';')
            p++;
        std::string name(start, (size_t)(p - start));
        // "STATES.DIC" becomes "STATES"; without a dot, find gives npos and the whole name stays.
        name = name.substr(0, name.find('.'));
        if (name.empty() || name.size() > 8)
            continue;
        for (char &c : name)
            c = (char)toupper((unsigned char)c);
        Dictionary *d = dictionary(name);
        if (!d)
            continue;
        uint16_t klen = ctp_kf_key_length(d->index);
        // Keys are padded with zeros to the fixed length, "ny" with six of them for a length of 8;
        // longer keys are cut.
        std::vector<uint8_t> k(klen, 0);
        for (size_t i = 0; i < klen && key[i]; i++)
            k[i] = (uint8_t)key[i];
        int32_t pos = ctp_kf_find(d->index, k.data());
        if (!pos)
            continue;
        // The extra zero byte ends the text even when it fills the record.
        dm.record.assign((size_t)ctp_kf_record_length(d->data) + 1, 0);
        if (ctp_kf_read(d->data, pos, dm.record.data()) != 0)
            continue;
        // The record begins with its key, and the translation follows.
        dm.answer = (const char *)dm.record.data() + klen;
        return dm.answer.c_str();
    }
    return nullptr;
}

} // extern "C"

extern "C" void DmReset(void) {
    close_all();
}
