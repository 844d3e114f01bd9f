// Every dialog, property sheet and floating window of the program, opened as a person opens it
// (each menu entry and bar button with the sample's image active, then with the device's document)
// and looked at as a person meets it: a shown top-level window with a title of its own, Tab going
// round its tab stops, Escape (or its close box) ending it and giving the main window its input
// back, the tool tip of each control that has one, a window manager's resize kept above its
// minimum, and the same place and size when it opens again. What a road opens is found, not
// listed: a new dialog joins the sweep by its menu entry or button. Runs on an X server with a
// window manager (ctest: qzk7_sweep_x11_wm); a picture of each window goes to the pictures folder.

#include "Program.h"

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "LumwiseDoc.h"
#include "MainFrm.h"
#include "PointerRest.h"
#include "SettingsPages.h"
#include "UiTestUtil.h"
#include "WindowManagerRequests.h"

#include "../DialogModules.h"

#include "mfc/CWnd.h"
#include "mfc/appservices.h"
#include "mfc/commctrl.h"
#include "mfc/prsht.h"
#include "mfc/qt_bridge.h"
#include "res/resources.h"
#include "win32/hooks.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{

using qz::prog::Frame;

std::string Caption(HWND window)
{
    char text[256] = {};
    ::GetWindowTextA(window, text, sizeof text);
    return text;
}

std::string ClassOf(HWND window)
{
    char name[64] = {};
    ::GetClassNameA(window, name, sizeof name);
    return name;
}

// A control as a fault names it: its class, id and text.
std::string Named(HWND control)
{
    std::string text = Caption(control).substr(0, 40);
    return ClassOf(control) + " " + std::to_string(::GetDlgCtrlID(control)) +
           (text.empty() ? std::string() : " \"" + text + "\"");
}

bool IsTopLevel(HWND window)
{
    return window && !(::GetWindowLongA(window, GWL_STYLE) & WS_CHILD);
}

// The shown top-level windows of the window layer, tool tips aside (they come and go with the
// pointer): the main frame, floating bars, modeless and modal windows.
std::set<HWND> ShownTopLevels()
{
    std::set<HWND> shown;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible())
            continue;
        HWND window = lw::WindowOfWidget(widget);
        if (window && IsTopLevel(window) && ClassOf(window) != TOOLTIPS_CLASS)
            shown.insert(window);
    }
    return shown;
}

// Shown and enabled, and so is every window between it and the top.
bool Usable(HWND control)
{
    for (HWND h = control; h; h = ::GetParent(h)) {
        if (!::IsWindowVisible(h) || !::IsWindowEnabled(h))
            return false;
        if (IsTopLevel(h))
            break;
    }
    return true;
}

bool IsRadio(HWND control)
{
    if (ClassOf(control) != "Button")
        return false;
    const LONG type = ::GetWindowLongA(control, GWL_STYLE) & BS_TYPEMASK;
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

// The stop Tab gives a control: a group of radio buttons is one stop (Tab lands on its checked
// button), named by the group's first control.
HWND StopOf(HWND control)
{
    if (!IsRadio(control))
        return control;
    HWND first = control;
    while (!(::GetWindowLongA(first, GWL_STYLE) & WS_GROUP)) {
        HWND before = ::GetWindow(first, GW_HWNDPREV);
        if (!before || !IsRadio(before))
            break;
        first = before;
    }
    return first;
}

// The window's enabled tab stops, in no order.
std::set<HWND> TabStops(HWND window)
{
    std::set<HWND> stops;
    for (HWND c : qz::prog::Descendants(window)) {
        const LONG style = ::GetWindowLongA(c, GWL_STYLE);
        // A page or child dialog holds stops; it is none itself.
        if (!(style & WS_TABSTOP) || (::GetWindowLongA(c, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) ||
            ClassOf(c) == "#32770" || !Usable(c))
            continue;
        stops.insert(StopOf(c));
    }
    return stops;
}

// The stop that holds the focus window (a combo box's edit is the combo box's).
HWND FocusStop(HWND focus, const std::set<HWND>& stops)
{
    for (HWND h = focus; h; h = ::GetParent(h)) {
        if (stops.count(StopOf(h)))
            return StopOf(h);
        if (IsTopLevel(h))
            break;
    }
    return focus;
}

bool Inside(HWND control, HWND window)
{
    return control && (control == window || ::IsChild(window, control));
}

// The control takes Tab for itself when the dialog asks it, as the dialog asks with the key's
// message.
bool WantsTab(HWND control)
{
    MSG tab{};
    tab.hwnd = control;
    tab.message = WM_KEYDOWN;
    tab.wParam = VK_TAB;
    const LRESULT code = ::SendMessageA(control, WM_GETDLGCODE, VK_TAB, reinterpret_cast<LPARAM>(&tab));
    return (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) != 0;
}

// The outermost dialog around the control inside the window, whose tab order Tab follows (pages
// and child dialogs take part in the order of the dialog around them).
HWND DialogAround(HWND control, HWND window)
{
    HWND dialog = window;
    for (HWND h = ::GetParent(control); h && h != window; h = ::GetParent(h))
        if (ClassOf(h) == "#32770")
            dialog = h;
    return ClassOf(window) == "#32770" ? window : dialog;
}

// A key pressed and let go as the keyboard gives it: to the widget with Qt's focus.
void Key(HWND window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* target = QApplication::focusWidget();
    if (!target)
        target = lw::WidgetOfWindow(window);
    if (target)
        QTest::keyClick(target, key, modifiers);
    qz::prog::Settle();
}

// The window made the active one, as the window manager gives it the keyboard.
bool Activate(HWND window)
{
    QWidget* widget = lw::WidgetOfWindow(window);
    if (!widget)
        return false;
    if (QApplication::activeWindow() != widget) {
        widget->activateWindow();
        qz::prog::PumpUntil([&] { return QApplication::activeWindow() == widget; }, 3000);
    }
    return QApplication::activeWindow() == widget;
}

// Tab from the focused control goes round every enabled tab stop and comes back to it.
void CheckTab(HWND window, std::vector<std::string>& faults)
{
    const std::set<HWND> stops = TabStops(window);
    if (stops.empty())
        return;
    const HWND shownWith = ::GetFocus();
    if (!Activate(window)) {
        faults.push_back("Tab: the window does not become the active one");
        return;
    }
    qz::prog::Settle();
    HWND start = ::GetFocus();
    if (!Inside(start, window)) {
        faults.push_back("Tab: no control of the window has the focus");
        return;
    }
    start = FocusStop(start, stops);
    // A floating bar's frame is no dialog: activated, it holds the keyboard itself, and a person
    // clicks into a control of its bar before going on with Tab.
    if (!stops.count(start) && start == window && ClassOf(window) != "#32770") {
        ::SetFocus(*stops.begin());
        qz::prog::Settle();
        start = FocusStop(::GetFocus(), stops);
    }
    // The keyboard starts on a control a person can reach again with Tab.
    if (!stops.count(start)) {
        faults.push_back(
            "focus: the window opens with the focus on " + Named(start) + ", which is no tab stop" +
            (shownWith != start ? " (before the window was active: " + Named(shownWith) + ")" : ""));
        Key(window, Qt::Key_Tab);
        start = FocusStop(::GetFocus(), stops);
        if (!stops.count(start)) {
            faults.push_back("Tab: from there the focus went to " + Named(::GetFocus()) +
                             ", which is no tab stop");
            return;
        }
    }
    std::set<HWND> visited = {start};
    HWND previous = start;
    bool back = false, stuck = false;
    for (size_t i = 0; i < stops.size() + 2 && !back && !stuck; ++i) {
        HWND before = ::GetFocus();
        Key(window, Qt::Key_Tab);
        HWND now = ::GetFocus();
        if (!Inside(now, window)) {
            faults.push_back("Tab: from " + Named(before) + " the focus left the window");
            return;
        }
        if (now == before && stops.size() == 1) {
            back = true; // the one stop is the next stop too
            break;
        }
        HWND stop = FocusStop(now, stops);
        if (now == before || stop == previous) {
            // A control that takes Tab for itself (a multi-line edit, a key field, a list's cell
            // editor) keeps it, as it should: a person goes on from the next stop with the mouse.
            if (!WantsTab(now)) {
                faults.push_back("Tab: the focus stays on " + Named(now));
                stuck = true;
                break;
            }
            HWND next = ::GetNextDlgTabItem(DialogAround(stop, window), stop, FALSE);
            if (!next || next == stop) {
                stuck = true;
                break;
            }
            ::SetFocus(next);
            qz::prog::Settle();
            now = ::GetFocus();
            stop = FocusStop(now, stops);
        }
        previous = stop;
        if (!stops.count(stop))
            faults.push_back("Tab: the focus went to " + Named(now) + ", which is no enabled tab stop");
        back = stop == start;
        visited.insert(stop);
    }
    if (!back && !stuck)
        faults.push_back("Tab: the focus did not come back to " + Named(start));
    for (HWND s : stops)
        if (!visited.count(s))
            faults.push_back("Tab: never reached " + Named(s));
    // Shift+Tab goes back the way it came (from a stop that leaves Tab to the dialog).
    HWND before = ::GetFocus();
    if (!before || WantsTab(before))
        return;
    Key(window, Qt::Key_Tab);
    if (WantsTab(::GetFocus()))
        return;
    Key(window, Qt::Key_Backtab, Qt::ShiftModifier);
    if (FocusStop(::GetFocus(), stops) != FocusStop(before, stops))
        faults.push_back("Shift+Tab: from the stop after " + Named(before) + " the focus went to " +
                         Named(::GetFocus()));
}

// The nearest window from the control up to its top level that shows tool tips for its children
// (a bar with tips on counts before it has switched them on at the pointer's first move).
CWnd* ToolTipOwner(HWND control)
{
    for (HWND h = ::GetParent(control); h; h = ::GetParent(h)) {
        CWnd* w = CWnd::FromHandlePermanent(h);
        auto* bar = dynamic_cast<CControlBar*>(w);
        if (w && ((w->m_nFlags & WF_TOOLTIPS) ||
                  (bar && (bar->GetBarStyle() & CBRS_TOOLTIPS) && !dynamic_cast<CToolBar*>(bar))))
            return w;
        if (IsTopLevel(h))
            break;
    }
    return nullptr;
}

// The tip a window gives for its tool when the tool tip asks for it ("" for none): a control
// (flags TTF_IDISHWND, the tool its window) or a tool-bar button (no flags, the tool its command).
std::string TipText(HWND asked, UINT_PTR tool, UINT flags)
{
    // The request comes from a tool tip window, as the tip's own does: a window maps it by the
    // tip's id (0), not by the tool's handle.
    static const HWND tip = ::CreateWindowExA(0, TOOLTIPS_CLASS, nullptr, WS_POPUP, 0, 0, 0, 0,
                                              Frame()->m_hWnd, nullptr, nullptr, nullptr);
    NMTTDISPINFOA di{};
    di.hdr.hwndFrom = tip;
    di.hdr.idFrom = tool;
    di.hdr.code = TTN_GETDISPINFOA;
    di.uFlags = flags;
    ::SendMessageA(asked, WM_NOTIFY, di.hdr.idFrom, reinterpret_cast<LPARAM>(&di));
    if (di.lpszText && IS_INTRESOURCE(di.lpszText)) {
        char text[512] = {};
        ::LoadStringA(di.hinst, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(di.lpszText)), text,
                      sizeof text);
        return text;
    }
    if (di.lpszText && di.lpszText != LPSTR_TEXTCALLBACKA)
        return di.lpszText;
    return std::string(di.szText, strnlen(di.szText, sizeof di.szText));
}

std::string TipTextOf(CWnd* owner, HWND control)
{
    return TipText(owner->m_hWnd, reinterpret_cast<UINT_PTR>(control), TTF_IDISHWND);
}

// The pointer put on the screen's point, as a person moves it.
void PointerTo(POINT screen)
{
    lw::uitest::MovePointer(screen);
    qz::prog::Settle();
}

// The pointer comes from the point away (where no tool is) and rests on the point at: a tip shows
// for the tool's window (the control, or the tool bar of a button).
bool TipShowsAt(POINT at, POINT away, HWND tool)
{
    PointerTo(away);
    qz::prog::PumpUntil([] { return lw::uitest::ShownToolTip().tip == nullptr; }, 1000);
    PointerTo(POINT{at.x + 1, at.y});
    PointerTo(at);
    // Three times the tip's initial delay.
    return qz::prog::PumpUntil([&] { return lw::uitest::ShownToolTip().tool == tool; }, 1500);
}

// A point beside the window, so a tip starts from no tool.
POINT Beside(HWND window)
{
    RECT w{};
    ::GetWindowRect(window, &w);
    return POINT{w.right + 20, w.bottom + 20};
}

// A point of the main window where no tool is: the corner of its empty window area (a bar's
// neighbour has tools of its own).
POINT Empty()
{
    RECT r{};
    ::GetWindowRect(Frame()->m_hWndMDIClient, &r);
    return POINT{r.right - 3, r.bottom - 3};
}

// The tip the control's module holds for it (the second line of the string with its id) when the
// control sits in a window made from a template of that module: the window above it may fail to
// give it ("" for none).
std::string TemplateTip(HWND control)
{
    const std::string caption = Caption(::GetParent(control));
    const int id = ::GetDlgCtrlID(control);
    static const std::vector<qz::test::DialogModule> modules = qz::test::DialogModules();
    for (const qz::test::DialogModule& module : modules) {
        for (const lw::DialogTemplate* t : lw::DialogTemplates(module.instance)) {
            if (t->caption != caption || std::none_of(t->controls.begin(), t->controls.end(),
                                                      [&](const lw::DialogControl& c) { return c.id == id; }))
                continue;
            char text[512] = {};
            ::LoadStringA(module.instance, static_cast<UINT>(id), text, sizeof text);
            const char* tip = std::strchr(text, '\n');
            return tip ? tip + 1 : "";
        }
    }
    return "";
}

// Each shown and enabled control with a tip shows it while the pointer rests on the control's
// centre (a greyed one shows none); answers how many tips were looked for.
int CheckToolTips(HWND window, std::vector<std::string>& faults)
{
    int tips = 0;
    for (HWND c : qz::prog::Descendants(window)) {
        if (!Usable(c) || static_cast<WORD>(::GetDlgCtrlID(c)) == 0xFFFF)
            continue;
        CWnd* owner = ToolTipOwner(c);
        std::string tip = owner ? TipTextOf(owner, c) : std::string();
        if (tip.empty())
            tip = TemplateTip(c);
        if (tip.empty())
            continue;
        ++tips;
        if (!TipShowsAt(lw::uitest::CentreOf(c), Beside(window), c))
            faults.push_back("tool tip: none over " + Named(c) + " (its tip: \"" + tip + "\"" +
                             (!owner                        ? ", no window above it shows tips"
                              : TipTextOf(owner, c).empty() ? ", its module's, which the window does not give"
                                                            : "") +
                             ")");
    }
    PointerTo(Beside(window));
    return tips;
}

// Each button of the shown tool bars that has a tip shows it while the pointer rests on it;
// answers how many tips were looked for.
int CheckButtonTips(std::vector<std::string>& faults)
{
    int tips = 0;
    POSITION pos = Frame()->m_listControlBars.GetHeadPosition();
    while (pos) {
        auto* bar =
            dynamic_cast<CToolBar*>(static_cast<CControlBar*>(Frame()->m_listControlBars.GetNext(pos)));
        if (!bar || !bar->m_hWnd || !bar->IsWindowVisible())
            continue;
        for (int i = 0; i < bar->GetCount(); ++i) {
            const UINT id = bar->GetItemID(i);
            if (id == 0 || (bar->GetButtonStyle(i) & TBBS_SEPARATOR))
                continue;
            const std::string tip = TipText(bar->m_hWnd, id, 0);
            if (tip.empty())
                continue;
            CRect r;
            bar->GetItemRect(i, &r);
            bar->ClientToScreen(&r);
            ++tips;
            if (!TipShowsAt(POINT{r.CenterPoint().x, r.CenterPoint().y}, Empty(), bar->m_hWnd))
                faults.push_back("tool tip: none over the button " + std::to_string(id) + " of \"" +
                                 Caption(bar->m_hWnd) + "\" (its tip: \"" + tip + "\")");
        }
    }
    PointerTo(Empty());
    return tips;
}

RECT RectOf(HWND window)
{
    RECT r{};
    ::GetWindowRect(window, &r);
    return r;
}

std::string Text(const RECT& r)
{
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ") " +
           std::to_string(r.right - r.left) + " x " + std::to_string(r.bottom - r.top);
}

// A window that can be sized keeps at least its minimum track size when the manager sizes it
// smaller; then it gets its size back.
void CheckMinimum(HWND window, std::vector<std::string>& faults)
{
    if (!(::GetWindowLongA(window, GWL_STYLE) & WS_THICKFRAME))
        return;
    QWidget* widget = lw::WidgetOfWindow(window);
    if (!widget)
        return;
    MINMAXINFO mmi{};
    mmi.ptMaxSize = POINT{::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    mmi.ptMinTrackSize = POINT{::GetSystemMetrics(SM_CXMINTRACK), ::GetSystemMetrics(SM_CYMINTRACK)};
    mmi.ptMaxTrackSize = POINT{::GetSystemMetrics(SM_CXMAXTRACK), ::GetSystemMetrics(SM_CYMAXTRACK)};
    ::SendMessageA(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    const QSize was = widget->size();
    lw::uitest::RequestSizeFromOutside(widget, 20, 20);
    // The manager's answer comes back as a configure of the window.
    qz::prog::PumpUntil([&] { return widget->size() != was; }, 1500);
    qz::prog::Settle();
    const RECT now = RectOf(window);
    if (now.right - now.left < mmi.ptMinTrackSize.x - 1 || now.bottom - now.top < mmi.ptMinTrackSize.y - 1)
        faults.push_back("minimum: the manager sized it to " + Text(now) + ", below its minimum " +
                         std::to_string(mmi.ptMinTrackSize.x) + " x " + std::to_string(mmi.ptMinTrackSize.y));
    lw::uitest::RequestSizeFromOutside(widget, was.width(), was.height());
    qz::prog::PumpUntil([&] { return widget->size() == was; }, 1500);
    qz::prog::Settle();
}

std::string FileName(const std::string& what)
{
    std::string name = "sweep_";
    for (char c : what)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// What the sweep found of one window.
struct Looked {
    std::string road;    // how it was opened
    std::string caption; // its title
    RECT closedAt{};     // its place and size when it was ended
    bool shown = false;  // it showed as a top-level window
    std::vector<std::string> faults;
    std::vector<Looked> further; // what its buttons opened
    int tips = 0;                // tips looked for
};

// The checks of a window that shows now, up to its end; its place and size then.
void Inspect(HWND window, Looked& looked)
{
    looked.caption = Caption(window);
    QWidget* widget = lw::WidgetOfWindow(window);
    if (!IsTopLevel(window) || !::IsWindowVisible(window) || !widget || !widget->isVisible()) {
        looked.faults.push_back("no visible top-level window (" +
                                std::string(IsTopLevel(window) ? "hidden" : "a child") + " window \"" +
                                looked.caption + "\", class " + ClassOf(window) + ")");
        return;
    }
    looked.shown = true;
    qz::prog::Settle();
    if (looked.caption.empty())
        looked.faults.push_back("title: none");
    else if (looked.caption == Caption(Frame()->m_hWnd))
        looked.faults.push_back("title: the main window's \"" + looked.caption + "\"");
    lw::ui::SaveWindowPng(
        window, lw::uitest::PicturePath(FileName(looked.caption + " " + looked.road).c_str()).c_str());
    CheckTab(window, looked.faults);
    // A window met before with the same title and controls (one window on many roads) has had its
    // tips looked at.
    static std::set<std::string> tipsLooked;
    std::string controls = looked.caption;
    for (HWND c : qz::prog::Descendants(window))
        if (::IsWindowVisible(c))
            controls += " " + std::to_string(::GetDlgCtrlID(c));
    if (tipsLooked.insert(controls).second)
        looked.tips += CheckToolTips(window, looked.faults);
    looked.closedAt = RectOf(window);
}

// What is looked at when the window opens the second time: the place and size it had when it
// ended, then the minimum (a window the manager sized is not at its place any more).
void InspectAgain(HWND window, Looked& looked)
{
    const RECT at = RectOf(window);
    if (!EqualRect(&at, &looked.closedAt))
        looked.faults.push_back("opened again: at " + Text(at) + ", ended at " + Text(looked.closedAt));
    if (IsTopLevel(window) && ::IsWindowVisible(window))
        CheckMinimum(window, looked.faults);
}

// Escape pressed in the window, as a person ends it.
void Escape(HWND window)
{
    if (Activate(window))
        Key(window, Qt::Key_Escape);
    else if (QWidget* widget = lw::WidgetOfWindow(window))
        QTest::keyClick(widget, Qt::Key_Escape);
}

// The window's close box: the manager asks the window to close.
void CloseBox(HWND window)
{
    if (QWidget* widget = lw::WidgetOfWindow(window))
        widget->close();
}

bool Gone(HWND window)
{
    return !::IsWindow(window) || !::IsWindowVisible(window);
}

// The main window is enabled, the active one, and its menus open on a click.
void CheckMainWindowTakesInput(std::vector<std::string>& faults)
{
    HWND frame = Frame()->m_hWnd;
    if (!::IsWindowEnabled(frame))
        faults.push_back("afterwards: the main window is disabled");
    QWidget* widget = lw::WidgetOfWindow(frame);
    if (!qz::prog::PumpUntil([&] { return QApplication::activeWindow() == widget; }, 3000))
        faults.push_back("afterwards: the main window is not the active window (the keyboard goes to " +
                         std::string(QApplication::activeWindow()
                                         ? QApplication::activeWindow()->windowTitle().toStdString()
                                         : "no window") +
                         ")");
    if (!qz::prog::MenuOpensOnClick())
        faults.push_back("afterwards: the main window's menus do not open on a click");
}

// Watches what a road opens while it runs: boxes are answered with Cancel, choosers rejected (both
// noted), and the first modal window is inspected and ended from inside its loop; what a modal loop
// still runs after that is ended as AnswerEverything ends it, each try noted.
class Watch
{
  public:
    // act runs on the first modal window before Escape ends it.
    Watch(std::function<void(HWND, Looked&)> act, Looked looked)
        : looked(std::move(looked)), m_act(std::move(act))
    {
        m_oldBox = lw::SetMessageBoxHandler(&Watch::Box, this);
        m_timer.setInterval(30);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_timer.start();
    }
    ~Watch()
    {
        m_timer.stop();
        lw::SetMessageBoxHandler(m_oldBox, nullptr);
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    std::vector<std::string> notes; // boxes and choosers answered
    HWND modal = nullptr;           // the first modal window
    Looked looked;                  // what act found of it
    bool closeBox = false;          // Escape did not end the first modal window, its close box was tried
    bool cancel = false;            // neither ended it: it was cancelled

  private:
    static int Box(HWND, const char* text, const char*, UINT type, void* context)
    {
        auto* self = static_cast<Watch*>(context);
        self->notes.push_back("box \"" + std::string(text ? text : "").substr(0, 70) + "\"");
        return qz::prog::CancelOf(type);
    }

    void Tick()
    {
        if (m_busy)
            return;
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            notes.push_back("chooser \"" + dialog->windowTitle().toStdString() + "\" cancelled");
            dialog->reject();
            return;
        }
        HWND modals[16];
        const int n = std::min(lw::ui::ModalWindows(modals, 16), 16);
        if (n <= 0)
            return;
        HWND window = modals[n - 1];
        if (!modal) {
            modal = window;
            m_busy = true;
            if (m_act)
                m_act(window, looked);
            Escape(window);
            m_busy = false;
            m_last = window;
            m_tries = 0;
            return;
        }
        if (window != m_last) {
            m_last = window;
            m_tries = 0;
            // A window the first one opened as it ended (a question), or a second modal window.
            if (window != modal)
                notes.push_back("then \"" + Caption(window) + "\" ended with Cancel");
        }
        // Escape was given; a loop that still runs after a while is ended with the close box,
        // then Cancel.
        if (++m_tries % 10 != 0)
            return;
        const bool box = m_tries / 10 % 2 != 0;
        if (window == modal)
            (box ? closeBox : cancel) = true;
        if (box)
            CloseBox(window);
        else
            ::PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
    }

    QTimer m_timer;
    lw::MessageBoxHandler m_oldBox = nullptr;
    std::function<void(HWND, Looked&)> m_act;
    bool m_busy = false;
    HWND m_last = nullptr;
    int m_tries = 0;
};

// A way a person opens something: a menu entry, a bar button, or a double click on a docked bar
// (which floats it; once it floats, its menu entry shows it again).
struct Road {
    std::string name;
    UINT id = 0;
    qz::prog::BarButton button; // barWindow null: the menu
    HWND docked = nullptr;      // the bar to double-click
};

// A point of the bar where a double click reaches the bar itself: no control and no button.
bool FreePoint(HWND bar, QPoint* at)
{
    RECT r{};
    ::GetClientRect(bar, &r);
    const bool toolBar = dynamic_cast<CToolBar*>(CWnd::FromHandlePermanent(bar)) != nullptr;
    for (int y : {3, (r.bottom - r.top) / 2})
        for (int x = 2; x < r.right; x += 3) {
            POINT p{x, y};
            if (::ChildWindowFromPoint(bar, p) != bar)
                continue;
            if (toolBar && ::SendMessageA(bar, TB_HITTEST, 0, reinterpret_cast<LPARAM>(&p)) >= 0)
                continue;
            *at = QPoint(x, y);
            return true;
        }
    return false;
}

void Take(const Road& road)
{
    if (road.docked) {
        auto* bar = dynamic_cast<CControlBar*>(CWnd::FromHandlePermanent(road.docked));
        // A bar hidden at the start (the View Settings) is shown through its entry first.
        if (bar && !bar->IsWindowVisible() && !bar->IsFloating() && road.id)
            qz::prog::Choose(road.id);
        QPoint at;
        if (bar && !bar->IsFloating() && bar->IsWindowVisible() && FreePoint(road.docked, &at)) {
            // The point is in the client area; the widget holds the frame of a bar that has one.
            POINT screen{at.x(), at.y()};
            ::ClientToScreen(road.docked, &screen);
            if (QWidget* widget = lw::WidgetOfWindow(road.docked))
                QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier,
                                   widget->mapFromGlobal(QPoint(screen.x, screen.y)));
            qz::prog::Settle();
        } else if (road.id) {
            qz::prog::Choose(road.id);
        }
    } else if (road.button.barWindow) {
        if (::IsWindow(road.button.barWindow))
            qz::prog::Press(road.button);
    } else {
        qz::prog::Choose(road.id);
    }
}

// One road taken: what opened is looked at, ended, opened again and compared, ended again.
struct Opened {
    bool window = false;
    std::vector<Looked> looked;
    std::vector<std::string> notes;
};

std::vector<HWND> NewWindows(const std::set<HWND>& before)
{
    std::vector<HWND> added;
    for (HWND w : ShownTopLevels())
        if (!before.count(w) && w != Frame()->m_hWnd)
            added.push_back(w);
    return added;
}

// Ends a window that runs no modal loop: Escape, else its close box; answers which ended it.
std::string EndModeless(HWND window, Looked& looked)
{
    looked.closedAt = RectOf(window);
    Escape(window);
    if (qz::prog::PumpUntil([&] { return Gone(window); }, 1500))
        return "Escape";
    CloseBox(window);
    if (qz::prog::PumpUntil([&] { return Gone(window); }, 1500))
        return "its close box";
    looked.faults.push_back("neither Escape nor its close box ended it");
    // Its own Close or Cancel button then, so it does not hold the keyboard of the windows after.
    for (HWND c : qz::prog::Descendants(window)) {
        std::string text = Caption(c);
        std::erase(text, '&');
        if (ClassOf(c) == "Button" && (text == "Close" || text == "Cancel") && Usable(c)) {
            ::SendMessageA(c, BM_CLICK, 0, 0);
            break;
        }
    }
    if (!qz::prog::PumpUntil([&] { return Gone(window); }, 1500))
        ::SendMessageA(window, WM_CLOSE, 0, 0);
    qz::prog::Settle();
    return "";
}

// A push button that, pressed in a dialog that is cancelled afterwards, may open a further window:
// none that ends the dialog, helps, or changes what the dialog does not hold (files, devices).
bool MayOpenFurther(HWND control)
{
    if (ClassOf(control) != "Button" || !Usable(control))
        return false;
    const LONG type = ::GetWindowLongA(control, GWL_STYLE) & BS_TYPEMASK;
    if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON)
        return false;
    const int id = ::GetDlgCtrlID(control);
    if (id == IDOK || id == IDCANCEL || id == IDABORT || id == IDYES || id == IDNO || id == ID_APPLY_NOW)
        return false;
    std::string text = Caption(control);
    std::erase(text, '&');
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string word = text.substr(0, text.find_first_of(" \t\n."));
    static const std::set<std::string> kept = {"ok",     "cancel", "close", "help",  "apply",   "delete",
                                               "remove", "clear",  "reset", "save",  "exit",    "quit",
                                               "start",  "stop",   "run",   "abort", "acquire", "finish",
                                               "done",   "yes",    "no",    "kill",  "format",  "restore"};
    return !word.empty() && !kept.count(word);
}

// What each button of a modal window opens, one level deep: looked at as the window was, then
// ended; the window gets the keyboard back.
void SweepFurther(HWND window, Looked& looked)
{
    for (HWND button : qz::prog::Descendants(window)) {
        if (!::IsWindow(window) || !::IsWindowVisible(window))
            return;
        if (!::IsWindow(button) || !MayOpenFurther(button))
            continue;
        Looked further;
        further.road = looked.road + " > \"" + looked.caption + "\" button \"" + Caption(button) + "\"";
        const std::set<HWND> before = ShownTopLevels();
        std::vector<HWND> added;
        bool modal = false;
        {
            Watch watch(&Inspect, further);
            RECT r{};
            ::GetClientRect(button, &r);
            qz::prog::Click(button, POINT{r.right / 2, r.bottom / 2});
            qz::prog::Settle();
            modal = watch.modal != nullptr;
            if (watch.modal) {
                further = watch.looked;
                if (watch.cancel)
                    further.faults.push_back("neither Escape nor its close box ended it (Cancel did)");
            }
            added = NewWindows(before);
            std::erase(added, window);
            if (!watch.modal && !added.empty()) {
                Inspect(added.front(), further);
                EndModeless(added.front(), further);
            }
            for (HWND w : NewWindows(before))
                if (w != window)
                    ::SendMessageA(w, WM_CLOSE, 0, 0);
            if (!watch.modal && added.empty())
                continue;
        }
        qz::prog::Settle();
        // After a modal window the top level it ran over gets the keyboard back (a modeless one
        // gives it to its owner).
        const HWND top = ::GetAncestor(window, GA_ROOT);
        if (modal && ::IsWindow(window) && ::IsWindowVisible(window) &&
            !qz::prog::PumpUntil([&] { return QApplication::activeWindow() == lw::WidgetOfWindow(top); },
                                 3000))
            further.faults.push_back("afterwards: \"" + Caption(top) + "\" is not the active window");
        looked.further.push_back(further);
    }
}

// A modal window as it opens: looked at, and what its buttons open.
void InspectModal(HWND window, Looked& looked)
{
    Inspect(window, looked);
    if (looked.shown)
        SweepFurther(window, looked);
    looked.closedAt = RectOf(window);
}

bool Ticked(const Road& road)
{
    qz::prog::MenuEntry entry;
    return !road.button.barWindow && !road.docked && qz::prog::FindMenuEntry(road.name, &entry) &&
           entry.checked;
}

Opened Sweep(const Road& road, CDocument* (*active)())
{
    Opened opened;
    // A ticked entry (a docked bar shown) is ticked again afterwards.
    const bool ticked = Ticked(road);
    const std::set<CDocument*> documents = qz::prog::OpenDocuments();
    const std::set<HWND> initial = ShownTopLevels();
    std::set<HWND> before = initial;
    std::vector<HWND> modeless;
    bool hid = false; // the road hid a window that showed before it
    {
        Looked first;
        first.road = road.name;
        Watch watch(&InspectModal, first);
        Take(road);
        opened.notes = watch.notes;
        if (watch.modal) {
            opened.window = true;
            Looked looked = watch.looked;
            if (watch.cancel)
                looked.faults.push_back("neither Escape nor its close box ended it (Cancel did)");
            else if (watch.closeBox)
                opened.notes.push_back("Escape did not end it, its close box did");
            opened.looked.push_back(looked);
        }
        modeless = NewWindows(before);
        // A road that hid a floating window it toggles shows it the second time.
        if (modeless.empty() && !watch.modal) {
            for (HWND w : before)
                hid = hid || (w != Frame()->m_hWnd && Gone(w));
            if (hid) {
                before = ShownTopLevels();
                Take(road);
                modeless = NewWindows(before);
            }
        }
    }
    if (!opened.looked.empty()) {
        Looked& looked = opened.looked.back();
        qz::prog::Settle();
        CheckMainWindowTakesInput(looked.faults);
        // Opened again: the same place and size (a window that never showed has none).
        if (looked.shown) {
            Watch again(&InspectAgain, looked);
            Take(road);
            if (again.modal)
                looked = again.looked;
            else
                looked.faults.push_back("opened again: no window came");
        }
    }
    for (HWND window : modeless) {
        opened.window = true;
        Looked looked;
        looked.road = road.name;
        Inspect(window, looked);
        const std::string ended = EndModeless(window, looked);
        if (!ended.empty())
            opened.notes.push_back("ended by " + ended);
        CheckMainWindowTakesInput(looked.faults);
        const std::set<HWND> shown = ShownTopLevels();
        Watch quiet({}, {});
        Take(road);
        const std::vector<HWND> again = NewWindows(shown);
        if (again.empty()) {
            looked.faults.push_back("opened again: no window came");
        } else {
            InspectAgain(again.front(), looked);
            for (HWND w : again) {
                Looked ignored;
                EndModeless(w, ignored);
            }
        }
        opened.looked.push_back(looked);
    }
    // A window that showed before the road comes back as it was (a bar that was docked, floating).
    if ((hid && !modeless.empty() && Gone(modeless.front())) ||
        (road.docked && road.id && !::IsWindowVisible(road.docked)) || (ticked && !Ticked(road))) {
        Watch quiet({}, {});
        Take(road);
    }
    {
        // What is left (a window a road opened beside the first) goes as AnswerEverything ends it.
        qz::prog::AnswerEverything rest(qz::prog::AnswerEverything::kNo);
        for (HWND w : NewWindows(initial))
            ::SendMessageA(w, WM_CLOSE, 0, 0);
        qz::prog::RestoreAfter(documents, active);
    }
    return opened;
}

CDocument* ImageDocument()
{
    return qz::prog::SampleDocument();
}

CDocument* DeviceDocument()
{
    CDocument* doc = qz::prog::DeviceDocument();
    qz::prog::Activate(doc);
    return doc;
}

// Faults the sweep found that are not mended yet, each with what is known of it: printed, not
// counted. The list only shrinks.
struct KnownFault {
    const char* caption; // the start of the window's caption
    const char* fault;   // the start of the fault's text
    const char* why;
    const char* holds = ""; // a text the fault holds besides
};
constexpr KnownFault kKnown[] = {
    {"View Settings", "Shift+Tab: from the stop after SysTabControl32",
     "floating, Tab from the sheet's tabs goes to the page's first combo box, but the Shift+Tab "
     "typed next reaches the dialog navigation with the layer's focus on the tabs again, so it goes "
     "to the page's last stop (the Tab keys typed in the combo boxes do not pass the navigation)"},
    {"Descriptions of Image", "afterwards: \"View Settings\" is not the active window",
     "opened from the floating bar's Info page (owned by the bar's window now), the window's close "
     "still gives the keyboard to the main window instead of the floating bar; where the activation "
     "goes after the close is not traced yet"},
    {"", "opened again: ",
     "a place given before the window manager first framed the window races with Qt's learning of the "
     "frame: now and then a passing 1 x 1 size reaches the table",
     " 1 x 1"},
};

bool Known(const std::string& caption, const std::string& fault)
{
    return std::any_of(std::begin(kKnown), std::end(kKnown), [&](const KnownFault& k) {
        return caption.rfind(k.caption, 0) == 0 && fault.rfind(k.fault, 0) == 0 &&
               fault.find(k.holds) != std::string::npos;
    });
}

// Commands that would end or switch off what the sweep runs in: the tools' switches (hide all
// bars, freeze) grey what follows until they are taken back.
bool LeftAlone(UINT id)
{
    return qz::prog::LeftAloneByWalks(id) || id == ID_HIDE_ALL || id == ID_FREEZE_TOOLS ||
           id == ID_FREEZE_WINDOWS;
}

std::vector<Road> Roads(std::set<UINT>& taken, std::vector<std::string>& greyed)
{
    std::vector<Road> roads;
    for (const qz::prog::MenuEntry& e : qz::prog::MenuEntries()) {
        if (LeftAlone(e.id) || taken.count(e.id))
            continue;
        if (!e.enabled) {
            greyed.push_back(e.path);
            continue;
        }
        taken.insert(e.id);
        roads.push_back(Road{e.path, e.id, {}});
    }
    for (const qz::prog::BarButton& b : qz::prog::BarButtons()) {
        if (LeftAlone(b.id) || taken.count(b.id) || !b.enabled)
            continue;
        taken.insert(b.id);
        roads.push_back(Road{"bar \"" + b.bar + "\" button " + std::to_string(b.id), b.id, b});
    }
    return roads;
}

// The docked bars a double click floats (a hidden one shown through its menu entry first), each
// with the menu entry that shows it again (0: none).
std::vector<Road> DockedBars()
{
    std::vector<Road> roads;
    // The entry named as the bar is ("&Tools|Data Bar" for the "Data Bar").
    std::map<std::string, UINT> entries;
    for (const qz::prog::MenuEntry& e : qz::prog::MenuEntries()) {
        std::string last = e.path.substr(e.path.rfind('|') + 1);
        std::erase(last, '&');
        entries[last.substr(0, last.find('\t'))] = e.id;
    }
    POSITION pos = Frame()->m_listControlBars.GetHeadPosition();
    while (pos) {
        auto* bar = static_cast<CControlBar*>(Frame()->m_listControlBars.GetNext(pos));
        if (!bar || !bar->m_hWnd || bar->IsFloating() || !bar->m_dwDockStyle)
            continue;
        const std::string caption = Caption(bar->m_hWnd);
        if (!bar->IsWindowVisible() && !entries.count(caption))
            continue;
        Road road{"double click on the docked \"" + caption + "\"",
                  entries.count(caption) ? entries[caption] : 0,
                  {},
                  bar->m_hWnd};
        roads.push_back(road);
    }
    return roads;
}

// The View Settings bar shown through its Tools entry, the image in each display mode the issue
// names (the graph, the image), each page of its sheet in front in turn: each control's tip shows.
std::vector<Looked> ViewSettingsTips()
{
    std::vector<Looked> pages;
    qz::prog::ViewSettingsAsFound asFound;
    auto* view = dynamic_cast<CLumwiseView*>(qz::prog::SampleDocument()->GetFirstView());
    if (!view)
        return pages;
    const int port = view->m_nPort;
    const std::pair<UINT, const char*> modes[] = {{32920, "1-D graph"}, {32922, "2-D image"}};
    for (const auto& [command, mode] : modes) {
        qz::prog::Activate(ImageDocument());
        qz::prog::Choose(command);
        HWND bar = qz::prog::ShownViewSettings();
        CViewProps* sheet = CLumwiseView::m_pSheet;
        if (!bar || !sheet) {
            Looked none;
            none.road = std::string("Tools|View Settings (") + mode + ")";
            none.faults.push_back("the View Settings bar does not show");
            pages.push_back(none);
            break;
        }
        for (int i = 0; i < sheet->GetPageCount(); ++i) {
            sheet->SetActivePage(i);
            qz::prog::Settle();
            Looked page;
            CPropertyPage* shown = sheet->GetActivePage();
            page.caption =
                "View Settings: " + (shown && shown->m_hWnd ? Caption(shown->m_hWnd) : std::string("?"));
            page.road = std::string("Tools|View Settings, the pointer on each control (") + mode + ")";
            lw::ui::SaveWindowPng(
                bar, lw::uitest::PicturePath(FileName(page.caption + " " + mode).c_str()).c_str());
            page.tips = CheckToolTips(bar, page.faults);
            // What the page's buttons open (a colour scheme's properties), once per page.
            if (command == modes[0].first)
                SweepFurther(bar, page);
            pages.push_back(page);
        }
    }
    qz::prog::Choose(static_cast<UINT>(port == 1 ? 32920 : 32920 + port));
    return pages;
}

bool OnX11WithManager()
{
    return QGuiApplication::platformName() == "xcb";
}

TEST(Sweep, EveryDialogSheetAndFloatingWindowBehavesUnderTheUsersHands)
{
    if (!OnX11WithManager())
        GTEST_SKIP() << "the sweep needs an X server with a window manager (ctest qzk7_sweep_x11_wm)";
    struct Kind {
        const char* name;
        CDocument* (*active)();
    };
    const Kind kinds[] = {{"image", &ImageDocument}, {"device", &DeviceDocument}};
    std::set<UINT> taken;
    std::set<std::string> captions;
    std::vector<std::string> faults;
    int windows = 0;
    // What was found of a window, and of what its buttons opened.
    std::function<void(const std::string&, const char*, const Looked&, const std::string&)> report =
        [&](const std::string& road, const char* kindName, const Looked& looked, const std::string& notes) {
            ++windows;
            captions.insert(looked.caption);
            const std::string tips = looked.tips ? " (" + std::to_string(looked.tips) + " tips)" : "";
            std::printf("sweep: %s (%s): \"%s\"%s%s: %s\n", road.c_str(), kindName, looked.caption.c_str(),
                        notes.c_str(), tips.c_str(), looked.faults.empty() ? "right" : "FAULTS");
            for (const std::string& f : looked.faults) {
                const bool known = Known(looked.caption, f);
                std::printf("    %s%s\n", known ? "known, not mended yet: " : "", f.c_str());
                if (!known)
                    faults.push_back("\"" + looked.caption + "\" (" + road + "): " + f);
            }
            for (const Looked& further : looked.further)
                report(further.road, kindName, further, "");
        };
    // Takes the road with the document of the kind active and reports what it opened.
    auto sweepRoad = [&](const Road& road, const Kind& kind) {
        const char* kindName = kind.name;
        kind.active();
        const Opened opened = Sweep(road, kind.active);
        std::string notes;
        for (const std::string& n : opened.notes)
            notes += " [" + n + "]";
        if (!opened.window) {
            if (!notes.empty() || road.docked)
                std::printf("sweep: %s (%s): no window of its own%s\n", road.name.c_str(), kindName,
                            notes.c_str());
            return;
        }
        for (const Looked& looked : opened.looked)
            report(road.name, kindName, looked, notes);
        std::fflush(stdout);
    };
    // The bars first, docked as the start left them.
    ASSERT_NE(ImageDocument(), nullptr);
    for (const Road& road : DockedBars())
        sweepRoad(road, kinds[0]);
    // The tips of the docked bars: the tool-bar buttons', then each page's of the View Settings bar
    // with the image shown as a graph (1-D) and as an image (2-D).
    {
        Looked buttons;
        buttons.caption = "the tool bars";
        buttons.tips = CheckButtonTips(buttons.faults);
        report("the pointer resting on each tool-bar button", "image", buttons, "");
        for (const Looked& page : ViewSettingsTips())
            report(page.road, "image", page, "");
        std::fflush(stdout);
    }
    for (const Kind& kind : kinds) {
        ASSERT_NE(kind.active(), nullptr) << kind.name;
        std::vector<std::string> greyed;
        for (const Road& road : Roads(taken, greyed))
            sweepRoad(road, kind);
        for (const std::string& g : greyed)
            std::printf("sweep: greyed with the %s active: %s\n", kind.name, g.c_str());
    }
    // The templates of top-level dialogs that no road opened: each wants a road of the sweep (or
    // opens only inside another window, with a device, or from a file's answer).
    for (const qz::test::DialogModule& module : qz::test::DialogModules()) {
        for (const lw::DialogTemplate* t : lw::DialogTemplates(module.instance)) {
            if ((t->style & WS_CHILD) || t->caption.empty() || captions.count(t->caption))
                continue;
            std::printf("sweep: not reached: %s dialog %s \"%s\"\n", module.name,
                        t->name.isNumber ? std::to_string(t->name.number).c_str() : t->name.text.c_str(),
                        t->caption.c_str());
        }
    }
    std::printf("sweep: %d windows looked at, %zu faults\n", windows, faults.size());
    std::fflush(stdout);
    EXPECT_GT(windows, 0);
    std::string all;
    for (const std::string& f : faults)
        all += f + "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << all;
}

} // namespace
