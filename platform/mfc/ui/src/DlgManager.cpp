// The dialog manager: the dialog class and its default procedure, dialogs from templates, modal
// runs, dialog units and keyboard navigation.

#include "DlgInternal.h"
#include "WindowTable.h"

#include "gdi/dc.h"
#include "gdi/text.h"
#include "gdi/uidraw.h"
#include "mfc/debug.h"
#include "mfc/qt_bridge.h"
#include "res/resources.h"

#include <QWidget>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <strings.h>
#include <unordered_map>
#include <vector>

using namespace lw::ui;

namespace
{

// Runs dialogs: it registers the dialog class, builds a dialog and its items from a template,
// handles default messages and drives modal runs and keyboard navigation. A DialogState per
// window, found through a locked map, holds what the parts share: font, units, default button,
// last focus and the outcome. CreateDialogFromTemplate passes the state to DefDlgProcA through a
// thread-local pointer, so it is in place from WM_NCCREATE on. A modal run loops until EndDialog
// sets the ended flag, and then destroys the window. IsDialogMessageA turns keys into focus moves,
// clicks and commands.
struct DialogState {
    HFONT font = nullptr;
    // True when TemplateFont created the font instead of taking the stock one.
    bool ownsFont = false;
    // True when the template names a font; WM_SETFONT is then sent to the dialog and its items
    // during creation.
    bool templateFont = false;
    // The pixels that 4 horizontal and 8 vertical dialog units come to.
    SIZE units{8, 16};
    // The id of the default push button, with 0 for none.
    WORD defId = 0;
    bool modal = false;
    // Set by EndDialog, possibly as early as WM_INITDIALOG, so it is checked before a dialog is
    // shown or its loop started.
    bool ended = false;
    INT_PTR result = 0;
    // The owner that a modal run disabled. Whoever enables it again clears this, so it happens
    // once.
    HWND ownerToEnable = nullptr;
    // The item to give the focus back to. It may have been destroyed since, so WM_SETFOCUS checks
    // the handle before using it.
    HWND lastFocus = nullptr;
};

using StatePtr = std::shared_ptr<DialogState>;

// Guards the map and not the fields of the states in it.
std::mutex g_stateLock;
std::unordered_map<HWND, StatePtr>& States()
{
    static auto* states = new std::unordered_map<HWND, StatePtr>;
    return *states;
}

// Returns a shared pointer, so a caller's state stays valid even if the window is destroyed and
// its entry erased meanwhile.
StatePtr StateOf(HWND hwnd)
{
    std::lock_guard<std::mutex> g(g_stateLock);
    auto it = States().find(hwnd);
    return it == States().end() ? nullptr : it->second;
}

// A null state removes the entry.
void SetState(HWND hwnd, StatePtr s)
{
    std::lock_guard<std::mutex> g(g_stateLock);
    if (s)
        States()[hwnd] = std::move(s);
    else
        States().erase(hwnd);
}

// The dialog being made on this thread: its state and procedure, taken up at WM_NCCREATE.
struct Pending {
    StatePtr state;
    DLGPROC proc = nullptr;
};
// Points to a local of CreateDialogFromTemplate and is set just for the duration of its
// CreateWindowExA call.
thread_local Pending* t_pending = nullptr;

// Dialogs run by DialogBox* on this thread, innermost last.
thread_local std::vector<HWND> t_modal;

// Multiplies in 64 bits and rounds halves away from zero: 5 * 6 / 4 is 7.5 and gives 8, and -5 * 6
// / 4 gives -8. Callers pass a positive divisor; zero gives -1.
int MulDivInt(int value, int num, int den)
{
    if (den == 0)
        return -1;
    long long r = static_cast<long long>(value) * num;
    r += (r >= 0 ? den / 2 : -den / 2);
    return static_cast<int>(r / den);
}

void EnsureDialogClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSA wc{};
        wc.style = CS_DBLCLKS | CS_SAVEBITS | CS_GLOBALCLASS;
        wc.lpfnWndProc = &DefDlgProcA;
        // Room in each window for the DWLP_ slots, where the dialog procedure and its message
        // result are kept.
        wc.cbWndExtra = DLGWINDOWEXTRA;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        // A class brush may be a system colour index plus one in place of a real brush handle.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_3DFACE + 1));
        wc.lpszClassName = WC_DIALOG;
        RegisterClassA(&wc);
        RegisterTabControl();
    });
}

bool HasStyle(HWND h, DWORD bits)
{
    // All the bits have to be set, not just one of them.
    return (static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)) & bits) == bits;
}

bool IsControlParent(HWND h)
{
    return (static_cast<DWORD>(GetWindowLongA(h, GWL_EXSTYLE)) & WS_EX_CONTROLPARENT) != 0;
}

// Shown and enabled by its own style and those of its control-parent ancestors below the dialog.
bool Usable(HWND dialog, HWND item)
{
    // The dialog's own style is left out, so items of a dialog that is still hidden count as
    // usable. This lets the first tab item be found before the dialog is shown.
    for (HWND h = item; h && h != dialog; h = GetParent(h)) {
        DWORD style = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
        if (!(style & WS_VISIBLE) || (style & WS_DISABLED))
            return false;
    }
    return true;
}

// The dialog's items in tab order; a child dialog (WS_EX_CONTROLPARENT) stands for its own items.
void CollectItems(HWND parent, std::vector<HWND>& out)
{
    for (HWND h = GetWindow(parent, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
        // A control parent without children has no items to stand for, so it is listed itself.
        if (IsControlParent(h) && GetWindow(h, GW_CHILD))
            CollectItems(h, out);
        else
            out.push_back(h);
    }
}

std::vector<HWND> Items(HWND dialog)
{
    std::vector<HWND> items;
    CollectItems(dialog, items);
    return items;
}

// The dialog whose tab order Tab follows: a child dialog that is a control parent (DS_CONTROL, a
// page, a panel) takes part in the order of the dialog around it, up to the outermost one, so its
// own IsDialogMessage does not keep Tab inside it.
HWND NavigationRoot(HWND dialog)
{
    HWND root = dialog;
    for (;;) {
        HWND parent = GetParent(root);
        const bool child = (static_cast<DWORD>(GetWindowLongA(root, GWL_STYLE)) & WS_CHILD) != 0;
        // The climb goes on only while the parent has a dialog state too; a child dialog inside an
        // ordinary window is its own root.
        if (!child || !IsControlParent(root) || !parent || !StateOf(parent))
            return root;
        root = parent;
    }
}

// The item of the dialog's list that holds the window (a control's inner window counts as it).
ptrdiff_t IndexOf(const std::vector<HWND>& items, HWND dialog, HWND h)
{
    // Climbs from the window towards the dialog until an ancestor is in the list, so the edit
    // inside a combo box gives the combo box's index. A null window, the dialog itself or a
    // stranger gives -1.
    for (; h && h != dialog; h = GetParent(h)) {
        auto it = std::find(items.begin(), items.end(), h);
        if (it != items.end())
            return it - items.begin();
    }
    return -1;
}

// Asks a control which keys it wants and what kind it is. With a message, the control can decide
// by the actual key. A null window gives 0, meaning no special wishes.
UINT DlgCode(HWND h, const MSG* msg = nullptr)
{
    return h ? static_cast<UINT>(
                   SendMessageA(h, WM_GETDLGCODE, msg ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg)))
             : 0;
}

bool IsPushButton(HWND h)
{
    return (DlgCode(h) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

void SetButtonDefault(HWND button, bool isDefault)
{
    if (!button || !IsPushButton(button))
        return;
    // Only the type changes: a multi-line or aligned caption keeps its look.
    const WPARAM others = static_cast<WPARAM>(GetWindowLongA(button, GWL_STYLE)) & 0xFFF0u;
    // The low four bits of the style hold the button type and the rest is passed on unchanged: a
    // low word of 0x2001 becomes 0x2000 when the button stops being the default one.
    SendMessageA(button, kBmSetStyle, others | (isDefault ? kBsDefPushButton : kBsPushButton), TRUE);
}

// A push button with the focus shows as the default one; elsewhere the default id's button does.
void TrackDefaultButton(HWND dialog, HWND oldFocus, HWND newFocus)
{
    // With OK as the default id, moving from OK to Cancel takes the look from OK and gives it to
    // Cancel. Moving on from Cancel to an edit takes it from Cancel and gives it back to OK. The
    // stored default id does not change in either step.
    StatePtr s = StateOf(dialog);
    HWND def = s && s->defId ? GetDlgItem(dialog, s->defId) : nullptr;
    bool oldPush = oldFocus && IsPushButton(oldFocus);
    bool newPush = newFocus && IsPushButton(newFocus);
    if (oldPush && oldFocus != def && oldFocus != newFocus)
        SetButtonDefault(oldFocus, false);
    if (newPush) {
        if (def && def != newFocus)
            SetButtonDefault(def, false);
        SetButtonDefault(newFocus, true);
    } else if (def && oldPush) {
        SetButtonDefault(def, true);
    }
}

HFONT TemplateFont(const DLGTEMPLATE& t, bool* own)
{
    *own = false;
    // Without a font in the template the stock font is used, and own stays false so that it is not
    // deleted.
    if (!(t.style & DS_SETFONT) && t.fontName.empty())
        return static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    LOGFONTA lf{};
    // A negative height asks for a character height, not a cell height. Points become pixels at 96
    // per inch: 8 points are 10.67 pixels, rounded to -11.
    lf.lfHeight = -MulDivInt(t.fontSize > 0 ? t.fontSize : 8, 96, 72);
    lf.lfWeight = t.fontWeight ? t.fontWeight : FW_NORMAL;
    lf.lfItalic = t.fontItalic ? 1 : 0;
    lf.lfCharSet = static_cast<BYTE>(t.fontCharset);
    // A long name is cut to leave room for the terminator, which the zeroed structure already
    // holds.
    size_t n = std::min(t.fontName.size(), sizeof lf.lfFaceName - 1);
    std::copy_n(t.fontName.data(), n, lf.lfFaceName);
    HFONT font = CreateFontIndirectA(&lf);
    if (font) {
        *own = true;
        return font;
    }
    return static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

// Number 0 stands for the standard dialog class. For a named class the pointer belongs to the
// template's string, so the template has to outlive its use.
LPCSTR ClassNameOf(const lw::ResName& name)
{
    if (name.isNumber)
        return name.number == 0 ? WC_DIALOG : MAKEINTATOM(static_cast<ATOM>(name.number));
    return name.text.c_str();
}

// Its text has "&c" (not "&&") for the character, compared without case.
bool HasMnemonic(HWND h, unsigned char ch)
{
    char text[256];
    int n = GetWindowTextA(h, text, sizeof text);
    for (int i = 0; i + 1 < n; ++i) {
        if (text[i] != '&')
            continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        // The first single ampersand decides, and later ones are not looked at. In "Save && E&xit"
        // the pair is skipped and the x is the mnemonic.
        return std::tolower(static_cast<unsigned char>(text[i + 1])) == std::tolower(ch);
    }
    return false;
}

bool Mnemonic(HWND dialog, HWND from, WPARAM ch)
{
    // Limited to ASCII, since one byte is compared with one byte of the text.
    if (ch == 0 || ch > 0x7F)
        return false;
    std::vector<HWND> items = Items(dialog);
    if (items.empty())
        return false;
    ptrdiff_t start = IndexOf(items, dialog, from);
    size_t n = items.size();
    for (size_t k = 1; k <= n; ++k) {
        // The search starts after the focused item and wraps, ending with that item: with 4 items
        // and the focus on 2, the order is 3, 0, 1, 2. Pressing a letter that several items share
        // thus moves on from one to the next. Without a focused item it starts at item 0.
        HWND h = items[(static_cast<size_t>(start < 0 ? -1 : start) + k) % n];
        if (!Usable(dialog, h))
            continue;
        UINT code = DlgCode(h);
        // Labels only: an edit's text is its content.
        if (!(code &
              (DLGC_STATIC | DLGC_BUTTON | DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON | DLGC_RADIOBUTTON)))
            continue;
        // With this style the label shows its ampersands as plain characters, so they mark no
        // mnemonic.
        if ((code & DLGC_STATIC) && HasStyle(h, kSsNoPrefix))
            continue;
        if (!HasMnemonic(h, static_cast<unsigned char>(ch)))
            continue;
        // A label cannot take the focus itself; its mnemonic leads to the next tab item after it,
        // normally the field it describes.
        if (code & DLGC_STATIC) {
            if (HWND next = GetNextDlgTabItem(dialog, h, FALSE))
                DialogSetFocus(dialog, next);
        } else if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
            // A push button is clicked without taking the focus first, unlike check boxes and
            // radio buttons below.
            SendMessageA(h, kBmClick, 0, 0);
        } else if (code & (DLGC_BUTTON | DLGC_RADIOBUTTON)) {
            DialogSetFocus(dialog, h);
            SendMessageA(h, kBmClick, 0, 0);
        } else {
            DialogSetFocus(dialog, h);
        }
        return true;
    }
    return false;
}

void PressDefault(HWND dialog)
{
    HWND focus = GetFocus();
    int id;
    HWND button;
    // A focused push button comes before the default id, in line with the look TrackDefaultButton
    // gives it.
    if (focus && IsChild(dialog, focus) && IsPushButton(focus)) {
        button = focus;
        id = GetDlgCtrlID(focus);
    } else {
        LRESULT d = SendMessageA(dialog, DM_GETDEFID, 0, 0);
        // Asking by message lets the dialog procedure answer with an id of its own. Without a
        // default id, Enter means IDOK.
        id = HIWORD(d) == DC_HASDEFID ? LOWORD(d) : IDOK;
        button = GetDlgItem(dialog, id);
    }
    // A disabled button blocks the command. A button that does not exist does not: WM_COMMAND then
    // goes out with a null window handle, so a dialog without an OK button still hears of Enter.
    if (button && !IsWindowEnabled(button)) {
        MessageBeep(0);
        return;
    }
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

// Follows the rules of PressDefault for IDCANCEL: a disabled button blocks the command and a
// missing one does not. Escape and WM_CLOSE both end up here.
void PressCancel(HWND dialog)
{
    HWND cancel = GetDlgItem(dialog, IDCANCEL);
    if (cancel && !IsWindowEnabled(cancel)) {
        MessageBeep(0);
        return;
    }
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
}

// Gives a state to a dialog window that does not have one, such as one made directly from the
// class without a template, measured with the system font.
StatePtr EnsureState(HWND dialog)
{
    if (StatePtr s = StateOf(dialog))
        return s;
    auto s = std::make_shared<DialogState>();
    s->font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    s->units = lw::DialogBaseUnitsOfFont(s->font);
    SetState(dialog, s);
    return s;
}

} // namespace

namespace lw::ui
{

// Measures as CreateDialogFromTemplate does, so the two agree on sizes; a font made for measuring
// is deleted here.
SIZE TemplateBaseUnits(const DLGTEMPLATE& t)
{
    bool own = false;
    HFONT font = TemplateFont(t, &own);
    SIZE units = lw::DialogBaseUnitsOfFont(font);
    if (own)
        DeleteObject(font);
    return units;
}

void DialogSetFocus(HWND dialog, HWND item)
{
    if (!item)
        return;
    // Read before SetFocus, since TrackDefaultButton needs the item that is losing the focus.
    HWND old = GetFocus();
    if (DlgCode(item) & DLGC_HASSETSEL)
        SendMessageA(item, kEmSetSel, 0, -1);
    SetFocus(item);
    // The state is looked up after SetFocus, whose handlers may have destroyed the dialog.
    if (StatePtr s = StateOf(dialog))
        s->lastFocus = item;
    TrackDefaultButton(dialog, old, item);
}

BOOL ModalDialogPreTranslate(MSG* msg)
{
    if (t_modal.empty() || !msg || !msg->hwnd)
        return FALSE;
    // The innermost modal dialog alone gets the message; messages for windows outside it are left
    // to the caller.
    HWND dialog = t_modal.back();
    if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd))
        return FALSE;
    return IsDialogMessageA(dialog, msg);
}

HWND CreateDialogFromTemplate(HINSTANCE instance, const DLGTEMPLATE* t, HWND parent, DLGPROC proc,
                              LPARAM initParam, bool modal)
{
    if (!t) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    EnsureDialogClass();
    auto state = std::make_shared<DialogState>();
    state->templateFont = (t->style & DS_SETFONT) || !t->fontName.empty();
    state->font = TemplateFont(*t, &state->ownsFont);
    state->units = lw::DialogBaseUnitsOfFont(state->font);
    state->modal = modal;
    const SIZE u = state->units;

    DWORD style = t->style;
    DWORD exStyle = t->exStyle;
    // The window is made hidden and shown at the end, so its items and WM_INITDIALOG come before
    // anything is seen. A modal dialog is shown by its own run.
    bool visible = (style & WS_VISIBLE) && !modal;
    style &= ~WS_VISIBLE;
    if (style & DS_MODALFRAME)
        exStyle |= WS_EX_DLGMODALFRAME;
    // A dialog meant to sit inside another loses its caption and joins the tab order of its
    // parent.
    if (style & DS_CONTROL) {
        style &= ~(WS_CAPTION | WS_SYSMENU);
        exStyle |= WS_EX_CONTROLPARENT;
    }
    bool child = (style & WS_CHILD) != 0;
    HWND owner = parent;
    // A top-level dialog is owned by the top-level window, even if the caller passed a control
    // inside it.
    if (!child && parent)
        owner = GetAncestor(parent, GA_ROOT);

    // The template's size is that of the client area in dialog units, and AdjustWindowRectEx adds
    // the frame. With base units of 7 by 16, a width of 100 units is 100 * 7 / 4 = 175 pixels.
    RECT r{0, 0, MulDivInt(t->cx, u.cx, 4), MulDivInt(t->cy, u.cy, 8)};
    AdjustWindowRectEx(&r, style, FALSE, exStyle);
    int width = r.right - r.left, height = r.bottom - r.top;
    int x = MulDivInt(t->x, u.cx, 4), y = MulDivInt(t->y, u.cy, 8);
    if (!child) {
        if (style & (DS_CENTER | DS_CENTERMOUSE)) {
            RECT work = WorkArea();
            // An empty work area is replaced by the whole screen, as centring in it would put the
            // dialog off its place.
            if (work.right <= work.left)
                work = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
            x = work.left + (work.right - work.left - width) / 2;
            y = work.top + (work.bottom - work.top - height) / 2;
        } else if (owner && !(style & DS_ABSALIGN)) {
            // The template's position counts from the owner's client area unless DS_ABSALIGN is
            // set.
            POINT origin{0, 0};
            ClientToScreen(owner, &origin);
            x += origin.x;
            y += origin.y;
        }
    }

    Pending pending{state, proc};
    // Creating a window can run code that creates another dialog. The outer pointer is kept and
    // put back, so each creation finds its own state.
    Pending* outer = t_pending;
    t_pending = &pending;
    HWND dialog =
        CreateWindowExA(exStyle, ClassNameOf(t->windowClass), t->caption.c_str(), style, x, y, width, height,
                        child ? parent : owner, nullptr, instance, reinterpret_cast<LPVOID>(initParam));
    t_pending = outer;
    if (!dialog) {
        if (state->ownsFont)
            DeleteObject(state->font);
        return nullptr;
    }
    // A class of the template's own that does not start with DefDlgProcA still gets the state.
    if (StateOf(dialog) != state) {
        SetState(dialog, state);
        if (proc && GetClassLongA(dialog, GCL_CBWNDEXTRA) >= DLGWINDOWEXTRA)
            SetWindowLongPtrA(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    }
    // A top-level window's rectangle includes Qt's frame: the client area gets the template's size.
    RECT client{};
    // Corrects the size by the difference between the wanted and the actual client area. If 300
    // pixels are wanted and 290 are there, the window grows by 10, and a centred one moves left by
    // 5 to stay centred.
    if (!child && GetClientRect(dialog, &client)) {
        int wantW = MulDivInt(t->cx, u.cx, 4), wantH = MulDivInt(t->cy, u.cy, 8);
        if (client.right != wantW || client.bottom != wantH) {
            width += wantW - client.right;
            height += wantH - client.bottom;
            if (style & (DS_CENTER | DS_CENTERMOUSE)) {
                x -= (wantW - client.right) / 2;
                y -= (wantH - client.bottom) / 2;
            }
            SetWindowPos(dialog, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    // Sent before the items exist, so the dialog procedure knows the font by the time they are
    // made.
    if (state->templateFont)
        SendMessageA(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(state->font), FALSE);

    for (const lw::DialogControl& c : t->controls) {
        // Items are made in template order, which becomes their tab order. WS_CHILD is added
        // whatever the template says.
        DWORD itemStyle = c.style | WS_CHILD;
        int ix = MulDivInt(c.x, u.cx, 4), iy = MulDivInt(c.y, u.cy, 8);
        int icx = MulDivInt(c.cx, u.cx, 4), icy = MulDivInt(c.cy, u.cy, 8);
        HWND item = CreateWindowExA(c.exStyle | WS_EX_NOPARENTNOTIFY, c.className.c_str(), c.text.c_str(),
                                    itemStyle, ix, iy, icx, icy, dialog,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(static_cast<WORD>(c.id))),
                                    instance, nullptr);
        if (!item) {
            // With DS_NOFAILCREATE a missing item is left out and the dialog goes on; otherwise
            // one failure gives up the whole dialog.
            if (t->style & DS_NOFAILCREATE) {
                TRACE("Warning: dialog item %d of class \"%s\" could not be made; left out\n", c.id,
                      c.className.c_str());
                continue;
            }
            // Saved first because DestroyWindow may change the last error, which is meant for the
            // caller.
            DWORD error = GetLastError();
            TRACE("Error: dialog item %d of class \"%s\" could not be made\n", c.id, c.className.c_str());
            DestroyWindow(dialog);
            SetLastError(error ? error : ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        if (state->templateFont)
            SendMessageA(item, WM_SETFONT, reinterpret_cast<WPARAM>(state->font), FALSE);
        // The first item that reports itself as the default push button supplies the default id,
        // and later ones do not replace it.
        if (!state->defId && (DlgCode(item) & DLGC_DEFPUSHBUTTON))
            state->defId = static_cast<WORD>(c.id);
    }

    HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
    LRESULT setFocus = SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), initParam);
    // The dialog procedure may have destroyed the window during WM_INITDIALOG, so nothing may
    // touch it before this check.
    if (!IsWindow(dialog))
        return nullptr;
    // A nonzero answer to WM_INITDIALOG asks for the focus on the first tab item. Zero means the
    // procedure has chosen for itself; the first item is then just remembered if nothing else has
    // been.
    if (setFocus && first && IsWindow(first))
        DialogSetFocus(dialog, first);
    else if (!state->lastFocus)
        state->lastFocus = first;
    if (visible && !state->ended) {
        ShowWindow(dialog, SW_SHOWNORMAL);
        UpdateWindow(dialog);
    }
    return dialog;
}

} // namespace lw::ui

// --- The dialog class ---

LRESULT DefDlgProcA(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The state and procedure go in before the procedure is looked up below, so the dialog
    // procedure sees WM_NCCREATE as well.
    if (message == WM_NCCREATE && t_pending && !StateOf(dialog)) {
        SetState(dialog, t_pending->state);
        if (t_pending->proc)
            SetWindowLongPtrA(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(t_pending->proc));
    }
    auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(dialog, DWLP_DLGPROC));
    if (proc) {
        // Cleared before each call, so a procedure that handles a message without setting a result
        // returns 0 and not a leftover.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 0);
        INT_PTR handled = proc(dialog, message, wParam, lParam);
        // The procedure may have destroyed the dialog; its window slots must not be read after
        // that.
        if (!IsWindow(dialog))
            return handled;
        if (handled) {
            // For these messages the procedure's return value is the answer itself, such as a
            // brush for the WM_CTLCOLOR ones. For others it just says "handled", and the answer
            // lies in DWLP_MSGRESULT.
            switch (message) {
            case WM_INITDIALOG:
            case WM_COMPAREITEM:
            case WM_VKEYTOITEM:
            case WM_CHARTOITEM:
            case WM_CTLCOLORMSGBOX:
            case WM_CTLCOLOREDIT:
            case WM_CTLCOLORLISTBOX:
            case WM_CTLCOLORBTN:
            case WM_CTLCOLORDLG:
            case WM_CTLCOLORSCROLLBAR:
            case WM_CTLCOLORSTATIC:
                return handled;
            default:
                return GetWindowLongPtrA(dialog, DWLP_MSGRESULT);
            }
        }
    }
    switch (message) {
    case WM_INITDIALOG:
        return 0;
    case WM_SETFONT:
        // The base units stay as they were, so MapDialogRect keeps matching the layout the items
        // were made with.
        EnsureState(dialog)->font = reinterpret_cast<HFONT>(wParam);
        return 0;
    case WM_GETFONT: {
        StatePtr s = StateOf(dialog);
        return s ? reinterpret_cast<LRESULT>(s->font) : 0;
    }
    case WM_CLOSE:
        // Closing the window acts like Cancel and does not destroy it; the procedure decides what
        // follows.
        PressCancel(dialog);
        return 0;
    case DM_GETDEFID: {
        StatePtr s = StateOf(dialog);
        // The high word marks that there is a default id, which lets PressDefault tell an answer
        // from none.
        return s && s->defId ? MAKELRESULT(s->defId, DC_HASDEFID) : 0;
    }
    case DM_SETDEFID: {
        StatePtr s = EnsureState(dialog);
        HWND old = s->defId ? GetDlgItem(dialog, s->defId) : nullptr;
        s->defId = static_cast<WORD>(wParam);
        HWND now = s->defId ? GetDlgItem(dialog, s->defId) : nullptr;
        // Setting the same button again changes nothing. Either handle may be null, which
        // SetButtonDefault ignores.
        if (old != now) {
            SetButtonDefault(old, false);
            SetButtonDefault(now, true);
        }
        return TRUE;
    }
    case DM_REPOSITION:
        return 0;
    case WM_NEXTDLGCTL: {
        // The low word of lParam tells how to read wParam: nonzero makes it a window handle, zero
        // a direction, with nonzero wParam for backwards.
        HWND target = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam)
                                     : GetNextDlgTabItem(dialog, GetFocus(), wParam != 0);
        if (target && (target == dialog || IsChild(dialog, target)))
            DialogSetFocus(dialog, target);
        return 0;
    }
    case WM_SETFOCUS: {
        StatePtr s = StateOf(dialog);
        // Goes back to the item that last had the focus if it still exists inside this dialog, and
        // otherwise to the first tab item.
        HWND target = s && s->lastFocus && IsWindow(s->lastFocus) && IsChild(dialog, s->lastFocus)
                          ? s->lastFocus
                          : GetNextDlgTabItem(dialog, nullptr, FALSE);
        if (target)
            DialogSetFocus(dialog, target);
        return 0;
    }
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            // Remembers the focus while the dialog loses activation, including focus that was set
            // without DialogSetFocus.
            if (focus && IsChild(dialog, focus))
                EnsureState(dialog)->lastFocus = focus;
            return 0;
        }
        // Activation takes the same path as WM_SETFOCUS, so the dialog procedure sees that message
        // too.
        DefDlgProcA(dialog, WM_SETFOCUS, 0, 0);
        return 0;
    case WM_NCDESTROY: {
        StatePtr s = StateOf(dialog);
        // The entry goes with the window, so a handle used again later does not find an old state;
        // the local pointer keeps the state alive for the font below.
        SetState(dialog, nullptr);
        if (s && s->ownsFont)
            DeleteObject(s->font);
        break;
    }
    default:
        break;
    }
    return DefWindowProcA(dialog, message, wParam, lParam);
}

// --- Making and ending ---

HWND CreateDialogIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA dialogTemplate, HWND parent,
                                DLGPROC dialogProc, LPARAM initParam)
{
    return CreateDialogFromTemplate(instance, dialogTemplate, parent, dialogProc, initParam, false);
}

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC dialogProc,
                        LPARAM initParam)
{
    const DLGTEMPLATE* t = lw::FindDialogTemplate(instance, templateName);
    if (!t)
        return nullptr;
    return CreateDialogIndirectParamA(instance, t, parent, dialogProc, initParam);
}

INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA dialogTemplate, HWND parent,
                                DLGPROC dialogProc, LPARAM initParam)
{
    HWND owner = parent ? GetAncestor(parent, GA_ROOT) : nullptr;
    // An owner that was disabled already, by an outer modal dialog for instance, is left alone and
    // is not enabled afterwards.
    bool disabled = owner && IsWindowEnabled(owner);
    if (disabled)
        EnableWindow(owner, FALSE);
    HWND dialog = CreateDialogFromTemplate(instance, dialogTemplate, parent, dialogProc, initParam, true);
    StatePtr s = dialog ? StateOf(dialog) : nullptr;
    // No window, or one already destroyed during creation: the owner is enabled again and the
    // caller gets -1.
    if (!s) {
        if (disabled)
            EnableWindow(owner, TRUE);
        return -1;
    }
    if (disabled)
        s->ownerToEnable = owner;
    bool quit = false;
    // If WM_INITDIALOG already called EndDialog, the loop is skipped, the dialog is not shown, and
    // the stored result is returned.
    if (!s->ended) {
        ShowWindow(dialog, SW_SHOWNORMAL);
        UpdateWindow(dialog);
        t_modal.push_back(dialog);
        ModalLoop loop;
        loop.hwnd = dialog;
        loop.flags = kModalShowOnIdle | ((dialogTemplate->style & DS_NOIDLEMSG) ? kModalNoIdleMsg : 0);
        loop.keepGoing = [](void* ctx) -> BOOL { return !static_cast<DialogState*>(ctx)->ended; };
        // The loop gets a raw pointer; the local shared pointer keeps the state alive even if the
        // window is destroyed while the loop runs.
        loop.ctx = s.get();
        // A result of -1 counts as a broken-off loop just when EndDialog was not called, since the
        // dialog may itself end with -1.
        quit = RunModal(loop) == -1 && !s->ended;
        std::erase(t_modal, dialog);
    }
    // Still set if the loop stopped without EndDialog. The owner is enabled before the dialog is
    // destroyed, as a disabled window cannot take the activation.
    if (s->ownerToEnable) {
        EnableWindow(s->ownerToEnable, TRUE);
        s->ownerToEnable = nullptr;
    }
    if (owner && GetActiveWindow() == dialog)
        SetActiveWindow(owner);
    INT_PTR result = quit ? -1 : s->result;
    DestroyWindow(dialog);
    return result;
}

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC dialogProc,
                        LPARAM initParam)
{
    const DLGTEMPLATE* t = lw::FindDialogTemplate(instance, templateName);
    if (!t)
        return -1;
    return DialogBoxIndirectParamA(instance, t, parent, dialogProc, initParam);
}

// Marks the dialog as ended and hides it but does not destroy it. For a modal dialog
// DialogBoxIndirectParamA does that once its loop returns; a modeless one stays hidden until its
// maker destroys it.
BOOL EndDialog(HWND dialog, INT_PTR result)
{
    StatePtr s = IsWindow(dialog) ? StateOf(dialog) : nullptr;
    if (!s) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    s->ended = true;
    s->result = result;
    // The owner comes back before the dialog goes, so activation returns to it.
    if (s->ownerToEnable) {
        EnableWindow(s->ownerToEnable, TRUE);
        s->ownerToEnable = nullptr;
    }
    ShowWindow(dialog, SW_HIDE);
    if (s->modal) {
        EndModal(dialog);
        // An empty message makes a waiting loop wake up and see the ended flag.
        PostMessageA(dialog, WM_NULL, 0, 0);
    }
    return TRUE;
}

// --- Dialog units ---

SIZE lw::DialogBaseUnitsOfFont(HFONT font)
{
    SIZE units{8, 16};
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc)
        return units;
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    TEXTMETRICA tm{};
    SIZE extent{};
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    if (GetTextMetricsA(dc, &tm) && GetTextExtentPoint32A(dc, kLetters, 52, &extent)) {
        // Half of extent / 26, rounded up, is the mean width of the 52 letters rounded to whole
        // pixels: an extent of 390 gives 15, then 16 / 2 = 8. Both units are at least 1.
        units.cx = std::max<LONG>(1, (extent.cx / 26 + 1) / 2);
        units.cy = std::max<LONG>(1, tm.tmHeight);
    }
    // The font has to be out of the device context before its owner may delete it.
    if (old)
        SelectObject(dc, old);
    DeleteDC(dc);
    return units;
}

// The handle stays the dialog's; a caller must not delete it. It is null for a window without a
// dialog state.
HFONT lw::DialogFont(HWND dialog)
{
    StatePtr s = IsWindow(dialog) ? StateOf(dialog) : nullptr;
    return s ? s->font : nullptr;
}

LONG GetDialogBaseUnits()
{
    // Measured once, on the first call, and kept for the life of the program.
    static const SIZE units = lw::DialogBaseUnitsOfFont(static_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
    return static_cast<LONG>(MAKELONG(static_cast<WORD>(units.cx), static_cast<WORD>(units.cy)));
}

BOOL MapDialogRect(HWND dialog, LPRECT rect)
{
    StatePtr s = IsWindow(dialog) ? StateOf(dialog) : nullptr;
    if (!s || !rect) {
        SetLastError(s ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Horizontal values scale by a quarter of the base width and vertical ones by an eighth of the
    // base height. With units of 8 by 16, the point 4, 8 becomes 8, 16.
    rect->left = MulDivInt(rect->left, s->units.cx, 4);
    rect->right = MulDivInt(rect->right, s->units.cx, 4);
    rect->top = MulDivInt(rect->top, s->units.cy, 8);
    rect->bottom = MulDivInt(rect->bottom, s->units.cy, 8);
    return TRUE;
}

// --- Navigation ---

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous)
{
    if (!IsWindow(dialog))
        return nullptr;
    std::vector<HWND> items = Items(dialog);
    size_t n = items.size();
    if (n == 0)
        return nullptr;
    // Without a control, or with one outside the dialog, the search begins at the first item, or
    // at the last one when going backwards.
    ptrdiff_t start = control ? IndexOf(items, dialog, control) : -1;
    for (size_t k = 1; k <= n; ++k) {
        size_t i;
        if (start < 0)
            i = previous ? n - k : k - 1;
        else
            i = previous ? (static_cast<size_t>(start) + n - k) % n : (static_cast<size_t>(start) + k) % n;
        HWND h = items[i];
        if (HasStyle(h, WS_TABSTOP) && Usable(dialog, h))
            return h;
    }
    // With no tab stop to go to, the starting item is returned, so the focus stays where it is.
    return start >= 0 ? items[static_cast<size_t>(start)] : nullptr;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous)
{
    if (!IsWindow(dialog))
        return nullptr;
    std::vector<HWND> items = Items(dialog);
    ptrdiff_t at = control ? IndexOf(items, dialog, control) : -1;
    if (at < 0)
        return GetNextDlgTabItem(dialog, nullptr, previous);
    size_t first = static_cast<size_t>(at);
    // The group starts at the nearest item with WS_GROUP, at or before this one, and ends before
    // the next. With WS_GROUP on items 2 and 5, item 3 belongs to the group 2 to 4.
    while (first > 0 && !HasStyle(items[first], WS_GROUP))
        --first;
    size_t last = static_cast<size_t>(at) + 1;
    while (last < items.size() && !HasStyle(items[last], WS_GROUP))
        ++last;
    size_t n = last - first;
    size_t pos = static_cast<size_t>(at) - first;
    for (size_t k = 1; k < n; ++k) {
        // Wraps inside the group: in the group 2 to 4, going back from 2 gives 4. Tab stops do not
        // matter here, since radio buttons usually share one.
        size_t i = first + (previous ? (pos + n - k) % n : (pos + k) % n);
        if (Usable(dialog, items[i]))
            return items[i];
    }
    return items[static_cast<size_t>(at)];
}

BOOL IsDialogMessageA(HWND dialog, LPMSG msg)
{
    if (!msg || !IsWindow(dialog) || !msg->hwnd)
        return FALSE;
    if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd))
        return FALSE;
    switch (msg->message) {
    case WM_KEYDOWN: {
        // The control is asked with the message itself, so a control can claim one key and leave
        // others to the dialog.
        UINT code = DlgCode(msg->hwnd, msg);
        if (code & DLGC_WANTALLKEYS)
            return FALSE;
        switch (msg->wParam) {
        case VK_TAB: {
            if (code & DLGC_WANTTAB)
                return FALSE;
            // Tab follows the outermost dialog, so it can leave a child page, while the arrows,
            // Enter and Escape stay with the dialog passed in.
            HWND root = NavigationRoot(dialog);
            HWND next = GetNextDlgTabItem(root, GetFocus(), GetKeyState(VK_SHIFT) < 0);
            if (next)
                DialogSetFocus(root, next);
            return TRUE;
        }
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
            if (code & DLGC_WANTARROWS)
                return FALSE;
            HWND focus = GetFocus();
            HWND next = GetNextDlgGroupItem(dialog, focus, msg->wParam == VK_LEFT || msg->wParam == VK_UP);
            if (next && next != focus) {
                DialogSetFocus(dialog, next);
                // An arrow key checks an automatic radio button as it arrives. Other items just
                // get the focus, as a click would trigger them.
                if ((DlgCode(next) & DLGC_RADIOBUTTON) &&
                    (static_cast<DWORD>(GetWindowLongA(next, GWL_STYLE)) & kBsTypeMask) == kBsAutoRadioButton)
                    SendMessageA(next, kBmClick, 0, 0);
            }
            return TRUE;
        }
        case VK_RETURN:
            // Enter counts as handled even if the default button is disabled and the dialog just
            // beeps.
            PressDefault(dialog);
            return TRUE;
        case VK_ESCAPE:
        case VK_CANCEL:
            PressCancel(dialog);
            return TRUE;
        default:
            return FALSE;
        }
    }
    case WM_CHAR: {
        UINT code = DlgCode(msg->hwnd, msg);
        if (code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS))
            return FALSE;
        // The key message of these was the dialog's already.
        if ((msg->wParam == '\t' && !(code & DLGC_WANTTAB)) || msg->wParam == '\r' || msg->wParam == 0x1B)
            return TRUE;
        // A letter without Alt works as a mnemonic when the focused control does not take
        // characters, such as a button.
        return Mnemonic(dialog, GetFocus(), msg->wParam) ? TRUE : FALSE;
    }
    case WM_SYSCHAR:
        // Alt with a letter is not text input, so the focused control is not asked whether it
        // wants characters.
        return Mnemonic(dialog, GetFocus(), msg->wParam) ? TRUE : FALSE;
    default:
        return FALSE;
    }
}
