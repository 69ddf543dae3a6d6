// A double of the program around the document files: records the messages
// shown and answers them from a queue (default button otherwise).
#pragma once

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "docfiles/dfhost.h"

struct HostDouble {
    static inline std::vector<int> shown;
    static inline std::vector<std::string> args;
    static inline std::deque<int> answers;
    static inline std::string chosen;    // what the file selector answers ("" = cancel)
    static inline int library_calls = 0; // ordinal 40
    static inline std::string library_path;

    static int alert(int n, const char *arg, int def) {
        shown.push_back(n);
        args.push_back(arg ? arg : "");
        if (answers.empty())
            return def;
        int a = answers.front();
        answers.pop_front();
        return a;
    }
    static int choose(const char *, int, char *out) {
        if (chosen.empty())
            return 0;
        strcpy(out, chosen.c_str());
        return 1;
    }
    static int library(const char *path, READWIDPROC, int) {
        library_calls++;
        library_path = path ? path : "(null)";
        return 1;
    }
    HostDouble() {
        shown.clear();
        args.clear();
        answers.clear();
        chosen.clear();
        library_calls = 0;
        library_path.clear();
        df_host_defaults();
        df_host.alert_msg = alert;
        df_host.choose_file = choose;
        df_host.lib_width_table = library;
        df_set_keep_backups(0);
    }
    ~HostDouble() { df_host_defaults(); }
};
