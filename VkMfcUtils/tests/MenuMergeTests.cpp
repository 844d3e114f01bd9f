// Menu merging: finding entries by text, insertion places, merging and removing menus, text paths.

#include "VkMenu.h"

#include "mfc/afxwin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Builds a popup from text and id pairs, where the text "-" makes a separator and its id is
// ignored. The caller owns the result until it is appended to another menu, which then destroys it
// along with itself.
HMENU Popup(std::vector<std::pair<std::string, UINT>> items)
{
    HMENU m = CreatePopupMenu();
    for (auto& [text, id] : items) {
        if (text == "-")
            AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
        else
            AppendMenuA(m, MF_STRING, id, text.c_str());
    }
    return m;
}

// Reads a menu back in a form that can be compared with a list. Separators are told by their id of
// 0, while submenus report -1 and keep their text. Texts are cut at 63 characters, so long ones
// need another check.
std::vector<std::string> Texts(HMENU menu)
{
    std::vector<std::string> out;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[64] = "";
        GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        bool separator = GetMenuItemID(menu, i) == 0;
        out.push_back(separator ? "-" : text);
    }
    return out;
}

// The main menu bar: two fixed menus at each end.
HMENU MainBar()
{
    // The popups belong to the bar once appended, so one DestroyMenu on the bar frees them all.
    HMENU bar = CreateMenu();
    AppendMenuA(bar, MF_POPUP,
                reinterpret_cast<UINT_PTR>(Popup({{"&Open...\tCtrl+O", 1}, {"-", 0}, {"E&xit", 2}})),
                "&File");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(Popup({{"&Copy", 3}})), "&Edit");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(Popup({{"&Bright", 4}, {"-", 0}, {"&Smooth", 5}})),
                "&Image");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(Popup({{"&Cascade", 6}})), "&Window");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(Popup({{"&About", 7}})), "&Help");
    return bar;
}

} // namespace

TEST(MenuMerge, EntriesAreFoundByTheirPlainText)
{
    // Items 0 and 3 both reduce to "Open", which lets the results show the search direction: the
    // CMenu* overload gives 3 and the HMENU overload gives 0.
    HMENU file = Popup({{"&Open...\tCtrl+O", 1}, {"-", 0}, {"Save", 2}, {"&Open", 3}});
    CMenu* menu = CMenu::FromHandle(file);
    // Marks, dots and the shortcut do not count, nor does case; CMenu* searches from the end.
    EXPECT_EQ(MenuFindItem(menu, "OPEN"), 3);
    EXPECT_EQ(MenuFindItem(file, "open"), 0);
    EXPECT_EQ(MenuFindItem(file, "&Save..."), 2);
    EXPECT_EQ(MenuFindItem(file, "Close"), -1);
    EXPECT_EQ(MenuFindItem(static_cast<HMENU>(nullptr), "Save"), -1);
    // The separator is not counted, so four entries give 3.
    EXPECT_EQ(MenuGetTotalItemCount(file), 3);
    DestroyMenu(file);
}

TEST(MenuMerge, LongTextsAreComparedWhole)
{
    // Texts that part only after 64 and after 256 bytes.
    const std::string longA = std::string(70, 'x') + "A", longB = std::string(70, 'x') + "B";
    const std::string veryLong = std::string(300, 'y') + " Tools";
    // The two texts share their first 70 characters. A comparison in a 64 byte buffer would take
    // the second for the first and return 0 for both.
    HMENU file = Popup({{longA, 1}, {"&" + longB + "...", 2}});
    EXPECT_EQ(MenuFindItem(file, longA.c_str()), 0);
    EXPECT_EQ(MenuFindItem(file, longB.c_str()), 1);
    EXPECT_EQ(MenuFindItem(CMenu::FromHandle(file), longB.c_str()), 1);
    DestroyMenu(file);

    HMENU bar = MainBar();
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(Popup({{"Old", 8}})), veryLong.c_str());
    const int before = GetMenuItemCount(bar);
    HMENU added = CreateMenu();
    AppendMenuA(added, MF_POPUP, reinterpret_cast<UINT_PTR>(Popup({{longB, 101}})), veryLong.c_str());
    CUserMessageMap map;
    int next = 0;
    MenuAddMenu(map, bar, added, next, 0);
    EXPECT_EQ(GetMenuItemCount(bar), before) << "the merged menu joins the one of the same text";
    CMenu* main = CMenu::FromHandle(bar);
    // The count started at 0, so the only merged command got the first user id. The path is
    // resolved to that id and then back to the full texts.
    EXPECT_EQ(MenuPathToItem(main, CString((veryLong + "|" + longB).c_str())), LW_FIRST_USER_COMMAND + 0);
    CString path;
    ASSERT_TRUE(MenuItemToPath(main, path, LW_FIRST_USER_COMMAND + 0));
    EXPECT_EQ(std::string(path), veryLong + "|" + longB);
    // Merging leaves the added menu with the caller, so both menus are destroyed here.
    DestroyMenu(added);
    DestroyMenu(bar);
}

// The separators field picks the group, counted from 0, and the place is alphabetical inside it.
// "Charlie" goes to 1 in the first group and to 4, between Beta and Gamma, in the second. An equal
// text is placed before the existing one. With flags 1 the order is ignored: "Beta" would sort to
// 1 but goes to the end of its group, 2.
TEST(MenuMerge, InsertPlacesFollowSeparatorsAndTheAlphabet)
{
    struct Case {
        const char* text;
        int flags;
        int separators;
        int place;
    };
    // [Alpha, Delta, -, Beta, Gamma]
    const Case cases[] = {
        {"&Charlie", 0, 0, 1}, {"Aaron", 0, 0, 0}, {"Zulu", 0, 0, 2}, {"Charlie", 0, 1, 4},
        {"Alpha", 0, 0, 0},    {"Zulu", 0, 1, 5},  {"Beta", 1, 0, 2},
    };
    for (const Case& c : cases) {
        // The menu is rebuilt for each case, because asking for a place can itself add separators.
        HMENU m = Popup({{"Alpha", 1}, {"Delta", 2}, {"-", 0}, {"Beta", 3}, {"Gamma", 4}});
        EXPECT_EQ(MenuFindInsertPlace(m, c.text, c.flags, c.separators), c.place)
            << c.text << " " << c.separators;
        DestroyMenu(m);
    }
    // Two separators asked for where there is one: one more is added, the place is after it.
    HMENU m = Popup({{"Alpha", 1}, {"-", 0}, {"Beta", 2}});
    // The added separator takes index 3, so the place after it is 4.
    EXPECT_EQ(MenuFindInsertPlace(m, "Zulu", 0, 2), 4);
    EXPECT_EQ(Texts(m), (std::vector<std::string>{"Alpha", "-", "Beta", "-"}));
    DestroyMenu(m);
}

TEST(MenuMerge, AMergedMenuJoinsExistingMenusAndLeavesWithItsRemoval)
{
    HMENU bar = MainBar();
    HMENU added = CreateMenu();
    AppendMenuA(added, MF_POPUP,
                reinterpret_cast<UINT_PTR>(Popup({{"&Denoise", 101}, {"-", 0}, {"&Threshold", 102}})),
                "&Image");
    AppendMenuA(added, MF_POPUP, reinterpret_cast<UINT_PTR>(Popup({{"&Measure", 103}})), "&Analysis");
    CUserMessageMap map;
    int next = 0;
    // Three commands are merged, so next advances from 0 to 3; the separator takes no number. Map
    // entry i keeps the menu's own id (101 to 103), while the bar shows LW_FIRST_USER_COMMAND + i.
    MenuAddMenu(map, bar, added, next, 1);
    EXPECT_EQ(next, 3);
    ASSERT_EQ(map.GetSize(), 3);
    EXPECT_EQ(map[0].nID, 101u);
    EXPECT_EQ(map[2].nID, 103u);
    // New menus go alphabetically between the fixed ones; commands sort within their group.
    EXPECT_EQ(Texts(bar),
              (std::vector<std::string>{"&File", "&Edit", "&Analysis", "&Image", "&Window", "&Help"}));
    // The separator in the added menu selects the group: Denoise sorts after Bright in the first
    // one, and Threshold follows Smooth behind the existing separator.
    HMENU image = GetSubMenu(bar, 3);
    EXPECT_EQ(Texts(image), (std::vector<std::string>{"&Bright", "&Denoise", "-", "&Smooth", "&Threshold"}));
    EXPECT_EQ(GetMenuItemID(image, 1), LW_FIRST_USER_COMMAND + 0);
    EXPECT_EQ(GetMenuItemID(image, 4), LW_FIRST_USER_COMMAND + 1);

    CMenu* main = CMenu::FromHandle(bar);
    CString path;
    // A path built from an id keeps the & marks, whereas the lookup of a path ignores both marks
    // and case.
    ASSERT_TRUE(MenuItemToPath(main, path, static_cast<WORD>(LW_FIRST_USER_COMMAND + 2)));
    EXPECT_EQ(path, "&Analysis|&Measure");
    EXPECT_EQ(MenuPathToItem(main, "analysis|MEASURE"), LW_FIRST_USER_COMMAND + 2);
    EXPECT_FALSE(MenuItemToPath(main, path, 999));

    sLoadMenuData data{};
    data.hMenu = added;
    // Removal frees the map entries and takes out the merged commands only. The Image menu keeps
    // its own items and separator, since it was there before the merge.
    MenuRemoveMenu(map, main, added, &data);
    EXPECT_TRUE(CUserMessageMap::IsFree(map[0]));
    EXPECT_TRUE(CUserMessageMap::IsFree(map[2]));
    // The submenu left empty went with its last command.
    EXPECT_EQ(Texts(bar), (std::vector<std::string>{"&File", "&Edit", "&Image", "&Window", "&Help"}));
    EXPECT_EQ(Texts(GetSubMenu(bar, 2)), (std::vector<std::string>{"&Bright", "-", "&Smooth"}));
    DestroyMenu(added);
    DestroyMenu(bar);
}

TEST(MenuMerge, PathsNameCommandsAndRefuseGreyedOnes)
{
    HMENU bar = MainBar();
    CMenu* main = CMenu::FromHandle(bar);
    EXPECT_EQ(MenuPathToItem(main, "File|Open"), 1);
    // Finding by command id also searches the submenus, so the call on the bar reaches Open. A
    // greyed command then gives 0, the same answer as a path that ends at a submenu, has an empty
    // first level or is not found.
    EnableMenuItem(bar, 1, MF_GRAYED);
    EXPECT_EQ(MenuPathToItem(main, "File|Open"), 0);
    EXPECT_EQ(MenuPathToItem(main, "File"), 0);
    EXPECT_EQ(MenuPathToItem(main, "|File|Open"), 0);
    EXPECT_EQ(MenuPathToItem(main, "Nothing|Open"), 0);
    // Levels after a command do not count.
    EXPECT_EQ(MenuPathToItem(main, "Edit|Copy|More"), 3);

    // TRUE creates the missing levels, here both Tools and Plug-ins. With FALSE, as below,
    // existing levels are found and a missing one gives null.
    CMenu* tools = MenuFindSubMenu(main, "&Tools|Plug-ins", TRUE, 1);
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(MenuFindItem(bar, "Tools"), 3); // after Image, before the fixed Window and Help
    EXPECT_EQ(MenuFindSubMenu(main, "Tools|Plug-ins", FALSE, 1), tools);
    EXPECT_EQ(MenuFindSubMenu(main, "Tools|Other", FALSE, 1), nullptr);
    // The item is named by its command id and lies in the Image submenu, so the search goes below
    // the bar. A second removal finds nothing and reports it.
    ASSERT_TRUE(MenuRemoveItem(main, 5));
    EXPECT_FALSE(MenuRemoveItem(main, 5));
    DestroyMenu(bar);
}

TEST(MenuMerge, RecordsGoToTheMainWindowAndCopiesKeepStates)
{
    // Without an owner window, and with no main window set up yet, there is nobody to take the
    // record and the result is 0.
    EXPECT_EQ(LwLoadMenu(7u, "Tools|&Count", static_cast<HWND>(nullptr), 4, nullptr), 0);

    struct Seen {
        std::vector<UINT> messages;
        sLoadMenuData data{};
        LPARAM flags = 0;
    };
    // The window procedure must convert to a plain function pointer and so cannot capture locals;
    // it reaches this record because it is static. The assignment below clears what an earlier run
    // may have left.
    static Seen seen;
    seen = Seen{};
    WNDCLASSA wc{};
    wc.lpszClassName = "QzMenuMergeMain";
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == lw::mainwnd::kLoadMenu) {
            // The structure is copied during the message, so the checks after the call do not
            // depend on the sender's pointer.
            seen.data = *reinterpret_cast<sLoadMenuData*>(w);
            seen.flags = l;
            return 1;
        }
        if (m == WM_INITMENUPOPUP) {
            seen.messages.push_back(m);
            // Greying the item here imitates a program that updates its menus just before they
            // open. The copy made later must show this state, which proves that the message is
            // sent before the states are read.
            EnableMenuItem(reinterpret_cast<HMENU>(w), 11, MF_GRAYED);
        }
        return DefWindowProcA(h, m, w, l);
    };
    RegisterClassA(&wc);
    CWinApp app("QzMenuMerge");
    CWnd main;
    ASSERT_TRUE(main.CreateEx(0, "QzMenuMergeMain", "main", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    // The record is addressed to the application's main window, so this must be set before
    // LwLoadMenu is called. Its result, 1, is what the window procedure returned.
    app.m_pMainWnd = &main;
    HWND owner = main.m_hWnd;
    EXPECT_EQ(LwLoadMenu(7u, "Tools|&Count", owner, 4, nullptr), 1);
    EXPECT_EQ(seen.data.nID, 7u);
    EXPECT_STREQ(seen.data.lpszName, "Tools|&Count");
    EXPECT_EQ(seen.data.hWndOwner, owner);
    EXPECT_EQ(seen.flags, 4);

    HMENU src = CreateMenu();
    HMENU sub = Popup({{"One", 11}, {"-", 0}, {"Two", 12}});
    CheckMenuItem(sub, 12, MF_CHECKED);
    AppendMenuA(src, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "&Sub");
    AppendMenuA(src, MF_STRING | MF_DISABLED, 13, "Three");
    HMENU dst = CreateMenu();
    // The copy is deep: the submenu gets a handle of its own, so source and copy can be destroyed
    // separately. One submenu means one WM_INITMENUPOPUP. Checked and greyed states carry over,
    // and "Three", only disabled in the source, arrives greyed.
    MenuAppendMenu(dst, src);
    EXPECT_EQ(seen.messages.size(), 1u);
    HMENU copy = GetSubMenu(dst, 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, sub);
    EXPECT_EQ(Texts(copy), (std::vector<std::string>{"One", "-", "Two"}));
    EXPECT_EQ(GetMenuState(copy, 11, MF_BYCOMMAND), MF_GRAYED);
    EXPECT_EQ(GetMenuState(copy, 12, MF_BYCOMMAND), MF_CHECKED);
    EXPECT_EQ(GetMenuState(dst, 13, MF_BYCOMMAND), MF_GRAYED);
    DestroyMenu(src);
    DestroyMenu(dst);
    // The application lets go of the window before it is destroyed, so no pointer to a dead window
    // stays behind.
    app.m_pMainWnd = nullptr;
    main.DestroyWindow();
}
