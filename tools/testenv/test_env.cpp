// Linked into every test program: pins the time zone and the locale before
// any test runs, so that dates and formatted numbers do not depend on the
// machine the tests run on.
#include <clocale>
#include <cstdlib>
#include <ctime>

namespace {

struct PinnedEnvironment {
    PinnedEnvironment() {
        setenv("TZ", "UTC", 1);
        setenv("LC_ALL", "C", 1);
        tzset();
        std::setlocale(LC_ALL, "C");
    }
};

const PinnedEnvironment pinned;

} // namespace
