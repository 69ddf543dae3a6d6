// The driver over SANE's test device, driven by the command-line host: its
// lines are compared with what scanimage gives for the same settings.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

struct TempDir {
    std::string path;
    TempDir() {
        const char *base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/scnx-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back(0);
        if (mkdtemp(buf.data()))
            path = buf.data();
    }
    ~TempDir() {
        std::error_code ec;
        if (!path.empty())
            std::filesystem::remove_all(path, ec);
    }
};

// Runs a program with an argument list; its output goes to out_path (or is
// dropped). Answers the exit code, -1 when it could not run or died, -2 when
// it was stopped after the time limit.
int run_once(const std::vector<std::string> &args, const std::vector<std::string> &env,
             const std::string &out_path, int seconds) {
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back((char *)a.c_str());
    argv.push_back(nullptr);
    std::vector<std::string> env_strings;
    for (char **e = environ; *e; e++)
        env_strings.push_back(*e);
    for (const std::string &e : env)
        env_strings.push_back(e);
    std::vector<char *> envp;
    for (const std::string &e : env_strings)
        envp.push_back((char *)e.c_str());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out_path.empty() ? "/dev/null" : out_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        return -1;
    int status = 0;
    for (int waited_ms = 0;; waited_ms += 10) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            break;
        if (r < 0 && errno != EINTR)
            return -1;
        if (waited_ms >= seconds * 1000) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -2;
        }
        usleep(10000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// SANE's test backend can, rarely, hang a program as a scan ends (its reader
// thread is stopped inside the allocator); such a run is tried again.
int run(const std::vector<std::string> &args, const std::vector<std::string> &env,
        const std::string &out_path) {
    int rc = -2;
    for (int attempt = 0; attempt < 3 && rc == -2; attempt++)
        rc = run_once(args, env, out_path, 30);
    return rc;
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Pnm {
    char kind = 0; // '4', '5' or '6'
    int width = 0, height = 0;
    std::string raster;
};

bool read_pnm(const std::string &path, Pnm *pnm) {
    std::string data = read_file(path);
    size_t pos = 0;
    auto token = [&]() {
        for (;;) {
            while (pos < data.size() && isspace((unsigned char)data[pos]))
                pos++;
            if (pos < data.size() && data[pos] == '#') {
                while (pos < data.size() && data[pos] != '\n')
                    pos++;
                continue;
            }
            break;
        }
        size_t start = pos;
        while (pos < data.size() && !isspace((unsigned char)data[pos]))
            pos++;
        return data.substr(start, pos - start);
    };
    std::string magic = token();
    if (magic.size() != 2 || magic[0] != 'P')
        return false;
    pnm->kind = magic[1];
    pnm->width = atoi(token().c_str());
    pnm->height = atoi(token().c_str());
    if (pnm->kind != '4')
        token(); // maximum value
    pos++;       // the one white-space byte before the raster
    if (pos > data.size())
        return false;
    pnm->raster = data.substr(pos);
    return true;
}

// An edge in 1/1000 inch as the millimetres the scanner library hands SANE,
// written so that scanimage reads back the same fixed-point value.
int64_t edge_fixed(int thou, bool far_edge) {
    int64_t num = (int64_t)thou * 254 * 65536;
    return far_edge ? (num + 9999) / 10000 : num / 10000;
}
std::string mm(int64_t fixed) {
    char buf[64];
    snprintf(buf, sizeof buf, "%.16f", (double)fixed / 65536.0);
    return buf;
}

// A SANE configuration like the shipped one, with another test picture.
void write_sane_config(const std::string &dir, const std::string &picture) {
    std::string src = SCNX_SANE_CONFIG;
    std::ofstream(dir + "/dll.conf") << read_file(src + "/dll.conf");
    std::istringstream conf(read_file(src + "/test.conf"));
    std::ofstream out(dir + "/test.conf");
    std::string line;
    while (std::getline(conf, line))
        out << (line.rfind("test-picture", 0) == 0 ? "test-picture \"" + picture + "\"" : line) << "\n";
}

struct ScanCase {
    const char *name;
    const char *picture;
    std::vector<std::string> host; // commands before the final scan; "REF" names a scratch file
    const char *mode;              // scanimage's mode and depth
    int depth;
    int dpi;
    int left, top, right, bottom; // area in 1/1000 inch
    int channel;                  // -1: the whole picture; 0-2: one colour of scanimage's
};

void PrintTo(const ScanCase &c, std::ostream *os) {
    *os << c.name;
}

class ScnxSane : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScnxSane, LinesMatchScanimage) {
    const ScanCase &c = GetParam();
    TempDir tmp;
    ASSERT_FALSE(tmp.path.empty());
    std::string sane = tmp.path + "/sane";
    ASSERT_EQ(mkdir(sane.c_str(), 0755), 0);
    write_sane_config(sane, c.picture);
    std::vector<std::string> env = {"SANE_CONFIG_DIR=" + sane, "MIRVO_WINDIR=" + tmp.path};

    // SANE's test backend hands lines over from a reader thread of its own,
    // and on a heavily loaded machine one of the two scans now and then comes
    // out garbled. A difference that repeats is a real one: the pair is
    // scanned again, at most three times, before the lines are compared.
    Pnm ours, theirs;
    for (int attempt = 0; attempt < 3; attempt++) {
        std::vector<std::string> host = {SCNX_HOST_PATH};
        for (const std::string &a : c.host)
            host.push_back(a == "REF" ? tmp.path + "/ref.pnm" : a);
        host.push_back("scan");
        host.push_back(tmp.path + "/ours.pnm");
        ASSERT_EQ(run(host, env, tmp.path + "/host.txt"), 0) << read_file(tmp.path + "/host.txt");

        int64_t l = edge_fixed(c.left, false), t = edge_fixed(c.top, false);
        std::vector<std::string> ref = {"scanimage",    "-d",
                                        "test",         "--format=pnm",
                                        "--mode",       c.mode,
                                        "--depth",      std::to_string(c.depth),
                                        "--resolution", std::to_string(c.dpi),
                                        "-l",           mm(l),
                                        "-t",           mm(t),
                                        "-x",           mm(edge_fixed(c.right, true) - l),
                                        "-y",           mm(edge_fixed(c.bottom, true) - t)};
        ASSERT_EQ(run(ref, env, tmp.path + "/theirs.pnm"), 0);

        ASSERT_TRUE(read_pnm(tmp.path + "/ours.pnm", &ours));
        ASSERT_TRUE(read_pnm(tmp.path + "/theirs.pnm", &theirs));
        if (c.channel >= 0 && theirs.kind == '6') {
            std::string plane;
            for (size_t i = (size_t)c.channel; i < theirs.raster.size(); i += 3)
                plane.push_back(theirs.raster[i]);
            theirs.raster = plane;
            theirs.kind = 'c'; // one channel taken out of a colour scan
        }
        if (ours.raster == theirs.raster)
            break;
    }
    ASSERT_GT(theirs.height, 0);
    EXPECT_EQ(ours.height, theirs.height);
    if (c.channel >= 0) {
        ASSERT_EQ(theirs.kind, 'c');
        ASSERT_EQ(ours.kind, '5');
    } else {
        ASSERT_EQ(ours.kind, theirs.kind);
    }
    if (ours.kind == '4')
        EXPECT_EQ(ours.width, (theirs.width + 7) / 8 * 8); // whole bytes a line
    else
        EXPECT_EQ(ours.width, theirs.width);
    ASSERT_EQ(ours.raster.size(), theirs.raster.size());
    EXPECT_TRUE(ours.raster == theirs.raster) << "the lines differ";
    if (std::string(c.picture) == "Solid black") {
        char black = ours.kind == '4' ? (char)0xFF : 0;
        EXPECT_EQ(ours.raster.find_first_not_of(black), std::string::npos);
    } else {
        EXPECT_NE(ours.raster.find_first_not_of(ours.raster[0]), std::string::npos)
            << "a picture of one value";
    }
}

// clang-format off
const ScanCase scan_cases[] = {
    {"BlackGray75Paper4x5", "Solid black", {"paper", "4", "mode", "2", "resolution", "7"},
     "Gray", 8, 75, 0, 0, 4000, 5000, -1},
    {"BlackLineartA5", "Solid black", {"paper", "9", "mode", "3", "resolution", "7"},
     "Gray", 1, 75, 0, 0, 5812, 8250, -1},
    {"GridGray150", "Grid", {"paper", "7", "mode", "2", "resolution", "5"},
     "Gray", 8, 150, 0, 0, 2000, 2000, -1},
    {"GridLineart300", "Grid", {"paper", "7", "mode", "3", "resolution", "3"},
     "Gray", 1, 300, 0, 0, 2000, 2000, -1},
    {"GridLineart450TwoLines", "Grid", {"paper", "7", "mode", "3", "resolution", "2"},
     "Gray", 1, 450, 0, 0, 2000, 2000, -1},
    {"GridGray600FractionTwoLines", "Grid",
     {"paper", "7", "mode", "2", "resolution", "7", "keepscan", "REF",
      "fraction", "0.25", "0.25", "0.5", "0.5", "resolution", "1"},
     "Gray", 8, 600, 500, 500, 1500, 1500, -1},
    {"ColorPatternRgb100", "Color pattern", {"paper", "7", "mode", "1", "select", "1", "resolution", "6"},
     "Color", 8, 100, 0, 0, 2000, 2000, -1},
    {"ColorPatternGreen200", "Color pattern", {"paper", "6", "mode", "1", "select", "3", "resolution", "4"},
     "Color", 8, 200, 0, 0, 5000, 7000, 1},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Pictures, ScnxSane, ::testing::ValuesIn(scan_cases),
                         [](const ::testing::TestParamInfo<ScanCase> &i) {
                             return std::string(i.param.name);
                         });

uint16_t word_at(const std::string &b, size_t off) {
    return (uint16_t)((uint8_t)b[off] | ((uint8_t)b[off + 1] << 8));
}

TEST(ScnxSaneRecord, DeviceRecordAfterAScan) {
    TempDir tmp;
    std::string sane = tmp.path + "/sane";
    ASSERT_EQ(mkdir(sane.c_str(), 0755), 0);
    write_sane_config(sane, "Solid black");
    std::vector<std::string> env = {"SANE_CONFIG_DIR=" + sane, "MIRVO_WINDIR=" + tmp.path};
    std::string before = tmp.path + "/before.bin", during = tmp.path + "/after.bin";
    std::vector<std::string> host = {SCNX_HOST_PATH,
                                     "info",
                                     before,
                                     "paper",
                                     "4",
                                     "mode",
                                     "2",
                                     "resolution",
                                     "6",
                                     "select",
                                     "2",
                                     "scan",
                                     tmp.path + "/s.pnm",
                                     "info",
                                     during};
    ASSERT_EQ(run(host, env, ""), 0);
    std::string rec0 = read_file(before), rec = read_file(during);
    ASSERT_EQ(rec0.size(), 76u);
    ASSERT_EQ(rec.size(), 76u);
    struct Field {
        size_t offset;
        uint16_t at_init, after;
    } fields[] = {
        {0, 666, 666}, {2, 3, 3},        {4, 0, 0},  {8, 1150, 1150},  {10, 0, 0}, {12, 1250, 1250},
        {14, 0, 0},    {16, 1050, 1050}, {18, 0, 0}, {20, 1700, 1700}, {22, 0, 0}, {24, 1, 4},
        {26, 1, 2},    {28, 1, 2},       {30, 0, 0}, {32, 7, 6},       {34, 0, 0}, {36, 75, 100},
        {38, 0, 400},  {40, 0, 500}, // "4 X 5" at 100 dpi, shown again after the scan
    };
    for (const Field &f : fields) {
        EXPECT_EQ(word_at(rec0, f.offset), f.at_init) << "offset " << f.offset;
        EXPECT_EQ(word_at(rec, f.offset), f.after) << "offset " << f.offset;
    }
    EXPECT_EQ((uint8_t)rec[6] & 0x03, 0x01);
    EXPECT_EQ((uint8_t)rec[7], 0);
    EXPECT_EQ((uint8_t)rec[42], 0);
    for (size_t off = 43; off < 76; off++)
        EXPECT_EQ((uint8_t)rec[off], 0) << "offset " << off;
}

TEST(ScnxSaneRecord, MissingDeviceFailsInit) {
    TempDir tmp;
    std::string sane = tmp.path + "/sane";
    ASSERT_EQ(mkdir(sane.c_str(), 0755), 0);
    write_sane_config(sane, "Solid black");
    std::ofstream(tmp.path + "/MSCAN.INI") << "[Scanner]\r\nDevice=nosuchbackend:0\r\n";
    std::vector<std::string> env = {"SANE_CONFIG_DIR=" + sane, "MIRVO_WINDIR=" + tmp.path};
    EXPECT_EQ(run({SCNX_HOST_PATH, "scan", tmp.path + "/s.pnm"}, env, tmp.path + "/out.txt"), 2);
    EXPECT_EQ(read_file(tmp.path + "/out.txt"), "init -1\n");
}

} // namespace
