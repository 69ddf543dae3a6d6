// The dialogs the File menu opens that other parts of the program own:
// the publication dialog (Manage Publication), Update Tag List and Set Font
// Attributes. Until they are linked in here each ends at once, leaving the
// chapter as it was.
#include "filemenu.h"

extern "C" {

int16_t filemenu_pub_dialog(int16_t) {
    return 300; // the dialog's end button
}

int filemenu_update_tags(NEARPTR) {
    return 0;
}

int filemenu_font_attributes(void) {
    return 0;
}

} // extern "C"
