#include "docfiles/dfhost.h"

namespace {

int quiet_alert(int, const char *, int def) { return def; }
int no_library(const char *, READWIDPROC, int) { return 0; }
int dialog_ok(const char *) { return 1; }
void same_set(char *, int) {}
int no_choice(const char *, int, char *) { return 0; }
int no_environment(char *, int) { return 0; }
void nothing(void) {}

} // namespace

DFHOST df_host = {quiet_alert, no_library, dialog_ok, same_set, same_set, no_choice, no_environment, nothing};
int df_startup_flag = 0;
int df_style_changed = 0;
int df_chapter_changed = 0;
int df_chapter_recompose = 0;
int df_keep_backups = 0;

void df_host_defaults(void) { df_host = DFHOST{quiet_alert, no_library, dialog_ok, same_set, same_set, no_choice, no_environment, nothing}; }
