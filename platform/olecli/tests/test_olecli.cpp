// The object-linking library as its client sees it: the registration
// database, objects from the clipboard (and the picture alone when the
// class's server is gone), the stream form, servers that edit, update,
// hang or are slow, and the release that ends each wait.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ole_test_kit.h"
#include "olecli/olecli.h"
#include "olecli/shellreg.h"
#include "win/headless.h"
#include "win/windows.h"

namespace fs = std::filesystem;

namespace {

// A stream in memory. base has to stay the first member, because the callbacks get a pointer to it
// and cast that back to the whole Memory.
struct Memory {
    OLESTREAM base;
    std::vector<uint8_t> bytes;
    size_t pos = 0;
};
uint32_t mem_get(OLESTREAM *s, void *p, uint32_t n) {
    auto *m = reinterpret_cast<Memory *>(s);
    // Gives all n bytes or none: a short read returns 0 and leaves pos where it was, so a cut
    // stream shows up as a failed read.
    if (m->bytes.size() - m->pos < n)
        return 0;
    std::memcpy(p, m->bytes.data() + m->pos, n);
    m->pos += n;
    return n;
}
uint32_t mem_put(OLESTREAM *s, const void *p, uint32_t n) {
    auto *m = reinterpret_cast<Memory *>(s);
    // Appends at the end whatever pos is; reading and writing do not share a position.
    m->bytes.insert(m->bytes.end(), static_cast<const uint8_t *>(p), static_cast<const uint8_t *>(p) + n);
    return n;
}
const OLESTREAMVTBL kMemory = {mem_get, mem_put};

// The notes in the order they arrived. It is global because the callback has no pointer to the
// fixture; SetUp empties it for each test.
std::vector<int> g_notes;
int callback(OLECLIENT *, int note, LHOBJECT) {
    g_notes.push_back(note);
    return 0;
}
const OLECLIENTVTBL kClient = {callback};

// Gives each test its own directory for the registrations, the server's log, the source document
// and the bundles, with the test server registered and a client document open.
class OleLibrary : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/olecli_XXXXXX";
        dir = mkdtemp(tmpl);
        // The directories must be set before register_server, or the registration would not land
        // in this test's directory.
        setenv("MIRVO_WINDIR", dir.c_str(), 1);
        setenv("TMPDIR", dir.c_str(), 1);
        setenv("OLE_TEST_LOG", (dir + "/server.log").c_str(), 1);
        // Tests set these two for the whole process and do not clear them, so a slow or hung
        // server would otherwise carry over into the next test.
        unsetenv("OLE_TEST_HANG");
        unsetenv("OLE_TEST_DELAY_MS");
        win_headless_reset();
        g_notes.clear();
        client.lpvtbl = &kClient;
        ASSERT_EQ(OleRegisterClientDoc("LMWinClass", "C:\\UNTITLED.CHP", 0, &doc), OLE_OK);
        register_server(OLE_TEST_SERVER);
        source = dir + "/shape.txt";
        // The first word gives the picture its colour. The server strips the line break, so the
        // native data read "red circle".
        write(source, "red circle\n");
    }
    void TearDown() override {
        // The document is revoked before its directory is removed.
        OleRevokeClientDoc(doc);
        win_headless_reset();
        fs::remove_all(dir);
    }
    void register_server(const std::string &program) {
        // Writes over an earlier registration of the same key, which lets a test point the class
        // at another program halfway through.
        ASSERT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "MirvoTestShape\\protocol\\StdFileEditing\\server", REG_SZ,
                              program.c_str(), 0),
                  ERROR_SUCCESS);
    }
    static void write(const std::string &path, const std::string &text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    // What the test server's Copy puts on the clipboard.
    void copy_from_server(bool with_native = true) {
        std::string bundle = dir + "/copy.bin";
        // Runs the real server program, so the link block and the data come from its own Copy. The
        // link names the document by the path in source, as no -doc is given.
        std::string cmd = std::string(OLE_TEST_SERVER) + " -copy " + bundle + " -item circle " + source;
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::vector<uint8_t> link;
        OLEXCHANGE x;
        ASSERT_TRUE(ole_test::read_bundle(bundle, &link, &x));
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        // Copies the bytes into a movable global block and returns it unlocked, ready to be handed
        // over.
        auto block = [](const std::vector<uint8_t> &b) {
            HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, b.size());
            std::memcpy(GlobalLock(h), b.data(), b.size());
            GlobalUnlock(h);
            return h;
        };
        // The two formats carry the same bytes but need a block each, since the clipboard takes
        // ownership of every handle it is given.
        SetClipboardData(RegisterClipboardFormat("OwnerLink"), block(link));
        SetClipboardData(RegisterClipboardFormat("ObjectLink"), block(link));
        if (with_native)
            SetClipboardData(RegisterClipboardFormat("Native"), block(x.native));
        // The picture format is a block holding a METAFILEPICT, which in turn holds the metafile's
        // handle; the extents come from the exchange data, 2000 by 1000.
        HGLOBAL pict = GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT));
        auto *p = static_cast<METAFILEPICT *>(GlobalLock(pict));
        *p = METAFILEPICT{MM_ANISOTROPIC, x.width, x.height, SetMetaFileBits(block(x.metafile))};
        GlobalUnlock(pict);
        SetClipboardData(CF_METAFILEPICT, pict);
        CloseClipboard();
    }
    LHOBJECT create(bool link, const char *protocol, OLESTATUS *status) {
        // Stays 0 when the library makes no object, which tests use as the sign of failure next to
        // *status.
        LHOBJECT o = 0;
        EXPECT_TRUE(OpenClipboard(nullptr));
        *status = link ? OleCreateLinkFromClip(protocol, &client, doc, "shape", &o, OLERENDER_DRAW, 0)
                       : OleCreateFromClip(protocol, &client, doc, "shape", &o, OLERENDER_DRAW, 0);
        CloseClipboard();
        return o;
    }
    // Waits (on the real clock) for the release of an operation.
    bool released(LHOBJECT o) {
        // Asks up to 1000 times with 5 ms between, so it gives up after at least 5 seconds instead
        // of blocking the run on a server that never ends.
        for (int i = 0; i < 1000; i++) {
            if (OleQueryReleaseStatus(o) == OLE_OK)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    std::string native_of(LHOBJECT o) {
        HANDLE h = nullptr;
        // A failed call gives an empty string, so a comparison with the expected text fails
        // instead of reading a null handle.
        if (OleGetData(o, RegisterClipboardFormat("Native"), &h) != OLE_OK)
            return {};
        return std::string(static_cast<const char *>(GlobalLock(h)), GlobalSize(h));
    }
    // The server appends one line of arguments per start, so this shows how the library called it.
    // The -copy start is in it too, hence the tests search for a part of the text.
    std::string log() {
        std::ifstream in(dir + "/server.log");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::string dir, source;
    LHCLIENTDOC doc = 0;
    OLECLIENT client{};
};

TEST_F(OleLibrary, TheRegistrationDatabaseKeepsKeysAndValuesInTheWindowsDirectory) {
    HKEY key = 0;
    // Spelled in another case than it was registered, to show that lookups ignore case.
    ASSERT_EQ(RegOpenKey(HKEY_CLASSES_ROOT, "mirvotestshape\\PROTOCOL", &key), ERROR_SUCCESS);
    char name[64];
    ASSERT_EQ(RegEnumKey(key, 0, name, sizeof name), ERROR_SUCCESS);
    EXPECT_STREQ(name, "StdFileEditing");
    // "server" lies one level below StdFileEditing, so it does not count as a second subkey here.
    EXPECT_EQ(RegEnumKey(key, 1, name, sizeof name), ERROR_BADKEY);
    char value[256];
    LONG size = sizeof value;
    ASSERT_EQ(RegQueryValue(key, "StdFileEditing\\server", value, &size), ERROR_SUCCESS);
    EXPECT_STREQ(value, OLE_TEST_SERVER);
    // The size reported includes the closing zero.
    EXPECT_EQ(size, (LONG)std::strlen(OLE_TEST_SERVER) + 1);
    RegCloseKey(key);
    EXPECT_NE(RegOpenKey(HKEY_CLASSES_ROOT, "NoSuchClass", &key), ERROR_SUCCESS);
    // Names that would break the file's lines are refused.
    EXPECT_NE(RegSetValue(HKEY_CLASSES_ROOT, "Bad = Key", REG_SZ, "x", 0), ERROR_SUCCESS);
    EXPECT_NE(RegSetValue(HKEY_CLASSES_ROOT, "Good", REG_SZ, "two\nlines", 0), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, "MirvoTestShape"), ERROR_SUCCESS);
    // The subkey was never deleted by name; it must have gone with its parent.
    EXPECT_NE(RegOpenKey(HKEY_CLASSES_ROOT, "MirvoTestShape\\protocol", &key), ERROR_SUCCESS);
    // Deleting the last class writes an empty file and does not remove it.
    EXPECT_TRUE(fs::exists(dir + "/REG.DAT"));
}

TEST_F(OleLibrary, AnObjectFromTheClipboardIsEmbeddedOrLinkedAndKeepsItsPicture) {
    copy_from_server();
    // The queries look at the clipboard, so it is opened around them; create opens it again for
    // itself.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(OleQueryCreateFromClip("StdFileEditing", OLERENDER_DRAW, 0), OLE_OK);
    EXPECT_EQ(OleQueryLinkFromClip("StdFileEditing", OLERENDER_DRAW, 0), OLE_OK);
    CloseClipboard();
    OLESTATUS s;
    LHOBJECT embedded = create(false, "StdFileEditing", &s);
    ASSERT_EQ(s, OLE_OK);
    int32_t type = 0;
    OleQueryType(embedded, &type);
    EXPECT_EQ(type, OT_EMBEDDED);
    EXPECT_EQ(native_of(embedded), "red circle");
    RECT b{};
    ASSERT_EQ(OleQueryBounds(embedded, &b), OLE_OK);
    // The bounds are the extents the server wrote, carried through the clipboard picture.
    EXPECT_EQ(b.right, 2000);
    EXPECT_EQ(b.bottom, 1000);
    LHOBJECT linked = create(true, "StdFileEditing", &s);
    ASSERT_EQ(s, OLE_OK);
    OleQueryType(linked, &type);
    EXPECT_EQ(type, OT_LINK);
    HANDLE h = nullptr;
    // Splitting the link's own block shows that class, document and item came through unchanged,
    // in that order.
    ASSERT_EQ(OleGetData(linked, RegisterClipboardFormat("ObjectLink"), &h), OLE_OK);
    std::string cls, docname, item;
    ASSERT_TRUE(
        ole_split_link(static_cast<const uint8_t *>(GlobalLock(h)), GlobalSize(h), &cls, &docname, &item));
    EXPECT_EQ(cls, "MirvoTestShape");
    EXPECT_EQ(docname, source);
    EXPECT_EQ(item, "circle");
    EXPECT_EQ(OleQueryOutOfDate(linked), OLE_OK);
    EXPECT_EQ(OleDelete(embedded), OLE_OK);
    EXPECT_EQ(OleDelete(linked), OLE_OK);
    // A deleted handle has to be recognised as no object, not used again.
    EXPECT_EQ(OleDelete(linked), OLE_ERROR_OBJECT);
}

TEST_F(OleLibrary, WithTheServerGoneOnlyTheStaticPictureCanBeMade) {
    copy_from_server();
    // The clipboard still holds the server's data; only the registration now names a program that
    // does not exist.
    register_server(dir + "/gone");
    OLESTATUS s;
    EXPECT_EQ(create(false, "StdFileEditing", &s), 0u);
    EXPECT_EQ(s, OLE_ERROR_LAUNCH);
    // Making the picture alone needs no server, so the same clipboard now yields an object.
    LHOBJECT o = create(false, "Static", &s);
    ASSERT_EQ(s, OLE_OK);
    int32_t type = 0;
    OleQueryType(o, &type);
    EXPECT_EQ(type, OT_STATIC);
    // There is no server behind a static object, so activating it is refused at once and no
    // release follows.
    EXPECT_EQ(OleActivate(o, 1, TRUE, TRUE, nullptr, nullptr), OLE_ERROR_STATIC);
    OleDelete(o);
}

TEST_F(OleLibrary, TheStreamFormKeepsTheObjectAndRefusesDamagedBytes) {
    copy_from_server();
    OLESTATUS s;
    LHOBJECT o = create(false, "StdFileEditing", &s);
    ASSERT_EQ(s, OLE_OK);
    Memory m{{&kMemory}, {}, 0};
    ASSERT_EQ(OleSaveToStream(o, &m.base), OLE_OK);
    // A second stream over a copy of the bytes, read from the start; m.bytes stays whole for the
    // damaged copies below.
    Memory in{{&kMemory}, m.bytes, 0};
    LHOBJECT back = 0;
    ASSERT_EQ(OleLoadFromStream(&in.base, "StdFileEditing", &client, doc, "shape", &back), OLE_OK);
    EXPECT_EQ(native_of(back), "red circle");
    // Cut short anywhere, or with a size beyond the bytes, nothing loads.
    const struct {
        // keep is how many bytes stay, poke where to damage them, with 0 for no damage. The first
        // four cases only cut, the last being one byte short; the other two keep the full length
        // and change one byte.
        size_t keep;
        size_t poke;
        uint8_t value;
    } cases[] = {{0, 0, 0},
                 {4, 0, 0},
                 {12, 0, 0},
                 {m.bytes.size() - 1, 0, 0},
                 {m.bytes.size(), 8, 0xFF},
                 {m.bytes.size(), 4, 9}};
    for (const auto &c : cases) {
        Memory bad{{&kMemory}, std::vector<uint8_t>(m.bytes.begin(), m.bytes.begin() + (long)c.keep), 0};
        // Changes the byte at poke + 3, the highest of a little-endian 32-bit number starting at
        // poke. The case with 8 and 0xFF sets byte 11, which makes such a number at least
        // 0xFF000000, far beyond the stream's length.
        if (c.poke && c.poke < bad.bytes.size())
            bad.bytes[c.poke + 3] = c.value;
        // Starts at a value other than 0, so the check below proves that a failed load clears the
        // handle.
        LHOBJECT none = 7;
        EXPECT_EQ(OleLoadFromStream(&bad.base, "StdFileEditing", &client, doc, "x", &none), OLE_ERROR_STREAM)
            << c.keep << " " << c.poke;
        EXPECT_EQ(none, 0u);
    }
    OleDelete(o);
    OleDelete(back);
}

TEST_F(OleLibrary, TheServerEditsAnEmbeddedObjectAndTheClientHearsEachStep) {
    copy_from_server();
    OLESTATUS s;
    LHOBJECT o = create(false, "StdFileEditing", &s);
    ASSERT_EQ(OleSetHostNames(o, "LM_Win", "PICTURE"), OLE_OK);
    // The call returns while the server is still to run; its result is known only after the
    // release.
    ASSERT_EQ(OleActivate(o, 1, TRUE, TRUE, nullptr, nullptr), OLE_WAIT_FOR_RELEASE);
    EXPECT_EQ(OleQueryOpen(o), OLE_OK);
    ASSERT_TRUE(released(o));
    // The first three notes follow the words the server prints, in the same order; the release
    // comes last, once the operation is over.
    EXPECT_EQ(g_notes, (std::vector<int>{OLE_CHANGED, OLE_SAVED, OLE_CLOSED, OLE_RELEASE}));
    EXPECT_EQ(OleQueryReleaseError(o), OLE_OK);
    EXPECT_EQ(OleQueryReleaseMethod(o), OLE_ACTIVATE);
    // The server writes its edit back into the exchange file, so the new text shows that the
    // library read the file again.
    EXPECT_EQ(native_of(o), "green edited");
    // The verb and both host names must reach the command line; the space at the end shows that
    // another argument, the file, follows.
    EXPECT_NE(log().find("-embedding -verb 1 -host LM_Win -name PICTURE "), std::string::npos) << log();
    OleDelete(o);
}

TEST_F(OleLibrary, ASlowServerIsBusyUntilItHasDone) {
    copy_from_server();
    OLESTATUS s;
    LHOBJECT o = create(false, "StdFileEditing", &s);
    // The server sleeps 300 ms before it touches the object, which leaves time to see the busy
    // state below.
    setenv("OLE_TEST_DELAY_MS", "300", 1);
    ASSERT_EQ(OleActivate(o, 0, TRUE, TRUE, nullptr, nullptr), OLE_WAIT_FOR_RELEASE);
    EXPECT_EQ(OleQueryReleaseStatus(o), OLE_BUSY);
    // A second operation is refused while the first runs, and it must not disturb it: the edit
    // still arrives afterwards.
    EXPECT_EQ(OleUpdate(o), OLE_BUSY);
    ASSERT_TRUE(released(o));
    EXPECT_EQ(g_notes.back(), OLE_RELEASE);
    EXPECT_EQ(native_of(o), "green edited");
    EXPECT_NE(log().find("-embedding -verb 0 "), std::string::npos) << log();
    OleDelete(o);
}

TEST_F(OleLibrary, ALinkIsOutOfDateWhenItsSourceChangesUntilItIsUpdated) {
    copy_from_server();
    OLESTATUS s;
    LHOBJECT o = create(true, "StdFileEditing", &s);
    ASSERT_EQ(s, OLE_OK);
    // Lets a little time pass, so that the source is rewritten clearly later than the link was
    // made.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    write(source, "blue square\n");
    EXPECT_EQ(OleQueryOutOfDate(o), OLE_ERROR_OUTOFDATE);
    // Only the update brings the link up to date. Like an activation it runs in the server and
    // ends with a release.
    ASSERT_EQ(OleUpdate(o), OLE_WAIT_FOR_RELEASE);
    ASSERT_TRUE(released(o));
    EXPECT_EQ(OleQueryOutOfDate(o), OLE_OK);
    EXPECT_EQ(OleQueryReleaseMethod(o), OLE_UPDATE);
    // The item is the one from the link block, passed on so that the server knows which part of
    // the document is wanted.
    EXPECT_NE(log().find("-update -item circle -out "), std::string::npos) << log();
    OleDelete(o);
}

TEST_F(OleLibrary, AHungServerStaysBusyUntilClosedAndItsReleaseCarriesTheError) {
    copy_from_server();
    OLESTATUS s;
    LHOBJECT o = create(false, "StdFileEditing", &s);
    // The server then waits for ever before it reads its file, so nothing but a close can end this
    // operation.
    setenv("OLE_TEST_HANG", "1", 1);
    ASSERT_EQ(OleActivate(o, 1, TRUE, TRUE, nullptr, nullptr), OLE_WAIT_FOR_RELEASE);
    // Gives the server time to start, so that the busy answer is about a running program.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(OleQueryReleaseStatus(o), OLE_BUSY);
    // Neither deleting nor activating again may cut the wait short; the object stays in use until
    // its release.
    EXPECT_EQ(OleDelete(o), OLE_BUSY);
    EXPECT_EQ(OleActivate(o, 1, TRUE, TRUE, nullptr, nullptr), OLE_BUSY);
    // Closing does not finish at once either: the object becomes free only with the release, and
    // the delete that was refused above then succeeds.
    ASSERT_EQ(OleClose(o), OLE_WAIT_FOR_RELEASE);
    ASSERT_TRUE(released(o));
    EXPECT_EQ(g_notes.back(), OLE_RELEASE);
    EXPECT_EQ(OleDelete(o), OLE_OK);
}

} // namespace
