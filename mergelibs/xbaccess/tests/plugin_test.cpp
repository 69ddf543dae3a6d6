// The driver loaded the way the database-access library loads it.
#include "xbaccess/xbaccess.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>

namespace {

// Holds the loaded driver for one test. Function pointers taken from it are valid only while the
// Plugin lives, since its destructor unloads the library.
struct Plugin {
    // RTLD_NOW resolves all functions at load time, so an unresolved one fails here and not in the
    // middle of a call; RTLD_LOCAL keeps the driver's symbols out of the global scope, so they are
    // reached through this handle.
    void *handle =
        dlopen((std::string(MIRVO_DIST_DIR) + "/" + XBACCESS_FILE_NAME).c_str(), RTLD_NOW | RTLD_LOCAL);
    ~Plugin() {
        if (handle != nullptr)
            dlclose(handle);
    }
    // F is a function type, given as decltype of the header's declaration. That takes the
    // signature without referring to the symbol, so the test need not link against the driver.
    // Nothing checks that name and F belong together, and a missing name gives null.
    template <typename F> F *get(const char *name) { return reinterpret_cast<F *>(dlsym(handle, name)); }
};

TEST(XbasePlugin, EveryExportIsFoundByName) {
    Plugin p;
    // Has to stop the test: on glibc a null handle means the default search scope, so dlsym would
    // look outside the driver. dlerror is called only when the check fails.
    ASSERT_NE(p.handle, nullptr) << dlerror();
    // The names are written out by hand, so an export added to the header must be added here too.
    // EXPECT lets one run report every missing name.
    for (const char *name : {"DB_GETINFO",
                             "DB_INIT",
                             "DB_EXIT",
                             "DB_LOADSTRING",
                             "DB_TBLOPEN",
                             "DB_TBLCLOSE",
                             "DB_TBLNRECS",
                             "DB_TBLCREATE",
                             "DB_RECBUFOPEN",
                             "DB_RECBUFCLOSE",
                             "DB_RECBUFEMPTY",
                             "DB_RECBUFCOPY",
                             "DB_RECGET",
                             "DB_RECUPDATE",
                             "DB_RECAPPEND",
                             "DB_RECFIRST",
                             "DB_RECLAST",
                             "DB_RECNEXT",
                             "DB_RECPREV",
                             "DB_RECGOTO",
                             "DB_RECNFLDS",
                             "DB_RECNUM",
                             "DB_FLDGETNAME",
                             "DB_FLDGETLENGTH",
                             "DB_FLDGETTYPE",
                             "DB_FLDGETHANDLE",
                             "DB_FLDBLANK",
                             "DB_FLDPUTBLANK",
                             "DB_FLDGET",
                             "DB_FLDPUT",
                             "DB_FLDGETBYTE",
                             "DB_NETTBLLOCK",
                             "DB_NETTBLUNLOCK",
                             "DB_NETRECLOCK",
                             "DB_NETRECUNLOCK",
                             "DB_NETRECLOCKED",
                             "DB_NETERRUSER",
                             "DB_NETUSERNAME",
                             "DB_RECINSERT",
                             "DB_RECDELETE",
                             "DB_FLDPUTBYTE",
                             "DB_FLDFIND",
                             "DB_RECSEARCH",
                             "DB_FLDGETBLOBLENGTH",
                             "DB_INDEXCREATE",
                             "DB_INDEXDELETE",
                             "DB_TBLCOPY",
                             "DB_TBLADD",
                             "WEP"})
        EXPECT_NE(dlsym(p.handle, name), nullptr) << name;
}

TEST(XbasePlugin, InfoStringsAndUnsupportedEntries) {
    Plugin p;
    ASSERT_NE(p.handle, nullptr) << dlerror();
    // The expected text takes 19 characters and a NUL, within the 32 bytes of DB_INFOTEXT.
    char text[DB_INFOTEXT];
    WORD w1 = 0, version = 0, w2 = 0;
    // ASSERT, because text is uninitialised and must not be compared if the call failed.
    ASSERT_EQ(p.get<decltype(DB_GETINFO)>("DB_GETINFO")(nullptr, text, &w1, &version, &w2), 0);
    EXPECT_STREQ(text, "xBase (*.DBF)|*.dbf");
    EXPECT_EQ(w1, 1);
    EXPECT_EQ(w2, 1);
    // Literal numbers here and below, not the header's macros, so a changed macro value shows up
    // as a failure.
    EXPECT_EQ(version, 769);
    auto load = p.get<decltype(DB_LOADSTRING)>("DB_LOADSTRING");
    char s[256];
    struct {
        WORD id;
        const char *text;
    } strings[] = {{257, "Table corrupted or not xBase compatible"},   {258, "Failed to update table header"},
                   {259, "Failed to create table - Disk may be full"}, {260, "Failed to update table record"},
                   {261, "Failed to add record - Disk may be full"},   {300, ""}};
    // The unknown id 300 comes last, while s still holds the text of 261; it passes only if the
    // driver writes an empty string for an id it does not know.
    for (const auto &c : strings) {
        load(c.id, s, sizeof s);
        EXPECT_STREQ(s, c.text);
    }
    // Null handles are enough, as these entries are expected to answer DB_ENOTSUPP whatever they
    // are given.
    EXPECT_EQ(p.get<decltype(DB_RECINSERT)>("DB_RECINSERT")(nullptr, nullptr), 255);
    EXPECT_EQ(p.get<decltype(DB_FLDFIND)>("DB_FLDFIND")(nullptr, "k", 1, 1), 255);
    EXPECT_EQ(p.get<decltype(DB_TBLADD)>("DB_TBLADD")(nullptr, nullptr), 255);
    void *lock = nullptr;
    // The token is opaque: the test asks only that it is non-null and hands it back to the unlock
    // below.
    ASSERT_EQ(p.get<decltype(DB_NETRECLOCK)>("DB_NETRECLOCK")(0, 0, &lock), 0);
    EXPECT_NE(lock, nullptr);
    // Starts at 9 so that the 0 checked below must have been written by the driver. The flag is
    // expected to be 0 even while the lock token is held.
    WORD locked = 9;
    EXPECT_EQ(p.get<decltype(DB_NETRECLOCKED)>("DB_NETRECLOCKED")(0, 0, &locked), 0);
    EXPECT_EQ(locked, 0);
    EXPECT_EQ(p.get<decltype(DB_NETRECUNLOCK)>("DB_NETRECUNLOCK")(0, 0, lock), 0);
}

} // namespace
