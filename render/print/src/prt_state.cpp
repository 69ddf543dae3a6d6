// The print state the Print command's preparation fills for the job.
#include "render/prtjob.h"

extern "C" {

PRTSTATE prt_state;
int16_t pub_page_offset;

} // extern "C"
