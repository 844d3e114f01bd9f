// The window-path actions by window class: edits, buttons, combo boxes, scroll bars, up-down
// controls, track bars and list controls, with their prompts. Every change reaches the control
// and its parent through the messages a user's input would cause.

#include "WndPathInternal.h"

#include "LogScrollEdit.h"
#include "VkDialog.h"

#include "mfc/CWinApp.h"
#include "mfc/CWnd.h"
#include "mfc/afxcmn.h"
#include "mfc/commctrl.h"
#include "mfc/winuser.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

namespace lw::wndpath
{

namespace
{

// Counts the terminator, so ListItem reads at most 255 characters of an item.
constexpr int kListTextSize = 256;

bool Is(const std::string& word, const char* name)
{
    return word == name;
}

// Serves the stepping words and SetValue of scroll bars, track bars and up-down controls; words
// compared through Is must match in case as well.
bool IsNoCase(const std::string& word, const char* name)
{
    return strcasecmp(word.c_str(), name) == 0;
}

// Words that only give the focus; any other word the class does not take fails the statement.
bool IsFocusWord(const std::string& word)
{
    return word.empty() || Is(word, "Select") || Is(word, "SetFocus");
}

std::string Trim(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return text.substr(begin, end - begin);
}

LONG Style(HWND window)
{
    return ::GetWindowLongA(window, GWL_STYLE);
}

// A disabled, hidden or vanished target is skipped silently; callers do not learn whether the
// focus moved.
void Focus(HWND target)
{
    if (::IsWindow(target) && ::IsWindowEnabled(target) && ::IsWindowVisible(target))
        ::SetFocus(target);
}

// Sends the WM_COMMAND a control sends its parent: id in the low word, code in the high word, so
// id 1001 with EN_CHANGE (0x0300) gives 0x030003E9. The message is sent, not posted, so the
// parent's handler has finished before the next step runs.
void Notify(HWND target, UINT code)
{
    HWND parent = ::GetParent(target);
    if (!parent)
        return;
    const int id = ::GetDlgCtrlID(target);
    ::SendMessageA(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(target));
}

std::string PromptText(const Action& action)
{
    // The argument of a Prompt action is the wording of the question, not a value; without one a
    // default question names the path head.
    const std::string argument = Unquote(action.argument);
    if (!argument.empty())
        return argument;
    CString text;
    text.Format("Please enter the new value for:\n%s", action.head.c_str());
    return static_cast<const char*>(text);
}

// The text prompt: false when cancelled.
bool PromptString(const Action& action, const std::string& preset, std::string& typed)
{
    CGetString prompt(nullptr);
    prompt.m_strTitle = action.head.c_str();
    prompt.m_strPrompt = PromptText(action).c_str();
    prompt.m_strText = preset.c_str();
    if (RunPrompt(prompt) != IDOK)
        return false;
    typed = static_cast<const char*>(prompt.m_strText);
    return true;
}

// The choice prompt over the items (data: their values); false when cancelled.
bool PromptChoice(const Action& action, const std::vector<std::string>& items, int preset, std::string& text,
                  DWORD_PTR& data)
{
    CGetCombo prompt(nullptr);
    prompt.m_strTitle = action.head.c_str();
    prompt.m_strPrompt = PromptText(action).c_str();
    // Each entry carries its position in items as data, so the choice can be mapped back to items
    // without relying on its text.
    for (size_t i = 0; i < items.size(); ++i)
        prompt.m_Combo.AddString(items[i].c_str(), static_cast<DWORD_PTR>(i));
    prompt.m_Combo.SetCurSel(preset);
    if (RunPrompt(prompt) == IDCANCEL)
        return false;
    text = static_cast<const char*>(prompt.m_Combo.GetCurString());
    // With nothing selected, data becomes the largest DWORD_PTR, which a caller's check against
    // the item count then rejects.
    data = prompt.m_Combo.GetCurSel() >= 0 ? prompt.m_Combo.GetCurData() : static_cast<DWORD_PTR>(-1);
    return true;
}

// --- Edit ---

// The entry a SetIndex value names, from 0; past the last entry a failure box names the control
// (kind and path head). False when refused.
bool EntryIndex(const Action& action, const std::string& value, int count, const char* kind, int& index)
{
    // Text without a leading number and negative numbers are refused without a message; only an
    // index past the end is reported.
    if (!ParseInt(value, index) || index < 0)
        return false;
    // Indexes count from 0: with 3 entries 0 to 2 pass, and 3 is reported as exceeding them.
    if (index >= count) {
        CString text;
        text.Format("Index %d exceeds number of entries %d of %s %s", index, count, kind,
                    action.head.c_str());
        ReportFailure(text);
        return false;
    }
    return true;
}

BOOL ScrollAction(HWND bar, const Action& action, bool viaEdit);

BOOL EditAction(HWND edit, Action action)
{
    // A read-only edit refuses every word, those that only give the focus included.
    if (Style(edit) & ES_READONLY)
        return FALSE;
    if (Is(action.word, "Prompt")) {
        std::string preset = WindowText(edit);
        // Line breaks are replaced one character at a time, so a CR LF pair in the current text
        // shows as two blanks in the prompt.
        for (char& c : preset) {
            if (c == '\r' || c == '\n')
                c = ' ';
        }
        std::string typed;
        // Cancelling is the user's choice and not a failure, so the statement answers TRUE and the
        // edit keeps its text. The other prompts follow the same rule.
        if (!PromptString(action, preset, typed))
            return TRUE;
        // The typed text continues as an ordinary SetValue, so Unquote strips its outer blanks and
        // quotes too.
        action.word = "SetValue";
        action.argument = typed;
    }
    if (Is(action.word, "SetValue")) {
        const std::string value = Unquote(action.argument);
        ::SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value.c_str()));
        // An edit that wants the Return key gets a carriage return after the new text; the others
        // get the notifications below instead.
        if (Style(edit) & ES_WANTRETURN) {
            ::SendMessageA(edit, WM_CHAR, 13, 0);
        } else {
            // EN_UPDATE goes before EN_CHANGE, the order in which an edit reports typing.
            Notify(edit, EN_UPDATE);
            Notify(edit, EN_CHANGE);
            // A numeric edit takes a typed value only when it is left: a replayed value must
            // arrive, or its recorded statement would set nothing.
            if (auto* numeric = dynamic_cast<CLogScrollEdit*>(CWnd::FromHandlePermanent(edit)))
                numeric->Update(TRUE);
        }
        return TRUE;
    }
    // ForceKillFocus makes the edit run its leave handling by message, whether or not it holds the
    // focus. The flag also makes the statement succeed further down, where the word itself would
    // not be known.
    const bool killFocus = Is(action.word, "ForceKillFocus");
    if (killFocus)
        ::SendMessageA(edit, WM_KILLFOCUS, reinterpret_cast<WPARAM>(edit), 0);
    // FromHandlePermanent finds only windows that already have a lasting CWnd object; for others
    // the cast gives null and the edit is treated as a plain one. An edit with a live scroll bar
    // hands it the remaining words, so Up or PageDown on the edit steps the bar. SetValue never
    // gets this far.
    if (auto* scrollEdit = dynamic_cast<CLogScrollEdit*>(CWnd::FromHandlePermanent(edit))) {
        HWND bar = scrollEdit->GetScroll().m_hWnd;
        if (bar && ::IsWindow(bar))
            return ScrollAction(bar, action, killFocus);
    }
    Focus(edit);
    return killFocus || IsFocusWord(action.word);
}

// --- Button ---

BOOL SetButtonCheck(HWND button, int value)
{
    // A button already in the wanted state is left alone and its parent hears nothing.
    if (::SendMessageA(button, BM_GETCHECK, 0, 0) != value) {
        ::SendMessageA(button, BM_SETCHECK, static_cast<WPARAM>(value), 0);
        Notify(button, BN_CLICKED);
        // The parent's click handler may change the check itself: going from 0 to 1, a handler
        // that toggles would put it back to 0. The second look restores the requested value
        // without another notification.
        if (::SendMessageA(button, BM_GETCHECK, 0, 0) != value)
            ::SendMessageA(button, BM_SETCHECK, static_cast<WPARAM>(value), 0);
    }
    return TRUE;
}

BOOL ButtonAction(HWND button, const Action& action)
{
    const LONG type = Style(button) & 0x1F;
    if (Is(action.word, "Select")) {
        // These are the Win32 button types that react to a click, from push button to owner-drawn;
        // a group box (7) only goes through Focus.
        if (type <= 6 || type == 8 || type == 9 || type == 11) {
            ::SendMessageA(button, BM_CLICK, 0, 0);
            return TRUE;
        }
        Focus(button);
        return TRUE;
    }
    if (Is(action.word, "SetValue")) {
        int value = 0;
        if (!ParseInt(Unquote(action.argument), value)) {
            Focus(button);
            return FALSE;
        }
        return SetButtonCheck(button, value);
    }
    if (Is(action.word, "Prompt")) {
        // The order matters: positions 0, 1 and 2 are also the BM_SETCHECK values for unchecked,
        // checked and indeterminate, so the chosen position is used directly as the check value.
        std::vector<std::string> items{"Unchecked", "Checked"};
        if (type == BS_3STATE || type == BS_AUTO3STATE)
            items.emplace_back("Dimmed");
        const int check = static_cast<int>(::SendMessageA(button, BM_GETCHECK, 0, 0));
        std::string text;
        DWORD_PTR data = 0;
        if (!PromptChoice(action, items, check, text, data))
            return TRUE;
        // Catches the case where the prompt was accepted with no entry selected.
        if (data >= items.size())
            return FALSE;
        return SetButtonCheck(button, static_cast<int>(data));
    }
    Focus(button);
    return IsFocusWord(action.word);
}

// --- Combo box ---

std::string ComboItem(HWND combo, int index)
{
    const LRESULT length = ::SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    // A bad index answers CB_ERR (-1), which gives an empty text just as an empty entry does.
    if (length <= 0)
        return std::string();
    std::string text(static_cast<size_t>(length) + 1, '\0');
    ::SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    // The reported length may exceed the real one, so the text is cut at its terminator; otherwise
    // trailing zero characters would spoil comparisons.
    text.resize(std::strlen(text.c_str()));
    return text;
}

BOOL ComboAction(HWND combo, Action action)
{
    if (Is(action.word, "Select") || Is(action.word, "SetFocus")) {
        Focus(combo);
        return TRUE;
    }
    std::string value = Unquote(action.argument);
    // A parent may fill its list only when it drops down, so this must come before the count and
    // the entries are read.
    Notify(combo, CBN_DROPDOWN);
    const int count = std::max(0, static_cast<int>(::SendMessageA(combo, CB_GETCOUNT, 0, 0)));
    if (Is(action.word, "Prompt")) {
        std::vector<std::string> items;
        for (int i = 0; i < count; ++i)
            items.push_back(ComboItem(combo, i));
        int preset = static_cast<int>(::SendMessageA(combo, CB_GETCURSEL, 0, 0));
        // Text that is not a list entry is offered as an additional last choice: with 3 entries it
        // becomes number 3 and is preselected, so accepting the prompt unchanged keeps it.
        if (preset < 0 || preset >= count) {
            items.push_back(WindowText(combo));
            preset = count;
        }
        DWORD_PTR data = 0;
        if (!PromptChoice(action, items, preset, value, data))
            return TRUE;
        action.word = "SetValue";
    } else if (Is(action.word, "SetIndex")) {
        int index = 0;
        if (!EntryIndex(action, value, count, "combobox", index))
            return FALSE;
        // The index is turned into its text and searched for below, so among entries with equal
        // text the first is selected.
        value = ComboItem(combo, index);
        action.word = "SetValue";
    }
    if (!Is(action.word, "SetValue"))
        return FALSE;
    value = Trim(value);
    for (int i = 0; i < count; ++i) {
        // Blanks around either text and differences in case do not matter: " com1" finds "COM1 ".
        if (strcasecmp(Trim(ComboItem(combo, i)).c_str(), value.c_str()) == 0) {
            ::SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
            // CB_SETCURSEL does not notify the parent, so it is told separately.
            Notify(combo, CBN_SELENDOK);
            return TRUE;
        }
    }
    // The two low style bits hold the combo box type. A drop-down list has no edit field, so an
    // unknown value fails; the other types take it as typed text.
    if ((Style(combo) & 3) == CBS_DROPDOWNLIST) {
        CString text;
        text.Format("Couldn't find value %s in combo box %s", value.c_str(), action.head.c_str());
        ReportFailure(text);
        return FALSE;
    }
    ::SendMessageA(combo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value.c_str()));
    Notify(combo, CBN_EDITUPDATE);
    Notify(combo, CBN_EDITCHANGE);
    return TRUE;
}

// --- Scroll bars and track bars ---

// The new position and scroll code of a scroll action; false for a word that moves nothing.
bool ScrollStep(const Action& action, int pos, int low, int high, int& next, int& code)
{
    // A page is a twentieth of the range, rounded down: 5 for 0 to 100, and 0 for a range below
    // 20, where a page step leaves the position as it is.
    const int page = (high - low) / 20;
    if (IsNoCase(action.word, "Up")) {
        next = std::min(pos + 1, high);
        code = SB_LINEUP;
    } else if (IsNoCase(action.word, "Down")) {
        next = std::max(pos - 1, low);
        code = SB_LINEDOWN;
    } else if (IsNoCase(action.word, "PageUp")) {
        // Steps stop at the ends of the range: from 98 in 0 to 100, PageUp aims at 103 and gets
        // 100.
        next = std::min(pos + page, high);
        code = SB_PAGEUP;
    } else if (IsNoCase(action.word, "PageDown")) {
        next = std::max(pos - page, low);
        code = SB_PAGEDOWN;
    } else if (IsNoCase(action.word, "SetValue")) {
        if (!ParseInt(Unquote(action.argument), next))
            return false;
        code = SB_THUMBPOSITION;
    } else {
        return false;
    }
    return true;
}

// The parent gets the code in the low word and the position in the high word, which holds 16 bits
// only. The control's handle in lParam tells the message from one of the window's own scroll bars.
void SendScroll(HWND control, bool vertical, int code, int pos)
{
    HWND parent = ::GetParent(control);
    if (!parent)
        return;
    ::SendMessageA(parent, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)),
                   reinterpret_cast<LPARAM>(control));
}

// viaKillFocus is set when an edit passes on ForceKillFocus: that word moves nothing here but must
// still count as carried out.
BOOL ScrollAction(HWND bar, const Action& action, bool viaKillFocus)
{
    if (Is(action.word, "Select") || Is(action.word, "SetFocus")) {
        Focus(bar);
        return TRUE;
    }
    const int pos = static_cast<int>(::SendMessageA(bar, SBM_GETPOS, 0, 0));
    int low = 0;
    int high = 0;
    ::SendMessageA(bar, SBM_GETRANGE, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
    int next = pos;
    int code = 0;
    const bool moved = ScrollStep(action, pos, low, high, next, code);
    if (moved) {
        // Only a direct value is stored in the bar first. For line and page steps the bar is left
        // as it is, and the parent receives the code and the computed position.
        if (code == SB_THUMBPOSITION)
            ::SendMessageA(bar, SBM_SETPOS, static_cast<WPARAM>(next), TRUE);
        SendScroll(bar, (Style(bar) & SBS_VERT) != 0, code, next);
    }
    Focus(bar);
    return moved || viaKillFocus;
}

BOOL TrackBarAction(HWND track, Action action)
{
    if (Is(action.word, "Select") || Is(action.word, "SetFocus")) {
        Focus(track);
        return TRUE;
    }
    const int pos = static_cast<int>(::SendMessageA(track, TBM_GETPOS, 0, 0));
    if (Is(action.word, "Prompt")) {
        std::string typed;
        if (!PromptString(action, std::to_string(pos), typed))
            return TRUE;
        // The typed text is parsed in ScrollStep, so an entry without a number makes the statement
        // fail.
        action.word = "SetValue";
        action.argument = typed;
    }
    const int low = static_cast<int>(::SendMessageA(track, TBM_GETRANGEMIN, 0, 0));
    const int high = static_cast<int>(::SendMessageA(track, TBM_GETRANGEMAX, 0, 0));
    int next = pos;
    int code = 0;
    const bool moved = ScrollStep(action, pos, low, high, next, code);
    if (moved) {
        // The track bar codes have the same values as the scroll bar ones, which lets ScrollStep
        // serve both controls.
        if (code == TB_THUMBPOSITION)
            ::SendMessageA(track, TBM_SETPOS, TRUE, next);
        SendScroll(track, (Style(track) & TBS_VERT) != 0, code, next);
    }
    Focus(track);
    return moved;
}

// --- Up-down control ---

BOOL UpDownAction(HWND spin, const Action& action)
{
    if (Is(action.word, "Select") || Is(action.word, "SetFocus")) {
        Focus(spin);
        return TRUE;
    }
    // The control's position is never set here: the parent gets the UDN_DELTAPOS notification with
    // the current position and the wanted change, and acts on it.
    NMUPDOWN change{};
    change.hdr.hwndFrom = spin;
    change.hdr.idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(spin));
    change.hdr.code = UDN_DELTAPOS;
    change.iPos = static_cast<int>(::SendMessageA(spin, UDM_GETPOS32, 0, 0));
    int low = 0;
    int high = 0;
    ::SendMessageA(spin, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
    // Every word becomes a relative change. With a range of 0 to 100, PageUp gives 5 and PageDown
    // -5; SetValue 12 at position 10 gives 2.
    bool known = true;
    int value = 0;
    if (IsNoCase(action.word, "Up"))
        change.iDelta = 1;
    else if (IsNoCase(action.word, "Down"))
        change.iDelta = -1;
    else if (IsNoCase(action.word, "PageUp"))
        change.iDelta = (high - low) / 20;
    else if (IsNoCase(action.word, "PageDown"))
        change.iDelta = (high - low) / -20;
    else if (IsNoCase(action.word, "SetValue") && ParseInt(Unquote(action.argument), value))
        change.iDelta = value - change.iPos;
    else
        known = false;
    if (HWND parent = ::GetParent(spin))
        ::SendMessageA(parent, WM_NOTIFY, change.hdr.idFrom, reinterpret_cast<LPARAM>(&change));
    return known;
}

// --- List control ---

std::string ListItem(HWND list, int index)
{
    char buffer[kListTextSize] = {};
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    item.iItem = index;
    item.pszText = buffer;
    item.cchTextMax = kListTextSize;
    ::SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    // The control may point pszText at its own storage instead of filling the buffer, so the text
    // is read through the item.
    return item.pszText ? item.pszText : "";
}

BOOL ListAction(HWND list, Action action)
{
    if (Is(action.word, "Select") || Is(action.word, "SetFocus")) {
        Focus(list);
        return TRUE;
    }
    std::string value = Unquote(action.argument);
    const int count = std::max(0, static_cast<int>(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)));
    if (Is(action.word, "Prompt")) {
        std::vector<std::string> items;
        int preset = 0;
        for (int i = 0; i < count; ++i) {
            items.push_back(ListItem(list, i));
            // With several items selected the last one becomes the preset; with none it stays the
            // first.
            if (::SendMessageA(list, LVM_GETITEMSTATE, static_cast<WPARAM>(i), LVIS_SELECTED) & LVIS_SELECTED)
                preset = i;
        }
        DWORD_PTR data = 0;
        if (!PromptChoice(action, items, count > 0 ? preset : -1, value, data))
            return TRUE;
        action.word = "SetValue";
    } else if (Is(action.word, "SetIndex")) {
        int index = 0;
        if (!EntryIndex(action, value, count, "list control", index))
            return FALSE;
        // As with combo boxes, the index becomes a text to search for, so the first item with that
        // text is selected.
        value = ListItem(list, index);
        action.word = "SetValue";
    }
    if (!Is(action.word, "SetValue"))
        return FALSE;
    LVFINDINFOA find{};
    find.flags = LVFI_STRING;
    find.psz = value.c_str();
    // Starting after item -1 makes the search include item 0.
    const int found = static_cast<int>(
        ::SendMessageA(list, LVM_FINDITEMA, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)));
    if (found < 0) {
        CString text;
        text.Format("Couldn't find value %s in list control %s", value.c_str(), action.head.c_str());
        ReportFailure(text);
        return FALSE;
    }
    LVITEMA item{};
    item.mask = LVIF_STATE;
    item.iItem = found;
    item.state = LVIS_SELECTED;
    // The mask limits the change to the selected state, leaving the item's other states alone. The
    // list control notifies its parent of the change itself, so Notify is not needed.
    item.stateMask = LVIS_SELECTED;
    ::SendMessageA(list, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    return TRUE;
}

} // namespace

INT_PTR RunPrompt(CLwDialog& prompt)
{
    HINSTANCE module = AfxGetResourceHandle();
    const INT_PTR result = prompt.DoModal();
    AfxSetResourceHandle(module);
    return result;
}

// Blanks inside the quotes survive, as trimming comes first. A trailing quote is dropped only
// after a leading one: "abc loses its quote, abc" keeps it, and a lone quote gives an empty text.
std::string Unquote(const std::string& text)
{
    std::string value = Trim(text);
    if (!value.empty() && value.front() == '"') {
        value.erase(0, 1);
        if (!value.empty() && value.back() == '"')
            value.pop_back();
    }
    return value;
}

bool ParseInt(const std::string& text, int& value)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    size_t digits = i;
    if (digits < text.size() && (text[digits] == '-' || text[digits] == '+'))
        ++digits;
    // A digit must follow the sign directly, so "- 5" is refused and value stays unchanged. Text
    // after the digits is ignored: "12abc" gives 12.
    if (digits >= text.size() || !std::isdigit(static_cast<unsigned char>(text[digits])))
        return false;
    value = static_cast<int>(std::strtol(text.c_str() + i, nullptr, 10));
    return true;
}

// The action is passed by value because several handlers rewrite Prompt or SetIndex into SetValue
// and carry on with their own copy.
BOOL ApplyAction(HWND target, Action action)
{
    // Checked before the class is looked at, so even a word that only gives the focus fails on a
    // disabled or hidden target.
    if (!::IsWindowEnabled(target) || !::IsWindowVisible(target))
        return FALSE;
    const std::string name = ClassName(target);
    if (name == "Edit")
        return EditAction(target, action);
    if (name == "Button")
        return ButtonAction(target, action);
    if (name == "ComboBox")
        return ComboAction(target, action);
    if (name == "ScrollBar")
        return ScrollAction(target, action, false);
    if (name == "msctls_updown32")
        return UpDownAction(target, action);
    if (name == "msctls_trackbar32")
        return TrackBarAction(target, action);
    if (name == "SysListView32")
        return ListAction(target, action);
    // Class names are compared exactly; a window of any other class takes only the focus words.
    Focus(target);
    return IsFocusWord(action.word);
}

} // namespace lw::wndpath
