// Messages of TLX by string number. The shell installs the handler that
// shows them; until then they are written to the standard error stream.
#pragma once

#include <cstdint>

extern "C" {

// Message numbers used by the foundation layers.
enum {
    TLX_MSG_NO_MEMORY = 15, // "Not enough memory to continue"
};

typedef int (*TLXMESSAGEHANDLER)(int16_t id, const char *text);

// Shows message id (text is the system's own text of it, for the log) and
// answers what the message box answered (1 without a handler).
int TlxShowMessage(int16_t id, const char *text);
void TlxSetMessageHandler(TLXMESSAGEHANDLER handler);

// Shows message 15 and answers 15.
int16_t TlxMemoryError(void);

} // extern "C"
