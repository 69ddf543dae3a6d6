// USER services of the Windows stand-in: window classes and windows, the
// message queue, timers, hooks, menus, accelerators, resources, the
// clipboard, message boxes and help requests.
//
// Window and menu handles are small numbers (16 bits), so that they travel
// in the low word of a long parameter as the Windows 3.x messages pack them
// (WM_COMMAND from a control: wParam = id, lParam = MAKELONG(hwnd, code)).
#pragma once

#include "win/types.h"

extern "C" {

// ---- Messages ----

#define WM_NULL 0x0000
// A window gets WM_NCCREATE, then WM_CREATE, before CreateWindow returns, so its procedure runs
// while the caller has no handle yet. At the end come WM_DESTROY and then WM_NCDESTROY, the last
// message, which is where per-window data can be released.
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUERYENDSESSION 0x0011
#define WM_QUIT 0x0012
#define WM_QUERYOPEN 0x0013
#define WM_ERASEBKGND 0x0014
#define WM_SYSCOLORCHANGE 0x0015
#define WM_ENDSESSION 0x0016
#define WM_SHOWWINDOW 0x0018
// The Windows 3.x form: wParam is the device context, and lParam packs the control's handle (low
// word) with its kind (high word), as MAKELONG(hwnd, CTLCOLOR_EDIT) does for an edit field. The
// answer is a brush, which is a pointer and needs the full width of LRESULT.
#define WM_CTLCOLOR 0x0019
#define WM_WININICHANGE 0x001A
#define WM_DEVMODECHANGE 0x001B
#define WM_ACTIVATEAPP 0x001C
#define WM_FONTCHANGE 0x001D
#define WM_TIMECHANGE 0x001E
#define WM_CANCELMODE 0x001F
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_CHILDACTIVATE 0x0022
#define WM_GETMINMAXINFO 0x0024
#define WM_PAINTICON 0x0026
#define WM_ICONERASEBKGND 0x0027
#define WM_NEXTDLGCTL 0x0028
#define WM_DRAWITEM 0x002B
#define WM_MEASUREITEM 0x002C
#define WM_DELETEITEM 0x002D
#define WM_VKEYTOITEM 0x002E
#define WM_CHARTOITEM 0x002F
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_QUERYDRAGICON 0x0037
#define WM_COMPAREITEM 0x0039
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCCALCSIZE 0x0083
#define WM_NCHITTEST 0x0084
#define WM_NCPAINT 0x0085
#define WM_NCACTIVATE 0x0086
#define WM_GETDLGCODE 0x0087
// Each non-client mouse message lies 0x0160 below its client counterpart: WM_NCLBUTTONDOWN 0x00A1
// + 0x0160 = WM_LBUTTONDOWN 0x0201. The two groups carry different data: here wParam is the
// hit-test code and the point is in screen coordinates.
#define WM_NCMOUSEMOVE 0x00A0
#define WM_NCLBUTTONDOWN 0x00A1
#define WM_NCLBUTTONUP 0x00A2
#define WM_NCLBUTTONDBLCLK 0x00A3
#define WM_NCRBUTTONDOWN 0x00A4
#define WM_NCRBUTTONUP 0x00A5
#define WM_NCRBUTTONDBLCLK 0x00A6
// First value of the keyboard range, meant for the first and last arguments of GetMessage and
// PeekMessage. The WM_SYS forms, used while Alt is held, are the plain ones plus 4: WM_KEYDOWN
// 0x0100 gives WM_SYSKEYDOWN 0x0104.
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_DEADCHAR 0x0103
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_SYSDEADCHAR 0x0107
#define WM_KEYLAST 0x0108
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_INITMENU 0x0116
#define WM_INITMENUPOPUP 0x0117
#define WM_MENUSELECT 0x011F
#define WM_MENUCHAR 0x0120
#define WM_ENTERIDLE 0x0121
// First value of the client mouse range. A filter from WM_MOUSEFIRST to WM_MOUSELAST leaves out
// the WM_NC mouse messages, which are numbered from 0x00A0.
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
#define WM_MOUSELAST 0x0209
#define WM_PARENTNOTIFY 0x0210
#define WM_CUT 0x0300
#define WM_COPY 0x0301
#define WM_PASTE 0x0302
#define WM_CLEAR 0x0303
#define WM_UNDO 0x0304
#define WM_RENDERFORMAT 0x0305
#define WM_RENDERALLFORMATS 0x0306
#define WM_DESTROYCLIPBOARD 0x0307
#define WM_DRAWCLIPBOARD 0x0308
#define WM_QUERYNEWPALETTE 0x030F
#define WM_PALETTEISCHANGING 0x0310
#define WM_PALETTECHANGED 0x0311
// Private messages of a window class start here. Their meaning depends on the receiving class, so
// they must not be broadcast; a number shared between programs comes from RegisterWindowMessage.
#define WM_USER 0x0400

// Addresses all top-level windows; child windows are not reached. It is the highest 16-bit value,
// so no real window may be given this handle.
#define HWND_BROADCAST ((HWND)0xFFFF)

// WM_CTLCOLOR kinds (high word of lParam)
#define CTLCOLOR_MSGBOX 0
#define CTLCOLOR_EDIT 1
#define CTLCOLOR_LISTBOX 2
#define CTLCOLOR_BTN 3
#define CTLCOLOR_DLG 4
#define CTLCOLOR_SCROLLBAR 5
#define CTLCOLOR_STATIC 6

// WM_GETDLGCODE answers
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
// The same bit as DLGC_WANTMESSAGE below, so a dialog cannot tell the two answers apart.
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

// WM_PARENTNOTIFY and WM_MOUSEACTIVATE
#define MA_ACTIVATE 1
// Activates the window but throws the click away, so that a click which brings a window forward
// does not also press something in it.
#define MA_ACTIVATEANDEAT 2
#define MA_NOACTIVATE 3

// WM_SIZE kinds, WM_ACTIVATE states
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

// Mouse key state in wParam of mouse messages
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010

// WM_NCHITTEST answers
#define HTERROR (-2)
// The negative answers need a signed comparison: LRESULT is a signed type, and storing the answer
// in a WORD would turn -1 into 65535. HTTRANSPARENT passes the search on to the window underneath.
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTSYSMENU 3
#define HTSIZE 4
#define HTMENU 5
#define HTHSCROLL 6
#define HTVSCROLL 7
#define HTMINBUTTON 8
#define HTMAXBUTTON 9
#define HTBORDER 18

// WM_SYSCOMMAND codes
#define SC_SIZE 0xF000
// The codes are multiples of 16 because the low four bits of wParam are used by the system. Mask
// before comparing: 0xF012 & 0xFFF0 = 0xF010, which is SC_MOVE.
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_NEXTWINDOW 0xF040
#define SC_PREVWINDOW 0xF050
#define SC_CLOSE 0xF060
#define SC_VSCROLL 0xF070
#define SC_HSCROLL 0xF080
#define SC_MOUSEMENU 0xF090
#define SC_KEYMENU 0xF100
#define SC_RESTORE 0xF120
#define SC_TASKLIST 0xF130

// Virtual keys
#define VK_LBUTTON 0x01
// Letters and digits have no names here because their key codes are their capital ASCII
// characters, 'A' (0x41) for the A key. Key codes and the characters of WM_CHAR are different
// sets: 0x70 is VK_F1 as a key but 'p' as a character.
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
// The Alt key.
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SELECT 0x29
#define VK_PRINT 0x2A
#define VK_EXECUTE 0x2B
#define VK_SNAPSHOT 0x2C
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_HELP 0x2F
// The keypad digits are consecutive up to VK_NUMPAD9, so the digit is vk - VK_NUMPAD0: 0x65 - 0x60
// = 5. The function keys work the same way from VK_F1: F10 is 0x70 + 9 = 0x79.
#define VK_NUMPAD0 0x60
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SEPARATOR 0x6C
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91

// ---- Window classes and windows ----

typedef LRESULT (*WNDPROC)(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_KEYCVTWINDOW 0x0004
// Without this style the windows of the class get a second WM_LBUTTONDOWN instead of
// WM_LBUTTONDBLCLK.
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_CLASSDC 0x0040
#define CS_PARENTDC 0x0080
#define CS_NOKEYCVT 0x0100
#define CS_NOCLOSE 0x0200
#define CS_SAVEBITS 0x0800
#define CS_GLOBALCLASS 0x4000

// The description that RegisterClass takes. Clear the whole record before filling it in, since a
// field left unset would be read as a handle, a pointer or a byte count.
typedef struct tagWNDCLASS {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    // Bytes reserved in each window, reached by offsets from 0 with the window word and long
    // calls. Two pointers take 16 bytes on a 64-bit build, at offsets 0 and 8.
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    // The + 1 keeps COLOR_SCROLLBAR, which is 0, apart from a NULL brush, which means that the
    // window paints its own background. COLOR_WINDOW (5) is therefore stored as 6.
    HBRUSH hbrBackground; // a brush, or (HBRUSH)(COLOR_xxx + 1)
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASS, *LPWNDCLASS;

// Zero, so it cannot be tested with a mask: a window is overlapped when neither WS_POPUP nor
// WS_CHILD is set.
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
// Two bits, WS_BORDER | WS_DLGFRAME (0x00800000 + 0x00400000). A test for a caption must compare
// (style & WS_CAPTION) == WS_CAPTION, since a plain non-zero test is also true for a window with
// only a border.
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
// This bit and the next have two meanings. On a child window they are WS_GROUP and WS_TABSTOP, on
// a captioned top-level window WS_MINIMIZEBOX and WS_MAXIMIZEBOX, so look at WS_CHILD before
// reading them.
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
// Comes to 0x00CF0000: caption 0x00C00000, system menu 0x00080000, sizing frame 0x00040000 and the
// two boxes 0x00030000.
#define WS_OVERLAPPEDWINDOW                                                                                  \
    (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)
#define WS_CHILDWINDOW WS_CHILD

#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_NOPARENTNOTIFY 0x00000004L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_TRANSPARENT 0x00000020L

// With a 32-bit int, 0x8000 is +32768, and taking off 65536 gives -32768, the value the same bits
// have in a 16-bit int. A bare 0x8000 would be an ordinary coordinate of 32768.
#define CW_USEDEFAULT ((int)0x8000 - 65536)

// What lParam of WM_NCCREATE and WM_CREATE points to. The fields are the arguments of
// CreateWindowEx in reverse order, so cy comes before cx and y before x; an initialiser without
// field names must follow that.
typedef struct tagCREATESTRUCT {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    // Signed, while CreateWindow takes a DWORD: a WS_POPUP window has a negative value here. Cast
    // to DWORD before comparing whole styles; tests of single bits work either way.
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCT, *LPCREATESTRUCT;

// The record of WM_GETMINMAXINFO. It arrives filled with defaults, and the window procedure
// changes just the limits it cares about.
typedef struct tagMINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
} MINMAXINFO;

// Carries the arguments of SetWindowPos to the window. Changes made during WM_WINDOWPOSCHANGING
// take effect; WM_WINDOWPOSCHANGED reports what has been done. x, y, cx and cy mean something only
// when flags lacks SWP_NOMOVE and SWP_NOSIZE.
typedef struct tagWINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    UINT flags;
} WINDOWPOS;

ATOM RegisterClass(const WNDCLASS *wc);
BOOL UnregisterClass(LPCSTR className, HINSTANCE instance);
BOOL GetClassInfo(HINSTANCE instance, LPCSTR className, LPWNDCLASS out);
int GetClassName(HWND hwnd, LPSTR out, int size);

// hMenu is the menu of a top-level window, or the control id of a child window.
HWND CreateWindow(LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width, int height,
                  HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
// Adds the extended style to what CreateWindow takes. For a WS_CHILD window the menu argument is
// the control id cast to HMENU, the same number that GetDlgItem looks for. param reaches the
// window procedure as lpCreateParams.
HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
// The window gets WM_DESTROY before its children are destroyed, so it can still reach them in that
// message. The handle must not be used afterwards.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);

// Commands, not flags: they are plain numbers from 0 to 9 and must not be combined with |.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9

BOOL ShowWindow(HWND hwnd, int cmd); // whether the window was visible before
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
void UpdateWindow(HWND hwnd);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);

// The SWP_NO flags switch parts off, so flags of 0 move, resize and restack the window at once. To
// have just the frame recomputed after a style change, pass SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER
// | SWP_FRAMECHANGED, which is 0x0027.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_DRAWFRAME 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
// The same value as NULL, so leaving insertAfter NULL without SWP_NOZORDER brings the window to
// the top.
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
void BringWindowToTop(HWND hwnd);

BOOL EnableWindow(HWND hwnd, BOOL enable); // whether the window was disabled before
BOOL IsWindowEnabled(HWND hwnd);
HWND SetFocus(HWND hwnd); // the window that had the focus
HWND GetFocus(void);
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow(void);
// Sends mouse messages to this window even when the pointer leaves it, until ReleaseCapture. Each
// path that ends a drag has to release it, or other windows stay without mouse input.
HWND SetCapture(HWND hwnd);
HWND GetCapture(void);
void ReleaseCapture(void);

void SetWindowText(HWND hwnd, LPCSTR text);
// size counts the terminator, so a buffer for the full text needs GetWindowTextLength + 1 bytes.
int GetWindowText(HWND hwnd, LPSTR out, int size);
int GetWindowTextLength(HWND hwnd);

// Window words and longs: offsets from 0 address the extra bytes of the window;
// the negative indexes name the window's own fields.
#define GWL_WNDPROC (-4)
#define GWW_HINSTANCE (-6)
#define GWW_HWNDPARENT (-8)
#define GWW_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_WNDPROC GWL_WNDPROC
#define GWLP_HINSTANCE GWW_HINSTANCE
#define GWLP_USERDATA (-21)

// A WORD is enough for a window handle or a control id, but an instance is a native pointer here
// and would lose its upper part: 0x7F1234567000 becomes 0x7000. Use GetWindowLongPtr for pointers.
WORD GetWindowWord(HWND hwnd, int index);
WORD SetWindowWord(HWND hwnd, int index, WORD value);
LONG GetWindowLong(HWND hwnd, int index);
LONG SetWindowLong(HWND hwnd, int index, LONG value);
// Pointer-wide window longs (a window procedure, an instance, or 8 extra bytes).
LPARAM GetWindowLongPtr(HWND hwnd, int index);
// Answers the previous value. When replacing a window procedure, keep that answer and hand
// unprocessed messages to it through CallWindowProc.
LPARAM SetWindowLongPtr(HWND hwnd, int index, LPARAM value);

// Class indexes go with the GetClass and SetClass calls alone. Some numbers also name window
// fields: -12 is GCW_HCURSOR here but GWW_ID for a window, and -16 is GCW_HMODULE here but
// GWL_STYLE there.
#define GCW_HBRBACKGROUND (-10)
#define GCW_HCURSOR (-12)
#define GCW_HICON (-14)
#define GCW_HMODULE (-16)
#define GCW_CBWNDEXTRA (-18)
#define GCW_CBCLSEXTRA (-20)
#define GCL_WNDPROC (-24)
#define GCW_STYLE (-26)

WORD GetClassWord(HWND hwnd, int index);
WORD SetClassWord(HWND hwnd, int index, WORD value);
LONG GetClassLong(HWND hwnd, int index);
// Pointer-wide class fields: a brush, cursor, icon, instance or window procedure.
LPARAM GetClassLongPtr(HWND hwnd, int index);
// Changes the class, so all windows of that class see the new value, not just hwnd.
LPARAM SetClassLongPtr(HWND hwnd, int index, LPARAM value);

// The window keeps the handle but does not own what it refers to. Take each property off with
// RemoveProp before the window is gone, and free the data yourself.
BOOL SetProp(HWND hwnd, LPCSTR name, HANDLE data);
HANDLE GetProp(HWND hwnd, LPCSTR name);
HANDLE RemoveProp(HWND hwnd, LPCSTR name);

// ---- Geometry ----

void GetClientRect(HWND hwnd, LPRECT rect);
void GetWindowRect(HWND hwnd, LPRECT rect); // screen coordinates
void ClientToScreen(HWND hwnd, LPPOINT point);
void ScreenToClient(HWND hwnd, LPPOINT point);
// A NULL window stands for the screen. RECT has the layout of two POINTs, so a rectangle is
// converted by casting its address and passing a count of 2.
void MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
HWND WindowFromPoint(POINT screen);
HWND ChildWindowFromPoint(HWND parent, POINT client);
// Turns a wanted client rectangle into the window rectangle around it, in place. Pass the result's
// width and height to CreateWindow, not its right and bottom, because left and top usually become
// negative.
BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu);

void SetRect(LPRECT rect, int left, int top, int right, int bottom);
void SetRectEmpty(LPRECT rect);
void CopyRect(LPRECT dst, LPCRECT src);
BOOL IsRectEmpty(LPCRECT rect);
// The right and bottom edges are outside: (0,0,10,10) holds the point (9,9) but not (10,10). This
// is why right - left is the exact width.
BOOL PtInRect(LPCRECT rect, POINT point);
void OffsetRect(LPRECT rect, int dx, int dy);
// Moves each side, so the width grows by twice dx: (10,10,20,20) by 2 and 2 becomes (8,8,22,22).
// Negative values shrink it.
void InflateRect(LPRECT rect, int dx, int dy);
BOOL IntersectRect(LPRECT dst, LPCRECT a, LPCRECT b);
BOOL UnionRect(LPRECT dst, LPCRECT a, LPCRECT b);
// The result must be one rectangle, so b is cut off only where it spans a completely in one
// direction. From (0,0,10,10), b = (5,0,10,10) leaves (0,0,5,10), while b = (5,5,10,10) leaves a
// unchanged.
BOOL SubtractRect(LPRECT dst, LPCRECT a, LPCRECT b);
BOOL EqualRect(LPCRECT a, LPCRECT b);

// ---- Hierarchy ----

#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5

HWND GetParent(HWND hwnd); // the parent of a child window, else the owner
HWND SetParent(HWND hwnd, HWND parent);
HWND GetWindow(HWND hwnd, UINT cmd);
HWND GetTopWindow(HWND hwnd);
HWND GetNextWindow(HWND hwnd, UINT cmd);
HWND GetDesktopWindow(void);
// NULL for either argument matches anything.
HWND FindWindow(LPCSTR className, LPCSTR title);
HWND GetDlgItem(HWND parent, int id);
int GetDlgCtrlID(HWND hwnd);

// Called once for each window; answering FALSE stops the enumeration.
typedef BOOL (*WNDENUMPROC)(HWND hwnd, LPARAM data);
BOOL EnumWindows(WNDENUMPROC proc, LPARAM data);
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM data);

// ---- The message queue ----

typedef struct tagMSG {
    // NULL for a message posted with PostAppMessage. DispatchMessage has no window procedure to
    // call for it, so the message loop must handle it itself.
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, *LPMSG;

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

// Calls the window procedure and waits for its answer, so lParam may point to a local variable of
// the caller. PostMessage returns at once, and a pointer posted with it must stay valid until the
// message is handled.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostAppMessage(HTASK task, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL GetMessage(LPMSG msg, HWND hwnd, UINT first, UINT last); // FALSE on WM_QUIT
// Does not wait: FALSE means that no message fits. first and last both 0 mean no filter. With
// PM_REMOVE a WM_QUIT can come out as an ordinary message, so the loop must check for it.
BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT first, UINT last, UINT remove);
// Makes WM_CHAR from key messages by posting it, so it belongs before DispatchMessage in the loop
// and after TranslateAccelerator has declined the message.
BOOL TranslateMessage(const MSG *msg);
LRESULT DispatchMessage(const MSG *msg);
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
BOOL InSendMessage(void);
DWORD GetMessagePos(void);
LONG GetMessageTime(void);
void WaitMessage(void);
BOOL GetInputState(void);
// Milliseconds in 32 bits, which wrap after about 49.7 days. Subtract as DWORD and compare the
// difference, never the raw times: 0x00000010 - 0xFFFFFFF0 = 0x20, 32 ms across the wrap.
DWORD GetTickCount(void);
DWORD GetCurrentTime(void);

// The answer is an int, so test the key with & 0x8000 rather than by its sign. This state follows
// the messages read from the queue, while GetAsyncKeyState tells the state at the moment of the
// call.
int GetKeyState(int vk);      // bit 15: down; bit 0: toggled
int GetAsyncKeyState(int vk); // bit 15: down
void GetCursorPos(LPPOINT point);
void SetCursorPos(int x, int y);
HCURSOR SetCursor(HCURSOR cursor);
// Counts rather than switches: each call with FALSE needs one with TRUE before the cursor is seen
// again.
int ShowCursor(BOOL show);
void MessageBeep(UINT type);

// Message numbers from 0xC000, shared with the clipboard format names.
UINT RegisterWindowMessage(LPCSTR name);

// ---- Atoms (one table, case-insensitive; integer atoms are "#n") ----

#define MAKEINTATOM(i) ((LPCSTR)(uintptr_t)(WORD)(i))
// Adding a name that exists raises its use count and answers the same atom, so each add needs its
// own GlobalDeleteAtom.
ATOM GlobalAddAtom(LPCSTR name);
ATOM GlobalFindAtom(LPCSTR name);
ATOM GlobalDeleteAtom(ATOM atom);
UINT GlobalGetAtomName(ATOM atom, LPSTR out, int size);
ATOM AddAtom(LPCSTR name);
ATOM FindAtom(LPCSTR name);
ATOM DeleteAtom(ATOM atom);
UINT GetAtomName(ATOM atom, LPSTR out, int size);

// ---- Scroll bars of a window ----

#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
#define SB_BOTH 3
// From here on these are scroll codes, the wParam of WM_HSCROLL and WM_VSCROLL. Their numbers
// overlap the bar names above: 1 is SB_VERT as a bar and SB_LINEDOWN as a code.
#define SB_LINEUP 0
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw); // the previous position
int GetScrollPos(HWND hwnd, int bar);
void SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw);
void GetScrollRange(HWND hwnd, int bar, int *min, int *max);
void ShowScrollBar(HWND hwnd, int bar, BOOL show);

// The width (low word) and height (high word) of the system font's average
// character: four horizontal and eight vertical dialog units.
LONG GetDialogBaseUnits(void);

// ---- The caret (one for the program) ----

BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height);
BOOL DestroyCaret(void);
BOOL ShowCaret(HWND hwnd);
// Hiding is counted, so each HideCaret needs its own ShowCaret.
BOOL HideCaret(HWND hwnd);
BOOL SetCaretPos(int x, int y);
BOOL GetCaretPos(LPPOINT point);
void SetCaretBlinkTime(UINT ms);
UINT GetCaretBlinkTime(void);

// ---- Timers (on the platform's clock) ----

typedef void (*TIMERPROC)(HWND hwnd, UINT msg, UINT id, DWORD time);
// With a window, id names the timer, and setting the same id again replaces it. With hwnd NULL the
// id is ignored and the answer is the new one, which KillTimer then needs. Without proc the window
// gets WM_TIMER.
UINT SetTimer(HWND hwnd, UINT id, UINT elapse, TIMERPROC proc); // 0 on failure
BOOL KillTimer(HWND hwnd, UINT id);

// ---- Hooks ----

#define WH_MSGFILTER (-1)
#define WH_JOURNALRECORD 0
#define WH_JOURNALPLAYBACK 1
#define WH_KEYBOARD 2
#define WH_GETMESSAGE 3
#define WH_CALLWNDPROC 4
#define WH_CBT 5
#define WH_SYSMSGFILTER 6
#define WH_MOUSE 7

#define HC_ACTION 0
#define HC_NOREMOVE 3

// Message-filter codes that modal loops pass to the WH_MSGFILTER hooks.
#define MSGF_DIALOGBOX 0
#define MSGF_MESSAGEBOX 1
#define MSGF_MENU 2
#define MSGF_MOVE 3
#define MSGF_SIZE 4
#define MSGF_SCROLLBAR 5
#define MSGF_NEXTWINDOW 6

typedef LRESULT (*HOOKPROC)(int code, WPARAM wParam, LPARAM lParam);

// The old interface: answers the procedure that was installed before (the
// "next" procedure that DefHookProc is given), or NULL.
HOOKPROC SetWindowsHook(int id, HOOKPROC proc);
BOOL UnhookWindowsHook(int id, HOOKPROC proc);
// Takes the address of the variable holding the next procedure, not the procedure itself, so that
// the chain can be updated when a hook is removed. That variable must live as long as the hook is
// installed.
LRESULT DefHookProc(int code, WPARAM wParam, LPARAM lParam, HOOKPROC *next);
// The newer interface.
HHOOK SetWindowsHookEx(int id, HOOKPROC proc, HINSTANCE instance, HTASK task);
BOOL UnhookWindowsHookEx(HHOOK hook);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
// Run by modal loops (dialogs, menus) for each message: TRUE when a hook took it.
BOOL CallMsgFilter(LPMSG msg, int code);

// ---- Menus ----

#define MF_INSERT 0x0000
// The action bits from here to MF_REMOVE are for ChangeMenu. They reuse the values of item flags:
// MF_APPEND is MF_OWNERDRAW (0x0100) and MF_CHANGE is MF_HILITE (0x0080), so do not mix them into
// the flags of AppendMenu or InsertMenu.
#define MF_CHANGE 0x0080
#define MF_APPEND 0x0100
#define MF_DELETE 0x0200
#define MF_REMOVE 0x1000
#define MF_BYCOMMAND 0x0000
#define MF_BYPOSITION 0x0400
#define MF_SEPARATOR 0x0800
#define MF_ENABLED 0x0000
#define MF_GRAYED 0x0001
#define MF_DISABLED 0x0002
#define MF_UNCHECKED 0x0000
#define MF_CHECKED 0x0008
#define MF_USECHECKBITMAPS 0x0200
#define MF_STRING 0x0000
#define MF_BITMAP 0x0004
#define MF_OWNERDRAW 0x0100
#define MF_POPUP 0x0010
#define MF_MENUBARBREAK 0x0020
#define MF_MENUBREAK 0x0040
#define MF_UNHILITE 0x0000
#define MF_HILITE 0x0080
#define MF_SYSMENU 0x2000
#define MF_HELP 0x4000
#define MF_MOUSESELECT 0x8000
#define MF_END 0x0080 // last item of a level in a menu resource

#define TPM_LEFTBUTTON 0x0000
#define TPM_RIGHTBUTTON 0x0002
#define TPM_LEFTALIGN 0x0000
#define TPM_CENTERALIGN 0x0004
#define TPM_RIGHTALIGN 0x0008
// The chosen command is answered instead of posted as WM_COMMAND (0: none).
#define TPM_NONOTIFY 0x0080
// TrackPopupMenu's BOOL is an int, so it can carry the command id. An item with id 0 could not be
// told from no choice.
#define TPM_RETURNCMD 0x0100

HMENU CreateMenu(void);
HMENU CreatePopupMenu(void);
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
HMENU LoadMenu(HINSTANCE instance, LPCSTR name);
HMENU LoadMenuIndirect(const void *menuTemplate);
HMENU GetMenu(HWND hwnd);
// The menu replaced here is no longer destroyed together with the window, so the caller has to
// keep it for reuse or pass it to DestroyMenu.
BOOL SetMenu(HWND hwnd, HMENU menu);
void DrawMenuBar(HWND hwnd);
HMENU GetSubMenu(HMENU menu, int pos);
HMENU GetSystemMenu(HWND hwnd, BOOL revert);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int pos);              // (UINT)-1 for a popup or a bad position
// Check for (UINT)-1 before testing flags, since that value has all bits set and would read as
// both checked and grayed. For a popup item the high byte of the low word holds its number of
// items.
UINT GetMenuState(HMENU menu, UINT item, UINT flags); // (UINT)-1 when there is no such item
int GetMenuString(HMENU menu, UINT item, LPSTR out, int size, UINT flags);
// newItem is the command id, or the popup's HMENU with MF_POPUP; data is the text.
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR newItem, LPCSTR text);
BOOL InsertMenu(HMENU menu, UINT pos, UINT flags, UINT_PTR newItem, LPCSTR text);
BOOL ModifyMenu(HMENU menu, UINT pos, UINT flags, UINT_PTR newItem, LPCSTR text);
BOOL ChangeMenu(HMENU menu, UINT cmd, LPCSTR text, UINT_PTR newItem, UINT flags);
BOOL DeleteMenu(HMENU menu, UINT pos, UINT flags);
// Takes the item out but leaves its popup alive for reuse, whereas DeleteMenu destroys the popup
// too. With MF_BYPOSITION the later items move down by one, so remove several from the last to the
// first.
BOOL RemoveMenu(HMENU menu, UINT pos, UINT flags);
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable); // previous state, or (BOOL)-1
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);  // previous state, or (DWORD)-1
BOOL HiliteMenuItem(HWND hwnd, HMENU menu, UINT item, UINT hilite);
// Runs the popup's modal loop; the chosen command is posted to owner as WM_COMMAND.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, LPCRECT rect);

// ---- Accelerators ----

#define FVIRTKEY 0x01
#define FNOINVERT 0x02
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10

HACCEL LoadAccelerators(HINSTANCE instance, LPCSTR name);
// Non-zero means that the message was turned into a command; the loop must then skip
// TranslateMessage and DispatchMessage, or the key is handled twice.
int TranslateAccelerator(HWND hwnd, HACCEL accel, LPMSG msg);

// ---- Resources ----

#define MAKEINTRESOURCE(i) ((LPCSTR)(uintptr_t)(WORD)(i))
// True for a number packed by MAKEINTRESOURCE, which fits in 16 bits: 5 >> 16 = 0. NULL passes as
// well. Test this before reading a name as a string, because such a pointer must not be
// dereferenced.
#define IS_INTRESOURCE(p) ((((uintptr_t)(p)) >> 16) == 0)

// Type numbers dressed as pointers; compare them as values, never with string functions. They
// correspond to type_id in the entries of win/resfile.h, where 0 marks a type with a name.
#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_FONTDIR MAKEINTRESOURCE(7)
#define RT_FONT MAKEINTRESOURCE(8)
#define RT_ACCELERATOR MAKEINTRESOURCE(9)
#define RT_RCDATA MAKEINTRESOURCE(10)

// The name comes before the type. The usual order is FindResource, LoadResource, LockResource for
// the bytes, then UnlockResource and FreeResource.
HRSRC FindResource(HINSTANCE instance, LPCSTR name, LPCSTR type);
HGLOBAL LoadResource(HINSTANCE instance, HRSRC res);
LPVOID LockResource(HGLOBAL res);
BOOL UnlockResource(HGLOBAL res);
BOOL FreeResource(HGLOBAL res);
DWORD SizeofResource(HINSTANCE instance, HRSRC res);
// Strings are stored in blocks of 16, numbered from 1: id 37 is in block 37 / 16 + 1 = 3, at entry
// 37 % 16 = 5.
int LoadString(HINSTANCE instance, UINT id, LPSTR out, int size); // characters copied, 0 when missing

#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)
#define IDC_CROSS MAKEINTRESOURCE(32515)
#define IDC_UPARROW MAKEINTRESOURCE(32516)
#define IDC_SIZE MAKEINTRESOURCE(32640)
#define IDC_ICON MAKEINTRESOURCE(32641)
#define IDC_SIZENWSE MAKEINTRESOURCE(32642)
#define IDC_SIZENESW MAKEINTRESOURCE(32643)
#define IDC_SIZEWE MAKEINTRESOURCE(32644)
#define IDC_SIZENS MAKEINTRESOURCE(32645)
// The icon numbers overlap the cursor numbers: 32512 is IDC_ARROW for LoadCursor and
// IDI_APPLICATION for LoadIcon.
#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#define IDI_ASTERISK MAKEINTRESOURCE(32516)

HICON LoadIcon(HINSTANCE instance, LPCSTR name);     // instance NULL: the system icons
HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name); // instance NULL: the system cursors
BOOL DestroyIcon(HICON icon);
// HCURSOR is the same type as HICON, so the compiler does not notice when a cursor is passed to
// DestroyIcon or the other way round.
BOOL DestroyCursor(HCURSOR cursor);
BOOL DrawIcon(HDC hdc, int x, int y, HICON icon);
void GetIconSize(HICON icon, int *width, int *height);

// ---- Painting ----

typedef struct tagPAINTSTRUCT {
    HDC hdc;
    // Non-zero when the background still has to be erased by the program, as happens with a NULL
    // class brush.
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[16];
} PAINTSTRUCT, *LPPAINTSTRUCT;

// Also marks the update region as painted. A WM_PAINT handler that skips this call gets WM_PAINT
// again and again. Each call needs its EndPaint, with the same record.
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps);
void EndPaint(HWND hwnd, const PAINTSTRUCT *ps);
void InvalidateRect(HWND hwnd, LPCRECT rect, BOOL erase); // rect NULL: the whole client area
void ValidateRect(HWND hwnd, LPCRECT rect);
void InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase);
void ValidateRgn(HWND hwnd, HRGN rgn);
BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase);
int GetUpdateRgn(HWND hwnd, HRGN rgn, BOOL erase);
void ScrollWindow(HWND hwnd, int dx, int dy, LPCRECT scroll, LPCRECT clip);
HDC GetDC(HWND hwnd);
HDC GetWindowDC(HWND hwnd);
// Gives back what GetDC or GetWindowDC handed out. A context from BeginPaint goes back through
// EndPaint instead.
int ReleaseDC(HWND hwnd, HDC hdc);
int FillRect(HDC hdc, LPCRECT rect, HBRUSH brush);
int FrameRect(HDC hdc, LPCRECT rect, HBRUSH brush);
void InvertRect(HDC hdc, LPCRECT rect);
// Drawn by inverting, so a second call with the same rectangle removes it. Keep count of the
// calls, or the mark stays behind.
void DrawFocusRect(HDC hdc, LPCRECT rect);

#define DT_TOP 0x0000
#define DT_LEFT 0x0000
#define DT_CENTER 0x0001
#define DT_RIGHT 0x0002
// This and DT_BOTTOM work only together with DT_SINGLELINE.
#define DT_VCENTER 0x0004
#define DT_BOTTOM 0x0008
#define DT_WORDBREAK 0x0010
#define DT_SINGLELINE 0x0020
#define DT_EXPANDTABS 0x0040
#define DT_TABSTOP 0x0080
#define DT_NOCLIP 0x0100
#define DT_EXTERNALLEADING 0x0200
// Measures without drawing: rect is changed to fit the text. Call once with it to get the size,
// then again without it to draw.
#define DT_CALCRECT 0x0400
// Without this flag an & underlines the next character and is not shown, so text from users or
// files needs it.
#define DT_NOPREFIX 0x0800
int DrawText(HDC hdc, LPCSTR text, int count, LPRECT rect, UINT format); // the height of the text

// ---- System colours and metrics ----

#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20

DWORD GetSysColor(int index);
HBRUSH GetSysColorBrush(int index); // a shared brush; never deleted

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CYVTHUMB 9
#define SM_CXHTHUMB 10
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_MOUSEPRESENT 19
#define SM_CYVSCROLL 20
#define SM_CXHSCROLL 21
#define SM_SWAPBUTTON 23
#define SM_CXMIN 28
#define SM_CYMIN 29
#define SM_CXSIZE 30
#define SM_CYSIZE 31
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37

int GetSystemMetrics(int index);
UINT GetDoubleClickTime(void);

// ---- The clipboard (within the process) ----

#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_METAFILEPICT 3
#define CF_SYLK 4
#define CF_DIF 5
#define CF_TIFF 6
#define CF_OEMTEXT 7
#define CF_DIB 8
#define CF_PALETTE 9
#define CF_OWNERDISPLAY 0x0080
#define CF_DSPTEXT 0x0081
#define CF_DSPBITMAP 0x0082
#define CF_DSPMETAFILEPICT 0x0083
// The clipboard does not free the handles of this range; the owner does so when
// WM_DESTROYCLIPBOARD arrives.
#define CF_PRIVATEFIRST 0x0200
#define CF_PRIVATELAST 0x02FF
#define CF_GDIOBJFIRST 0x0300
#define CF_GDIOBJLAST 0x03FF

UINT RegisterClipboardFormat(LPCSTR name); // 0xC000 and up; the same id for the same name
int GetClipboardFormatName(UINT format, LPSTR out, int size);
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard(void);
// Call it after OpenClipboard and before SetClipboardData: it makes the window that opened the
// clipboard its owner, and that window is later asked for promised data.
BOOL EmptyClipboard(void);
// data is a global memory handle (CF_TEXT, CF_DIB, CF_METAFILEPICT, private
// formats), an HBITMAP (CF_BITMAP) or an HPALETTE (CF_PALETTE); NULL promises
// the data, which is then asked for with WM_RENDERFORMAT.
HANDLE SetClipboardData(UINT format, HANDLE data);
// The handle still belongs to the clipboard. Do not free it, and copy the data before
// CloseClipboard.
HANDLE GetClipboardData(UINT format);
UINT EnumClipboardFormats(UINT format); // the next format after format (0: the first), 0 at the end
BOOL IsClipboardFormatAvailable(UINT format);
int CountClipboardFormats(void);
HWND GetClipboardOwner(void);
HWND GetOpenClipboardWindow(void);

// ---- Message boxes and help ----

#define MB_OK 0x0000
#define MB_OKCANCEL 0x0001
#define MB_ABORTRETRYIGNORE 0x0002
#define MB_YESNOCANCEL 0x0003
#define MB_YESNO 0x0004
#define MB_RETRYCANCEL 0x0005
// A type is made of separate fields cut out by the masks. For 0x0124, & MB_TYPEMASK gives 4
// (MB_YESNO), & MB_ICONMASK gives 0x20 (MB_ICONQUESTION) and & MB_DEFMASK gives 0x0100
// (MB_DEFBUTTON2). The buttons are numbers within their field, so they cannot be tested bit by
// bit.
#define MB_TYPEMASK 0x000F
#define MB_ICONHAND 0x0010
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x0020
#define MB_ICONEXCLAMATION 0x0030
#define MB_ICONASTERISK 0x0040
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONMASK 0x00F0
#define MB_DEFBUTTON1 0x0000
#define MB_DEFBUTTON2 0x0100
#define MB_DEFBUTTON3 0x0200
#define MB_DEFMASK 0x0F00
#define MB_APPLMODAL 0x0000
#define MB_SYSTEMMODAL 0x1000
#define MB_TASKMODAL 0x2000
#define MB_NOFOCUS 0x8000

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

#define HELP_CONTEXT 0x0001
#define HELP_QUIT 0x0002
#define HELP_INDEX 0x0003
#define HELP_CONTENTS 0x0003
#define HELP_HELPONHELP 0x0004
#define HELP_SETINDEX 0x0005
#define HELP_SETCONTENTS 0x0005
#define HELP_CONTEXTPOPUP 0x0008
#define HELP_FORCEFILE 0x0009
#define HELP_KEY 0x0101
#define HELP_COMMAND 0x0102
#define HELP_PARTIALKEY 0x0105
#define HELP_MULTIKEY 0x0201
#define HELP_SETWINPOS 0x0203

// There is no help viewer: the request is recorded (see win/headless.h).
BOOL WinHelp(HWND hwnd, LPCSTR helpFile, UINT command, DWORD data);

} // extern "C"
