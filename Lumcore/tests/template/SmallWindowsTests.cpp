// The dial control, the controls with a point size and the recent-file list.

#include "SmallWindows.h"

#include "DocTestUtil.h"
#include "LwControlBar.h"
#include "ViewTestUtil.h"

#include "mfc/CCmdTarget.h"
#include "mfc/CMenu.h"
#include "mfc/CWinApp.h"
#include "mfc/appservices.h"
#include "mfc/winuser.h"
#include "win32/muldiv.h"
#include "win32/registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace
{

using lw::test::Picture;

LPARAM Bits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return static_cast<LPARAM>(bits);
}

// Undoes Bits from the low 32 bits of the result. A result of 0 reads as 0.0f, so the answer for
// an index without a hand looks the same as a stored zero.
float FromBits(LRESULT result)
{
    const auto bits = static_cast<uint32_t>(result);
    float f = 0;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

std::string PictureFolder()
{
    const char* dump = std::getenv("QZ_UI_DUMP");
    // An unset and an empty variable both lead to the temporary folder. The folder is created here
    // because the picture writers get a full file name in it.
    const std::filesystem::path folder = dump && *dump ? dump : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(folder);
    return folder.string();
}

// A top-level host with one dial of the given client size.
struct Dial {
    HWND host = nullptr;
    HWND dial = nullptr;
    // The host is 20 pixels larger each way and the dial sits at (10, 10), which leaves a margin
    // of 10 pixels all round. Neither handle is checked here; a failed creation leaves a null
    // handle for the test to find.
    Dial(int w, int h)
    {
        host = ::CreateWindowExA(0, "Static", "dial host", WS_POPUP | WS_VISIBLE, 0, 0, w + 20, h + 20,
                                 nullptr, nullptr, nullptr, nullptr);
        dial = ::CreateWindowExA(0, kWcClockClass, "", WS_CHILD | WS_VISIBLE, 10, 10, w, h, host, nullptr,
                                 nullptr, nullptr);
    }
    ~Dial()
    {
        // Destroying the host also destroys the dial, its child window.
        if (host)
            ::DestroyWindow(host);
    }
    // For messages whose lParam is a pointer to a hand, or null. Values go with SendMessageA and
    // Bits instead, because they travel in the lParam itself.
    LRESULT Send(UINT message, WPARAM wParam, const void* lParam) const
    {
        return ::SendMessageA(dial, message, wParam, reinterpret_cast<LPARAM>(lParam));
    }
    // Paints the whole dial into the picture.
    void Draw(Picture& picture) const
    {
        ::InvalidateRect(dial, nullptr, FALSE);
        ::SendMessageA(dial, WM_PAINT, reinterpret_cast<WPARAM>(picture.dc.m_hDC), 0);
    }
};

// A COLORREF keeps red in its lowest byte, so kRed is 0x0000FF, while the picture's pixels keep
// red in the highest of three bytes. Drawing needs the first constant, counting pixels the second.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr uint32_t kRedPixel = 0xFF0000;

// The fields not set here keep what WcClockHand starts with. The pointing tests count on a range
// of 0 to 100 from that.
WcClockHand RedHand(double value)
{
    WcClockHand hand;
    hand.dValue = value;
    hand.color = kRed;
    hand.nPenWidth = 1;
    std::strcpy(hand.szLabel, "red");
    return hand;
}

// The right and bottom edges are excluded. Just the exact colour counts, so a pixel blended with
// the background is left out.
int RedPixelsIn(const Picture& p, int left, int top, int right, int bottom)
{
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            n += p.At(x, y) == kRedPixel;
    return n;
}

} // namespace

TEST(SmallWindowsDial, TheClassIsRegisteredWhenTheLibraryLoads)
{
    WNDCLASSA wc{};
    ASSERT_TRUE(::GetClassInfoA(nullptr, kWcClockClass, &wc));
    EXPECT_EQ(wc.style, 0x408Bu);
    // Each dial window needs room for at least one pointer in its extra bytes.
    EXPECT_GE(wc.cbWndExtra, static_cast<int>(sizeof(void*)));
}

TEST(SmallWindowsDial, MessagesAddReplaceCopyAndSetHands)
{
    Dial d(120, 160);
    ASSERT_NE(d.dial, nullptr);
    // A new dial already has one hand, so the first hand added gets index 1.
    EXPECT_EQ(d.Send(WCM_GETCOUNT, 0, nullptr), 1);
    WcClockHand first{};
    ASSERT_EQ(d.Send(WCM_GETHAND, 0, &first), 0);
    EXPECT_EQ(first.dMax, 100.0);
    EXPECT_EQ(first.bVisible, 1);
    EXPECT_LT(first.dHub, first.dTip); // the default hand draws a pointer

    WcClockHand hand = RedHand(25);
    std::memset(hand.szLabel, 'x', sizeof hand.szLabel); // no terminating zero
    EXPECT_EQ(d.Send(WCM_ADDHAND, 0, &hand), 1);
    EXPECT_EQ(d.Send(WCM_GETCOUNT, 0, nullptr), 2);
    WcClockHand back{};
    ASSERT_EQ(d.Send(WCM_GETHAND, 1, &back), 1);
    // The label went in with every byte set to 'x'. A length of 31 shows that the dial's copy was
    // cut and terminated; otherwise strlen would run on past the field.
    EXPECT_EQ(std::strlen(back.szLabel), 31u);
    EXPECT_EQ(back.color, kRed);

    // With two hands the valid indexes are 0 and 1. A hit answers with the index and a miss with
    // -1, and setting index 2 does not append a hand. The same struct is the source for
    // WCM_SETHAND and the target for WCM_GETHAND, so after the loop it holds hand 0 and must be
    // read again.
    struct Case {
        UINT message;
        int index;
        LRESULT result;
    } cases[] = {
        {WCM_SETHAND, 1, 1}, {WCM_SETHAND, 2, -1}, {WCM_SETHAND, -1, -1},
        {WCM_GETHAND, 0, 0}, {WCM_GETHAND, 2, -1}, {WCM_GETHAND, -1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(d.Send(c.message, static_cast<WPARAM>(c.index), &back), c.result)
            << c.message << " " << c.index;

    // The value travels as a 32-bit float both ways.
    EXPECT_EQ(::SendMessageA(d.dial, WCM_SETVALUE, 1, Bits(37.25f)), 1);
    // 37.25 has an exact binary form, so the trip through float and the hand's double field can be
    // compared without a tolerance.
    EXPECT_EQ(FromBits(::SendMessageA(d.dial, WCM_GETVALUE, 1, 0)), 37.25f);
    ASSERT_EQ(d.Send(WCM_GETHAND, 1, &back), 1);
    EXPECT_EQ(back.dValue, 37.25);
    // With a bad index, setting reports -1 but getting answers 0, since each 32-bit pattern of a
    // get is taken as a float.
    EXPECT_EQ(::SendMessageA(d.dial, WCM_SETVALUE, 5, Bits(1.0f)), -1);
    EXPECT_EQ(::SendMessageA(d.dial, WCM_GETVALUE, 5, 0), 0);
    EXPECT_EQ(::SendMessageA(d.dial, WCM_GETVALUE, static_cast<WPARAM>(-1), 0), 0);
    EXPECT_EQ(d.Send(WCM_ADDHAND, 0, nullptr), -1);
}

TEST(SmallWindowsDial, ValueTexts)
{
    // Times are in milliseconds: 3723004 is 1 h (3600000) + 2 min (120000) + 3 s (3000) + 4.
    // Leading units that are zero are left out, the first one shown has no leading zero, and the
    // later ones are padded with zeros. A time with width 0 is filled to 12 characters, while a
    // plain number with width 0 gets no padding.
    struct Case {
        double value;
        int flags, width, decimals;
        const char* text;
    } cases[] = {
        {3723004, kWcClockTime, 0, 0, " 1:02:03:004"},
        {61000, kWcClockTime, 0, 0, "    1:01:000"},
        {1500, kWcClockTime, 0, 0, "       1:500"},
        {999, kWcClockTime, 0, 0, "         999"},
        {3723004, kWcClockTime, 14, 0, "   1:02:03:004"},
        {3.14159, 0, 6, 2, "  3.14"},
        {-2.5, 0, 0, 1, "-2.5"},
    };
    for (const Case& c : cases) {
        WcClockHand hand;
        hand.dValue = c.value;
        hand.nFlags = c.flags;
        hand.nWidth = c.width;
        hand.nDecimals = c.decimals;
        EXPECT_STREQ(WcClockValueText(hand), c.text) << c.value;
    }
}

TEST(SmallWindowsDial, ATallWindowPutsTheDialOnTopAWideOneAtTheLeft)
{
    // The narrower side sets the radius: 100 / 2 * 1.0 = 50. The text starts 8 below the dial's
    // lower edge at 100 and keeps 4 free at both sides, so it runs from 4 to 96.
    const WcClockLayout tall = WcClockGeometry(RECT{0, 0, 100, 200}, 8, 16, 1.0);
    EXPECT_EQ(tall.radius, 50);
    EXPECT_EQ(tall.cx, 50);
    EXPECT_EQ(tall.cy, 50);
    EXPECT_EQ(tall.textTop, 8 + 50 + 50);
    EXPECT_EQ(tall.textLeft, 4);
    EXPECT_EQ(tall.textRight, 96);
    // Here the height limits the dial: 100 / 2 * 0.5 = 25. It touches the left edge and is centred
    // vertically, so it ends at 50 + 25 = 75, and the text starts 4 to the right of it.
    const WcClockLayout wide = WcClockGeometry(RECT{0, 0, 300, 100}, 8, 16, 0.5);
    EXPECT_EQ(wide.radius, 25);
    EXPECT_EQ(wide.cx, 25);
    EXPECT_EQ(wide.cy, 50);
    EXPECT_EQ(wide.textLeft, 25 + 4 + 25);
    EXPECT_EQ(wide.textTop, 8);
    EXPECT_EQ(wide.dial.left, 0);
    EXPECT_EQ(wide.dial.bottom, 75);
}

TEST(SmallWindowsDial, HandsPointByTheirValueAndHiddenOnesLeaveNoGap)
{
    constexpr int kW = 120, kH = 200;
    Dial d(kW, kH);
    WcClockHand hidden;
    // The hand is read first and written back whole, so that nothing but its visibility changes.
    ASSERT_EQ(d.Send(WCM_GETHAND, 0, &hidden), 0);
    hidden.bVisible = 0;
    d.Send(WCM_SETHAND, 0, &hidden);
    const WcClockHand red = RedHand(50); // half the range: six o'clock
    ASSERT_EQ(d.Send(WCM_ADDHAND, 0, &red), 1);

    Picture p(kW, kH);
    d.Draw(p);
    // Dial at the top: radius 60, centre (60, 60).
    EXPECT_GT(RedPixelsIn(p, 50, 95, 70, 110), 20);
    // The first area lies 35 to 50 pixels below the centre and this one the same distance above
    // it. Red in just one of them proves the direction, not merely that something was drawn.
    EXPECT_EQ(RedPixelsIn(p, 50, 10, 70, 25), 0);
    // The visible hand's text is on the first line.
    HDC screen = ::GetDC(nullptr);
    // The line height is measured with the system font, so the text areas below fit only while the
    // dial writes its texts in that font.
    HGDIOBJ old = ::SelectObject(screen, ::GetStockObject(SYSTEM_FONT));
    SIZE zero{};
    ::GetTextExtentPoint32A(screen, "0", 1, &zero);
    ::SelectObject(screen, old);
    ::ReleaseDC(nullptr, screen);
    const int firstLine = WcClockGeometry(RECT{0, 0, kW, kH}, zero.cx, zero.cy, 1.0).textTop;
    EXPECT_GT(RedPixelsIn(p, 0, firstLine, kW, firstLine + zero.cy), 0);
    // If the hidden hand kept its place, the red text would stand on the second line and be
    // counted here.
    EXPECT_EQ(RedPixelsIn(p, 0, firstLine + zero.cy, kW, kH), 0);

    // A full range points to twelve o'clock again.
    ::SendMessageA(d.dial, WCM_SETVALUE, 1, Bits(100.0f));
    // A fresh picture, so that red from the first drawing cannot be counted again.
    Picture q(kW, kH);
    d.Draw(q);
    EXPECT_GT(RedPixelsIn(q, 50, 10, 70, 25), 20);
    EXPECT_EQ(RedPixelsIn(q, 50, 95, 70, 110), 0);
    ASSERT_TRUE(q.SavePng(PictureFolder() + "/wcclock-dial.png"));
}

TEST(SmallWindowsDial, HandsWithoutRangeOrTangentsStillDraw)
{
    Dial d(120, 200);
    WcClockHand fat = RedHand(25);
    // Blue keeps this hand out of the red count, which is meant for the second hand.
    fat.color = RGB(0, 0, 255);
    fat.dTip = 0.4; // the hub reaches beyond the tip
    fat.dHub = 0.9;
    d.Send(WCM_SETHAND, 0, &fat);
    WcClockHand flat = RedHand(40);
    // Scaling 40 by this range would divide by zero.
    flat.dMin = flat.dMax = 5; // no range: stays at twelve o'clock
    ASSERT_EQ(d.Send(WCM_ADDHAND, 0, &flat), 1);
    Picture p(120, 200);
    d.Draw(p);
    EXPECT_GT(RedPixelsIn(p, 55, 0, 65, 40), 10);
    // This saves the host window with the dial in it, whereas Draw paints the dial alone into a
    // memory picture.
    ASSERT_TRUE(lw::ui::SaveWindowPng(d.host, (PictureFolder() + "/wcclock-window.png").c_str()));
}

TEST(SmallWindowsDial, AWorkerSetsValuesWhileTheDialPaints)
{
    Dial d(120, 200);
    std::atomic<bool> done{false};
    std::atomic<int> answered{0};
    std::thread worker([&] {
        // A send from another thread returns after the window's own thread has handled it, so the
        // loop advances only while the main thread pumps messages. The answer 0 is the index of
        // the hand set, not a failure, and 0 to 200 makes 201 sends.
        for (int i = 0; i <= 200; ++i)
            answered += ::SendMessageA(d.dial, WCM_SETVALUE, 0, Bits(static_cast<float>(i))) == 0;
        done = true;
    });
    ASSERT_TRUE(lw::test::PumpUntil([&] {
        ::UpdateWindow(d.dial);
        return done.load();
    }));
    // Joining has to wait until the pump has seen the flag: a main thread blocked in join would
    // answer no sends, and the worker would never end.
    worker.join();
    EXPECT_EQ(answered.load(), 201);
    // The last value is above the default maximum of 100 and still comes back unchanged, so
    // storing does not clamp it.
    EXPECT_EQ(FromBits(::SendMessageA(d.dial, WCM_GETVALUE, 0, 0)), 200.0f);
}

TEST(SmallWindowsControls, PointSizesMakeAndDropTheirFont)
{
    // The current point size is static and shared by the controls, so it is put back for the tests
    // that follow.
    const int saved = CLwControlBar::m_iCurrentPointSize;
    CLwControlBar::m_iCurrentPointSize = 9;
    {
        CDefFontStatic byDefault;
        EXPECT_EQ(byDefault.GetPointSize(), 10); // 9 * 9 / 8
        EXPECT_NE(byDefault.GetOwnFont(), nullptr);
    }
    CLwControlBar::m_iCurrentPointSize = saved;
    // Size 0 means no font of its own.
    CDefFontEdit edit(0);
    EXPECT_EQ(edit.GetOwnFont(), nullptr);
    edit.SetPointSize(24);
    ASSERT_NE(edit.GetOwnFont(), nullptr);
    LOGFONTA lf{};
    ASSERT_TRUE(::GetObjectA(edit.GetOwnFont(), sizeof lf, &lf));
    HDC screen = ::GetDC(nullptr);
    // A negative height asks for the character height without internal leading. At 96 dots per
    // inch, 24 points give 24 * 96 / 72 = 32, so -32.
    EXPECT_EQ(lf.lfHeight, -::MulDiv(24, ::GetDeviceCaps(screen, LOGPIXELSY), 72));
    ::ReleaseDC(nullptr, screen);
    edit.SetPointSize(0);
    EXPECT_EQ(edit.GetOwnFont(), nullptr);
}

TEST(SmallWindowsControls, ALongPathIsShortenedInTheMiddle)
{
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, "Static", "host", WS_POPUP | WS_VISIBLE, 0, 0, 220, 60, nullptr, nullptr));
    CDefFontStatic label(12);
    ASSERT_TRUE(label.Create("", WS_CHILD | WS_VISIBLE | SS_CENTERIMAGE, CRect(5, 5, 215, 55), &host, 100));
    label.SetWindowText("/home/user/images/very/deep/folder/of/the/day/cells-0001.ics");
    // Paints at once, so that the new text is in the picture. The test checks that the picture is
    // saved; the shortening itself has to be looked at there.
    label.UpdateWindow();
    ASSERT_TRUE(lw::ui::SaveWindowPng(host.m_hWnd, (PictureFolder() + "/def-font-static.png").c_str()));
    label.DestroyWindow();
    host.DestroyWindow();
}

// --- The recent-file list ---

namespace
{

CString Stored(const char* section, const char* entry)
{
    HKEY key = nullptr;
    CString path = CString("Software\\Varnok\\Qz2000\\Default\\") + section;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "<no key>";
    char value[512] = "";
    DWORD size = sizeof value, type = 0;
    const LONG rc = ::RegQueryValueExA(key, entry, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    ::RegCloseKey(key);
    return rc == ERROR_SUCCESS ? CString(value) : CString("<none>");
}

CString MenuText(CMenu& menu, int position)
{
    CString text;
    menu.GetMenuString(static_cast<UINT>(position), text, MF_BYPOSITION);
    return text;
}

} // namespace

TEST(SmallWindowsRecentFiles, TheListKeepsTenEntriesInTheRegistry)
{
    {
        // Construction reads the stored section, so a count of 0 needs a section without entries.
        CLwRecentFileList list("Recent Test Files", 0, nullptr);
        EXPECT_EQ(list.GetCount(), 0);
        for (int i = 1; i <= 12; ++i) {
            CString path;
            path.Format("/data/cells%d.ics", i);
            list.Add(path);
        }
        // After twelve adds the list holds 12 down to 3. Entry 5 is moved and not doubled, which
        // gives 5, 12, 11, 10, 9, 8, 7, 6, 4, 3, and nothing falls off the end.
        list.Add("/data/cells5.ics"); // moves to the top
        EXPECT_EQ(list.GetCount(), 10);
        EXPECT_STREQ(list[0], "/data/cells5.ics");
        EXPECT_STREQ(list[1], "/data/cells12.ics");
    }
    // WriteList was not called above, so the list has stored itself by the end of the block.
    EXPECT_STREQ(Stored("Recent Test Files", "File1"), "/data/cells5.ics");
    EXPECT_STREQ(Stored("Recent Test Files", "File10"), "/data/cells3.ics");
    CLwRecentFileList again("Recent Test Files", 0, nullptr);
    EXPECT_EQ(again.GetCount(), 10);
    EXPECT_STREQ(again[9], "/data/cells3.ics");
    again.Remove(0);
    again.WriteList();
    // Nine entries remain, and writing must also delete the tenth value; left behind, it would be
    // read back by the next list.
    EXPECT_STREQ(Stored("Recent Test Files", "File10"), "<none>");
}

TEST(SmallWindowsRecentFiles, DisplayNames)
{
    // The newest entry comes first, so near.ics has index 0 and the long path index 2. A file in
    // the given folder shows its bare name. A name of 42 characters is kept whole without its
    // folder, although it is over the limit of 30, and the 47-character path is cut with dots but
    // keeps its file name.
    CLwRecentFileList list("Recent Names", 0, nullptr);
    list.Add("/home/user/a/b/c/d/e/f/g/long-folder-name/x.ics");
    list.Add("/home/user/an-image-name-longer-than-thirty-chars.ics");
    list.Add("/data/near.ics");
    EXPECT_STREQ(list.GetDisplayName(0, "/data"), "near.ics");
    EXPECT_STREQ(list.GetDisplayName(0, "/other"), "/data/near.ics");
    EXPECT_STREQ(list.GetDisplayName(1, "/x"), "an-image-name-longer-than-thirty-chars.ics");
    const CString shortened = list.GetDisplayName(2, "/x");
    EXPECT_LE(shortened.GetLength(), 30);
    EXPECT_EQ(shortened.Right(5), CString("x.ics"));
    EXPECT_NE(shortened.Find("..."), -1);
}

TEST(SmallWindowsRecentFiles, TheMenuShowsTheEntriesWithMnemonics)
{
    CLwRecentFileList list("Recent Menu", 0, nullptr);
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, CLwRecentFileList::kFirstCommand, "Recent File");
    menu.AppendMenu(MF_STRING, 40, "Other");
    // Each call starts with a fresh CCmdUI that always carries the first command, so the calls
    // differ in the index alone. It is returned so that the changed item count can be checked.
    auto update = [&](UINT index) {
        CCmdUI ui;
        ui.m_pMenu = &menu;
        ui.m_nIndex = index;
        ui.m_nIndexMax = static_cast<UINT>(menu.GetMenuItemCount());
        ui.m_nID = CLwRecentFileList::kFirstCommand;
        list.UpdateMenu(&ui);
        return ui;
    };
    // An empty list: one disabled item.
    update(0);
    // The "Other" item is gone too: the update replaces the whole content of the menu.
    ASSERT_EQ(menu.GetMenuItemCount(), 1);
    EXPECT_TRUE(menu.GetMenuState(0, MF_BYPOSITION) & MF_GRAYED);

    // Added backwards, so that file 1 ends on top.
    for (int i = 10; i >= 1; --i) {
        CString path;
        path.Format("/data/R&D %d.ics", i);
        list.Add(path);
    }
    const CCmdUI ui = update(0);
    ASSERT_EQ(menu.GetMenuItemCount(), 10);
    // The count in the CCmdUI must follow the rebuilt menu, because a caller stepping through the
    // items ends at it.
    EXPECT_EQ(ui.m_nIndexMax, 10u);
    // The "&" of the file name is doubled so that the menu shows it instead of underlining the
    // next letter. The tenth entry takes the digit 0, which keeps each mnemonic to one key.
    EXPECT_STREQ(MenuText(menu, 0), "&1 R&&D 1.ics");
    EXPECT_STREQ(MenuText(menu, 9), "&0 R&&D 10.ics");
    // Command ids follow the list order, so the id minus kFirstCommand is the entry's index.
    EXPECT_EQ(menu.GetMenuItemID(9), CLwRecentFileList::kFirstCommand + 9);
    // Only the first item of a menu rebuilds it.
    update(3);
    EXPECT_EQ(menu.GetMenuItemCount(), 10);
}

// Opens nothing; a list given to it gets a new top entry during the open.
struct FailingApp : CWinApp {
    // Not owned; null makes the open simply fail.
    CLwRecentFileList* grow = nullptr;
    FailingApp() : CWinApp("QzRecentOpen") {}
    CDocument* OpenDocumentFile(LPCTSTR) override
    {
        if (grow)
            grow->Add("/nowhere/opened-meanwhile.ics");
        return nullptr;
    }
};

TEST(SmallWindowsRecentFiles, AFailedOpenRemovesTheEntryUnlessItChanged)
{
    FailingApp app;
    CLwRecentFileList list("Recent Open", 0, nullptr);
    list.Add("/nowhere/missing.ics");
    list.Add("/nowhere/also-missing.ics");
    // Index 1 is missing.ics, the older of the two. The list is not given the application, so the
    // open reaches FailingApp as the current application object.
    EXPECT_EQ(list.OpenDocument(1), nullptr);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_STREQ(list[0], "/nowhere/also-missing.ics");
    // Through the command the merged menu sends; the entry moved meanwhile, so it stays.
    app.grow = &list;
    list.SendMessage(WM_COMMAND, CLwRecentFileList::kFirstCommand, 0);
    // During the open the new path took index 0 and pushed the failed one to 1. Removing by the
    // old index would have thrown out the wrong entry.
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_STREQ(list[1], "/nowhere/also-missing.ics");
    app.grow = nullptr;
    // This time the entry at index 1 is unchanged after the failed open, so it is removed and the
    // path added meanwhile remains.
    list.SendMessage(WM_COMMAND, CLwRecentFileList::kFirstCommand + 1, 0);
    EXPECT_EQ(list.GetCount(), 1);
}
