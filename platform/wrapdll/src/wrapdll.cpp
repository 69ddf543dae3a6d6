// WRAPDLL.DLL, the run-around add-on: for the selected line-art frame it
// draws the picture on the program's off-screen surface, finds the ink of
// each 100-unit band of the frame and makes one box frame over that ink
// widened by the frame's run-around gaps, so that text composed around the
// picture keeps off its shape. The boxes of an earlier run for the same
// frame are removed first. Whether text may enter the picture frame's own
// rectangle is the frame's run-around setting.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "lmwin/runaround.h"
#include "model/frame.h"
#include "win/windows.h"

#define WRAP_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Boxes of this add-on carry this frame flag (no other frame uses it), so a
// later run finds them in the page's frames.
const uint16_t kBoxFlag = 0x8000;
// Height of one band, page units (1/1200 inch).
const int32_t kBand = 100;
// The off-screen surface: 640 pixels wide, a letter page's proportions.
const int32_t kSurfaceW = 640, kSurfaceH = 880;
const COLORREF kGround = RGB(255, 255, 255);
// At most so many frames are looked at on a page.
const int kMaxFrames = 4096;

struct CallBacks {
    RUNAR_BOX_INS box_ins;
    RUNAR_BOX_UNLINK box_unlink;
    RUNAR_OPNWKS open_surface;
    RUNAR_GRDRAW draw;
    RUNAR_CLSWKS close_surface;
    RUNAR_HELP help;
    RUNAR_TAKEMSG take_msg;
    int16_t update;
} g_cb;

// The extents the picture player last gave while drawing.
int16_t g_exts[4];

bool read_frame(uint32_t ref, FRAMEREC *out) {
    *out = FRAMEREC{};
    out->kind = RUNAR_READ_FRAME;
    out->next = static_cast<uint16_t>(ref);
    return g_cb.box_ins(out) != 0;
}

// Whether a box of ours lies within the picture frame's run-around area.
bool ours(const FRAMEREC &box, const FRAMEREC &pic) {
    if ((box.kind & FK_KIND_MASK) != FK_EMPTY || !(box.flags & kBoxFlag))
        return false;
    int32_t x0 = pic.x - pic.columns, y0 = pic.y - pic.text;
    int32_t x1 = static_cast<int32_t>(pic.x) + pic.w + pic.columns;
    int32_t y1 = static_cast<int32_t>(pic.y) + pic.h + pic.text;
    return box.x >= x0 && box.y >= y0 && box.x + box.w <= x1 && box.y + box.h <= y1;
}

// Removes the boxes that an earlier run made for the frame; answers how
// many went.
int remove_boxes(const FRAMEREC &pic) {
    std::vector<uint32_t> gone;
    uint32_t ref = pic.next;
    for (int n = 0; ref && n < kMaxFrames; n++) {
        FRAMEREC f;
        if (!read_frame(ref, &f))
            break;
        if (ours(f, pic))
            gone.push_back(ref);
        ref = f.next;
    }
    for (uint32_t r : gone)
        g_cb.box_unlink(0, r);
    return static_cast<int>(gone.size());
}

struct Ink {
    int32_t left = -1, right = -1; // pixel columns, inclusive
};

// The ink of pixel rows [y0, y1) of the drawing rectangle.
Ink band_ink(HDC dc, int32_t x, int32_t w, int32_t y0, int32_t y1) {
    Ink ink;
    for (int32_t y = y0; y < y1; y++)
        for (int32_t i = 0; i < w; i++) {
            COLORREF c = GetPixel(dc, x + i, y);
            if (c == CLR_INVALID || c == kGround)
                continue;
            if (ink.left < 0 || i < ink.left)
                ink.left = i;
            if (i > ink.right)
                ink.right = i;
        }
    return ink;
}

// Draws the picture and makes its boxes; answers how many were made.
int make_boxes(uint32_t ref, const FRAMEREC &pic) {
    HDC dc = reinterpret_cast<HDC>(g_cb.open_surface());
    if (!dc)
        return 0;
    // Page units a pixel: the whole frame fits on the surface.
    int32_t scale =
        std::max<int32_t>({1, (pic.w + kSurfaceW - 1) / kSurfaceW, (pic.h + kSurfaceH - 1) / kSurfaceH});
    int32_t dw = std::max<int32_t>(1, (pic.w + scale - 1) / scale);
    int32_t dh = std::max<int32_t>(1, (pic.h + scale - 1) / scale);
    RECT all{0, 0, kSurfaceW, kSurfaceH};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    g_exts[0] = g_exts[1] = 0;
    g_exts[2] = static_cast<int16_t>(dw);
    g_exts[3] = static_cast<int16_t>(dh);
    int made = 0;
    if (g_cb.draw(ref, nullptr, 0, 0, static_cast<int16_t>(dw), static_cast<int16_t>(dh))) {
        for (int32_t top = 0; top < pic.h; top += kBand) {
            int32_t bottom = std::min<int32_t>(top + kBand, pic.h);
            Ink ink = band_ink(dc, 0, dw, top / scale, std::min<int32_t>(dh, (bottom + scale - 1) / scale));
            if (ink.left < 0)
                continue;
            int32_t x0 = pic.x + ink.left * scale - pic.columns;
            int32_t x1 = pic.x + std::min<int32_t>((ink.right + 1) * scale, pic.w) + pic.columns;
            int32_t y0 = pic.y + top - pic.text, y1 = pic.y + bottom + pic.text;
            FRAMEREC box{};
            box.x = static_cast<int16_t>(x0);
            box.y = static_cast<int16_t>(y0);
            box.w = static_cast<int16_t>(x1 - x0);
            box.h = static_cast<int16_t>(y1 - y0);
            box.flags = kBoxFlag;
            if (g_cb.box_ins(&box))
                made++;
        }
    }
    g_cb.close_surface();
    return made;
}

} // namespace

// The Frame menu's entry for the command.
WRAP_EXPORT void ITWIM(HMENU popup, HWND) {
    if (popup && GetMenuState(popup, 111, MF_BYCOMMAND) == static_cast<UINT>(-1))
        AppendMenu(popup, MF_STRING, 111, "Text Run-Aro&und...");
}

WRAP_EXPORT void RunInit(RUNAR_BOX_INS box_ins, RUNAR_BOX_UNLINK box_unlink, RUNAR_OPNWKS open_surface,
                         RUNAR_GRDRAW draw, RUNAR_CLSWKS close_surface, RUNAR_HELP help,
                         RUNAR_TAKEMSG take_msg, int16_t update) {
    g_cb = CallBacks{box_ins, box_unlink, open_surface, draw, close_surface, help, take_msg, update};
}

// Works on the selected frame. The state's low byte is kept; 256 is added
// when boxes were removed or made.
WRAP_EXPORT uint16_t RunAround(HWND, int16_t *, uint16_t state) {
    uint16_t kept = state & 0xFF;
    if (!g_cb.box_ins || !g_cb.box_unlink || !g_cb.open_surface || !g_cb.draw || !g_cb.close_surface)
        return kept;
    FRAMEREC pic;
    uint32_t ref = 0;
    {
        FRAMEREC q{};
        q.kind = RUNAR_READ_FRAME;
        ref = g_cb.box_ins(&q);
        pic = q;
    }
    if (!ref || (pic.kind & FK_KIND_MASK) != FK_LINE_ART || pic.w <= 0 || pic.h <= 0)
        return kept;
    int changed = remove_boxes(pic);
    changed += make_boxes(ref, pic);
    return changed ? static_cast<uint16_t>(kept | 0x100) : kept;
}

// The picture's extents while it is drawn.
WRAP_EXPORT int16_t SetWinExts(const int16_t *extents) {
    if (!extents)
        return 0;
    std::copy(extents, extents + 4, g_exts);
    return 1;
}
