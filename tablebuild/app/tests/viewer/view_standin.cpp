// A stand-in for the text viewer that the database viewer starts on a memo
// dump: it writes the arguments it was started with, one a line (its own
// path first), and the first bytes of the file it was handed, to the file
// named by VIEW_STANDIN_LOG.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char **argv) {
    const char *log = getenv("VIEW_STANDIN_LOG");
    if (!log)
        return 1;
    FILE *out = fopen(log, "w");
    if (!out)
        return 1;
    for (int i = 0; i < argc; i++)
        fprintf(out, "%s\n", argv[i]);
    // The file, given relative to the folder the viewer was started in.
    const char *dir = getenv("VIEW_STANDIN_DIR");
    if (argc > 1 && dir) {
        std::string path = std::string(dir) + "/" + argv[argc - 1];
        if (FILE *in = fopen(path.c_str(), "rb")) {
            char head[16] = {0};
            size_t n = fread(head, 1, sizeof head - 1, in);
            fclose(in);
            fprintf(out, "file: %.*s\n", (int)n, head);
        }
    }
    fclose(out);
    return 0;
}
