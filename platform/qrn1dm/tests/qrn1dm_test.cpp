/*
 * Builds two small dictionary pairs in a scratch directory and looks keys up in them through the
 * manager. A table of cases covers the order of the names, their case, extensions and separators,
 * and keys or dictionaries that do not exist. The manager is then closed, and its old handle must
 * find nothing.
 */
#include "ctpwin/keyfile.h"
#include "qrn1dm/qrn1dm.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

void build(const std::string &base, uint16_t keylen,
           const std::vector<std::pair<std::string, std::string>> &words) {
    CtpPairBuilder *b = nullptr;
    ASSERT_EQ(ctp_build_begin((base + ".DIC").c_str(), (base + ".DIX").c_str(), keylen, 64, &b), 0);
    for (auto &[k, v] : words)
        ASSERT_EQ(ctp_build_add(b, (const uint8_t *)k.data(), (uint16_t)k.size(), v.c_str()), 0);
    ASSERT_EQ(ctp_build_finish(b), 0);
}

} // namespace

TEST(DictionaryManager, LooksKeysUpInTheNamedDictionariesInOrder) {
    char tmpl[] = "/tmp/dmXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    setenv("MIRVO_WINDIR", dir.c_str(), 1);
    // "ny" stands in both dictionaries with different answers, so the result shows which one was
    // asked first.
    build(dir + "/STATES", 8, {{"ny", "New York"}, {"ca", "California"}});
    // The key with \x03 is split in two literals because the hex escape would otherwise take in
    // the digits after it.
    build(dir + "/CITIES", 12,
          {{"ny", "New York City"},
           {"sf", "San Francisco"},
           {"\x03"
            "9002120000",
            "twelve"}});

    EXPECT_EQ(DmOpen(0, "", nullptr), 0u);
    uint32_t dm = DmOpen(0, dir.c_str(), nullptr);
    ASSERT_NE(dm, 0u);
    struct Case {
        const char *key, *names, *answer;
    } cases[] = {
        {"ny", "STATES", "New York"},
        {"ny", "cities", "New York City"},
        {"ny", "STATES,CITIES", "New York"},
        {"sf", "STATES; CITIES", "San Francisco"},
        {"tx", "STATES CITIES", nullptr},
        {"ca", "NONE STATES.DIC", "California"},
        {"ca", "", nullptr},
        {"\x03"
         "9002120000",
         "CITIES", "twelve"},
        {"ny", "TOOLONGNAME", nullptr},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.key) + " in " + k.names);
        const char *a = DmLookup(dm, k.key, k.names);
        if (k.answer)
            EXPECT_STREQ(a, k.answer);
        else
            EXPECT_EQ(a, nullptr);
    }
    DmClose(dm);
    EXPECT_EQ(DmLookup(dm, "ny", "STATES"), nullptr);
    // rmdir removes only an empty directory, so the four files go first.
    for (const char *n : {"/STATES.DIC", "/STATES.DIX", "/CITIES.DIC", "/CITIES.DIX"})
        unlink((dir + n).c_str());
    rmdir(dir.c_str());
}
