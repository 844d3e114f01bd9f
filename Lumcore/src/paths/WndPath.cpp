// The window-path interpreter: statement kinds, the top window, the walk down through child
// windows and tabs, menus, image views, tool-bar buttons and labels; the per-class actions are in
// WndPathActions.cpp.

#include "WndPath.h"

#include "LumwiseView.h"
#include "MacroQueue.h"
#include "MainWindowMessages.h"
#include "WndPathInternal.h"

#include "VkMenu.h"

#include "mfc/CPropertySheet.h"
#include "mfc/CWinApp.h"
#include "mfc/CWnd.h"
#include "mfc/afxext.h"
#include "mfc/commctrl.h"
#include "mfc/prsht.h"
#include "mfc/winuser.h"
#include "res/resources.h"

#include <algorithm>
#include <cstring>
#include <vector>

int g_bForcePathExecute = 0;

using namespace lw::wndpath;

namespace
{

const lw::PathCommand* g_pathCommands = nullptr;

// The main frame's lookup of a bar or floating window by its caption.
constexpr size_t kTabTextSize = 256;

// The end of the element that starts at pos: the next "." or "(", or the end.
size_t ElementEnd(const std::string& s, size_t pos)
{
    const size_t end = s.find_first_of(".(", pos);
    return end == std::string::npos ? s.size() : end;
}

std::string Element(const std::string& s, size_t pos)
{
    return pos >= s.size() ? std::string() : s.substr(pos, ElementEnd(s, pos) - pos);
}

std::vector<HWND> Children(HWND parent)
{
    std::vector<HWND> out;
    for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        out.push_back(child);
    return out;
}

bool IsValueClass(const std::string& name)
{
    return name == "Edit" || name == "ComboBox" || name == "msctls_updown32" || name == "ScrollBar";
}

std::string TabText(HWND tab, int index)
{
    char buffer[kTabTextSize] = {};
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = buffer;
    item.cchTextMax = static_cast<int>(kTabTextSize);
    if (!::SendMessageA(tab, TCM_GETITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)))
        return std::string();
    return Without(item.pszText ? item.pszText : "", "&.");
}

// Selects the tab and tells the tab control's parent, so that a sheet shows the page.
void SelectTab(HWND tab, int index)
{
    ::SendMessageA(tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    NMHDR header{};
    header.hwndFrom = tab;
    header.idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(tab));
    header.code = TCN_SELCHANGE;
    ::SendMessageA(::GetParent(tab), WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

// A hidden page: the tab of a sibling tab control whose text equals the page's is brought forward.
// A sheet's page named otherwise than its tab (the intensity page, "ColorDlg" under the tab
// "Intensity Scaling") is brought forward by its tab, the one at its place among the sheet's pages;
// else a statement recorded on it would do nothing whenever another tab is in front.
void BringPageForward(HWND page)
{
    const std::string text = WindowText(page);
    for (HWND sibling : Children(::GetParent(page))) {
        if (ClassName(sibling) != "SysTabControl32")
            continue;
        const int count = static_cast<int>(::SendMessageA(sibling, TCM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            if (TabText(sibling, i) == text) {
                SelectTab(sibling, i);
                return;
            }
        }
    }
    auto* sheet = dynamic_cast<CPropertySheet*>(CWnd::FromHandlePermanent(::GetParent(page)));
    HWND tab = sheet ? sheet->GetTabControl() : nullptr;
    if (!tab)
        return;
    const int count = static_cast<int>(::SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < sheet->GetPageCount() && i < count; ++i) {
        CPropertyPage* each = sheet->GetPage(i);
        if (each && each->m_hWnd == page) {
            SelectTab(tab, i);
            return;
        }
    }
}

// How far below a window Resolve looks for an element.
constexpr int kDeepestLevel = 6;

// The first child of parent named by the element at the cursor (see Resolve); end receives the
// position just after the matched text.
HWND MatchAmongChildren(HWND parent, const std::string& s, size_t cursor, const std::string& element,
                        size_t& end)
{
    for (HWND child : Children(parent)) {
        if (IsValueClass(ClassName(child)))
            continue;
        const std::string text = TrimRight(Without(WindowText(child), "&\n\r:"));
        const size_t after = cursor + text.size();
        if (!text.empty() && s.compare(cursor, text.size(), text) == 0 &&
            (after == s.size() || s[after] == '.')) {
            end = after;
        } else if (TrimRight(Without(text, ".")) == element) {
            end = cursor + element.size();
        } else {
            continue;
        }
        if (!(::GetWindowLongA(child, GWL_STYLE) & WS_VISIBLE))
            BringPageForward(child);
        return child;
    }
    return nullptr;
}

// Child resolution: the direct children, then the page behind the first tab that the element
// begins, then the grandchildren, then the windows further down, level by level (a colour scheme's
// intensity page sits in a sheet inside the page's chooser, where stored statements name it by
// "ColorDlg" right below the page).
HWND Resolve(HWND parent, const std::string& s, size_t cursor, size_t& end)
{
    const std::string element = Element(s, cursor);
    if (element.empty())
        return nullptr;
    if (HWND found = MatchAmongChildren(parent, s, cursor, element, end))
        return found;
    bool tabSelected = false;
    for (HWND child : Children(parent)) {
        if (ClassName(child) != "SysTabControl32")
            continue;
        const int count = static_cast<int>(::SendMessageA(child, TCM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count && !tabSelected; ++i) {
            if (TabText(child, i).compare(0, element.size(), element) == 0) {
                SelectTab(child, i);
                tabSelected = true;
            }
        }
        if (tabSelected)
            break;
    }
    if (tabSelected) {
        if (HWND found = MatchAmongChildren(parent, s, cursor, element, end))
            return found;
    }
    std::vector<HWND> level = Children(parent);
    for (int depth = 0; depth < kDeepestLevel && !level.empty(); ++depth) {
        for (HWND child : level) {
            if (HWND found = MatchAmongChildren(child, s, cursor, element, end))
                return found;
        }
        std::vector<HWND> next;
        for (HWND child : level) {
            const std::vector<HWND> below = Children(child);
            next.insert(next.end(), below.begin(), below.end());
        }
        level = std::move(next);
    }
    return nullptr;
}

HWND TopLevelNamed(const std::string& name)
{
    return ::FindWindowA(nullptr, name.c_str());
}

HWND TopWindow(const std::string& name)
{
    HWND found = nullptr;
    if (name.empty()) {
        // No window is named by an empty text (bars and untitled windows have one).
    } else if (name == "Main") {
        found = MainWindow();
    } else if (name == "ActiveView") {
        if (CLumwiseView* view = CLumwiseView::pActive; view && ::IsWindow(view->m_hWnd))
            found = view->m_hWnd;
    } else if (HWND main = MainWindow()) {
        auto* bar = reinterpret_cast<CWnd*>(
            ::SendMessageA(main, lw::mainwnd::kFindBar, reinterpret_cast<WPARAM>(name.c_str()), 0));
        if (bar && ::IsWindow(bar->m_hWnd))
            found = bar->m_hWnd;
    }
    if (!found && !name.empty())
        found = TopLevelNamed(name);
    if (!found) {
        CString text;
        text.Format("couldn't find top window %s\n", name.c_str());
        ReportFailure(text);
    }
    return found;
}

// The window that gets a tool bar's commands: its owner, else its parent.
HWND CommandTarget(HWND bar)
{
    if (CWnd* wnd = CWnd::FromHandlePermanent(bar)) {
        CWnd* owner = wnd->GetOwner();
        if (owner && ::IsWindow(owner->m_hWnd))
            return owner->m_hWnd;
    }
    if (HWND owner = ::GetWindow(bar, GW_OWNER))
        return owner;
    return ::GetParent(bar);
}

BOOL PressToolButton(HWND bar, const Action& action, size_t actionStart)
{
    CWnd* wnd = CWnd::FromHandle(bar);
    const int count = static_cast<int>(::SendMessageA(bar, TB_BUTTONCOUNT, 0, 0));
    // A button without a name (a separator) is never addressed, also not by an empty element.
    for (int i = 0; i < count && !action.word.empty(); ++i) {
        if (std::string(static_cast<const char*>(ToolButtonGetText(wnd, i))) != action.word)
            continue;
        TBBUTTON button{};
        if (!::SendMessageA(bar, TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&button)))
            return FALSE;
        if (!(button.fsState & TBSTATE_ENABLED))
            return FALSE;
        ::SendMessageA(CommandTarget(bar), WM_COMMAND,
                       static_cast<WPARAM>(static_cast<WORD>(button.idCommand)),
                       reinterpret_cast<LPARAM>(bar));
        return TRUE;
    }
    size_t end = actionStart;
    if (end > 0 && action.statement[end - 1] == '.')
        --end;
    CString text;
    text.Format("Couldn't find button %s on toolbar %s\n", action.word.c_str(),
                action.statement.substr(0, end).c_str());
    ReportFailure(text);
    return FALSE;
}

// A menu command by its texts; what follows the command's item (".Select();") is not read.
BOOL ChooseMenuCommand(HWND window, const std::string& path)
{
    std::string bars = path;
    for (char& c : bars) {
        if (c == '.')
            c = '|';
    }
    CMenu* menu = CMenu::FromHandle(::GetMenu(window));
    const WORD id = menu && menu->m_hMenu ? MenuPathToItem(menu, CString(bars.c_str())) : 0;
    if (!id)
        return FALSE;
    ::SendMessageA(window, WM_COMMAND, id, 0);
    return TRUE;
}

BOOL RunWindowPath(const std::string& s, size_t pos)
{
    const std::string topName = Element(s, pos);
    HWND current = TopWindow(topName);
    if (!current)
        return FALSE;
    size_t cursor = pos + topName.size();
    if (cursor < s.size() && s[cursor] == '.')
        ++cursor;
    for (;;) {
        size_t end = cursor;
        HWND child = Resolve(current, s, cursor, end);
        if (!child)
            break;
        current = child;
        if (end < s.size() && s[end] == '.') {
            cursor = end + 1;
            continue;
        }
        cursor = end;
        break;
    }
    if (Element(s, cursor) == "Menu") {
        const size_t rest = cursor + 4;
        return rest < s.size() && s[rest] == '.' && ChooseMenuCommand(current, s.substr(rest + 1));
    }
    if (auto* view = dynamic_cast<CLumwiseView*>(CWnd::FromHandlePermanent(current))) {
        view->OnAcceleratorKey(CString(s.substr(cursor).c_str()));
        return TRUE;
    }
    Action action;
    action.statement = s;
    action.word = Element(s, cursor);
    action.head = s.substr(0, cursor);
    const size_t open = s.find('(', cursor);
    if (open != std::string::npos) {
        const size_t close = s.find(')', open + 1);
        if (close != std::string::npos)
            action.argument = s.substr(open + 1, close - open - 1);
    }
    const std::string className = ClassName(current);
    if (className == "ToolbarWindow32")
        return PressToolButton(current, action, cursor);
    HWND target = current;
    if (className == "Static") {
        for (HWND next = ::GetWindow(current, GW_HWNDNEXT); next; next = ::GetWindow(next, GW_HWNDNEXT)) {
            if (ClassName(next) != "Static") {
                target = next;
                break;
            }
        }
    }
    return ApplyAction(target, action);
}

BOOL RunCommand(const std::string& s, size_t pos)
{
    const std::string name = Element(s, pos);
    const lw::PathCommand* entry = g_pathCommands;
    while (entry && entry->name && name != entry->name)
        ++entry;
    if (!entry || !entry->name || !entry->handler)
        return FALSE;
    size_t restStart = pos + name.size();
    if (restStart < s.size() && s[restStart] == '.')
        ++restStart;
    const std::string rest = restStart < s.size() ? s.substr(restStart) : std::string();
    std::string action = rest;
    std::string value;
    const size_t open = rest.find('(');
    if (open != std::string::npos) {
        action = rest.substr(0, open);
        const size_t close = rest.rfind(')');
        value = close != std::string::npos && close > open ? rest.substr(open + 1, close - open - 1)
                                                           : rest.substr(open + 1);
        if (!value.empty() && value.front() == '"')
            value.erase(0, 1);
        if (!value.empty() && value.back() == '"')
            value.pop_back();
    }
    action = action.substr(0, action.find('.'));
    const int result = entry->handler(CString(action.c_str()), CString(value.c_str()));
    return SUCCEEDED(static_cast<HRESULT>(result)) ? TRUE : FALSE;
}

// A tool-tip text request for the button's command, as a tool tip asks it.
std::string AskToolTip(HWND bar, HWND to, int id)
{
    if (!to || !::IsWindow(to))
        return std::string();
    NMTTDISPINFOA info{};
    info.hdr.hwndFrom = bar;
    info.hdr.idFrom = static_cast<UINT_PTR>(id);
    info.hdr.code = TTN_NEEDTEXTA;
    ::SendMessageA(to, WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&info));
    if (info.hinst && info.lpszText && IS_INTRESOURCE(info.lpszText)) {
        char buffer[257] = {};
        ::LoadStringA(info.hinst, static_cast<UINT>(reinterpret_cast<UINT_PTR>(info.lpszText)), buffer, 256);
        return buffer;
    }
    if (info.lpszText && info.lpszText != LPSTR_TEXTCALLBACKA && !IS_INTRESOURCE(info.lpszText))
        return info.lpszText;
    info.szText[sizeof info.szText - 1] = '\0';
    return info.szText;
}

} // namespace

namespace lw::wndpath
{

std::string Without(const std::string& text, const char* chars)
{
    std::string out;
    for (char c : text) {
        if (!std::strchr(chars, c))
            out.push_back(c);
    }
    return out;
}

std::string TrimRight(std::string text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    return text;
}

HWND MainWindow()
{
    CWnd* main = AfxGetMainWnd();
    return main && ::IsWindow(main->m_hWnd) ? main->m_hWnd : nullptr;
}

std::string WindowText(HWND window)
{
    const int length = ::GetWindowTextLengthA(window);
    if (length <= 0)
        return std::string();
    std::string text(static_cast<size_t>(length) + 1, '\0');
    const int got = ::GetWindowTextA(window, text.data(), length + 1);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

std::string ClassName(HWND window)
{
    char name[256] = {};
    if (!window || ::GetClassNameA(window, name, sizeof name) <= 0)
        return std::string();
    return name;
}

} // namespace lw::wndpath

const lw::PathCommand* lw::SetPathCommandTable(const PathCommand* table)
{
    const PathCommand* previous = g_pathCommands;
    g_pathCommands = table;
    return previous;
}

namespace
{

BOOL RunStatement(const std::string& s)
{
    const std::string kind = Element(s, 0);
    const size_t next = kind.size() + 1;
    if (kind == "Window")
        return s.size() > kind.size() && s[kind.size()] == '.' ? RunWindowPath(s, next) : FALSE;
    if (kind == "Command")
        return s.size() > kind.size() && s[kind.size()] == '.' ? RunCommand(s, next) : FALSE;
    return TRUE;
}

} // namespace

namespace
{

// The statement running on this thread (statements nest when an action runs a macro) and what
// became of the last one.
struct PathRun {
    CString failure;
};
thread_local PathRun* t_pRun = nullptr;
thread_local CString t_lastFailure;
// The boxes' setting of this thread: 1 shown, 0 quiet, -1 not set (shown).
thread_local int t_nBoxes = -1;

} // namespace

void lw::wndpath::ReportFailure(const CString& text)
{
    if (t_pRun && t_pRun->failure.IsEmpty())
        t_pRun->failure = text;
    if (t_nBoxes != 0)
        AfxMessageBox(text, MB_OK);
}

lw::ScopedPathFailureBoxes::ScopedPathFailureBoxes(bool shown) : m_nPrevious(t_nBoxes)
{
    t_nBoxes = shown ? 1 : 0;
}

lw::ScopedPathFailureBoxes::~ScopedPathFailureBoxes()
{
    t_nBoxes = m_nPrevious;
}

bool lw::PathFailureBoxesShown()
{
    return t_nBoxes != 0;
}

CString lw::PathFailureText()
{
    return t_lastFailure;
}

int PathExecuteMain(CString& statement)
{
    PathRun run;
    PathRun* outer = t_pRun;
    t_pRun = &run;
    const BOOL result = RunStatement(static_cast<const char*>(statement));
    t_pRun = outer;
    run.failure.TrimRight();
    t_lastFailure = result ? CString() : run.failure;
    // Whatever became of it, the queue may hand out the next statement.
    lw::MacroQueueCommandDone();
    return result;
}

CString ToolButtonGetText(CWnd* toolBar, int index)
{
    HWND bar = toolBar ? toolBar->GetSafeHwnd() : nullptr;
    if (!bar || !::IsWindow(bar))
        return CString();
    TBBUTTON button{};
    if (!::SendMessageA(bar, TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&button)))
        return CString();
    const WPARAM id = static_cast<WPARAM>(button.idCommand);
    const LRESULT length = ::SendMessageA(bar, TB_GETBUTTONTEXTA, id, 0);
    if (length > 0) {
        std::string text(static_cast<size_t>(length) + 1, '\0');
        ::SendMessageA(bar, TB_GETBUTTONTEXTA, id, reinterpret_cast<LPARAM>(text.data()));
        text.resize(std::min<size_t>(std::strlen(text.c_str()), 256));
        if (!text.empty())
            return CString(text.c_str());
    }
    if (button.fsStyle & TBSTYLE_SEP)
        return CString();
    HWND owner = CommandTarget(bar);
    for (HWND to : {bar, owner, MainWindow()}) {
        const std::string tip = AskToolTip(bar, to, button.idCommand);
        if (!tip.empty())
            return CString(tip.c_str());
    }
    return CString();
}

CString GetWindowTextA(CWnd* window)
{
    HWND hwnd = window ? window->GetSafeHwnd() : nullptr;
    if (!hwnd || !::IsWindow(hwnd))
        return CString();
    return CString(WindowText(hwnd).c_str());
}
