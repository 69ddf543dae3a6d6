// Bitmaps drawn straight into a surface that another library owns (the
// window library's workstations): a memory context on such a bitmap draws
// with every GDI call into that surface.
#include "gdi_internal.h"

#include "win/gdi.h"

using namespace win;

extern "C" {

HBITMAP win_bitmap_on_surface(cairo_surface_t *surface) {
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(surface) != CAIRO_FORMAT_RGB24)
        return nullptr;
    Bitmap *b = new Bitmap;
    b->type = GT_BITMAP;
    b->w = cairo_image_surface_get_width(surface);
    b->h = cairo_image_surface_get_height(surface);
    b->bpp = 24;
    b->surface = cairo_surface_reference(surface);
    obj_register(b);
    return (HBITMAP)b;
}

} // extern "C"
