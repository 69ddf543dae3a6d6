// Coordinate mapping between page units and device units.
#include "render/map.h"

#include <initializer_list>

#include "shell/lmutil.h"

// Converts page coordinates to device pixels and back through one linear scale per axis, num
// device steps for den page units, held with the origins in the global rnd_map. A mapping has to
// be selected first: view_select_device sets the page extents and the rotation, then picks a
// zoomed, a whole-page or a printer mapping. The screen mappings store their axes through
// view_set_mapping, while the printer mapping writes them directly. The conversion functions
// afterwards only read that state, and clamp their 16-bit results instead of letting them wrap.
RNDMAP rnd_map;
uint16_t rnd_page_record_w = 10200, rnd_page_record_h = 13200;

namespace {

int16_t clamp16(int32_t v) {
    return (int16_t)(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

// Page units are shifted down before scaling and the sum is shifted back up, so dev_origin must be
// kept in shifted units. Whoever raises the shift has to halve dev_origin as well.
int16_t world(const RNDAXIS &a, int32_t page) {
    int32_t d = (page >> a.shift) - ((int32_t)a.page_origin >> a.shift);
    int32_t q = util_muldiv_fround(d, a.num, a.den);
    return clamp16((q + a.dev_origin) * (1 << a.shift));
}

// Only the device origin is scaled up by the shift here. The ratio den/num is the same with or
// without halving, so the distance itself needs no shift.
int16_t to_page(const RNDAXIS &a, int16_t device) {
    int32_t d = (int32_t)device - (int32_t)a.dev_origin * (1 << a.shift);
    return clamp16(util_muldiv_fround(d, a.den, a.num) + a.page_origin);
}

void identity(RNDAXIS *a) {
    *a = RNDAXIS{1, 1, 0, 0, 0};
}

// Every page point keeps its pixel whatever the view origin: the origin
// moves the device origin by a whole number of pixels instead of entering
// the rounding, so a scrolled picture is the old one moved.
void anchor_origin(RNDAXIS *a) {
    if (a->page_origin == 0)
        return;
    // The origin is shifted before scaling because world() adds dev_origin in shifted units.
    int32_t q = util_muldiv_fround((int32_t)a->page_origin >> a->shift, a->num, a->den);
    a->dev_origin = clamp16(a->dev_origin - q);
    a->page_origin = 0;
}

// Zoomed screen mapping: n page units per pixel.
void map_zoomed(const RNDDEVICE *dev) {
    uint16_t n = rnd_map.n ? rnd_map.n : 1;
    if (dev->pix_w == 0 || dev->pix_h == 0)
        return;
    uint32_t pw = rnd_map.page_w;
    // This is the width of the whole page in pixels, rounded to nearest, not the width of the
    // device: 10200 units at n = 8 give 1275 pixels. The device height, by contrast, is kept and
    // the page units it covers are computed from it, corrected for pixels that are not square.
    int32_t dev_w = (int32_t)((pw + n / 2) / n);
    int32_t covered = (int32_t)dev->h * dev->pix_h * n / dev->pix_w;
    uint32_t page_w = pw;
    // Halving the page units for the same pixels doubles the scale on both axes.
    if (rnd_map.view_mode == 2) {
        page_w /= 2;
        covered /= 2;
    }
    view_set_mapping(rnd_map.view_x, rnd_map.view_y, (uint16_t)page_w,
                     (uint16_t)(covered > 65535 ? 65535 : covered), dev->x, dev->y, clamp16(dev_w), dev->h);
    anchor_origin(&rnd_map.x);
    anchor_origin(&rnd_map.y);
}

void map_fit_screen(const RNDDEVICE *dev) {
    if (dev->pix_w == 0 || dev->pix_h == 0 || dev->w < 2 || dev->h < 2 || rnd_map.page_w < 2 ||
        rnd_map.page_h < 2)
        return;
    int32_t dw = dev->w - 1, dh = dev->h - 1;
    int32_t pw = rnd_map.page_w - 1, ph = rnd_map.page_h - 1;
    // Compares the two scales by cross multiplication. For a 1024 by 768 screen with square pixels
    // of 265 and a 10200 by 13200 page, a is 50953 and b is 29519, so the height is the limit and
    // the page becomes 593 by 768 pixels.
    int32_t a = (dw * ph + dev->pix_h / 2) / dev->pix_h;
    int32_t b = (dh * pw + dev->pix_w / 2) / dev->pix_w;
    // The division by the pixel size comes before the next product to hold it within 32 bits: 1023
    // * 265 * 13199 would already overflow.
    if (b >= a)
        dh = dw * dev->pix_w / dev->pix_h * ph / pw;
    else
        dw = dh * dev->pix_h / dev->pix_w * pw / ph;
    view_set_mapping(0, 0, rnd_map.page_w, rnd_map.page_h, dev->x, dev->y, clamp16(dw + 1), clamp16(dh + 1));
}

// The page units covered by `pixels` printer pixels of `microns` each.
uint16_t printer_units(int32_t pixels, int16_t microns) {
    // Listed pixel sizes convert by a whole factor, so 2550 pixels of 85 give exactly 10200 units.
    // The general formula below would give about 10240 for them.
    static const int16_t kMicrons[6] = {21, 42, 64, 85, 169, 339};
    static const int16_t kUnits[6] = {1, 2, 3, 4, 8, 16};
    for (int i = 0; i < 6; i++)
        if (microns == kMicrons[i])
            return (uint16_t)(pixels * kUnits[i]);
    return (uint16_t)(util_muldiv_fround(pixels, microns, 254) * 12);
}

void printer_axis(RNDAXIS *a, int16_t pixels, int16_t microns, uint16_t extent) {
    uint16_t den = printer_units(pixels, microns);
    if (pixels <= 0 || microns <= 0 || den == 0)
        return;
    a->num = pixels;
    a->den = den;
    a->page_origin = 0;
    a->shift = 0;
    // Centres the page on the printable area. With 2400 pixels of 85, den is 9600; a 10200 unit
    // page has 300 units over on each side, dev_origin becomes -75, and page unit 300 lands on
    // pixel 0.
    int32_t half = ((int32_t)extent - den) >> 1;
    a->dev_origin = clamp16(-util_muldiv_fround(half, pixels, den));
}

void map_fit_printer(const RNDDEVICE *dev) {
    if (dev->pix_w <= 0 || dev->pix_h <= 0 || dev->w <= 0 || dev->h <= 0)
        return;
    // On a rotated page the device's x axis carries the page's y, which the
    // recorded extents already describe.
    printer_axis(&rnd_map.x, dev->w, dev->pix_w, rnd_map.page_w);
    printer_axis(&rnd_map.y, dev->h, dev->pix_h, rnd_map.page_h);
}

} // namespace

void rnd_map_reset(void) {
    rnd_map = RNDMAP{};
    rnd_map.device = RND_SCREEN;
    rnd_map.page_w = 10200;
    rnd_map.page_h = 13200;
    rnd_map.plate = -1;
    rnd_map.n = 1;
    // A ratio of 1 to 1 keeps the conversions from dividing by zero before a mapping is selected.
    identity(&rnd_map.x);
    identity(&rnd_map.y);
    rnd_map.screen = RNDDEVICE{0, 0, 1024, 768, 265, 265};
    rnd_map.printer = RNDDEVICE{0, 0, 2550, 3300, 85, 85};
    rnd_page_record_w = 10200;
    rnd_page_record_h = 13200;
}

int16_t rnd_world_x(int32_t page) {
    return world(rnd_map.x, page);
}
int16_t rnd_world_y(int32_t page) {
    return world(rnd_map.y, page);
}
// Lengths use the ratio alone, without origins or shift, since the shift leaves the ratio nearly
// unchanged.
int16_t rnd_dist_x(int32_t length) {
    return clamp16(util_muldiv_fround(length, rnd_map.x.num, rnd_map.x.den));
}
int16_t rnd_dist_y(int32_t length) {
    return clamp16(util_muldiv_fround(length, rnd_map.y.num, rnd_map.y.den));
}
int16_t rnd_dist_x_back(int32_t length) {
    return clamp16(util_muldiv_fround(length, rnd_map.x.den, rnd_map.x.num));
}
int16_t rnd_dist_y_back(int32_t length) {
    return clamp16(util_muldiv_fround(length, rnd_map.y.den, rnd_map.y.num));
}

void rnd_point_to_device(int16_t *xy) {
    if (rnd_map.rotated) {
        // x is saved because xy[0] is overwritten before it is used. The page's x runs backwards
        // along the device's y: x = 0 becomes page_h - 1.
        int16_t x = xy[0];
        xy[0] = rnd_world_x(xy[1]);
        xy[1] = rnd_world_y((int32_t)rnd_map.page_h - 1 - x);
    } else {
        xy[0] = rnd_world_x(xy[0]);
        xy[1] = rnd_world_y(xy[1]);
    }
}

// The corners are converted separately and not put in order again, so on a rotated page the corner
// with the smaller x gets the larger device y.
void rnd_rect_to_device(int16_t *xyxy) {
    rnd_point_to_device(xyxy);
    rnd_point_to_device(xyxy + 2);
}

int16_t view_device_x_to_page(int16_t device) {
    return to_page(rnd_map.x, device);
}
int16_t view_device_y_to_page(int16_t device) {
    return to_page(rnd_map.y, device);
}

void view_visible_extent(int16_t win_w, int16_t win_h, int reselect, uint16_t *w, uint16_t *h) {
    if (reselect) {
        rnd_map.device = RND_SCREEN;
        view_select_device(rnd_map.view_mode, &rnd_map.screen);
    }
    int32_t vw = util_muldiv_fround(win_w, rnd_map.x.den, rnd_map.x.num);
    int32_t vh = util_muldiv_fround(win_h, rnd_map.y.den, rnd_map.y.num);
    // A result smaller than the window, meaning less than one unit per pixel, is treated like an
    // overflow and ends as the full page extent below.
    if (vw < win_w || vw > 65535)
        vw = 65535;
    if (vh < win_h || vh > 65535)
        vh = 65535;
    *w = (uint16_t)(vw > rnd_map.page_w ? rnd_map.page_w : vw);
    *h = (uint16_t)(vh > rnd_map.page_h ? rnd_map.page_h : vh);
}

// Rounds a length to device pixels, raises it to at least one, and converts it back. At 1019
// pixels for 10199 units, a length of 3 comes back as about 10. Rotated pages use the y scale.
int16_t view_min_length(int16_t length) {
    if (length == 0)
        return 0;
    if (rnd_map.rotated) {
        int16_t d = rnd_dist_y(length);
        return rnd_dist_y_back(d < 1 ? 1 : d);
    }
    int16_t d = rnd_dist_x(length);
    return rnd_dist_x_back(d < 1 ? 1 : d);
}

void view_set_mapping(int16_t page_x, int16_t page_y, uint16_t page_w, uint16_t page_h, int16_t dev_x,
                      int16_t dev_y, int16_t dev_w, int16_t dev_h) {
    if (dev_w <= 1 || dev_h <= 1 || page_w <= 1 || page_h <= 1)
        return;
    // Extents count points, so one less gives the distance between first and last: the last page
    // unit falls on the last pixel. A rejected extent leaves the previous mapping in place.
    RNDAXIS x{(int16_t)(dev_w - 1), (uint16_t)(page_w - 1), dev_x, page_x, 0};
    RNDAXIS y{(int16_t)(dev_h - 1), (uint16_t)(page_h - 1), dev_y, page_y, 0};
    // Keeps den within 15 bits: 40000 units on 1001 pixels turn 1000/39999 into 500/19999 with a
    // shift of 1.
    for (RNDAXIS *a : {&x, &y})
        if (a->den > 32767) {
            a->den >>= 1;
            a->num = (int16_t)(a->num >> 1);
            a->dev_origin = (int16_t)(a->dev_origin >> 1);
            a->shift = 1;
        }
    // A negative origin lengthens the span to be scaled. Only dev_origin is halved with this extra
    // shift, because num and den matter just as a ratio.
    if (rnd_map.rotated && page_y < 0 && (uint16_t)(y.den - page_y) > 32767) {
        y.shift++;
        y.dev_origin = (int16_t)(y.dev_origin >> 1);
    }
    rnd_map.x = x;
    rnd_map.y = y;
}

void view_select_device(int mode, const RNDDEVICE *device) {
    rnd_map.x.shift = rnd_map.y.shift = 0;
    rnd_map.view_mode = (uint8_t)mode;
    rnd_map.zoomed_text = (uint8_t)mode;
    rnd_map.rotated = 0;
    // The kind of device is read from rnd_map.device, so the caller must set that before calling.
    bool screen = rnd_map.device <= RND_PRINTER_MIN;
    rnd_map.page_w = rnd_page_record_w;
    rnd_map.page_h = rnd_page_record_h;
    if (rnd_map.wide_page) {
        // A wide page either swaps its extents or keeps them and has its points turned by
        // rnd_point_to_device, not both.
        if (screen || (rnd_map.printing && rnd_map.turns_wide)) {
            rnd_map.page_w = rnd_page_record_h;
            rnd_map.page_h = rnd_page_record_w;
        } else {
            rnd_map.rotated = 1;
        }
    }
    if (mode != 0) {
        map_zoomed(device);
        return;
    }
    // Uses the fixed scale when the whole page fits at n units per pixel. A 10200 by 13200 page on
    // 1024 by 768 square pixels needs 510 by 660 at n = 20 and fits; at n = 10 it needs 1020 by
    // 1320 and is fitted to the screen instead.
    if (screen && rnd_map.work_known) {
        uint16_t n = rnd_map.n ? rnd_map.n : 1;
        int32_t need_w = (rnd_map.page_w + n / 2) / n;
        bool sized = device->pix_w > 0 && device->pix_h > 0;
        int32_t need_h = sized ? (int32_t)rnd_map.page_h * device->pix_w / device->pix_h / n : 0;
        if (sized && need_w <= device->w && need_h <= device->h) {
            map_zoomed(device);
            rnd_map.zoomed_text = 1;
            return;
        }
    }
    if (screen)
        map_fit_screen(device);
    else
        map_fit_printer(device);
}
