// Picture header readers: the size and pixel geometry of an IMG file, the
// device geometry of the raster pass that scales it into its frame, and
// the size a picture takes when it is fitted into its frame.
#include <cstring>

#include "dos/dos.h"
#include "render/img.h"
#include "render/pic.h"

PICRASTER pic_raster;
uint32_t pic_raster_limit = 0;

int img_read_header_file(const char *name) {
    pic_raster = PICRASTER{};
    int h = -1;
    if (!name || dos_open(name, DOS_OPEN_READ, &h) != DOSERR_NONE)
        return 0;
    uint8_t head[128];
    uint32_t got = 0;
    bool read = dos_read(h, head, sizeof head, &got) == DOSERR_NONE;
    dos_close(h);
    IMGHEADER hdr;
    if (!read || !img_header_read(head, got, &hdr))
        return 0;
    pic_raster.line_width = hdr.line_width;
    pic_raster.lines = hdr.lines;
    pic_raster.planes = hdr.planes;
    pic_raster.pattern_len = hdr.pattern_len;
    pic_raster.pixel_w = hdr.pixel_w;
    pic_raster.pixel_h = hdr.pixel_h;
    pic_raster.colour_kind = hdr.header_words == 9 ? hdr.colour : (hdr.planes > 1 ? 1 : 0);
    pic_raster.row_bytes = (uint16_t)((hdr.line_width + 7) / 8);
    return 1;
}

void pic_raster_geometry(int16_t dev_w, int16_t dev_h, int rotated) {
    if (rotated) {
        int16_t t = dev_w;
        dev_w = dev_h;
        dev_h = t;
    }
    pic_raster.dev_w = (int16_t)(dev_w - 1);
    pic_raster.dev_h = (int16_t)(dev_h - 1);
    pic_raster.dev_row_bytes = (uint16_t)(dev_w > 0 ? ((dev_w + 31) / 32) * 4 : 0);
    pic_raster.band_bytes = pic_raster.planes > 1 ? (uint32_t)pic_raster.dev_row_bytes * pic_raster.planes
                                                  : pic_raster.dev_row_bytes;
    pic_raster.memory = (uint32_t)pic_raster.dev_row_bytes * (uint32_t)(dev_h > 0 ? dev_h : 0);
    if (pic_raster_limit && pic_raster.memory > pic_raster_limit && pic_raster.dev_row_bytes)
        pic_raster.dev_h = (int16_t)(pic_raster_limit / pic_raster.dev_row_bytes);
}

int pic_fit_size(uint16_t line_width, uint16_t lines, uint16_t pixel_w, uint16_t pixel_h, int16_t frame_w,
                 int16_t frame_h, int32_t *w, int32_t *h) {
    // A picture or frame without a size is not fitted.
    if (!line_width || !lines || !pixel_w || !pixel_h || frame_w <= 0 || frame_h <= 0)
        return 0;
    // Natural size: microns to 1/1200 inch, rounded.
    int64_t nw = ((int64_t)line_width * pixel_w * 12 + 127) / 254;
    int64_t nh = ((int64_t)lines * pixel_h * 12 + 127) / 254;
    while (nw > 32767 || nh > 32767) {
        nw >>= 1;
        nh >>= 1;
    }
    // Halving keeps both above 0 (a very thin picture stays a line).
    if (nw < 1)
        nw = 1;
    if (nh < 1)
        nh = 1;
    if ((int64_t)frame_w * nh / nw >= frame_h) {
        *w = (int32_t)((int64_t)frame_h * nw / nh);
        *h = frame_h;
    } else {
        *w = frame_w;
        *h = (int32_t)((int64_t)frame_w * nh / nw);
    }
    return 1;
}
