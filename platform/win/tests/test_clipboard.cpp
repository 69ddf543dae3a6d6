// The clipboard: registered formats, ownership, data read back, delayed rendering.
#include "fixture.h"

#include <cstring>

using namespace wintest;

using Clipboard = Platform;

// Exercises the clipboard calls from start to finish: names become format numbers, handles are
// stored and read back, and data is made on request. text_block builds the movable memory block
// handed to SetClipboardData; an accepted block is left to the clipboard, while a refused one is
// freed by the test. Writing goes in the order open, empty, set, close, and reading opens the
// clipboard again. The last test puts its own function in handler() to see what the owner window
// is sent.
static HGLOBAL text_block(const char *s) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, (DWORD)std::strlen(s) + 1);
    std::strcpy((char *)GlobalLock(h), s);
    GlobalUnlock(h);
    return h;
}

TEST_F(Clipboard, RegisteredFormatsAreSharedByName) {
    UINT a = RegisterClipboardFormat("LM Text");
    UINT b = RegisterClipboardFormat("lm text");
    UINT c = RegisterClipboardFormat("LM Frame");
    EXPECT_GE(a, 0xC000u);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(RegisterWindowMessage("LM Frame"), c); // one table with the message names
    char name[32];
    // 7 is the length without the closing null, and the spelling of the first registration is the
    // one kept.
    EXPECT_EQ(GetClipboardFormatName(a, name, sizeof name), 7);
    EXPECT_STREQ(name, "LM Text");
    // A predefined format has no registered name, so the length is 0.
    EXPECT_EQ(GetClipboardFormatName(CF_TEXT, name, sizeof name), 0);
    EXPECT_EQ(RegisterClipboardFormat(""), 0u);
}

TEST_F(Clipboard, DataWrittenIsReadBackInOrder) {
    HWND owner = top(), other = top("Other");
    UINT priv = RegisterClipboardFormat("LM Text");
    HGLOBAL refused = text_block("closed");
    EXPECT_FALSE(SetClipboardData(CF_TEXT, refused)) << "needs an open clipboard";
    // The failed call did not take the block over, so it still belongs to the test.
    GlobalFree(refused);
    ASSERT_TRUE(OpenClipboard(owner));
    EXPECT_FALSE(OpenClipboard(other));
    // Opening alone does not change the owner; emptying hands ownership to the window that opened
    // the clipboard.
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_EQ(GetClipboardOwner(), owner);
    EXPECT_TRUE(SetClipboardData(priv, text_block("private")));
    EXPECT_TRUE(SetClipboardData(CF_TEXT, text_block("plain")));
    HBITMAP bmp = CreateBitmap(4, 4, 1, 24, nullptr);
    EXPECT_TRUE(SetClipboardData(CF_BITMAP, bmp));
    int x;
    EXPECT_FALSE(SetClipboardData(CF_DIB, (HANDLE)&x)) << "not a memory block";
    EXPECT_TRUE(CloseClipboard());
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_METAFILEPICT));
    EXPECT_EQ(CountClipboardFormats(), 3);

    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr) << "needs an open clipboard";
    ASSERT_TRUE(OpenClipboard(other));
    std::vector<UINT> formats;
    // 0 both starts and ends the enumeration, and formats come back in the order they were set.
    for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f))
        formats.push_back(f);
    std::vector<UINT> want{priv, (UINT)CF_TEXT, (UINT)CF_BITMAP};
    EXPECT_EQ(formats, want);
    HGLOBAL t = GetClipboardData(CF_TEXT);
    EXPECT_STREQ((const char *)GlobalLock(t), "plain");
    GlobalUnlock(t);
    EXPECT_EQ(GetClipboardData(CF_BITMAP), bmp);
    CloseClipboard();
}

TEST_F(Clipboard, OwnershipAndDelayedRendering) {
    HWND owner = top(), next = top("Next");
    int destroyed = 0, rendered = 0;
    handler() = [&](HWND hwnd, UINT msg, WPARAM wp, LPARAM, bool *) -> LRESULT {
        if (hwnd != owner)
            return 0;
        if (msg == WM_DESTROYCLIPBOARD)
            ++destroyed;
        if (msg == WM_RENDERFORMAT && wp == CF_TEXT) {
            ++rendered;
            // The clipboard is already open for the reader here, so the owner sets the data
            // without opening it.
            SetClipboardData(CF_TEXT, text_block("rendered late"));
        }
        return 0;
    };
    OpenClipboard(owner);
    EmptyClipboard();
    SetClipboardData(CF_TEXT, nullptr); // promised
    CloseClipboard();
    OpenClipboard(next);
    HGLOBAL t = GetClipboardData(CF_TEXT);
    ASSERT_TRUE(t);
    EXPECT_STREQ((const char *)GlobalLock(t), "rendered late");
    GlobalUnlock(t);
    EXPECT_EQ(rendered, 1);
    EXPECT_EQ(GetClipboardData(CF_TEXT), t); // rendered once
    // Emptying tells the old owner with WM_DESTROYCLIPBOARD and then makes next the owner.
    EmptyClipboard();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(GetClipboardOwner(), next);
    // Metafile pictures hand their metafile to the clipboard with them.
    HGLOBAL bits = GlobalAlloc(GMEM_MOVEABLE, 18);
    HMETAFILE mf = SetMetaFileBits(bits);
    HGLOBAL pict = GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT));
    METAFILEPICT *mp = (METAFILEPICT *)GlobalLock(pict);
    *mp = METAFILEPICT{MM_ANISOTROPIC, 1000, 1000, mf};
    GlobalUnlock(pict);
    EXPECT_TRUE(SetClipboardData(CF_METAFILEPICT, pict));
    EmptyClipboard();
    // A size of 0 means the handle no longer names a block: emptying freed it.
    EXPECT_EQ(GlobalSize(pict), 0u);
    CloseClipboard();
}
