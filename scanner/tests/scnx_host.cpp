// A small host of the scanner driver for tests: opens and initialises the
// driver, then carries out its arguments in order.
//
//   paper N               control operation 1
//   fraction X Y W H      control operation 2 (fractions of the reference area)
//   mode N                control operation 3
//   resolution N          control operation 5 (resolution index)
//   select N              control operation 10
//   scan FILE             scans the current area into a PNM file
//   keepscan FILE         the same, and the area becomes the reference area
//   info FILE             writes the 76-byte device record
//
// A bitonal scan is written as PBM, gray as PGM, colour as PPM (all three
// colours) or PGM (one colour). Exit codes: 0 done, 1 bad arguments or
// files, 2 the driver failed.
#include "scnx/scnx.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool host_number(const char *text, long *value) {
    char *end = nullptr;
    *value = strtol(text, &end, 10);
    return end != text && *end == 0;
}

bool host_write(const std::string &path, const std::string &header, const std::vector<uint8_t> &data) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(header.data(), 1, header.size(), f) == header.size() &&
              fwrite(data.data(), 1, data.size(), f) == data.size();
    return fclose(f) == 0 && ok;
}

int host_scan(const char *path, bool keep) {
    int16_t rc = SCNXBEGINSCAN(keep ? 1 : 0);
    if (rc != 0) {
        fprintf(stderr, "scnx_host: scan did not start (%d)\n", rc);
        return 2;
    }
    SCNXDEVICE dev;
    SCNXINFORMATION(&dev);
    uint32_t width = dev.pixel_width, height = dev.pixel_height;
    uint32_t line = dev.mode == 3 ? width / 8 : width;
    std::vector<uint8_t> lines;
    uint32_t got = 0;
    for (;;) {
        std::vector<uint8_t> buf(line);
        rc = SCNXGETLINE(buf.data(), 0, (uint16_t)line);
        if (rc < 0 && rc != SCNX_LAST_LINE) {
            fprintf(stderr, "scnx_host: line %u failed (%d)\n", got, rc);
            SCNXENDSCAN();
            return 2;
        }
        lines.insert(lines.end(), buf.begin(), buf.end());
        got++;
        if (rc == SCNX_LAST_LINE || got > height)
            break;
    }
    SCNXENDSCAN();
    if (got != height) {
        fprintf(stderr, "scnx_host: %u lines, record says %u\n", got, height);
        return 2;
    }
    std::string header;
    std::vector<uint8_t> out;
    if (dev.mode == 3) {
        header = "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
        out = lines;
    } else if (dev.mode == 1 && dev.selection == 1) {
        // Each row came as three lines: red, green, blue.
        uint32_t rows = height / 3;
        header = "P6\n" + std::to_string(width) + " " + std::to_string(rows) + "\n255\n";
        out.resize((size_t)rows * width * 3);
        for (uint32_t y = 0; y < rows; y++)
            for (uint32_t c = 0; c < 3; c++)
                for (uint32_t x = 0; x < width; x++)
                    out[((size_t)y * width + x) * 3 + c] = lines[((size_t)y * 3 + c) * width + x];
    } else {
        header = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
        out = lines;
    }
    if (!host_write(path, header, out)) {
        fprintf(stderr, "scnx_host: cannot write %s\n", path);
        return 1;
    }
    printf("scan %s %ux%u\n", path, width, height);
    return 0;
}

int host_run(int argc, char **argv) {
    for (int i = 1; i < argc; i++) {
        std::string cmd = argv[i];
        int args = cmd == "fraction" ? 4 : 1;
        if (i + args > argc - 1) {
            fprintf(stderr, "scnx_host: %s needs %d argument(s)\n", cmd.c_str(), args);
            return 1;
        }
        if (cmd == "scan" || cmd == "keepscan") {
            int rc = host_scan(argv[++i], cmd == "keepscan");
            if (rc)
                return rc;
        } else if (cmd == "info") {
            SCNXDEVICE dev;
            SCNXINFORMATION(&dev);
            if (!host_write(argv[++i], "",
                            std::vector<uint8_t>((uint8_t *)&dev, (uint8_t *)&dev + sizeof dev)))
                return 1;
        } else if (cmd == "fraction") {
            float f[4];
            for (int k = 0; k < 4; k++)
                f[k] = strtof(argv[++i], nullptr);
            SCNXCONTROL(SCNX_OP_FRACTION, (LPARAM)f);
        } else {
            uint16_t op = cmd == "paper"        ? SCNX_OP_PAPER
                          : cmd == "mode"       ? SCNX_OP_MODE
                          : cmd == "resolution" ? SCNX_OP_RESOLUTION
                          : cmd == "select"     ? SCNX_OP_SELECTION
                                                : 0;
            long value;
            if (!op || !host_number(argv[++i], &value)) {
                fprintf(stderr, "scnx_host: bad command %s\n", cmd.c_str());
                return 1;
            }
            SCNXCONTROL(op, (LPARAM)value);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    SCNXOPEN(0, 0);
    int16_t rc = SCNXINIT(0);
    if (rc != 0) {
        printf("init %d\n", rc);
        SCNXCLOSE();
        return 2;
    }
    int result = host_run(argc, argv);
    SCNXCLOSE();
    return result;
}
