// The chapter walker: printing, the generators and copy-all run over the
// open chapter, or over every chapter of the open publication in order with
// page numbers running on across chapters. Printing adds its own steps
// between chapters: one printer job a chapter, numbered print files, and
// the chapters' print files joined into one.
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "docfiles/copyall.h"
#include "docfiles/copyalldlg.h"
#include "docfiles/gen.h"
#include "docfiles/gendlg.h"
#include "dos/dos.h"
#include "lmwinlib/print.h"
#include "render/map.h"
#include "render/prtjob.h"
#include "render/prtset.h"
#include "walker_link.h"

extern "C" {

// Runs one operation over the open chapter or over a publication, driving a begin, a chapter and a
// finish function taken from a table. pub_run_command asks the operation's dialog first, then
// pub_run_operation calls prt_for_each_chapter, which opens the chapters through prt_host and
// keeps pub_page_offset running. When printing, it also ends and begins a job between chapters,
// and prt_join_print_file appends each finished file to the combined one. The steps share prt_job
// and prt_state, so the order in which names and flags are set around a job matters.
PRTHOST prt_host;
PRTJOBSTATE prt_job = {0, 0, 0, 0, 1, 1, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, -1, "", "", "", -1};

} // extern "C"

namespace {

typedef int16_t (*BEGINFN)(void);
typedef int16_t (*CHAPTERFN)(int16_t chapter, void *work);
typedef void (*FINISHFN)(void);

// When begin returns 0 the chapter function is not called, but finish still runs, so finish must
// cope with an operation that never began.
struct OPERATION {
    BEGINFN begin;
    CHAPTERFN chapter;
    FINISHFN finish;
};

int16_t toc_begin(void) {
    return gen_toc_init();
}
int16_t index_begin(void) {
    return gen_index_init();
}
int16_t xref_begin(void) {
    return gen_xref_init();
}

// Indexed by the operation code, so the rows must keep the order of the PRT_OP values. Copy-all
// has no row and is handled before the table is used.
const OPERATION kOperations[4] = {
    {prt_job_begin, prt_print_chapter, prt_job_end},
    {toc_begin, gen_toc_chapter, gen_toc_finish},
    {index_begin, gen_index_chapter, gen_index_finish},
    {xref_begin, gen_xref_chapter, gen_xref_finish},
};

// The fallback serves both a host without a string function and one that returns null.
const char *host_string(int16_t n, const char *fallback) {
    const char *s = prt_host.string ? prt_host.string(n) : fallback;
    return s ? s : fallback;
}

void progress(int16_t kind, int16_t operation, int16_t step) {
    if (prt_host.progress)
        prt_host.progress(kind, operation, step, prt_host.chapter_path ? prt_host.chapter_path() : "");
}

// A host without this function counts as a failed open, which ends the walk.
bool open_chapter(const char *path) {
    return prt_host.open_chapter && prt_host.open_chapter(path);
}

// The page numbers of a chapter opened by the walk: the first chapter of a
// publication numbers from its own start, a later one runs on from the
// pages before it unless renumbering keeps no running count.
void number_run_on(int32_t running) {
    if (prt_host.number_run_on)
        prt_host.number_run_on(running);
}

// An empty name counts as no publication; the null result makes the walker treat the open chapter
// as the whole job.
const char *publication_name(void) {
    const char *n = prt_host.publication_name ? prt_host.publication_name() : nullptr;
    return n && *n ? n : nullptr;
}

// The name part of a DOS path.
const char *name_part(const char *path) {
    // The result points into the argument and is not a copy: C:\PUB\BOOK.CHP gives BOOK.CHP, and a
    // path without separators is returned whole.
    const char *n = path;
    for (const char *p = path; *p; p++)
        if (*p == '\\' || *p == ':')
            n = p + 1;
    return n;
}

// The numbered print file of the next job, an older file of that name
// deleted; 0 when it cannot be named.
bool name_job_file(int16_t chapter) {
    // Built in a local buffer so that job_file keeps its former name when naming fails.
    char name[sizeof prt_job.job_file];
    if (!prt_numbered_file(chapter, name, sizeof name))
        return false;
    std::strcpy(prt_job.job_file, name);
    return true;
}

// Creates the numbered file once through the safe opener (so a print file
// that cannot be made stops the walk before the job), then removes it.
bool probe_job_file(void) {
    int h = 0;
    if (dos_create(prt_job.job_file, 0, &h) != 0)
        return false;
    dos_close(h);
    dos_delete(prt_job.job_file);
    return true;
}

// Duplex set-up from the high nibble of the printer-option byte.
void duplex_setup(void) {
    // An option byte of 0x20 gives mode 1 starting on side 0, and 0x30 the same mode on side 1;
    // 0x40 and 0x50 do likewise for mode 2. 0x10 gives mode 3 with the start side left at -1, and
    // other values leave duplex off.
    int16_t v = static_cast<int16_t>(prt_state.printer_option >> 4);
    prt_job.duplex_mode = 0;
    prt_job.start_side = -1;
    if (v == 2 || v == 3) {
        prt_job.duplex_mode = 1;
        prt_job.start_side = v != 2 ? 1 : 0;
    } else if (v == 4 || v == 5) {
        prt_job.duplex_mode = 2;
        prt_job.start_side = v != 4 ? 1 : 0;
    } else if (v == 1) {
        prt_job.duplex_mode = 3;
    }
    prt_job.sides = 0;
    prt_job.end_of_job = 0;
    // In a duplex walk this falls to 0 before the job between two chapters is ended, and it is set
    // to 1 again before finish.
    prt_job.close_flag = 1;
    prt_job.second_job = 1;
}

// Paired with reopen_display: the walker closes the display before a job and reopens it after the
// job ends, so questions to the user belong outside that span.
void close_display(void) {
    if (prt_host.close_display)
        prt_host.close_display();
}

void reopen_display(void) {
    if (prt_host.reopen_display)
        prt_host.reopen_display();
}

// An empty combined name is the sign that chapters are not being joined.
bool joined(void) {
    return prt_job.combined[0] != 0;
}

// A chapter's print file that could not be added to the combined file
// (a full disk, a read error): the user is told, since the file is short.
void join_failed(const char *combined) {
    if (!prt_host.message)
        return;
    char text[160];
    std::snprintf(text, sizeof text, "The print file %s could not be written whole.", combined);
    prt_host.message(0, text, 1);
}

} // namespace

extern "C" {

// Prepares the operation, begins it, walks the chapters, finishes it, then puts the user's chapter
// back. Returns the job's postscript value when printing, and 0 for other operations or an unknown
// code.
int16_t prt_for_each_chapter(int16_t operation) {
    if (operation < PRT_OP_PRINT || operation > PRT_OP_COPY_ALL)
        return 0;
    const bool printing = operation == PRT_OP_PRINT;
    int16_t result = 0;
    if (operation == PRT_OP_TOC || operation == PRT_OP_INDEX)
        prt_job.generation_mode = operation;
    if (operation != PRT_OP_PRINT)
        progress(0, operation, static_cast<int16_t>(operation + 3));
    if (operation == PRT_OP_COPY_ALL) {
        pub_copy_all();
    } else {
        const OPERATION &op = kOperations[operation];
        const char *pub = publication_name();
        // The count stays 0 without a publication; that case takes the single-chapter branch
        // below.
        const int16_t count = pub && prt_host.publication_count ? prt_host.publication_count() : 0;
        char saved_chapter[DOS_MAXPATH + 1] = "";
        bool loaded = false;
        if (pub) {
            // Copied now because the walk opens other chapters; this path is reopened at the end.
            if (prt_host.chapter_path)
                std::snprintf(saved_chapter, sizeof saved_chapter, "%s", prt_host.chapter_path());
            number_run_on(-1);
            if (count > 0 && prt_host.publication_chapter)
                loaded = open_chapter(prt_host.publication_chapter(0));
        } else {
            if (prt_host.apply_style)
                prt_host.apply_style();
            loaded = true;
        }
        bool go_on = true;
        if (printing) {
            prt_job.plugin_seps = prt_sep_plugin.loaded && prt_sep_plugin.loaded() && prt_state.separations &&
                                          lmw_print_is_postscript()
                                      ? 1
                                      : 0;
            duplex_setup();
            prt_job.combined[0] = 0;
            // The first job's file is named before begin needs it. If it cannot be named, begin
            // and the chapters are skipped but the closing steps still run.
            if (prt_state.port_kind == 6) {
                go_on = name_job_file(0);
                if (go_on)
                    dos_delete(prt_job.job_file);
            }
            // Asked while the display is still open; the same order is kept for each later
            // chapter.
            prt_tiling_question();
            close_display();
        }
        pub_page_offset = 0;
        const char *untitled = prt_host.string ? prt_host.string(3074) : "untitled.chp";
        if (!untitled) {
            if (prt_host.alert)
                prt_host.alert(1, "[3][The string 3074 cannot be loaded.][ OK ]");
            untitled = "untitled.chp";
        }
        const char *title = pub ? pub : (prt_host.chapter_path ? prt_host.chapter_path() : "");
        if (printing)
            lmw_print_title(untitled, name_part(title));
        const char *multi = host_string(4264, "MULTICHP.PRN");
        // A publication printed to one file: every chapter's print file is
        // joined to the file the user named.
        // The printer's port may be that file itself: the Print to File
        // dialog then asks for the name the publication is printed to. A
        // name given beforehand (the automation interface's) is taken as it
        // stands.
        bool port_is_multi = strcasecmp(name_part(prt_port_name), multi) == 0;
        // With the port itself named MULTICHP.PRN in any letter case, a zero from
        // prt_check_spooler stops the job; otherwise print_file becomes the combined file.
        if (printing && pub && port_is_multi) {
            if (!prt_check_spooler())
                go_on = false;
            else
                std::snprintf(prt_job.combined, sizeof prt_job.combined, "%s", prt_state.print_file);
        } else if (printing && pub && prt_state.port_kind == 6 && prt_state.combined_file[0] &&
                   std::strcmp(name_part(prt_state.combined_file), multi) != 0) {
            std::snprintf(prt_job.combined, sizeof prt_job.combined, "%s", prt_state.combined_file);
        }
        int combined_handle = 0;
        bool began = false;
        bool join_error = false; // told already: the combined file is short
        if (go_on && op.begin())
            began = true;
        if (began && pub) {
            // Created once, before the first chapter, and kept open for the whole walk. If that
            // fails, the name is cleared and the chapters stay in their own files.
            if (printing && joined() && dos_create(prt_job.combined, 0, &combined_handle) != 0) {
                combined_handle = 0;
                prt_job.combined[0] = 0;
            }
            int16_t chapter = 0;
            std::vector<char> work(32);
            while (loaded) {
                // A non-zero result stops only printing. For cross-references GEN_XREF_AGAIN
                // restarts the walk, and other results are ignored.
                int16_t stop = op.chapter(chapter, work.data());
                if (printing && stop)
                    break;
                if (operation == PRT_OP_XREF && stop == GEN_XREF_AGAIN) {
                    // The references' second walk, from the first chapter.
                    chapter = 0;
                    pub_page_offset = 0;
                    number_run_on(-1);
                    loaded = open_chapter(prt_host.publication_chapter(0));
                    continue;
                }
                // From here chapter is the number of the next one, which is why the join below
                // passes chapter - 1.
                chapter++;
                if (printing && prt_host.stamp_printed)
                    prt_host.stamp_printed();
                if (operation == PRT_OP_XREF && prt_host.save_chapter)
                    prt_host.save_chapter();
                if (chapter >= count)
                    break;
                const bool running = !(operation == PRT_OP_XREF && !gen_keep_numbering());
                if (running) {
                    int16_t current = prt_host.current_page_index ? prt_host.current_page_index() : 0;
                    // The index counts from 0, so a chapter left at index 9 adds 10, and the next
                    // chapter's first page prints as 11.
                    pub_page_offset = static_cast<int16_t>(pub_page_offset + current + 1);
                }
                char previous[sizeof prt_job.job_file];
                // name_job_file overwrites job_file with the next chapter's name, but the join
                // still needs the file just finished.
                std::strcpy(previous, prt_job.job_file);
                if (printing) {
                    if (prt_job.duplex_mode)
                        prt_job.close_flag = 0;
                    result = prt_job.postscript;
                    prt_job_end();
                    reopen_display();
                }
                number_run_on(running ? pub_page_offset : -1);
                loaded = open_chapter(prt_host.publication_chapter(chapter));
                if (!loaded)
                    break;
                if (printing) {
                    if (prt_state.port_kind == 6 && (prt_state.options & PRT_ONE_FILE)) {
                        // The next job's file is tried before the job begins. On failure, clearing
                        // began ends the walk and keeps a second message from appearing later.
                        if (!name_job_file(chapter) || !probe_job_file()) {
                            began = false;
                            break;
                        }
                    }
                    prt_tiling_question();
                    close_display();
                    if (prt_job.duplex_mode)
                        prt_job.second_job = 0;
                    // The finished chapter is added after its job has ended and before the next
                    // begins, so the chapters reach the combined file in order.
                    if (combined_handle &&
                        !prt_join_print_file(combined_handle, previous, 1, static_cast<int16_t>(chapter - 1),
                                             prt_job.postscript)) {
                        join_failed(prt_job.combined);
                        // Marks the combined file as already reported, so the closing steps
                        // neither join another file to it nor show the message twice.
                        join_error = true;
                        began = false;
                        break;
                    }
                    if (!prt_job_begin()) {
                        began = false;
                        break;
                    }
                }
            }
        } else if (began) {
            if (prt_job.plugin_seps) {
                uint8_t block[25];
                prt_fill_document_block(block);
            }
            std::vector<char> work(32);
            op.chapter(0, work.data());
        }
        // Both flags are set before finish, so the last job ends with the end-of-job state in
        // place.
        prt_job.end_of_job = 1;
        prt_job.close_flag = 1;
        op.finish();
        if (printing) {
            result = prt_job.postscript;
            if (combined_handle) {
                // The last file can only be joined after finish has ended its job. Passing 0 for
                // not_last keeps its closing Ctrl-D.
                bool joined_last =
                    join_error || prt_join_print_file(combined_handle, prt_job.job_file, 0,
                                                      static_cast<int16_t>(count - 1), prt_job.postscript);
                // A walk that stopped early has told the user already.
                if ((dos_close(combined_handle) != 0 || !joined_last) && began && !join_error)
                    join_failed(prt_job.combined);
            }
            if (prt_job.plugin_seps && prt_sep_plugin.end)
                prt_sep_plugin.end();
            // Cleared only after the plug-in's end call, which depends on it.
            prt_job.plugin_seps = 0;
            reopen_display();
            if (prt_host.layout_work_area)
                prt_host.layout_work_area();
        }
        prt_job.generation_mode = -1;
        // The running count is dropped before the user's chapter is reopened, so that chapter does
        // not take numbers from the walk.
        if (pub)
            number_run_on(-1);
        if (pub && saved_chapter[0])
            open_chapter(saved_chapter);
    }
    if (operation != PRT_OP_PRINT)
        progress(2, operation, 0);
    rnd_map.plate = -1;
    if (prt_host.repaint)
        prt_host.repaint();
    return printing ? result : 0;
}

// Commands 1 to 5 become operations 0 to 4, and each runs only if its dialog returns non-zero.
// Command 5 returns 5 even when its dialog is cancelled; the others return 0.
int16_t pub_run_command(int16_t n) {
    int16_t go = 0;
    switch (n) {
    case 1:
        go = prop_print();
        break;
    case 2:
        go = gen_toc_dialog();
        break;
    case 3:
        go = gen_index_dialog();
        break;
    case 4:
        go = gen_renumber_confirm();
        break;
    case 5:
        go = pub_copy_all_dialog();
        break;
    default:
        return 0;
    }
    if (go) {
        if (prt_host.repaint)
            prt_host.repaint();
        pub_run_operation(static_cast<int16_t>(n - 1));
    }
    return n == 5 ? 5 : 0;
}

void pub_run_operation(int16_t operation) {
    // Read before the walk and given back only after printing; the other operations leave the mode
    // as the walk left it.
    int16_t mode = prt_host.editing_mode ? prt_host.editing_mode() : 0;
    prt_for_each_chapter(operation);
    view_menu_mode_items();
    if (operation == PRT_OP_PRINT && prt_host.set_editing_mode)
        prt_host.set_editing_mode(mode);
    if (prt_host.repaint)
        prt_host.repaint();
}

// Appends one file to out in blocks of 32000 bytes and leaves out open for the caller. With
// ps_acrobat set and a PostScript job, inner Ctrl-D marks are cut, so only the first chapter keeps
// its leading part and only the last its trailing one. Returns 0 when the file cannot be opened,
// read or written whole; blocks written before the failure stay in out.
int16_t prt_join_print_file(int out, const char *from, int16_t not_last, int16_t chapter,
                            int16_t postscript) {
    int in = 0;
    if (!from || !from[0] || dos_open(from, 0, &in) != 0)
        return 0;
    const bool trim = ps_acrobat && postscript;
    std::vector<uint8_t> block(32000);
    bool first_block = true, ok = true;
    for (;;) {
        uint32_t got = 0;
        if (dos_read(in, block.data(), static_cast<uint32_t>(block.size()), &got) != 0) {
            ok = false;
            break;
        }
        // An empty file ends the loop here and counts as success.
        uint32_t start = 0, end = got;
        if (got == 0)
            break;
        if (trim && first_block && chapter > 0) {
            // Everything up to and including the first Ctrl-D goes.
            for (uint32_t i = 0; i < got; i++)
                if (block[i] == 4) {
                    // With the first Ctrl-D at index 9, copying starts at 10. Only the first block
                    // is searched, and without a Ctrl-D nothing is cut.
                    start = i + 1;
                    break;
                }
        }
        first_block = false;
        // Peek: is this the file's final block?
        uint32_t here = 0;
        // A short read is taken as the end. A full block may be the end too, as with the second
        // block of a 64000-byte file, so the file size is compared with the position, which is
        // then restored. This must be known before writing, because the trailing cut applies to
        // the last block.
        bool last_block = got < block.size();
        if (!last_block) {
            uint32_t pos = 0;
            dos_seek(in, 0, 1, &pos);
            uint32_t size = 0;
            dos_seek(in, 0, 2, &size);
            dos_seek(in, pos, 0, &here);
            last_block = size == pos;
        }
        if (trim && not_last && last_block) {
            // Searched from the back, so the last Ctrl-D and whatever follows it are dropped,
            // never reaching before start.
            for (uint32_t i = end; i > start; i--)
                if (block[i - 1] == 4) {
                    end = i - 1;
                    break;
                }
        }
        uint32_t done = 0;
        // A block trimmed to nothing is not written. A write that reports success but stores fewer
        // bytes, as on a full disk, counts as a failure.
        if (end > start &&
            (dos_write(out, block.data() + start, end - start, &done) != 0 || done != end - start)) {
            ok = false;
            break;
        }
        if (last_block)
            break;
    }
    dos_close(in);
    return ok ? 1 : 0;
}

// Only builds the name; no file is created or deleted here. The two-digit extension limits
// chapters to 0 to 99, and out is left untouched on failure.
int16_t prt_numbered_file(int16_t chapter, char *out, size_t size) {
    if (chapter < 0 || chapter > 99) {
        if (prt_host.message)
            prt_host.message(
                0, "A publication of more than 100 chapters cannot be printed to numbered files.", 1);
        return 0;
    }
    const char *name = prt_state.print_file[0] ? prt_state.print_file : "MULTICHP.PRN";
    char full[DOS_MAXPATH + 16];
    // A name with a backslash or colon is used as it stands; a bare name goes into the documents
    // folder.
    bool has_folder = std::strchr(name, '\\') || std::strchr(name, ':');
    if (has_folder) {
        std::snprintf(full, sizeof full, "%s", name);
    } else {
        const char *docs = prt_host.documents_dir ? prt_host.documents_dir() : "";
        size_t n = std::strlen(docs);
        // Testing n first keeps an empty folder from being read at index -1; a separator is added
        // only where one is lacking.
        std::snprintf(full, sizeof full, "%s%s%s", docs, n && docs[n - 1] != '\\' ? "\\" : "", name);
    }
    // The extension: ".C" and the chapter's two digits in place of the name's.
    char *base = full;
    for (char *p = full; *p; p++)
        if (*p == '\\' || *p == ':')
            base = p + 1;
    // The dot is looked for after the last separator, so one in a folder name survives:
    // C:\A.B\BOOK.PRN for chapter 3 becomes C:\A.B\BOOK.C03.
    char *dot = std::strrchr(base, '.');
    if (dot)
        *dot = 0;
    char result[sizeof full + 8];
    std::snprintf(result, sizeof result, "%s.C%02d", full, chapter);
    // A length equal to size is refused as well, because the copy also needs room for the closing
    // zero.
    if (std::strlen(result) >= size || std::strlen(result) > DOS_MAXPATH) {
        if (prt_host.message)
            prt_host.message(0, "The print file's name is too long.", 1);
        return 0;
    }
    std::strcpy(out, result);
    return 1;
}

void view_menu_mode_items(void) {
    view_menu_mode_items_link();
}

} // extern "C"
