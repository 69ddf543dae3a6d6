// Printing is not in place yet: the walker runs nothing.
#include "render/prtjob.h"

extern "C" {

int16_t prt_for_each_chapter(int16_t) {
    return 0;
}
int16_t pub_run_command(int16_t n) {
    return n == 5 ? 5 : 0;
}
void pub_run_operation(int16_t) {}
int16_t prt_job_begin(void) {
    return 0;
}
int16_t prt_print_chapter(int16_t, void *) {
    return 0;
}
void prt_job_end(void) {}
void prt_tiling_question(void) {}

} // extern "C"
