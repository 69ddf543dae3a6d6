// Pictures compared with their golden copies: a PNG a test drew is checked
// pixel for pixel against a PNG kept beside the test's sources, made once
// and looked at. With MIRVO_UPDATE_GOLDEN=1 in the environment the golden
// copy is written from the picture instead (and the comparison passes).
#pragma once

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace golden {

// Empty when the pictures agree; otherwise what differs.
inline std::string compare(const std::string &png, const std::string &golden_png) {
    const char *update = std::getenv("MIRVO_UPDATE_GOLDEN");
    cairo_surface_t *a = cairo_image_surface_create_from_png(png.c_str());
    if (cairo_surface_status(a) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(a);
        return "the picture " + png + " cannot be read";
    }
    if (update && std::strcmp(update, "1") == 0) {
        cairo_status_t st = cairo_surface_write_to_png(a, golden_png.c_str());
        cairo_surface_destroy(a);
        return st == CAIRO_STATUS_SUCCESS ? "" : "cannot write " + golden_png;
    }
    cairo_surface_t *b = cairo_image_surface_create_from_png(golden_png.c_str());
    std::string why;
    if (cairo_surface_status(b) != CAIRO_STATUS_SUCCESS) {
        why = "the golden picture " + golden_png + " cannot be read";
    } else {
        int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
        if (w != cairo_image_surface_get_width(b) || h != cairo_image_surface_get_height(b)) {
            why = "the picture is " + std::to_string(w) + "x" + std::to_string(h) + ", its golden copy " +
                  std::to_string(cairo_image_surface_get_width(b)) + "x" +
                  std::to_string(cairo_image_surface_get_height(b));
        } else {
            cairo_surface_flush(a);
            cairo_surface_flush(b);
            long differ = 0;
            std::string first;
            for (int y = 0; y < h; ++y) {
                const uint32_t *ra = (const uint32_t *)(cairo_image_surface_get_data(a) +
                                                        (size_t)y * cairo_image_surface_get_stride(a));
                const uint32_t *rb = (const uint32_t *)(cairo_image_surface_get_data(b) +
                                                        (size_t)y * cairo_image_surface_get_stride(b));
                for (int x = 0; x < w; ++x)
                    if ((ra[x] & 0xFFFFFF) != (rb[x] & 0xFFFFFF)) {
                        if (!differ)
                            first = std::to_string(x) + "," + std::to_string(y);
                        ++differ;
                    }
            }
            if (differ)
                why =
                    std::to_string(differ) + " pixels differ from " + golden_png + ", the first at " + first;
        }
    }
    cairo_surface_destroy(a);
    cairo_surface_destroy(b);
    return why;
}

} // namespace golden
