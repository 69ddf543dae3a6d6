// What the table builder asks of its shell: message boxes, the progress
// and completion boxes with their message pump, the wait cursor and the
// program directory. The shell fills RCVHOST; a member left null is
// skipped (a box then answers its default button). Beside it, the services
// that every part of the program shares: message texts with DOS error
// texts, the one buffered reader of import files, recipes and descriptions,
// and the progress state of a long run.
#pragma once

#include <cstdint>

#include "win/kernel.h"
#include "win/user.h"

#define IDVIEW 6 // the completion box's "&View" button

typedef struct tagRCVHOST {
    // A message box; caption null means the owner's (the main window's) title.
    int (*message_box)(HWND owner, const char *text, const char *caption, UINT style);
    // The percent box of a long run opens: its title, the file text under the
    // bar, the total (records or bytes); answers the bar's width in pixels.
    int (*progress_open)(HWND owner, const char *title, const char *text, uint32_t total);
    // Called once per step (per converted record): one waiting message is
    // pumped here, and the Abort button calls PrgSetAbort. pixels is the
    // bar's length, which grows only when the run passes its next step.
    void (*progress_pump)(int pixels);
    void (*progress_close)(void);
    // The completion box after a full run: the table's path, the records or
    // percent reached, whether the run was aborted; answers IDOK or IDVIEW.
    int (*completion_box)(HWND owner, const char *title, const char *path, uint32_t reached, int aborted);
    void (*wait_cursor)(int on);
    // The main window's title (for the snapshot of the definition dialogs).
    void (*get_title)(char *out, int size);
    void (*set_title)(const char *title);
    // Reads the preferences into the recipe (a fresh recipe); 1 when read.
    int (*read_prefs)(void);
    // Refreshes the menus and buttons after the recipe changed.
    void (*refresh_buttons)(void);
    // Ends the splash when it still shows (a recipe begins); answers 1 when
    // it was showing.
    int (*end_splash)(void);
} RCVHOST;

// Installs the shell's services; also gives the dBASE engine its boxes and
// the recipe store. Null installs the silent defaults.
void RcvSetHost(const RCVHOST *host);
const RCVHOST *RcvHost(void);

// The program directory (where RCV_SYS1, RCV_SYS2 and ANSI.SRT live), with
// its trailing separator; a DOS or Linux path.
void RcvSetProgramDir(const char *dir);
const char *RcvProgramDir(void);

// ---- Messages ----
// Every box goes to the host with MB_ICONHAND unless a style is given.
int DlgMessage(HWND owner, const char *caption, const char *text, UINT style);
// The format filled with the argument (the bare format when it is null).
int DlgErrorBox(HWND owner, const char *caption, const char *format, const char *argument);
// The format filled with the argument, then the DOS error text of code when
// it is not 0.
int DlgDosError(HWND owner, const char *caption, const char *format, const char *argument, int code);
// "Error encountered opening file:\n%s\n\n" (or another format) with the
// OFSTRUCT's path and error code.
int DlgFileError(HWND owner, const char *caption, const char *format, const OFSTRUCT *of);
// The DOS error text: "No such file or directory" and the others of the
// table, "DOS Error #n" for any other code.
void DlgDosErrorText(int code, char *out, int size);

#define RCV_TEXT_OPENFILE "Error encountered opening file:\n%s\n\n"
#define RCV_TEXT_NOMEM "Not enough memory to continue"

// ---- The buffered reader (one file at a time, read in large blocks) ----
// Opens the file; answers the handle, or -1 after the file error box.
HFILE FileOpenReader(HWND owner, const char *caption, const char *path);
// The next byte: 1 when there was one, 0 at the end of the file.
int FileReadByte(HWND owner, uint8_t *byte);
// The unread bytes of the buffer, refilled first when every byte was read:
// answers where they begin and their number in *count; null (and 0) at the
// end of the file. Readers that scan many bytes take them this way and then
// mark what they used with FileReaderSkip.
const uint8_t *FileReaderPeek(HWND owner, uint32_t *count);
// Marks the next n bytes of the buffer as read (at most those unread).
void FileReaderSkip(uint32_t n);
// 1 when a read of the file failed (the data then ended early), 0 when the
// file was read to its end or is still being read.
int FileReaderFailed(void);
// Gives back the byte just read, so that the next read answers it again.
void FileUnreadByte(void);
// The file position of the next byte plus n.
int32_t FileReaderPos(int32_t n);
// Up to n characters up to and including the next LF; CR, LF and zero
// bytes are not stored; the rest of a longer line is read and dropped.
// Answers 1 while a byte was read.
int FileReadLine(char *buffer, int n, HWND owner);
void FileCloseReader(HFILE file);
// The size of an open file, 0 when it cannot be told.
uint32_t FileSizeOf(HFILE file);

// ---- Progress of a long run ----
// Count mode: total records; percent mode (count_mode 0): total is the size
// of the file being read, the reader's position is the current value.
void PrgOpenPercent(HWND owner, const char *title, const char *text, int count_mode, uint32_t total);
// One step: answers 1 once Abort was pressed.
int PrgStep(void);
void PrgSetAbort(void);
// 1 while the run counts records, 0 while it shows the percent of a file.
int PrgCountMode(void);
void PrgClose(void);
// The completion box; answers IDOK or IDVIEW.
int PrgOpenCount(HWND owner, const char *title, const char *text);
