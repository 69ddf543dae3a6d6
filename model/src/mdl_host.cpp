// The host table of the model and its module-wide state.
#include "model/mdlhost.h"
#include "model/mdlstate.h"

MODELSTATE g_model;

static MDLHOST g_host;

void mdl_set_host(const MDLHOST *host) {
    if (host)
        g_host = *host;
    else
        g_host = MDLHOST{};
}

const MDLHOST *mdl_host(void) {
    return &g_host;
}
