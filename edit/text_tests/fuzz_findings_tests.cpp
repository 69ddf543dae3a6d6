// Inputs the text fuzz target found, replayed: each once ended with text or
// a selection that was not well formed.
#include <string>
#include <vector>

#include "fuzz_text_run.h"

namespace {

std::vector<uint8_t> from_hex(const std::string &hex) {
    std::vector<uint8_t> v;
    // Two digits make a byte, and the test on i + 1 leaves out a last digit without a partner:
    // "89073" gives 0x89 and 0x07.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        v.push_back((uint8_t)std::stoi(hex.substr(i, 2), nullptr, 16));
    return v;
}

} // namespace

TEST(TextFuzzFindings, StayWellFormed) {
    // No commas stand between the pieces, so they join into one input. The single digits count
    // too: dropping one would shift the pairing of the digits behind it.
    const char *found[] = {
        "89073f3d163901803cd108d88d73afea79c81e478329ff7f40c4196fe2d7871a99681609c3e77e177d649ba53953a68820a2"
        "0"
        "a178fef5719cbce1cc7f35c4abe2ea0d897b741714d0380f8fdcd0634d5c6024cdb95cb074dc84b4c2b141e2467072dc439f"
        "0"
        "fcd2600d0a177c51877998cadc94a08cc15c3ce99852736182ecbfa3cb57648e60dc67620ab660e952d6c6c247e7b0360f85"
        "91aa1476b016e58df17261b5540a60b73d38d995e760f9d319f18e8dd4742b86cdb8bb8f18fb89c2c73545a465f815284ddb"
        "b1712fcda8ce2d5790eae8ede925dc907f3a95e89cea2dc37442ce2e809d3f4b23b5dd2182d453303620fd9c37d21f1cde4a"
        "886d6320080100324fa9406cd31871ea142c0f9edb8ef313fb9aeb5687e335af6ebcf32264e42093c318d3e55ea6afe7854f"
        "3f7157a02a",
    };
    for (const char *hex : found) {
        std::vector<uint8_t> in = from_hex(hex);
        // There is no EXPECT because a broken rule aborts the whole program after printing the
        // input. Each input runs on a fixture of its own.
        text_fuzz_one(in.data(), in.size());
    }
}
