// Pictures on the desktop's clipboard: image/png (decoded by Cairo) or
// image/bmp, read from the X selection while real windows are shown, handed
// over as a packed device-independent bitmap for CF_DIB. The X library is
// loaded when first needed, as SDL is.
#include "internal.h"

#include "win/windows.h"

#include <cairo.h>

#include <chrono>
#include <cstring>
#include <thread>

#ifdef MIRVO_HAVE_SDL2
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#endif

namespace win {

#ifdef MIRVO_HAVE_SDL2

namespace {

// One list names the Xlib functions used here. It is expanded once into pointer members and once
// into dlsym lookups, so a new function needs a single new entry and the two uses cannot drift
// apart.
#define MIRVO_X11_FUNCTIONS(X)                                                                               \
    X(XOpenDisplay)                                                                                          \
    X(XDefaultRootWindow)                                                                                    \
    X(XCreateSimpleWindow)                                                                                   \
    X(XInternAtom)                                                                                           \
    X(XConvertSelection)                                                                                     \
    X(XCheckTypedWindowEvent)                                                                                \
    X(XGetWindowProperty)                                                                                    \
    X(XDeleteProperty)                                                                                       \
    X(XGetSelectionOwner)                                                                                    \
    X(XFlush)                                                                                                \
    X(XFree)

// decltype takes each pointer's type from the Xlib header, so calls are type-checked although
// nothing is linked against the library.
struct X11Api {
#define MIRVO_X11_POINTER(f) decltype(&::f) f = nullptr;
    MIRVO_X11_FUNCTIONS(MIRVO_X11_POINTER)
#undef MIRVO_X11_POINTER
};

// Filled by load_x11 after every lookup and the connection have succeeded, then shared by later
// clipboard reads.
struct Desktop {
    X11Api x;
    Display *dpy = nullptr;
    Window win = 0;
    Atom clipboard = 0, property = 0, incr = 0;
};
Desktop g_x;

bool load_x11(void) {
    // -1 means not tried yet, 0 failed, 1 ready.
    static int loaded = -1;
    if (loaded >= 0)
        return loaded == 1;
    // Set to failed before the first attempt, so each early return below leaves the failure
    // remembered and later calls do not try again.
    loaded = 0;
    void *lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return false;
    X11Api api;
// The return in this macro leaves load_x11 itself. The pointers go into a local copy first, so a
// missing symbol leaves g_x untouched.
#define MIRVO_X11_LOOKUP(f)                                                                                  \
    api.f = reinterpret_cast<decltype(&::f)>(dlsym(lib, #f));                                                \
    if (!api.f)                                                                                              \
        return false;
    MIRVO_X11_FUNCTIONS(MIRVO_X11_LOOKUP)
#undef MIRVO_X11_LOOKUP
    Display *dpy = api.XOpenDisplay(nullptr);
    if (!dpy)
        return false;
    g_x.x = api;
    g_x.dpy = dpy;
    // A window of our own that receives what the selection's owner sends.
    g_x.win = api.XCreateSimpleWindow(dpy, api.XDefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    g_x.clipboard = api.XInternAtom(dpy, "CLIPBOARD", False);
    g_x.property = api.XInternAtom(dpy, "MIRVO_CLIP", False);
    g_x.incr = api.XInternAtom(dpy, "INCR", False);
    loaded = 1;
    return true;
}

// The clipboard's data in one type; false when the owner offers none
// (or answers too late, or sends it in pieces).
bool fetch(const char *type, std::string *out) {
    const X11Api &x = g_x.x;
    Atom target = x.XInternAtom(g_x.dpy, type, False);
    // Removes what an earlier request may have left, so that an old value cannot be read as the
    // answer to this one.
    x.XDeleteProperty(g_x.dpy, g_x.win, g_x.property);
    x.XConvertSelection(g_x.dpy, g_x.clipboard, target, g_x.property, g_x.win, CurrentTime);
    x.XFlush(g_x.dpy);
    XEvent ev;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    bool answered = false;
    // Polls instead of blocking, so an owner that never answers costs about half a second per type
    // asked for.
    while (!(answered = x.XCheckTypedWindowEvent(g_x.dpy, g_x.win, SelectionNotify, &ev))) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The owner answers with no property when it cannot convert to the wanted type.
    if (ev.xselection.property == None)
        return false;
    Atom got_type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char *data = nullptr;
    // The length counts 32-bit units, so 0x7FFFFFF allows about 512 MB. True deletes the property
    // once it has been read to its end.
    if (x.XGetWindowProperty(g_x.dpy, g_x.win, g_x.property, 0, 0x7FFFFFF, True, AnyPropertyType, &got_type,
                             &format, &n, &after, &data) != Success ||
        !data)
        return false;
    // The INCR type announces a transfer in pieces. Format 8 means plain bytes, and after == 0
    // means nothing was left unread.
    bool ok = got_type != g_x.incr && format == 8 && after == 0;
    if (ok)
        out->assign(reinterpret_cast<const char *>(data), n);
    x.XFree(data);
    return ok;
}

// A read position in bytes that the caller owns; at never passes the size.
struct PngReader {
    const std::string *bytes;
    size_t at;
};

// Cairo asks for an exact number of bytes, so a short rest is an error and not a partial read.
// Comparing with the remainder avoids an overflowing sum.
cairo_status_t png_read(void *closure, unsigned char *data, unsigned int length) {
    PngReader *r = static_cast<PngReader *>(closure);
    if (r->bytes->size() - r->at < length)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, r->bytes->data() + r->at, length);
    r->at += length;
    return CAIRO_STATUS_SUCCESS;
}

// A PNG as a packed 24-bit bitmap, bottom-up, transparent parts on white.
bool png_to_dib(const std::string &png, std::string *dib) {
    PngReader r{&png, 0};
    // On failure Cairo returns a surface in an error state, not null, so the status is tested and
    // the surface is destroyed on both paths.
    cairo_surface_t *s = cairo_image_surface_create_from_png_stream(png_read, &r);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return false;
    }
    cairo_surface_flush(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    const unsigned char *px = cairo_image_surface_get_data(s);
    bool alpha = cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32;
    // DIB rows are padded to four bytes: a width of 5 needs 15 bytes and takes (15 + 3) & ~3 = 16.
    int row = (w * 3 + 3) & ~3;
    // The product is formed in 64 bits so it cannot wrap before the test; pictures above 64 MB of
    // pixels are refused.
    if (w <= 0 || h <= 0 || !px || (uint64_t)row * (uint64_t)h > 0x4000000u) {
        cairo_surface_destroy(s);
        return false;
    }
    BITMAPINFOHEADER bi{};
    bi.biSize = sizeof bi;
    bi.biWidth = w;
    bi.biHeight = h;
    bi.biPlanes = 1;
    bi.biBitCount = 24;
    bi.biSizeImage = (DWORD)(row * h);
    // Zero filling also sets the padding at the end of each row.
    dib->assign(sizeof bi + (size_t)row * h, '\0');
    std::memcpy(dib->data(), &bi, sizeof bi);
    for (int y = 0; y < h; ++y) {
        const uint32_t *src = reinterpret_cast<const uint32_t *>(px + (size_t)y * stride);
        // A positive biHeight means bottom-up, so source row 0 goes to the last row, h - 1.
        unsigned char *dst =
            reinterpret_cast<unsigned char *>(dib->data()) + sizeof bi + (size_t)(h - 1 - y) * row;
        for (int x = 0; x < w; ++x) {
            uint32_t p = src[x];
            // With alpha 128 a stored channel of 64 becomes 64 + 127 = 191. A premultiplied
            // channel is at most its alpha, so the sum stays within 255. Without an alpha channel
            // the top byte is ignored.
            unsigned a = alpha ? p >> 24 : 255, add = 255 - a; // premultiplied: white shows through
            // The low byte of the pixel is blue, which is also the first byte of a 24-bit DIB
            // pixel.
            dst[3 * x + 0] = (unsigned char)((p & 0xFF) + add);
            dst[3 * x + 1] = (unsigned char)(((p >> 8) & 0xFF) + add);
            dst[3 * x + 2] = (unsigned char)(((p >> 16) & 0xFF) + add);
        }
    }
    cairo_surface_destroy(s);
    return true;
}

} // namespace

bool backend_clipboard_image(std::string *dib) {
    if (!backend_active() || !load_x11())
        return false;
    // With no owner there is nobody to answer, and asking would only use up the timeout.
    if (g_x.x.XGetSelectionOwner(g_x.dpy, g_x.clipboard) == None)
        return false;
    std::string bytes;
    // Once PNG data has arrived, its decoding decides the answer; BMP is requested only when no
    // PNG was delivered.
    if (fetch("image/png", &bytes))
        return png_to_dib(bytes, dib);
    // A BMP file: the packed bitmap follows its 14-byte file header.
    if (fetch("image/bmp", &bytes) && bytes.size() > 14 + sizeof(BITMAPINFOHEADER) && bytes[0] == 'B' &&
        bytes[1] == 'M') {
        dib->assign(bytes, 14, std::string::npos);
        return true;
    }
    return false;
}

#else

// Built without SDL2, so no desktop picture is offered.
bool backend_clipboard_image(std::string *) {
    return false;
}

#endif

} // namespace win
