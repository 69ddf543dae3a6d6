/*
 * Drives the RAX table calls against files in a scratch directory, from starting the interface to
 * closing its handles. The fixture supplies the interface handle; from it a test opens a database,
 * then a table, then a record buffer, and each call takes the handle of the step before. Writing
 * puts fields into the buffer and inserts the buffer into the table; reading moves the table's
 * position and fetches the current record back into the buffer. Only after that fetch do the
 * helpers see the new row.
 */
#include "ctpwin/keyfile.h"
#include "rax/rax.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

class RaxTest : public ::testing::Test {
  protected:
    std::string dir;
    RAXHANDLE api = 0;
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/raxXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // Set before RAX_APIINIT, so that the variable already names the scratch directory when
        // the interface starts.
        setenv("MIRVO_WINDIR", dir.c_str(), 1);
        RAXSTARTBLOCK block{dir.c_str(), 1, 1, nullptr, "TLX", ""};
        ASSERT_EQ(RAX_APIINIT(&block, &api), 0);
    }
    void TearDown() override {
        RAX_APIEXIT(api);
        std::string cmd = dir;
        // rmdir removes only an empty directory, so a file that a new test leaves behind has to be
        // added to this list. Names that a test did not create just make unlink fail, which is
        // ignored.
        for (const char *n : {"/~.J01", "/SUBST.DIC", "/SUBST.DIX", "/WIN.INI"})
            unlink((dir + n).c_str());
        rmdir(dir.c_str());
    }
};

// The length comes from the descriptor and not from a terminator, so padding NULs stay in the
// result: a four-byte key "a" comes back as "a\0\0\0". The check is an EXPECT because ASSERT
// macros need a function that returns void.
std::string fld(RAXHANDLE table, RAXHANDLE buffer, uint16_t field) {
    FLDDESC d{table, buffer, field, 0, 0, nullptr};
    EXPECT_EQ(RAX_FLDGET(&d), 0);
    return std::string((const char *)d.value, d.length);
}

// Reads field 1 of the record last fetched into the buffer, so RAX_RECGET has to come first. The
// field must hold at least four bytes, which memcpy takes without needing them aligned.
int32_t recno(RAXHANDLE table, RAXHANDLE buffer) {
    std::string v = fld(table, buffer, 1);
    int32_t n = 0;
    memcpy(&n, v.data(), 4);
    return n;
}

} // namespace

TEST_F(RaxTest, TemporaryTablesKeepDuplicateKeysInKeyThenInsertionOrder) {
    RAXHANDLE db = 0;
    ASSERT_EQ(RAX_DBOPEN(api, RAX_TYPE_TEMP, "", "", "", &db), 0);
    RAXFIELDDEF defs[2] = {};
    defs[0].type = 0x611;
    defs[0].length = 4;
    defs[1].type = 0x642;
    defs[1].length = 4;
    RAXCREATE create{3, {0}, 2, defs};
    snprintf(create.file, sizeof create.file, "%s/~.J01", dir.c_str());
    ASSERT_EQ(RAX_TBLCREATE(db, &create), 0);
    // The second create must report the existing file instead of starting it afresh.
    EXPECT_EQ(RAX_TBLCREATE(db, &create), RAX_FILE_EXISTS);

    RAXHANDLE t = 0, b = 0;
    ASSERT_EQ(RAX_TBLOPEN(db, create.file, 0, 0, RAX_OPEN_NEW, &t), 0);
    ASSERT_EQ(RAX_RECBUFOPEN(t, &b), 0);
    // Keys byte-compared: "B" < "a" < "b" < "\xE9"; "ab" padded with NULs.
    std::vector<std::pair<std::string, int32_t>> rows = {
        {"b", 1}, {"a", 2}, {"\xE9", 3}, {"b", 4}, {"B", 5}, {"ab", 6}, {"b", 7}, {"a", 8},
    };
    // One buffer serves all rows, so a put has to pad the whole field. If the "b" of row 7 left
    // the second byte of the "ab" of row 6 standing, the key would be "bb" and the search below
    // would miss it.
    for (auto &[key, n] : rows) {
        ASSERT_EQ(RAX_FLDPUT(b, 0, (uint16_t)key.size(), key.data()), 0);
        ASSERT_EQ(RAX_FLDPUT(b, 1, 4, &n), 0);
        ASSERT_EQ(RAX_RECINSERT(t, b), 0);
    }
    ASSERT_EQ(RAX_RECBUFCLOSE(b), 0);
    ASSERT_EQ(RAX_TBLCLOSE(t), 0);

    ASSERT_EQ(RAX_TBLOPEN(db, create.file, 0, 0, RAX_OPEN_READ, &t), 0);
    ASSERT_EQ(RAX_RECBUFOPEN(t, &b), 0);
    uint32_t count = 0;
    ASSERT_EQ(RAX_TBLNRECS(t, &count), 0);
    EXPECT_EQ(count, 8u);
    std::vector<int32_t> order;
    for (int16_t r = RAX_RECFIRST(t); r == 0; r = RAX_RECNEXT(t)) {
        ASSERT_EQ(RAX_RECGET(t, b), 0);
        order.push_back(recno(t, b));
    }
    // Bytes compare unsigned: 0x42 gives row 5, 0x61 rows 2 and 8, then "ab" row 6, 0x62 rows 1, 4
    // and 7, and 0xE9 row 3. With signed characters row 3 would come first.
    EXPECT_EQ(order, (std::vector<int32_t>{5, 2, 8, 6, 1, 4, 7, 3}));
    EXPECT_EQ(RAX_RECNEXT(t), RAX_AT_LAST);

    // First-equal and next-equal finds on the key.
    order.clear();
    // The repeated find must stop by itself after row 7, since the row that follows it has the key
    // "\xE9".
    for (int16_t r = RAX_FLDFIND(t, "b\0\0\0", 4, RAX_FIND_FIRST); r == 0;
         r = RAX_FLDFIND(t, "b\0\0\0", 4, RAX_FIND_NEXT)) {
        ASSERT_EQ(RAX_RECGET(t, b), 0);
        order.push_back(recno(t, b));
    }
    EXPECT_EQ(order, (std::vector<int32_t>{1, 4, 7}));
    EXPECT_EQ(RAX_FLDFIND(t, "a", 1, RAX_FIND_FIRST), 0); // a shorter key is padded
    ASSERT_EQ(RAX_RECGET(t, b), 0);
    EXPECT_EQ(recno(t, b), 2);
    EXPECT_EQ(fld(t, b, 0), std::string("a\0\0\0", 4));
    EXPECT_NE(RAX_FLDFIND(t, "A", 1, RAX_FIND_FIRST), 0);
    EXPECT_NE(RAX_FLDFIND(t, "abc", 3, RAX_FIND_FIRST), 0);

    // The flag starts at 9, so the 1 expected further down can only have been stored by
    // RAX_FLDBLANK.
    uint16_t type = 0, length = 0, flag = 9;
    EXPECT_EQ(RAX_FLDGETTYPE(t, 1, &type), 0);
    EXPECT_EQ(type, 0x642);
    EXPECT_EQ(RAX_FLDGETLENGTH(t, 0, &length), 0);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(RAX_FLDGETTYPE(t, 2, &type), RAX_BAD_FIELD);
    EXPECT_EQ(RAX_RECINSERT(t, b), RAX_NOT_SUPPORTED); // opened for reading
    EXPECT_EQ(RAX_RECBUFEMPTY(b), 0);
    EXPECT_EQ(RAX_FLDBLANK(b, 0, &flag), 0);
    EXPECT_EQ(flag, 1);
    RAX_RECBUFCLOSE(b);
    RAX_TBLCLOSE(t);
    RAX_DBCLOSE(db);
}

TEST_F(RaxTest, SubstitutionTablesReadKeysAndValuesInOrder) {
    CtpPairBuilder *pb = nullptr;
    // The pair of files is complete only after ctp_build_finish, so the table is opened after it.
    // The keys are added in ascending byte order: 0x5B, 0x63, 0x78.
    ASSERT_EQ(ctp_build_begin((dir + "/SUBST.DIC").c_str(), (dir + "/SUBST.DIX").c_str(), 6, 32, &pb), 0);
    ctp_build_add(pb, (const uint8_t *)"[st]", 4, "Street");
    ctp_build_add(pb, (const uint8_t *)"co.", 3, "Company");
    ctp_build_add(pb, (const uint8_t *)"x\xC7y", 3, "sep");
    ASSERT_EQ(ctp_build_finish(pb), 0);

    int16_t type = 0, flag = 0;
    ASSERT_EQ(RAX_GETTABLETYPE(api, (dir + "/SUBST.DIC").c_str(), &type, &flag), 0);
    EXPECT_EQ(type, RAX_TYPE_DICT);
    EXPECT_EQ(RAX_GETTABLETYPE(api, "notes.txt", &type, &flag), RAX_NO_DRIVER);

    RAXHANDLE db = 0, t = 0, b = 0;
    ASSERT_EQ(RAX_DBOPEN(api, RAX_TYPE_DICT, "", "", "", &db), 0);
    ASSERT_EQ(RAX_TBLOPEN(db, (dir + "/SUBST.DIC").c_str(), 0, 0, 0, &t), 0);
    ASSERT_EQ(RAX_RECBUFOPEN(t, &b), 0);
    std::vector<std::pair<std::string, std::string>> got;
    for (int16_t r = RAX_RECFIRST(t); r == 0; r = RAX_RECNEXT(t)) {
        ASSERT_EQ(RAX_RECGET(t, b), 0);
        got.emplace_back(fld(t, b, 0), fld(t, b, 1));
    }
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                       {"[st]", "Street"}, {"co.", "Company"}, {"x\xC7y", "sep"}}));
    EXPECT_EQ(RAX_FLDFIND(t, "co.", 3, 1), RAX_NOT_SUPPORTED);
    RAX_RECBUFCLOSE(b);
    RAX_TBLCLOSE(t);
    EXPECT_NE(RAX_TBLOPEN(db, (dir + "/NONE.DIC").c_str(), 0, 0, 0, &t), 0);
    RAX_DBCLOSE(db);
}

TEST_F(RaxTest, ClosingATableClosesItsBuffers) {
    RAXHANDLE db = 0;
    ASSERT_EQ(RAX_DBOPEN(api, RAX_TYPE_TEMP, "", "", "", &db), 0);
    RAXFIELDDEF defs[1] = {};
    defs[0].type = 0x611;
    defs[0].length = 4;
    RAXCREATE create{3, {0}, 1, defs};
    snprintf(create.file, sizeof create.file, "%s/~.J01", dir.c_str());
    ASSERT_EQ(RAX_TBLCREATE(db, &create), 0);
    RAXHANDLE t = 0, b = 0, t2 = 0;
    ASSERT_EQ(RAX_TBLOPEN(db, create.file, 0, 0, RAX_OPEN_NEW, &t), 0);
    ASSERT_EQ(RAX_RECBUFOPEN(t, &b), 0);
    ASSERT_EQ(RAX_TBLCLOSE(t), 0);
    uint16_t flag = 0;
    EXPECT_EQ(RAX_FLDBLANK(b, 0, &flag), RAX_BAD_HANDLE);
    EXPECT_EQ(RAX_FLDPUT(b, 0, 1, "x"), RAX_BAD_HANDLE);
    // A table opened again under the same handle does not take the old buffer.
    ASSERT_EQ(RAX_TBLOPEN(db, create.file, 0, 0, RAX_OPEN_READ, &t2), 0);
    // The equal handle is what gives the next checks their force: a buffer that knew its table by
    // handle value alone would come back to life here.
    EXPECT_EQ(t2, t);
    EXPECT_EQ(RAX_RECGET(t2, b), RAX_BAD_HANDLE);
    EXPECT_EQ(RAX_RECBUFCLOSE(b), RAX_BAD_HANDLE);
    RAX_TBLCLOSE(t2);
    RAX_DBCLOSE(db);
}

TEST_F(RaxTest, HandlesTypesAndErrorTexts) {
    RAXHANDLE db = 0, t = 0;
    EXPECT_EQ(RAX_DBOPEN(api, 9, "", "", "", &db), RAX_NO_DRIVER);
    EXPECT_EQ(RAX_TBLOPEN(12345, "x", 0, 0, 0, &t), RAX_BAD_HANDLE);
    EXPECT_EQ(RAX_RECNEXT(0), RAX_BAD_HANDLE);
    EXPECT_EQ(RAX_RECNEXT(api), RAX_BAD_HANDLE); // not a table handle
    char text[255];
    // The code 999 has no text of its own and gets one built from its number.
    struct Case {
        int16_t code;
        const char *text;
    } cases[] = {{257, "Table corrupted or not xBase compatible"},
                 {255, "Operation not supported"},
                 {134, "Already at the last record"},
                 {999, "Database error 999"}};
    for (const Case &k : cases) {
        RAX_GETERRORSTRING(api, k.code, text, sizeof text);
        EXPECT_STREQ(text, k.text);
    }
    // A size of 6 leaves room for five characters and the terminator, so the text is cut to
    // "Table".
    RAX_GETERRORSTRING(api, 257, text, 6);
    EXPECT_STREQ(text, "Table");
}
