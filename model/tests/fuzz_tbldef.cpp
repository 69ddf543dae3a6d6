// Fuzz target: table definition text. The first two bytes pick the size of
// the record's buffer, the rest is the definition paragraph; the record is
// allocated to exactly that size so that a write past it is caught. The
// record read must fit its buffer, and once written text has been read back
// (which brings values to what the text can hold), writing and reading
// again must give the same text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/model.h"
#include "model/ptag.h"
#include "fuzz_accept.h"
#include "model/table.h"
#include "shell/lmalert.h"
#include "shell/lmmem.h"
#include "shell/lmmsg.h"
#include "shell/lmutil.h"

namespace {

void setup_once() {
    static bool done = false;
    if (done)
        return;
    done = true;
    alert_rec_install(0);
    near_heap_init();
    if (mem_ems_init(-1, 0) != 0 || mem_pages_init() != 0 || mem_far_add_segments(2) < 1 || mru_init() != 1)
        abort();
    model_init();
}

void start(std::vector<uint8_t> &buf) {
    TBLREC r{};
    r.flags = TBLF_KEEP | TBLF_WIDTH_GIVEN | TBLF_LEFT;
    r.unit = TBLU_INCH;
    r.columns = 1;
    r.col_offset = TBLREC_HEAD_BYTES;
    r.rule_offset = TBLREC_HEAD_BYTES + TBLCOL_BYTES;
    memcpy(buf.data(), &r, sizeof r);
    TBLCOL c = {0, 0, 0, TBLW_NEW_COLUMN, 0, 0};
    memcpy(buf.data() + TBLREC_HEAD_BYTES, &c, sizeof c);
}

std::vector<uint8_t> read(const uint8_t *text, size_t len, size_t capacity) {
    std::vector<uint8_t> buf(capacity);
    start(buf);
    tbl_read_definition(text, (uint16_t)len, reinterpret_cast<TBLREC *>(buf.data()), capacity);
    TBLREC *r = reinterpret_cast<TBLREC *>(buf.data());
    if (tbl_record_bytes(r) > capacity || r->columns < 1 || r->col_offset != TBLREC_HEAD_BYTES ||
        r->rule_offset != TBLREC_HEAD_BYTES + TBLCOL_BYTES * r->columns)
        abort();
    return buf;
}

std::vector<uint8_t> write(std::vector<uint8_t> &rec) {
    std::vector<uint8_t> out(8192);
    TBLREC *r = reinterpret_cast<TBLREC *>(rec.data());
    uint8_t *end = tbl_write_definition(r, tbl_record_bytes(r), out.data(), out.size());
    if (end <= out.data() || end > out.data() + out.size() || end[-1] != 25)
        abort();
    out.resize((size_t)(end - out.data()));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    setup_once();
    if (size < 2)
        return 0;
    size_t capacity = TBLREC_HEAD_BYTES + TBLCOL_BYTES + ((data[0] | data[1] << 8) % TBL_SCRATCH_BYTES);
    if (capacity > TBL_SCRATCH_BYTES)
        capacity = TBL_SCRATCH_BYTES;
    std::vector<uint8_t> text(data + 2, data + (size > 0xFFFF ? 0xFFFF : size));

    // A fresh tag list for every input, so that tags made by one input do
    // not fill the list for the next.
    tag_list = &tag_lists[TAGLIST_BODY];
    ptag_free_list(tag_list);
    tag_list->deflt = ptag_add_copy(0, "Body Text");

    // A text with at least one item, NAME(VALUE), reaches the item reader.
    if (!text.empty() && memchr(text.data(), '(', text.size()) != nullptr)
        fuzz_accepted();
    std::vector<uint8_t> rec = read(text.data(), text.size(), capacity);
    std::vector<uint8_t> once = write(rec);
    std::vector<uint8_t> again_rec = read(once.data(), once.size(), capacity);
    std::vector<uint8_t> twice = write(again_rec);
    std::vector<uint8_t> third_rec = read(twice.data(), twice.size(), capacity);
    if (write(third_rec) != twice)
        abort();
    alert_rec_clear();
    return 0;
}
