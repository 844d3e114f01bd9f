// Window-path capture over the window layer's pick mode, and the paths of windows.

#include "WndCapture.h"

#include "KeyArgDlg.h"
#include "LumwiseView.h"
#include "MainWindowMessages.h"
#include "WndPath.h"
#include "WndPathInternal.h"

#include "LogScrollEdit.h"
#include "VkMenu.h"

#include "mfc/CWinApp.h"
#include "mfc/CWnd.h"
#include "mfc/afxext.h"
#include "mfc/commctrl.h"
#include "mfc/winuser.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

using namespace lw::wndpath;

namespace
{

// The main frame resolves the text to this very window (a bar or floating window).
bool NamedByMainFrame(HWND window, const std::string& text)
{
    HWND main = MainWindow();
    // Without a caption there is nothing to look up, and bars and untitled windows share the empty
    // text.
    if (!main || text.empty())
        return false;
    // SendMessage returns after the lookup, so the pointer into text stays valid for as long as
    // the main frame reads it.
    auto* found = reinterpret_cast<CWnd*>(
        ::SendMessageA(main, lw::mainwnd::kFindBar, reinterpret_cast<WPARAM>(text.c_str()), 0));
    // The handles are compared because another window may carry the same caption; a path built
    // from that caption would then lead to the wrong window.
    return found && found->GetSafeHwnd() == window;
}

CLogScrollEdit* LogEditOfSpin(HWND window)
{
    // The permanent map yields the real C++ object of a window, or null, and dynamic_cast turns
    // null or another class into null. A spin button that belongs to no CLogScrollEdit therefore
    // answers null here, and PathOf falls back to the buddy.
    auto* spin = dynamic_cast<CLogSpin*>(CWnd::FromHandlePermanent(window));
    return spin ? spin->m_pOwner : nullptr;
}

CLogScrollEdit* LogEditOfScroll(HWND window)
{
    auto* scroll = dynamic_cast<CLogScroll*>(CWnd::FromHandlePermanent(window));
    return scroll ? scroll->m_pOwner : nullptr;
}

std::string SelectedTabText(HWND tab)
{
    // TCM_GETCURSEL answers -1 when no tab is selected; the text is then empty and the tab control
    // adds no element to the path.
    const int index = static_cast<int>(::SendMessageA(tab, TCM_GETCURSEL, 0, 0));
    char buffer[256] = {};
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = buffer;
    item.cchTextMax = sizeof buffer;
    if (index < 0 ||
        !::SendMessageA(tab, TCM_GETITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)))
        return std::string();
    return buffer;
}

// A name as the interpreter matches it: without "&", ".", ":" and line breaks, trailing blanks cut.
std::string NameOf(HWND window)
{
    return TrimRight(Without(WindowText(window), "&.:\r\n"));
}

// Builds the path from the inside out: first the window that stands for the one given, then its
// name, then the texts of its parents put in front. For an edit after the label "Gain:" on a page
// titled "Scan" the backward search finds the label, NameOf makes it "Gain", and the parent walk
// gives "Scan.Gain". The answer is the window the path names, which may differ from the one passed
// in.
HWND PathOf(HWND window, std::string& path)
{
    if (dynamic_cast<CLumwiseView*>(CWnd::FromHandlePermanent(window))) {
        path = "ActiveView";
        return window;
    }
    std::string className = ClassName(window);
    if (className == "Static") {
        // A label stands for the next sibling that is not a label, the same step RunWindowPath
        // takes when a path ends at a Static. The recursion runs once at most, since the window
        // passed on is not a Static. A label with no such sibling is named itself.
        for (HWND next = ::GetWindow(window, GW_HWNDNEXT); next; next = ::GetWindow(next, GW_HWNDNEXT)) {
            if (ClassName(next) != "Static")
                return PathOf(next, path);
        }
    }
    HWND named = window;
    // A spin button has no name of its own, so the path names the control it changes: the owning
    // CLogScrollEdit, else its buddy window.
    if (className == "msctls_updown32") {
        if (CLogScrollEdit* edit = LogEditOfSpin(window)) {
            named = edit->GetSafeHwnd();
        } else {
            HWND buddy = reinterpret_cast<HWND>(::SendMessageA(window, UDM_GETBUDDY, 0, 0));
            if (buddy && ClassName(buddy) != "Static") {
                named = buddy;
                // The class follows the buddy, because the steps below choose by class: a
                // scroll-bar buddy may lead on to its CLogScrollEdit, and a track-bar or list
                // buddy may be named by its own text.
                className = ClassName(buddy);
            } else {
                className = "ScrollBar";
            }
        }
    }
    if (className == "ScrollBar") {
        if (CLogScrollEdit* edit = LogEditOfScroll(named))
            named = edit->GetSafeHwnd();
    }
    std::string name;
    // Track bars and lists may carry a window text of their own, which goes before a label. If it
    // is empty, the search through the preceding siblings below still finds a name.
    if (className == "msctls_trackbar32" || className == "SysListView32")
        name = NameOf(named);
    if (className == "ToolbarWindow32") {
        const std::string text = WindowText(window);
        // The main frame finds such a bar by its caption alone, so the caption is the whole path
        // and no parent is added. TopWindow makes the same lookup on replay.
        if (NamedByMainFrame(window, text)) {
            path = text;
            return window;
        }
    }
    // The search starts at the window itself, so a button is named by its own caption; other
    // controls take the nearest preceding label or button whose name is not empty.
    for (HWND w = named; name.empty() && w; w = ::GetWindow(w, GW_HWNDPREV)) {
        const std::string c = ClassName(w);
        if (c == "Static" || c == "Button")
            name = NameOf(w);
    }
    std::string out = name;
    HWND main = MainWindow();
    // The walk ends below the main window, which is not part of the path. For a popup, GetParent
    // answers the owner, so a dialog owned by the main window ends there too.
    for (HWND parent = ::GetParent(named); parent && parent != main; parent = ::GetParent(parent)) {
        const std::string text =
            ClassName(parent) == "SysTabControl32" ? SelectedTabText(parent) : WindowText(parent);
        // A parent without text is left out. Replay can still bridge the gap, because Resolve also
        // searches the levels below the direct children.
        if (!text.empty())
            out = out.empty() ? text : text + "." + out;
        // The text of this parent is already in front when the loop stops, so it becomes the first
        // element, the one TopWindow looks up.
        if (NamedByMainFrame(parent, text) || dynamic_cast<CControlBar*>(CWnd::FromHandlePermanent(parent)))
            break;
    }
    path = out;
    return named;
}

// The state of one capture.
struct Capture {
    HWND capturing = nullptr;
    // The top-level ancestor of the capturing window, against which Belongs tests each window.
    HWND root = nullptr;
    bool done = false;
    // Null together with menuId 0 means the capture ended without a result, as after Escape.
    HWND picked = nullptr;
    POINT point{};
    WORD menuId = 0;
};

bool IsMouse(UINT message)
{
    // The range covers moves and the left, right and middle buttons. Wheel and title-bar messages
    // lie outside it, so the filter lets them through and the user can still scroll or move a
    // window during a capture.
    return message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK;
}

bool IsKey(UINT message)
{
    // The range takes in the key-up and character messages as well as key-down, so no part of a
    // keystroke reaches a control.
    return message >= WM_KEYDOWN && message <= WM_SYSDEADCHAR;
}

// The window lies in the capturing window's tree, or in a window it owns (a dialog, a floating bar).
bool Belongs(HWND window, HWND root)
{
    // GA_ROOT climbs through parents but not owners, so each turn steps from a top-level window to
    // its owner. The loop ends at a window without an owner.
    for (HWND top = ::GetAncestor(window, GA_ROOT); top; top = ::GetWindow(top, GW_OWNER)) {
        if (top == root)
            return true;
    }
    return false;
}

void Finish(Capture& capture)
{
    // Set before the pick mode is ended, so that a message filtered from here on passes through
    // and cannot replace the result.
    capture.done = true;
    lw::EndPickMode(capture.capturing);
}

// The pick filter: a click on a window of the capturing window's tree names it; a menu command
// chosen is taken; keys never reach the controls (Escape ends the capture without a result), but
// the capturing window's accelerators still work on keys typed in its windows.
bool Filter(const MSG& msg, void* context)
{
    auto& capture = *static_cast<Capture*>(context);
    if (capture.done)
        return false;
    // A zero lParam marks a command from a menu or an accelerator; a control's notification
    // carries its window handle there.
    if (msg.message == WM_COMMAND && msg.lParam == 0 && msg.hwnd == capture.capturing) {
        capture.menuId = LOWORD(msg.wParam);
        Finish(capture);
        return true;
    }
    if (IsKey(msg.message)) {
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
            Finish(capture);
        } else if ((msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) && msg.hwnd &&
                   Belongs(msg.hwnd, capture.root)) {
            if (CWnd* window = CWnd::FromHandlePermanent(capture.capturing)) {
                // PreTranslateMessage takes a message it may change, hence the copy. Its answer is
                // not needed, as the key is swallowed either way.
                MSG key = msg;
                window->PreTranslateMessage(&key);
            }
        }
        return true;
    }
    if (!IsMouse(msg.message) || !msg.hwnd)
        return false;
    // Windows of other trees and threads work as usual.
    if (!Belongs(msg.hwnd, capture.root) ||
        ::GetWindowThreadProcessId(msg.hwnd, nullptr) != ::GetCurrentThreadId())
        return false;
    const std::string className = ClassName(msg.hwnd);
    // Tabs switch their pages during the capture.
    if (className == "SysTabControl32")
        return false;
    // Moves, releases and the other buttons are swallowed, so the controls do not react while the
    // user is pointing.
    if (msg.message != WM_LBUTTONDOWN)
        return true;
    capture.picked = msg.hwnd;
    // The words are signed: a coordinate of -5 arrives as 65531 and would land far off the screen
    // position without the cast to short.
    capture.point = POINT{static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam))};
    ::ClientToScreen(msg.hwnd, &capture.point);
    Finish(capture);
    // An image view also gets the click.
    return dynamic_cast<CLumwiseView*>(CWnd::FromHandlePermanent(msg.hwnd)) == nullptr;
}

std::string Statement(const CString& text)
{
    return static_cast<const char*>(text);
}

// A CLogScrollEdit's value without its unit: sign, digits, one point, an exponent.
std::string LeadingNumber(const std::string& text)
{
    // "-1.5e-3 V" gives "-1.5e-3" and "1.2.3" gives "1.2", since a second point ends the number.
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    bool point = false;
    while (i < text.size() &&
           (std::isdigit(static_cast<unsigned char>(text[i])) || (text[i] == '.' && !point))) {
        point = point || text[i] == '.';
        ++i;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        // The exponent counts only when a digit follows, so "2eV" gives "2" and the "e" stays with
        // the unit.
        if (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
            while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
                ++j;
            i = j;
        }
    }
    return text.substr(0, i);
}

// Runs the argument dialog; the action text "%s(\"%s\")", or empty when cancelled.
std::string AskAction(CGetKeyArg& dialog)
{
    // The resource module is a program-wide setting. It is put back right after the dialog, before
    // the result is looked at, so that a cancelled dialog restores it too.
    HINSTANCE module = AfxGetResourceHandle();
    const INT_PTR result = dialog.DoModal();
    AfxSetResourceHandle(module);
    if (result != IDOK)
        return std::string();
    return Statement(dialog.m_strAction) + "(\"" + Statement(dialog.m_strArgument) + "\")";
}

} // namespace

extern "C" CWnd* WndToPath(CWnd* window, CString* path)
{
    HWND hwnd = window ? window->GetSafeHwnd() : nullptr;
    if (!hwnd || !::IsWindow(hwnd) || !path)
        return nullptr;
    std::string text;
    HWND named = PathOf(hwnd, text);
    *path = text.c_str();
    return CWnd::FromHandle(named);
}

// The outputs are cleared first, so a caller finds null and 0 after a failure. The capture state
// lives on this stack frame; Filter fills it through the context pointer while RunPickMode runs,
// and it is read afterwards.
int OnGetItemPath_CaptWnd(CString* path, CWnd* capturing, CWnd** captured, CPoint* point, int* isWindow)
{
    if (captured)
        *captured = nullptr;
    if (isWindow)
        *isWindow = 0;
    HWND window = capturing ? capturing->GetSafeHwnd() : nullptr;
    if (!path || !window)
        return 0;
    Capture capture;
    capture.capturing = window;
    capture.root = ::GetAncestor(window, GA_ROOT);
    if (!lw::RunPickMode(window, &Filter, &capture, &capture.done))
        return 0;
    if (capture.menuId) {
        CString menuPath;
        CMenu* menu = CMenu::FromHandle(::GetMenu(window));
        if (!menu || !MenuItemToPath(menu, menuPath, capture.menuId))
            return 0;
        // Turns the menu path into the dotted form that ChooseMenuCommand changes back to bars.
        // "&File|&Open\tCtrl+O" loses its "&", is split at "|", and each part is cut at the tab
        // with its shortcut text, which leaves "Window.Main.Menu.File.Open.Select();".
        std::string parts = Without(Statement(menuPath), "&");
        std::string dotted;
        size_t start = 0;
        for (;;) {
            const size_t bar = parts.find('|', start);
            std::string part =
                parts.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
            part = part.substr(0, part.find('\t'));
            dotted += (dotted.empty() ? "" : ".") + part;
            if (bar == std::string::npos)
                break;
            start = bar + 1;
        }
        *path = ("Window.Main.Menu." + dotted + ".Select();").c_str();
        return 1;
    }
    // The picked window may have been destroyed between the click and this point.
    if (!capture.picked || !::IsWindow(capture.picked))
        return 0;
    CString windowPath;
    // The window answered is the one the path names, so a click on a label hands the labelled
    // control to the caller, and the action is chosen for that control.
    CWnd* named = WndToPath(CWnd::FromHandle(capture.picked), &windowPath);
    *path = "Window." + windowPath;
    if (captured)
        *captured = named;
    if (point)
        *point = CPoint(capture.point.x, capture.point.y);
    if (isWindow)
        *isWindow = 1;
    return 1;
}

// Chooses the action by window class, most of them through the argument dialog, and completes the
// statement: "Window.Scan.Start" for a push button becomes "Window.Scan.Start.Select();". A class
// without a branch, or a cancelled dialog, leaves the action empty and ends in 0 with an empty
// path.
int OnGetItemPath_SelAction(CString* path, CWnd*, CWnd** captured, CPoint* point, CString* name,
                            int askArgument)
{
    if (!path || !captured || !*captured || !::IsWindow((*captured)->GetSafeHwnd())) {
        if (path)
            path->Empty();
        return 0;
    }
    HWND window = (*captured)->GetSafeHwnd();
    std::string className = ClassName(window);
    if (className == "msctls_updown32") {
        HWND buddy = reinterpret_cast<HWND>(::SendMessageA(window, UDM_GETBUDDY, 0, 0));
        // A spin button is handled as its edit from here on, and the caller's *captured changes
        // with it. Without an edit as buddy no branch below fits, and no action results.
        if (buddy && ClassName(buddy) == "Edit") {
            window = buddy;
            *captured = CWnd::FromHandle(buddy);
            className = "Edit";
        }
    }
    CGetKeyArg dialog(nullptr);
    dialog.m_strName = name ? *name : *path;
    std::string action;
    const std::string focus = "SetFocus()";
    if (dynamic_cast<CLumwiseView*>(CWnd::FromHandlePermanent(window))) {
        action = "Select()";
    } else if (className == "ToolbarWindow32") {
        POINT at = point ? POINT{point->x, point->y} : POINT{};
        ::ScreenToClient(window, &at);
        // TB_HITTEST takes client coordinates and answers a negative index when the point is on a
        // separator or beside the buttons; -3 is then read as button 3. A separator has no text
        // and gives no action.
        const int hit =
            static_cast<int>(::SendMessageA(window, TB_HITTEST, 0, reinterpret_cast<LPARAM>(&at)));
        const std::string text = Statement(ToolButtonGetText(*captured, hit < 0 ? -hit : hit));
        if (!text.empty())
            action = text + ".Select()";
    } else if (!askArgument) {
        if (className == "Edit" || className == "ComboBox" || className == "SysListView32" ||
            className == "Button" || className == "ScrollBar" || className == "msctls_trackbar32")
            action = focus;
    } else if (className == "Edit") {
        auto* logEdit = dynamic_cast<CLogScrollEdit*>(CWnd::FromHandlePermanent(window));
        dialog.m_strClass = logEdit ? "LogScrollEdit" : "Edit";
        std::string value = WindowText(window);
        if (logEdit) {
            const std::string number = LeadingNumber(value);
            // The unit is dropped only when a blank separates it: "12.5 nm" offers "12.5", while
            // "10%" is offered whole.
            if (!number.empty() && number.size() < value.size() && value[number.size()] == ' ')
                value = number;
        }
        dialog.m_strValue = value.c_str();
        action = AskAction(dialog);
    } else if (className == "ComboBox") {
        ::SendMessageA(::GetParent(window), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(window), CBN_DROPDOWN),
                       reinterpret_cast<LPARAM>(window));
        dialog.m_strClass = "ComboBox";
        const std::string text = WindowText(window);
        dialog.m_strValue = text.c_str();
        // Counted after the CBN_DROPDOWN notice above, so that a parent that fills its list on
        // opening has done so.
        const int count = static_cast<int>(::SendMessageA(window, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            const int length = static_cast<int>(::SendMessageA(window, CB_GETLBTEXTLEN, i, 0));
            // One more character than the reported length holds the closing null; a failed length
            // query gives a buffer of one.
            std::string item(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
            ::SendMessageA(window, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data()));
            item.resize(std::strlen(item.c_str()));
            dialog.m_values.emplace_back(item, i);
        }
        dialog.m_nValue = static_cast<int>(::SendMessageA(window, CB_GETCURSEL, 0, 0));
        // With nothing selected, the typed text is added as an entry of its own with the next free
        // number: after three items it gets 3, and that entry is preselected.
        if (dialog.m_nValue < 0) {
            dialog.m_values.emplace_back(text, count);
            dialog.m_nValue = count;
        }
        action = AskAction(dialog);
    } else if (className == "SysListView32") {
        dialog.m_strClass = "SysListView32";
        const int count = static_cast<int>(::SendMessageA(window, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            char text[256] = {};
            LVITEMA item{};
            item.mask = LVIF_TEXT;
            item.iItem = i;
            item.pszText = text;
            // One less than the buffer, so the last character stays null. Longer item texts are
            // cut.
            item.cchTextMax = 255;
            ::SendMessageA(window, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
            dialog.m_values.emplace_back(text, i);
            // With several rows selected, the last one becomes the preselected value.
            if (::SendMessageA(window, LVM_GETITEMSTATE, i, LVIS_SELECTED) & LVIS_SELECTED)
                dialog.m_nValue = i;
        }
        // Entry i of m_values is row i, which is why the row number can serve as the index here.
        if (dialog.m_nValue >= 0)
            dialog.m_strValue = dialog.m_values[static_cast<size_t>(dialog.m_nValue)].first.c_str();
        action = AskAction(dialog);
    } else if (className == "Button") {
        const DWORD style = static_cast<DWORD>(::GetWindowLongA(window, GWL_STYLE)) & 0x1F;
        const bool checkable =
            style == 2 || style == 3 || style == 5 || style == 6 || style == 8 || style == 11;
        if (!checkable) {
            action = "Select()";
        } else {
            dialog.m_strClass = "Button";
            dialog.m_strValue = "Checked";
            dialog.m_values = {{"Unchecked", 0}, {"Checked", 1}};
            // The numbers match the answers of BM_GETCHECK, where 2 is the indeterminate state, so
            // the current state can be used directly as the selected entry.
            if (style == 5 || style == 6)
                dialog.m_values.emplace_back("Dimmed", 2);
            dialog.m_nValue = static_cast<int>(::SendMessageA(window, BM_GETCHECK, 0, 0));
            action = AskAction(dialog);
        }
    } else if (className == "ScrollBar" || className == "msctls_trackbar32") {
        dialog.m_strClass = className.c_str();
        action = AskAction(dialog);
    }
    if (action.empty()) {
        path->Empty();
        return 0;
    }
    std::string statement = Statement(*path);
    if (!statement.empty())
        statement += ".";
    *path = (statement + action + ";").c_str();
    return 1;
}

// Runs the two steps in order: the capture fills captured and point, which the action step then
// needs. A failed capture answers 0.
long OnGetItemPath(CString* path, CWnd* capturing)
{
    CWnd* captured = nullptr;
    CPoint point;
    int isWindow = 0;
    if (!OnGetItemPath_CaptWnd(path, capturing, &captured, &point, &isWindow))
        return 0;
    // A menu command already gave a complete statement, so there is no action to add.
    if (!isWindow)
        return 1;
    return OnGetItemPath_SelAction(path, capturing, &captured, &point, nullptr, TRUE);
}
