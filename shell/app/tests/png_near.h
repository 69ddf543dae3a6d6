// Pictures compared with their golden copies allowing a small difference:
// a pixel counts as differing when one of its channels is off by more than
// 48, so that text and scaled edges falling a little differently from one
// build of the fonts to another do not count.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace png_near {

// The pixels that differ; -1 (and why) when the pictures cannot be read or
// differ in size.
inline long differing(const std::string &got, const std::string &golden, std::string *why) {
    cairo_surface_t *a = cairo_image_surface_create_from_png(got.c_str());
    cairo_surface_t *b = cairo_image_surface_create_from_png(golden.c_str());
    long n = -1;
    if (cairo_surface_status(a) != CAIRO_STATUS_SUCCESS || cairo_surface_status(b) != CAIRO_STATUS_SUCCESS) {
        *why = "cannot read " + got + " or " + golden;
    } else if (cairo_image_surface_get_width(a) != cairo_image_surface_get_width(b) ||
               cairo_image_surface_get_height(a) != cairo_image_surface_get_height(b)) {
        *why = "the sizes of " + got + " and " + golden + " differ";
    } else {
        n = 0;
        cairo_surface_flush(a);
        cairo_surface_flush(b);
        int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
        for (int y = 0; y < h; y++) {
            const uint32_t *ra = reinterpret_cast<const uint32_t *>(
                cairo_image_surface_get_data(a) + (size_t)y * cairo_image_surface_get_stride(a));
            const uint32_t *rb = reinterpret_cast<const uint32_t *>(
                cairo_image_surface_get_data(b) + (size_t)y * cairo_image_surface_get_stride(b));
            for (int x = 0; x < w; x++)
                for (int k = 0; k < 24; k += 8)
                    if (std::abs((int)((ra[x] >> k) & 0xFF) - (int)((rb[x] >> k) & 0xFF)) > 48) {
                        n++;
                        break;
                    }
        }
    }
    cairo_surface_destroy(a);
    cairo_surface_destroy(b);
    return n;
}

} // namespace png_near
