// Routing of messages by number to the shell's message box.
#include "tlx/messages.h"

#include <cstdio>

namespace {
TLXMESSAGEHANDLER message_handler = nullptr;
}

extern "C" {

int TlxShowMessage(int16_t id, const char *text) {
    if (message_handler)
        return message_handler(id, text);
    fprintf(stderr, "TLX message %d: %s\n", id, text ? text : "");
    return 1;
}

void TlxSetMessageHandler(TLXMESSAGEHANDLER handler) {
    message_handler = handler;
}

int16_t TlxMemoryError(void) {
    TlxShowMessage(TLX_MSG_NO_MEMORY, "Not enough memory to continue");
    return TLX_MSG_NO_MEMORY;
}

} // extern "C"
