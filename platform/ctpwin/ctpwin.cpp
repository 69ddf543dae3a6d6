// The numbered-file calls of the index library over its keyed files.
#include "ctpwin/ctpwin.h"

#include "ctpwin/keyfile.h"

#include <cstring>
#include <vector>

namespace {

// A filled slot owns its open file until CtpCloseFile frees it and empties the slot; null means
// the number is free.
struct CtpInstance {
    uint32_t handle = 0;
    bool started = false;
    CtpKeyFile *files[CTP_MAX_FILES] = {};
};

CtpInstance ctp;

// Null stands both for a number out of range and for one with no open file, so callers need a
// single check.
CtpKeyFile *slot(int16_t file) {
    if (file < 0 || file >= CTP_MAX_FILES)
        return nullptr;
    return ctp.files[file];
}

} // namespace

extern "C" {

uint32_t CtpRegister(void) {
    if (!ctp.handle)
        ctp.handle = 0x43540001u;
    return ctp.handle;
}

int16_t CtpActivate(uint32_t instance) {
    // Before CtpRegister the handle is 0, so without the second test an instance of 0 would pass.
    return instance == ctp.handle && instance ? CTP_OK : CTP_ERR_NOT_ACTIVE;
}

int16_t CtpStartEngine(int16_t, int16_t, int16_t) {
    if (!ctp.handle)
        return CTP_ERR_NOT_ACTIVE;
    ctp.started = true;
    return CTP_OK;
}

int16_t CtpStopEngine(void) {
    // Every number is tried; the error that an empty slot answers is ignored.
    for (int16_t i = 0; i < CTP_MAX_FILES; i++)
        CtpCloseFile(i, 0);
    ctp.started = false;
    return CTP_OK;
}

int16_t CtpOpenFile(int16_t file, const char *path, int16_t mode) {
    // The range is checked here and not through slot(), whose null could not tell a bad number
    // from a free one.
    if (file < 0 || file >= CTP_MAX_FILES)
        return CTP_ERR_FILE_NUMBER;
    if (ctp.files[file])
        return CTP_ERR_IN_USE;
    if (!path)
        return CTP_ERR_OPEN;
    CtpKeyFile *f = nullptr;
    int16_t r = ctp_kf_open(path, (mode & CTP_OPEN_WRITE) != 0, &f);
    if (r != CTP_OK)
        return r;
    ctp.files[file] = f;
    return CTP_OK;
}

int16_t CtpCloseFile(int16_t file, int16_t) {
    CtpKeyFile *f = slot(file);
    if (!f)
        return CTP_ERR_FILE_NUMBER;
    ctp_kf_close(f);
    ctp.files[file] = nullptr;
    return CTP_OK;
}

int16_t CtpKeyOffset(int16_t index_file, int16_t key_number) {
    CtpKeyFile *f = slot(index_file);
    if (!f || ctp_kf_kind(f) != CTP_KIND_INDEX || key_number != 1)
        return -1;
    // A data record starts with the padded key, so the key length is also where the translation
    // begins.
    return (int16_t)ctp_kf_key_length(f);
}

int32_t CtpFindKey(int16_t index_file, const void *key) {
    CtpKeyFile *f = slot(index_file);
    if (!f || !key || ctp_kf_kind(f) != CTP_KIND_INDEX)
        return 0;
    // The index compares whole keys of the full length. With length 8, "beta" becomes four letters
    // and four zero bytes, and a longer key is cut after 8.
    std::vector<uint8_t> padded(ctp_kf_key_length(f), 0);
    const uint8_t *k = (const uint8_t *)key;
    for (size_t i = 0; i < padded.size() && k[i]; i++)
        padded[i] = k[i];
    return ctp_kf_find(f, padded.data());
}

int16_t CtpReadRecord(int16_t data_file, int32_t position, void *buffer) {
    CtpKeyFile *f = slot(data_file);
    if (!f || !buffer || ctp_kf_kind(f) != CTP_KIND_DATA)
        return CTP_ERR_FILE_NUMBER;
    return ctp_kf_read(f, position, (uint8_t *)buffer);
}

int16_t CtpRecordLength(int16_t data_file) {
    CtpKeyFile *f = slot(data_file);
    return f ? (int16_t)ctp_kf_record_length(f) : 0;
}

} // extern "C"
