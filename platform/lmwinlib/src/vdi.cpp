// The VDI dispatcher: workstation handles, the open and close calls, the
// recording workstation, and the hand-over of every other call to the kind of
// output that owns the handle.
#include <cstring>
#include <vector>

#include "lmwinlib/vdi_ws.h"
#include "vdi_internal.h"

namespace {

// Physical and virtual workstations share these slots, so at most 32 can be open together, with
// handles 1 to 32.
enum { MAX_WS = 32 };

struct KindRange {
    int16_t first, last;
    const LMW_WSKIND *kind;
};

// A physical workstation has `physical` equal to its own handle, while a virtual one names its
// owner there. The open, close and reset code tells them apart by this alone. An entry in `ws`
// counts only while its `used` flag is set.
struct VdiState {
    LMW_WS ws[MAX_WS]; // slot i holds handle i + 1; handle 0 is never given
    bool used[MAX_WS];
    std::vector<KindRange> kinds;
    bool builtin = false;
};
VdiState vdi;

// With `execute` false, calls are logged and answered here without reaching a workstation. The
// `intout` and `ptsout` words hold a preset answer, which stays in force for later calls until it
// is replaced or recording is started or stopped.
struct Recorder {
    bool on = false;
    bool execute = false;
    std::vector<LMW_VDIREC> log;
    int16_t next_handle = 1;
    int16_t intout[VDI_INTOUT_WORDS] = {};
    int nintout = 0;
    int16_t ptsout[VDI_PTSOUT_WORDS] = {};
    int nptsout = 0;
};
Recorder rec;

// Both lookup and registration come through here first, so the built-in ranges stand at the front
// of the list and a range registered later wins the backward search in kind_for.
void ensure_kinds() {
    if (vdi.builtin)
        return;
    vdi.builtin = true;
    vdi.kinds.push_back({LMW_DEV_SCREEN_FIRST, LMW_DEV_SCREEN_LAST, lmw_cairo_screen_kind()});
    vdi.kinds.push_back({LMW_DEV_MEMORY, LMW_DEV_MEMORY, lmw_cairo_memory_kind()});
#ifdef LMW_HAVE_PRINTER
    vdi.kinds.push_back({LMW_DEV_PRINTER_FIRST, LMW_DEV_PRINTER_LAST, lmw_ps_kind()});
#endif
}

const LMW_WSKIND *kind_for(int16_t device) {
    ensure_kinds();
    // Later registrations take precedence over the built-in ones.
    for (size_t i = vdi.kinds.size(); i-- > 0;)
        if (device >= vdi.kinds[i].first && device <= vdi.kinds[i].last)
            return vdi.kinds[i].kind;
    return nullptr;
}

// Gives out the lowest free handle, or 0 when the table is full. The slot is reset so that nothing
// of its former workstation shows through.
int16_t take_slot() {
    for (int i = 0; i < MAX_WS; i++)
        if (!vdi.used[i]) {
            vdi.used[i] = true;
            vdi.ws[i] = LMW_WS{};
            vdi.ws[i].handle = static_cast<int16_t>(i + 1);
            return static_cast<int16_t>(i + 1);
        }
    return 0;
}

void free_slot(int16_t handle) {
    if (handle >= 1 && handle <= MAX_WS)
        vdi.used[handle - 1] = false;
}

// Runs before lmw_vdi checks the counts, so it must limit them itself. An excessive count sets
// `overflow` and a shortened copy is kept, while the logged contrl retains the count as passed.
// Words beyond the count stay zero.
void record(VDIPB *pb) {
    LMW_VDIREC r{};
    std::memcpy(r.contrl, pb->contrl, sizeof r.contrl);
    int npts = pb->contrl[1];
    int nint = pb->contrl[3];
    if (npts < 0 || npts * 2 > VDI_PTSIN_WORDS || nint < 0 || nint > VDI_INTIN_WORDS)
        r.overflow = 1;
    npts = npts < 0 ? 0 : (npts * 2 > VDI_PTSIN_WORDS ? VDI_PTSIN_WORDS / 2 : npts);
    nint = nint < 0 ? 0 : (nint > VDI_INTIN_WORDS ? VDI_INTIN_WORDS : nint);
    if (pb->intin)
        std::memcpy(r.intin, pb->intin, nint * sizeof(int16_t));
    if (pb->ptsin)
        std::memcpy(r.ptsin, pb->ptsin, npts * 2 * sizeof(int16_t));
    // The addresses are logged as passed, beside the copied words. The arrays behind them belong
    // to the caller and may be gone when the entry is read.
    r.intin_addr = pb->intin;
    r.ptsin_addr = pb->ptsin;
    r.intout_addr = pb->intout;
    r.ptsout_addr = pb->ptsout;
    r.contrl_addr[0] = pb->contrl_addr[0];
    r.contrl_addr[1] = pb->contrl_addr[1];
    rec.log.push_back(r);
}

// The recorder's own answer to a call it does not carry out.
void record_answer(VDIPB *pb) {
    int16_t op = pb->contrl[0];
    if (op == 1 || op == 100) {
        // These handles come from a counter of their own and take no slot, so lmw_vdi_workstation
        // does not know them.
        pb->contrl[6] = rec.next_handle++;
        lmw_vdi_fill_work_out(pb, lmw_screen_width(), lmw_screen_height(), 1);
        return;
    }
    int nint = pb->contrl[3];
    if (nint > VDI_INTIN_WORDS)
        nint = VDI_INTIN_WORDS;
    // A preset answer goes first; otherwise up to two input words are echoed. Input 7, 9, 4 gives
    // intout 7, 9 and contrl[4] = 2; no input gives a single 0.
    int n = 0;
    if (rec.nintout > 0) {
        for (; n < rec.nintout; n++)
            pb->intout[n] = rec.intout[n];
    } else {
        for (; n < nint && n < 2; n++)
            pb->intout[n] = pb->intin[n];
        if (n == 0)
            pb->intout[n++] = 0;
    }
    pb->contrl[4] = static_cast<int16_t>(n);
    for (int i = 0; i < rec.nptsout; i++)
        pb->ptsout[i] = rec.ptsout[i];
    // contrl[2] counts points, not words: four preset words are reported as 2.
    pb->contrl[2] = static_cast<int16_t>(rec.nptsout / 2);
}

// Failure is reported as handle 0 in contrl[6], whether the device has no kind, the table is full
// or the kind's open declines.
void open_workstation(VDIPB *pb) {
    int16_t op = pb->contrl[0];
    int16_t device;
    int16_t physical = 0;
    if (op == 100) {
        // A virtual workstation shares the physical one named in contrl[6].
        LMW_WS *phys = lmw_vdi_workstation(pb->contrl[6]);
        // Only a physical workstation may be shared; a virtual handle is refused here, so the
        // sharing is never more than one level deep.
        if (!phys || phys->physical != phys->handle) {
            pb->contrl[6] = 0;
            return;
        }
        device = phys->device;
        physical = phys->handle;
    } else {
        device = pb->intin[0];
    }
    const LMW_WSKIND *kind = kind_for(device);
    int16_t handle = kind ? take_slot() : 0;
    if (handle == 0) {
        pb->contrl[6] = 0;
        return;
    }
    // These fields are set before the kind's open runs, so it can rely on them. If it returns 0,
    // the slot is released without calling close.
    LMW_WS *ws = &vdi.ws[handle - 1];
    ws->device = device;
    ws->physical = physical ? physical : handle;
    ws->kind = kind;
    if (!kind->open(ws, pb)) {
        free_slot(handle);
        pb->contrl[6] = 0;
        return;
    }
    pb->contrl[6] = handle;
}

// Opcode 2 also closes the virtual workstations that name this handle as their owner; opcode 101
// closes just the one given. With physical 1 and virtuals 2 and 3, opcode 2 on handle 1 closes 2,
// 3, then 1. An unknown handle leaves the block unchanged.
void close_workstation(VDIPB *pb) {
    LMW_WS *ws = lmw_vdi_workstation(pb->contrl[6]);
    if (!ws)
        return;
    if (pb->contrl[0] == 2) {
        // Closing a physical workstation closes its virtual ones first.
        for (int i = 0; i < MAX_WS; i++)
            if (vdi.used[i] && vdi.ws[i].physical == ws->handle && vdi.ws[i].handle != ws->handle) {
                vdi.ws[i].kind->close(&vdi.ws[i]);
                free_slot(vdi.ws[i].handle);
            }
    }
    ws->kind->close(ws);
    free_slot(ws->handle);
    pb->contrl[2] = 0;
    pb->contrl[4] = 0;
}

} // namespace

extern "C" {

// Recording comes first, so even a call refused below for its counts is logged. Opens and closes
// are handled here because they change the slot table; other opcodes go to the kind stored when
// the handle was opened.
void lmw_vdi(VDIPB *pb) {
    if (!pb || !pb->contrl)
        return;
    if (rec.on) {
        record(pb);
        if (!rec.execute) {
            record_answer(pb);
            return;
        }
    }
    // Counts beyond the arrays are refused rather than read past them.
    if (pb->contrl[1] < 0 || pb->contrl[1] * 2 > VDI_PTSIN_WORDS || pb->contrl[3] < 0 ||
        pb->contrl[3] > VDI_INTIN_WORDS) {
        pb->contrl[2] = 0;
        pb->contrl[4] = 0;
        return;
    }
    switch (pb->contrl[0]) {
    case 1:
    case 100:
        open_workstation(pb);
        return;
    case 2:
    case 101:
        close_workstation(pb);
        return;
    default:
        break;
    }
    LMW_WS *ws = lmw_vdi_workstation(pb->contrl[6]);
    // The output counts are cleared before the kind runs, so a call that answers nothing, or names
    // an unknown handle, reports no output.
    pb->contrl[2] = 0;
    pb->contrl[4] = 0;
    if (!ws)
        return;
    ws->kind->call(ws, pb);
}

// The pointer is kept, not the table behind it, so the table must outlive its use. Workstations
// already open keep their kind.
void lmw_vdi_register_kind(int16_t first_device, int16_t last_device, const LMW_WSKIND *kind) {
    ensure_kinds();
    vdi.kinds.push_back({first_device, last_device, kind});
}

LMW_WS *lmw_vdi_workstation(int16_t handle) {
    if (handle < 1 || handle > MAX_WS || !vdi.used[handle - 1])
        return nullptr;
    return &vdi.ws[handle - 1];
}

// Virtual workstations are closed before the physical ones. The screen raster is forgotten last,
// because lmw_screen_forget frees it only when no workstation still refers to it. Registered kinds
// and the recorder are left alone.
void lmw_vdi_reset(void) {
    for (int i = 0; i < MAX_WS; i++)
        if (vdi.used[i] && vdi.ws[i].physical != vdi.ws[i].handle) {
            vdi.ws[i].kind->close(&vdi.ws[i]);
            vdi.used[i] = false;
        }
    for (int i = 0; i < MAX_WS; i++)
        if (vdi.used[i]) {
            vdi.ws[i].kind->close(&vdi.ws[i]);
            vdi.used[i] = false;
        }
    lmw_screen_forget();
}

// Starting drops any preset answer, so lmw_vdi_record_answer has to be called after this.
void lmw_vdi_record_start(int execute) {
    rec.on = true;
    rec.execute = execute != 0;
    rec.log.clear();
    rec.next_handle = 1;
    rec.nintout = 0;
    rec.nptsout = 0;
}

// The log is emptied here too, so entries must be read before stopping.
void lmw_vdi_record_stop(void) {
    rec.on = false;
    rec.log.clear();
    rec.nintout = 0;
    rec.nptsout = 0;
}

int lmw_vdi_record_count(void) {
    return static_cast<int>(rec.log.size());
}

// The pointer leads into the growing log: recording another call may move the entries, and
// clearing, starting or stopping discards them.
const LMW_VDIREC *lmw_vdi_record_entry(int index) {
    if (index < 0 || index >= static_cast<int>(rec.log.size()))
        return nullptr;
    return &rec.log[index];
}

void lmw_vdi_record_clear(void) {
    rec.log.clear();
}

// Both counts are in words and are cut to the array sizes. An `nintout` of 0 or less brings back
// the echoed answer.
void lmw_vdi_record_answer(const int16_t *intout, int nintout, const int16_t *ptsout, int nptsout) {
    rec.nintout = nintout < 0 ? 0 : (nintout > VDI_INTOUT_WORDS ? VDI_INTOUT_WORDS : nintout);
    rec.nptsout = nptsout < 0 ? 0 : (nptsout > VDI_PTSOUT_WORDS ? VDI_PTSOUT_WORDS : nptsout);
    for (int i = 0; i < rec.nintout; i++)
        rec.intout[i] = intout[i];
    for (int i = 0; i < rec.nptsout; i++)
        rec.ptsout[i] = ptsout[i];
}

} // extern "C"
