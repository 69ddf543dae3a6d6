// Resume points of column composition: the composer's state at the first
// arrival at each paragraph of a frame, kept with the frame's records, and
// going on from such a point so that an edited frame is composed again only
// from the paragraph before the edit on.
#include <cstddef>
#include <cstring>
#include <vector>

#include "compose/compose.h"
#include "cp_pass.h"
#include "model/paraindex.h"

#define C g_cp

namespace {

// The part of CPSTATE before its chain and records, copied whole.
constexpr size_t kHead = offsetof(CPSTATE, chain_first);
constexpr int kFrames = 8;
constexpr unsigned kWalk = 100000;

struct POINT {
    MEMHANDLE block;
    uint16_t line_index; // records before it
    uint8_t valid;
    CPPASS pass;
    uint8_t head[kHead];
    uint16_t para_serial;
    uint8_t area;
    int32_t rule_below;
    uint8_t later[CP_LATER_STATE];
    TSCOMP ts;
};

struct LOG {
    NEARPTR frame = 0;
    uint32_t used = 0; // when it was last written or taken
    MEMHANDLE start_block = 0;
    uint16_t start_offset = 0;
    uint8_t start_para = 0;
    std::vector<CPAREA> areas;
    CPSETTINGS set{};
    std::vector<CPLINE> lines;
    std::vector<POINT> points;
};

struct RESUMESTATE {
    bool recording = false;
    bool spoiled = false; // balancing ran: no point of the recording holds
    LOG rec;
    LOG frames[kFrames];
    uint32_t clock = 0;
};

RESUMESTATE &state(void) {
    static RESUMESTATE *s = new RESUMESTATE;
    return *s;
}

bool same_settings(const CPSETTINGS &a, const CPSETTINGS &b) {
    return a.widow == b.widow && a.orphan == b.orphan && a.balance == b.balance &&
           a.tag_interline == b.tag_interline && a.line_increment == b.line_increment &&
           a.double_sided == b.double_sided && a.right_page == b.right_page &&
           a.fixed_positions == b.fixed_positions;
}

bool same_areas(const std::vector<CPAREA> &kept, const CPAREA *areas, int count) {
    if ((int)kept.size() != count)
        return false;
    for (int i = 0; i < count; i++) {
        const CPAREA &a = kept[(size_t)i], &b = areas[i];
        if (a.x != b.x || a.y != b.y || a.w != b.w || a.h != b.h || a.column != b.column)
            return false;
    }
    return true;
}

LOG *log_of(NEARPTR frame) {
    for (LOG &l : state().frames)
        if (l.frame == frame && frame)
            return &l;
    return nullptr;
}

// The frame's chain is still the one the log recorded.
bool chain_matches(NEARPTR frame, const LOG &log) {
    FRAMEREC *f = frame_host(frame);
    if (!f || log.lines.empty() || f->lines != log.lines[0].node)
        return false;
    FARPTR node = f->lines;
    for (const CPLINE &l : log.lines) {
        LINEHDR *h = ts_line_hdr(node);
        if (node != l.node || !h || h->para != l.block)
            return false;
        node = h->next;
    }
    return node == 0;
}

// The last usable point at or before block, -1 when none: a point at the
// frame's first record keeps nothing and is of no use.
int point_for(const LOG &log, MEMHANDLE block) {
    MEMHANDLE b = block;
    for (unsigned guard = 0; b && guard < kWalk; guard++) {
        for (size_t i = log.points.size(); i-- > 0;) {
            const POINT &pt = log.points[i];
            if (pt.block == b) {
                if (pt.valid && pt.line_index > 0 && pt.line_index <= log.lines.size())
                    return (int)i;
                break;
            }
        }
        if (b == log.start_block)
            break;
        b = txt_prev_block(b);
    }
    return -1;
}

} // namespace

void cp_resume_pass_begins(void) {
    RESUMESTATE &s = state();
    if (s.recording)
        s.rec.points.clear();
}

void cp_resume_arrive(const CPPASS &p) {
    RESUMESTATE &s = state();
    if (!s.recording || !p.block || para_is_indexed(p.block))
        return;
    for (const POINT &pt : s.rec.points)
        if (pt.block == p.block)
            return; // only the first arrival
    s.rec.points.emplace_back();
    POINT &pt = s.rec.points.back();
    pt.block = p.block;
    pt.line_index = C.line_count;
    pt.valid = 1;
    pt.pass = p;
    memcpy(pt.head, &C, kHead);
    pt.para_serial = C.para_serial;
    pt.area = C.area;
    pt.rule_below = C.rule_below;
    memset(pt.later, 0, sizeof pt.later);
    if (cp_later.state)
        cp_later.state(cp_later.ctx, pt.later, 1);
    ts_state_save(&pt.ts);
}

void cp_resume_cut(uint16_t from) {
    RESUMESTATE &s = state();
    if (!s.recording)
        return;
    for (POINT &pt : s.rec.points)
        if (pt.line_index > from)
            pt.valid = 0;
}

void cp_resume_spoil(void) {
    RESUMESTATE &s = state();
    if (s.recording)
        s.spoiled = true;
}

void cp_resume_record_begin(void) {
    RESUMESTATE &s = state();
    s.recording = true;
    s.spoiled = false;
    s.rec.points.clear();
    s.rec.lines.clear();
}

void cp_resume_record_end(NEARPTR frame, MEMHANDLE start_block, uint16_t start_offset, uint8_t start_para,
                          const CPAREA *areas, int count, int spoiled) {
    RESUMESTATE &s = state();
    if (!s.recording)
        return;
    s.recording = false;
    LOG *slot = log_of(frame);
    if (!slot) {
        slot = &s.frames[0];
        for (LOG &l : s.frames)
            if (!l.frame || l.used < slot->used)
                slot = &l;
    }
    if (spoiled || s.spoiled || !frame) {
        *slot = LOG{};
        return;
    }
    s.rec.frame = frame;
    s.rec.used = ++s.clock;
    s.rec.start_block = start_block;
    s.rec.start_offset = start_offset;
    s.rec.start_para = start_para;
    s.rec.areas.assign(areas, areas + (count > 0 ? count : 0));
    s.rec.set = C.set;
    s.rec.lines.assign(C.lines, C.lines + C.line_count);
    std::swap(*slot, s.rec);
    s.rec = LOG{};
}

uint16_t cp_resume_compose(NEARPTR frame, MEMHANDLE block, MEMHANDLE start_block, uint16_t start_offset,
                           uint8_t start_para, const CPAREA *areas, int count, FARPTR *old_tail,
                           MEMHANDLE *stop, uint16_t *next_pos, uint16_t *next_lines) {
    *old_tail = 0;
    RESUMESTATE &s = state();
    LOG *log = log_of(frame);
    if (!log || s.recording || log->start_block != start_block || log->start_offset != start_offset ||
        log->start_para != start_para || !same_areas(log->areas, areas, count) ||
        !same_settings(log->set, C.set) || !chain_matches(frame, *log))
        return 0;
    int at = point_for(*log, block);
    if (at < 0)
        return 0;
    const POINT &pt = log->points[(size_t)at];
    uint16_t kept = pt.line_index;
    // The lines from the point on leave the chain.
    if (kept < log->lines.size())
        *old_tail = log->lines[kept].node;
    if (LINEHDR *h = ts_line_hdr(log->lines[kept - 1u].node))
        h->next = 0;
    if (*old_tail)
        if (LINEHDR *h = ts_line_hdr(*old_tail))
            h->prev = 0;
    // The composer as it stood at the point.
    CPSETTINGS set = C.set;
    memcpy(&C, pt.head, kHead);
    C.set = set;
    memcpy(C.lines, log->lines.data(), (size_t)kept * sizeof(CPLINE));
    C.line_count = kept;
    C.chain_first = C.lines[0].node;
    C.chain_last = C.lines[kept - 1u].node;
    C.para_serial = pt.para_serial;
    C.area = pt.area;
    C.rule_below = pt.rule_below;
    if (cp_later.state) {
        uint8_t later[CP_LATER_STATE];
        memcpy(later, pt.later, sizeof later);
        cp_later.state(cp_later.ctx, later, 0);
    }
    TSCOMP *ts = new TSCOMP(pt.ts);
    ts->block = 0; // the block of the paragraph before may be gone
    ts->text = nullptr;
    ts_state_restore(ts);
    delete ts;
    CPPASS p = pt.pass;
    p.orig = areas;
    p.orig_count = count;
    // Recording goes on in the log: the points up to this one hold.
    s.rec = std::move(*log);
    *log = LOG{};
    s.rec.points.resize((size_t)at + 1u);
    s.recording = true;
    s.spoiled = false;
    *stop = cp_pass_continue(p, next_pos, next_lines);
    return kept;
}

void cp_resume_forget(void) {
    RESUMESTATE &s = state();
    for (LOG &l : s.frames)
        l = LOG{};
    s.rec = LOG{};
    s.recording = false;
}
