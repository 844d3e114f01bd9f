/*
 * Drives the running program from inside its own process: it finds and opens documents, lists menu
 * entries and bar buttons, presses and types, and answers the modal windows that come up. A
 * command is posted to the main frame and Settle then pumps messages, so its handler runs inside
 * the test's call, and timers deal with a modal window while its loop holds that call. The
 * captions awaited by WhenModal are shared with AnswerEverything, which leaves those windows
 * alone. Reports of missing hooks and escaped exceptions gather once WatchReports has run; the
 * lists only grow, so a caller compares counts from before and after a step.
 */
#include "Program.h"
#include "Typing.h"

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "AnnRect.h"
#include "IdsDoc.h"
#include "IdsDocTemplate.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "MainFrm.h"
#include "Rois.h"
#include "SchemePages.h"
#include "UiTestUtil.h"
#include "VkRecorder.h"

#include "mfc/CFrameWnd.h"
#include "mfc/CMenu.h"
#include "mfc/CWinApp.h"
#include "mfc/afxext.h"
#include "mfc/appservices.h"
#include "win32/debug.h"
#include "win32/format.h"
#include "win32/hooks.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

namespace qz::prog
{

namespace
{

// Guards both lists below. Readers get a count or a copy, so nobody holds a reference into a list
// while a handler adds to it.
std::mutex g_reportLock;
std::vector<std::string> g_missingHooks;
std::vector<std::string> g_exceptions;

// The caption as the menu holds it, ampersands included. The buffer starts zeroed, so an item
// without text gives an empty string; a caption beyond 511 characters is cut.
std::string Text(HMENU menu, int position)
{
    char text[512] = {};
    ::GetMenuStringA(menu, static_cast<UINT>(position), text, sizeof text, MF_BYPOSITION);
    return text;
}

// Makes "&File|&Open" and "File|Open" compare equal, so a caller may write a path with or without
// the mnemonics.
std::string WithoutAmpersands(const std::string& s)
{
    std::string out;
    for (char c : s)
        if (c != '&')
            out += c;
    return out;
}

// Goes depth first. A submenu gives only its caption to the paths below it, and a leaf that is no
// separator becomes one entry, such as "&File|&Open". The popup message goes out before the
// recursive call counts the items, so items a handler adds or removes there are seen correctly.
void Walk(HWND frame, HMENU menu, const std::string& prefix, std::vector<MenuEntry>& out)
{
    const int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        const std::string path = prefix.empty() ? Text(menu, i) : prefix + "|" + Text(menu, i);
        if (HMENU sub = ::GetSubMenu(menu, i)) {
            // Opened as a person opens it: the frame's update handlers set the items' states.
            ::SendMessageA(frame, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), MAKELPARAM(i, FALSE));
            Walk(frame, sub, path, out);
            continue;
        }
        const UINT state = ::GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        if (state & MF_SEPARATOR)
            continue;
        MenuEntry entry;
        entry.path = path;
        entry.id = ::GetMenuItemID(menu, i);
        entry.enabled = !(state & (MF_GRAYED | MF_DISABLED));
        entry.checked = (state & MF_CHECKED) != 0;
        out.push_back(entry);
    }
}

// Cut to 255 characters. WhenModal compares the result for equality, so a longer awaited caption
// would never match.
std::string Caption(HWND window)
{
    char text[256] = {};
    ::GetWindowTextA(window, text, sizeof text);
    return text;
}

} // namespace

// The answer that backs out of a box. The mask drops the icon and default-button bits: MB_YESNO |
// MB_ICONQUESTION is 0x24, masked 0x04, and gives IDNO.
int CancelOf(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL:
        return IDCANCEL;
    case MB_YESNO:
        return IDNO;
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    // MB_OK lands here: its single button is the one way out.
    default:
        return IDOK;
    }
}

// The captions WhenModal waits for: their windows are left to it.
std::vector<std::string>& Awaited()
{
    // Holds one entry for each wait, so a caption may stand here twice. It stays awaited until the
    // last of its waits has ended.
    static std::vector<std::string> captions;
    return captions;
}

// Message boxes are answered at once through the handler; windows that run a loop of their own are
// closed by the timer, which goes on firing inside that loop. Both record what they met in the
// owner's lists through self.
struct AnswerEverything::Private {
    AnswerEverything* self = nullptr;
    QTimer timer;
    lw::MessageBoxHandler oldBox = nullptr;
    HWND lastModal = nullptr;
    int tries = 0;
    Answer answer = kCancel;

    // Static, since the handler is a plain function with a context pointer; the context is the
    // Private handed over at registration.
    static int Box(HWND, const char* text, const char*, UINT type, void* context)
    {
        auto* d = static_cast<Private*>(context);
        d->self->boxes.push_back(text ? text : "");
        // Matters for MB_YESNOCANCEL: kNo gives IDNO where CancelOf would give IDCANCEL. For
        // MB_YESNO both come to IDNO.
        if (d->answer == kNo && ((type & MB_TYPEMASK) == MB_YESNOCANCEL || (type & MB_TYPEMASK) == MB_YESNO))
            return IDNO;
        return CancelOf(type);
    }

    // Deals with at most one window per tick, and a Qt dialog goes before the program's own modal
    // windows.
    void Tick()
    {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // The platform's own windows are no QDialog: these are the file, colour and print
            // choosers.
            if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                self->windows.push_back(dialog->windowTitle().toStdString());
                dialog->reject();
                return;
            }
        }
        HWND modals[16];
        const int n = lw::ui::ModalWindows(modals, 16);
        // Forgetting the last window here makes a later one count as new even if it gets the same
        // handle.
        if (n <= 0) {
            lastModal = nullptr;
            return;
        }
        // The last one listed is answered first. The count may exceed the array, so the index is
        // capped: n = 20 reads modals[15].
        HWND window = modals[std::min(n, 16) - 1];
        const std::vector<std::string>& awaited = Awaited();
        if (std::find(awaited.begin(), awaited.end(), Caption(window)) != awaited.end())
            return;
        // A window may need several ticks to go; it is recorded once, and its tries begin at 0.
        if (window != lastModal) {
            lastModal = window;
            tries = 0;
            self->windows.push_back(Caption(window));
        }
        // Cancel (or No, where it has one and No was asked for), then Escape, then the close of the
        // system menu.
        switch (tries++ % 3) {
        // Tries 0, 1 and 2 give the button, Escape and the close; try 3 starts again with the
        // button, until the window goes. The messages are posted, so the tick returns before the
        // window acts on them.
        case 0:
            ::PostMessageA(window, WM_COMMAND, answer == kNo && ::GetDlgItem(window, IDNO) ? IDNO : IDCANCEL,
                           0);
            break;
        case 1:
            ::PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0);
            break;
        default:
            ::PostMessageA(window, WM_CLOSE, 0, 0);
            break;
        }
    }
};

AnswerEverything::AnswerEverything(Answer answer) : d(new Private)
{
    d->self = this;
    d->answer = answer;
    // d goes along as the context, by which Box finds this object again.
    d->oldBox = lw::SetMessageBoxHandler(&Private::Box, d);
    d->timer.setInterval(30);
    QObject::connect(&d->timer, &QTimer::timeout, [this] { d->Tick(); });
    d->timer.start();
}

// The timer and the handler both use d, so they are stopped and replaced before it is deleted.
AnswerEverything::~AnswerEverything()
{
    d->timer.stop();
    lw::SetMessageBoxHandler(d->oldBox, nullptr);
    delete d;
}

namespace
{
// The waits of WhenModal that have not acted yet.
std::vector<std::pair<std::string, QTimer*>>& Pending()
{
    static std::vector<std::pair<std::string, QTimer*>> waits;
    return waits;
}

// Takes one wait out of both lists. A timer that is no longer pending is left alone, so ending a
// wait twice does no harm.
void EndWait(QTimer* timer)
{
    auto& pending = Pending();
    const auto at =
        std::find_if(pending.begin(), pending.end(), [timer](const auto& w) { return w.second == timer; });
    if (at == pending.end())
        return;
    auto& awaited = Awaited();
    // Has to come before the erase from pending, because at->first is read here. The find succeeds
    // since WhenModal adds to both lists together.
    awaited.erase(std::find(awaited.begin(), awaited.end(), at->first));
    pending.erase(at);
    timer->stop();
    // Not deleted directly: WhenModal calls this from the timer's own timeout, and a delete would
    // destroy the lambda that is still running.
    timer->deleteLater();
}
} // namespace

// Returns at once; act runs later, a single time, when a modal window with exactly this caption is
// up. Call it before the step that opens the window, as that step may not return until the window
// closes.
void WhenModal(const std::string& caption, std::function<void(HWND)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    Awaited().push_back(caption);
    Pending().emplace_back(caption, timer);
    QObject::connect(timer, &QTimer::timeout, [timer, caption, act] {
        HWND modals[16];
        const int n = lw::ui::ModalWindows(modals, 16);
        for (int i = std::min(n, 16) - 1; i >= 0; --i) {
            if (Caption(modals[i]) == caption) {
                // Ended before act runs, so messages pumped by act cannot fire this wait again.
                // From here on the caption is no longer held back by this wait, and an
                // AnswerEverything still alive may close the window if act leaves it open.
                EndWait(timer);
                act(modals[i]);
                return;
            }
        }
    });
    timer->start();
}

// For a window that may not have come. A wait that has acted is no longer pending and is not
// touched.
void ForgetWhenModal(const std::string& caption)
{
    // Collected first, because EndWait erases from Pending and would invalidate the loop over it.
    std::vector<QTimer*> timers;
    for (const auto& [awaited, timer] : Pending())
        if (awaited == caption)
            timers.push_back(timer);
    for (QTimer* timer : timers)
        EndWait(timer);
}

// Sends the press and the release directly and does not settle afterwards. The first of these that
// exists gets them: the open popup, the focus widget of the focused window, that window's own
// widget, Qt's focus widget, the main frame. With none of them nothing is sent.
void TypeKey(int qtKey, int modifiers, const std::string& text)
{
    // Where the keyboard's keys go: Qt's focus widget (a control's own Qt widget inside its window)
    // while it belongs to the window that has the focus.
    QPointer<QWidget> target = QApplication::activePopupWidget();
    QWidget* focus = QApplication::focusWidget();
    if (!target && focus && ::GetFocus() && lw::WindowOfWidget(focus) == ::GetFocus())
        target = focus;
    if (!target)
        target = lw::WidgetOfWindow(::GetFocus());
    if (!target)
        target = focus;
    if (!target && Frame())
        target = lw::WidgetOfWindow(Frame()->m_hWnd);
    if (!target)
        return;
    const auto mods = Qt::KeyboardModifiers(modifiers);
    const QString written = QString::fromStdString(text);
    QKeyEvent press(QEvent::KeyPress, qtKey, mods, written);
    QCoreApplication::sendEvent(target, &press);
    // The release goes where the press went, as the keyboard's does, even when the press moved the
    // focus.
    QKeyEvent release(QEvent::KeyRelease, qtKey, mods, written);
    // The QPointer turns null if the press destroyed the widget, and then there is nothing to
    // release.
    if (target)
        QCoreApplication::sendEvent(target, &release);
}

// The key code is that of the capital, and Shift tells the case: 'a' is sent as key 0x41 without
// Shift and 'A' as 0x41 with it. Characters without case, such as '!', go without Shift.
void TypeText(const std::string& text)
{
    for (char c : text) {
        const QChar letter = QChar::fromLatin1(c);
        TypeKey(letter.toUpper().unicode(), letter.isUpper() ? Qt::ShiftModifier : 0, std::string(1, c));
    }
}

// Drops the changes: with the flag cleared the document counts as unchanged when it closes. Take
// doc as gone afterwards, since closing may delete it.
void CloseUnsaved(CDocument* doc)
{
    if (!doc)
        return;
    doc->SetModifiedFlag(FALSE);
    doc->OnCloseDocument();
    Settle();
}

// Runs act once for each mode, from 0 to count - 1, then puts back the mode that was active.
// Returns the number of modes, or 0 without calling act when there is no view or no schemes.
long InEachColourMode(CLumwiseView* view, const std::function<void(long mode)>& act)
{
    IColorSchemeCollection* schemes = nullptr;
    if (!view || FAILED(view->get_ColorSchemes(0, &schemes)) || !schemes)
        return 0;
    LONG count = 0, active = 0;
    schemes->get_Count(&count);
    schemes->get_ActiveColorSchemeIndex(view->m_nColorSchemeViewIndex, &active);
    // Setting the index alone does not refresh an open colour scheme page, so that is done here;
    // Settle lets the change take effect before act looks.
    auto show = [&](LONG mode) {
        schemes->put_ActiveColorSchemeIndex(view->m_nColorSchemeViewIndex, mode);
        if (view->m_pColorSchemePage)
            view->m_pColorSchemePage->RefreshPage();
        Settle();
    };
    for (LONG mode = 0; mode < count; ++mode) {
        show(mode);
        act(mode);
    }
    show(active);
    // The getter handed out a counted reference, which is released once the old mode is back.
    schemes->Release();
    return count;
}

// Looked up afresh on each call, so a null result also tells a caller that the main window is
// gone.
CMainFrame* Frame()
{
    CWinApp* app = AfxGetApp();
    return app ? dynamic_cast<CMainFrame*>(app->m_pMainWnd) : nullptr;
}

bool PumpUntil(const std::function<bool()>& done, int limitMs)
{
    return lw::uitest::PumpUntil(done, limitMs);
}

// The outcome is ignored: a program that does not come to rest within 30 seconds makes a test
// slow, not stuck.
void Settle()
{
    PumpUntil(lw::uitest::Settled(), 30000);
}

// Found by its flag, not by a path. Null when the template is missing or no such document is open,
// which is how the menu walk notices that a command closed it.
CLumwiseDoc* DeviceDocument()
{
    CIdsDocTemplate* tmpl = IdsDocGetTemplate();
    POSITION pos = tmpl ? tmpl->GetFirstDocPosition() : nullptr;
    while (pos) {
        auto* doc = dynamic_cast<CLumwiseDoc*>(tmpl->GetNextDoc(pos));
        if (doc && doc->m_bDeviceDoc)
            return doc;
    }
    return nullptr;
}

// Goes from the document's first view to its MDI child; a document without a view cannot be
// activated. The result is checked after settling, because handlers that run meanwhile may
// activate another child.
bool Activate(CDocument* doc)
{
    CMainFrame* frame = Frame();
    if (!doc || !frame)
        return false;
    POSITION pos = doc->GetFirstViewPosition();
    CView* view = pos ? doc->GetNextView(pos) : nullptr;
    CFrameWnd* child = view ? view->GetParentFrame() : nullptr;
    if (!child || child == frame)
        return false;
    frame->MDIActivate(child);
    Settle();
    return frame->MDIGetActive() == child;
}

// Opens the sample only when it is not open yet, comparing paths without regard to case, and
// activates it either way. Commands chosen next therefore go to it. Null when it cannot be opened.
CLumwiseDoc* SampleDocument()
{
    CIdsDocTemplate* tmpl = IdsDocGetTemplate();
    CLumwiseDoc* found = nullptr;
    POSITION pos = tmpl ? tmpl->GetFirstDocPosition() : nullptr;
    while (pos && !found) {
        auto* doc = dynamic_cast<CLumwiseDoc*>(tmpl->GetNextDoc(pos));
        if (doc && !doc->m_bDeviceDoc && doc->GetPathName().CompareNoCase(SamplePath().c_str()) == 0)
            found = doc;
    }
    if (!found)
        found = dynamic_cast<CLumwiseDoc*>(AfxGetApp()->OpenDocumentFile(SamplePath().c_str()));
    if (found)
        Activate(found);
    return found;
}

constexpr UINT k2DView = 32922; // the 2-D display of the active view

CDocument* SpotResultDocument()
{
    CLumwiseDoc* sample = SampleDocument();
    auto* view = sample ? dynamic_cast<CLumwiseView*>(sample->m_pActiveView) : nullptr;
    if (!view)
        return nullptr;
    // Skipped while the average document of an earlier call is still there, so repeated calls
    // share one result.
    if (!sample->m_pRois || !sample->m_pRois->GetAverageDoc()) {
        Choose(k2DView);
        if (!sample->m_pRois) {
            auto* spot = new CAnnRect(view, CPoint(0, 0), 9);
            spot->SetInfo("4\t20\t6\t18\t1\t0\t1\twalk\t255");
            spot->AddToList(-1);
        }
        // Read again, since it may have been null until the annotation was added. If it still is,
        // the wait below runs out and the function returns null.
        if (CRois* rois = sample->m_pRois) {
            {
                // The inner block ends this exclusive change before averaging is switched on.
                CRoisStopDuringChange change(rois, CSemLock::eLockExclusive);
                rois->SetDimOption(4, vkCreateGraph);
            }
            rois->OnManualEnableAverage_(TRUE);
        }
    }
    CLumwiseDoc* result = nullptr;
    PumpUntil(
        [&] {
            // The document alone is not enough: Activate needs its view, so the wait goes on until
            // there is one.
            result = sample->m_pRois ? sample->m_pRois->GetAverageDoc() : nullptr;
            return result && result->GetFirstViewPosition() != nullptr;
        },
        10000);
    return Activate(result) ? result : nullptr;
}

// The pointers serve for comparison. A document closed later leaves its pointer in a saved set, so
// do not follow one taken before a command ran.
std::set<CDocument*> OpenDocuments()
{
    std::set<CDocument*> docs;
    CWinApp* app = AfxGetApp();
    POSITION t = app->GetFirstDocTemplatePosition();
    while (t) {
        CDocTemplate* tmpl = app->GetNextDocTemplate(t);
        POSITION d = tmpl->GetFirstDocPosition();
        while (d)
            docs.insert(tmpl->GetNextDoc(d));
    }
    return docs;
}

// Undoes what a command left behind, in order: previews, then documents not in before, then a
// running recording and the tool switches. The menu is read after the closing, so its states fit
// the windows that remain.
void RestoreAfter(const std::set<CDocument*>& before, CDocument* (*active)())
{
    constexpr UINT kStopRecording = 31845;
    const std::set<UINT> switches = {ID_HIDE_ALL, ID_FREEZE_TOOLS, ID_FREEZE_WINDOWS};
    // Lives to the end of the function, so questions that come up while closing are answered with
    // No where they offer it.
    AnswerEverything answers(AnswerEverything::kNo);
    // A print preview is a window of its own beside the view: closed as a person closes it.
    for (CDocument* doc : OpenDocuments()) {
        POSITION v = doc->GetFirstViewPosition();
        while (v)
            if (HWND preview = lw::PrintPreviewWindowOf(doc->GetNextView(v)))
                ::SendMessageA(preview, WM_CLOSE, 0, 0);
    }
    // One at a time, the list read again after each: a document closes its transmitted-light
    // partner with it.
    std::set<CDocument*> closedOnce;
    // Each pass closes one document and starts over with a fresh list. closedOnce ends the loop
    // even if a document survives its close, and the device document is spared although it may be
    // new.
    for (bool closed = true; closed;) {
        closed = false;
        for (CDocument* doc : OpenDocuments()) {
            auto* image = dynamic_cast<CLumwiseDoc*>(doc);
            if (!before.count(doc) && !closedOnce.count(doc) && !(image && image->m_bDeviceDoc)) {
                closedOnce.insert(doc);
                doc->SetModifiedFlag(FALSE);
                doc->OnCloseDocument();
                closed = true;
                break;
            }
        }
    }
    Settle();
    // A recording that a command started ends as a person ends it.
    // So do the switches of the tools (hide all bars, freeze), which would grey what follows.
    for (const MenuEntry& e : MenuEntries()) {
        // Choosing a switch toggles it, so one is chosen only while checked; an unchecked one
        // would be turned on.
        if ((e.id == kStopRecording && e.enabled) || (switches.count(e.id) && e.checked))
            Choose(e.id);
    }
    // The active function may open its document again if the command closed it.
    if (CDocument* doc = active ? active() : nullptr)
        Activate(doc);
}

bool LeftAloneByWalks(UINT id)
{
    constexpr UINT kExit = 57665;           // ends the program
    constexpr UINT kFirstMdiChild = 0xFF00; // the Window menu's list of open windows
    return id == kExit || id >= kFirstMdiChild;
}

// Clicks the middle of the first menu title and tells whether a popup came up. The popup is closed
// again, as TypeKey would otherwise send later keys to it. The main window must exist.
bool MenuOpensOnClick()
{
    QMenuBar* bar = lw::MenuBarOfWindow(Frame()->m_hWnd);
    if (!bar || bar->actions().isEmpty())
        return false;
    const QPoint at = bar->actionGeometry(bar->actions()[0]).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, bar->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, bar->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &release);
    QWidget* popup = QApplication::activePopupWidget();
    if (popup)
        popup->close();
    return popup != nullptr;
}

// Settles first, so commands still in the queue take effect before the states are read. The list
// is a snapshot and goes stale with the next command.
std::vector<MenuEntry> MenuEntries()
{
    std::vector<MenuEntry> out;
    CMainFrame* frame = Frame();
    if (!frame)
        return out;
    Settle();
    Walk(frame->m_hWnd, ::GetMenu(frame->m_hWnd), "", out);
    return out;
}

// Walks the whole menu again, so the state is current. With equal paths the first wins; entry may
// be null when only the presence matters, and it is left untouched when nothing matches.
bool FindMenuEntry(const std::string& path, MenuEntry* entry)
{
    const std::string wanted = WithoutAmpersands(path);
    for (const MenuEntry& e : MenuEntries()) {
        if (WithoutAmpersands(e.path) == wanted) {
            if (entry)
                *entry = e;
            return true;
        }
    }
    return false;
}

std::vector<BarButton> BarButtons()
{
    std::vector<BarButton> out;
    CMainFrame* frame = Frame();
    if (!frame)
        return out;
    // The message MFC sends when idle to update bars; sent here so that the enabled states read
    // below are current.
    frame->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    CWnd::SendMessageToDescendants(frame->m_hWnd, WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
    POSITION pos = frame->m_listControlBars.GetHeadPosition();
    while (pos) {
        auto* bar = dynamic_cast<CToolBar*>(static_cast<CControlBar*>(frame->m_listControlBars.GetNext(pos)));
        if (!bar || !bar->m_hWnd || !bar->IsWindowVisible())
            continue;
        bar->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
        for (int i = 0; i < bar->GetCount(); ++i) {
            const UINT id = bar->GetItemID(i);
            // Separators have nothing to press.
            if (id == 0 || (bar->GetButtonStyle(i) & TBBS_SEPARATOR))
                continue;
            BarButton button;
            button.bar = Caption(bar->m_hWnd);
            button.barWindow = bar->m_hWnd;
            button.id = id;
            button.enabled = (bar->SendMessage(TB_GETSTATE, id, 0) & TBSTATE_ENABLED) != 0;
            out.push_back(button);
        }
    }
    return out;
}

// Sends the mouse messages to the bar itself, so its own button handling runs and not just the
// command. The permanent lookup finds no bar for a window that has gone, and then nothing is
// pressed.
void Press(const BarButton& button)
{
    auto* bar = dynamic_cast<CToolBar*>(CWnd::FromHandlePermanent(button.barWindow));
    if (!bar)
        return;
    CRect r;
    // GetItemRect takes a position, not a command id, hence the conversion.
    bar->GetItemRect(bar->CommandToIndex(button.id), &r);
    const CPoint c = r.CenterPoint();
    bar->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.x, c.y));
    bar->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(c.x, c.y));
    Settle();
}

// EnumChildWindows goes through the deeper levels by itself. The callback cannot capture, so the
// list travels in the LPARAM.
std::vector<HWND> Descendants(HWND window)
{
    std::vector<HWND> all;
    ::EnumChildWindows(
        window,
        [](HWND child, LPARAM list) {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&all));
    return all;
}

void Click(HWND window, POINT at)
{
    QWidget* widget = lw::WidgetOfWindow(window);
    if (!widget)
        return;
    const QPointF where(at.x, at.y);
    // The release is queued before the press is sent, because a press handler may run a loop that
    // ends only with the release; sent afterwards, it would never get there. If there is no such
    // loop, Settle delivers it. Qt deletes a posted event, so this one is allocated, while the
    // press can live on the stack.
    QCoreApplication::postEvent(widget,
                                new QMouseEvent(QEvent::MouseButtonRelease, where, widget->mapToGlobal(where),
                                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    QMouseEvent press(QEvent::MouseButtonPress, where, widget->mapToGlobal(where), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    Settle();
}

void Type(int key, bool alt)
{
    const Qt::KeyboardModifiers modifiers = alt ? Qt::AltModifier : Qt::NoModifier;
    // Each event goes where the keyboard is then: a press may close the window that had it.
    auto send = [](QEvent::Type type, int k, Qt::KeyboardModifiers m) {
        QWidget* widget = lw::WidgetOfWindow(::GetFocus());
        if (!widget && Frame())
            widget = lw::WidgetOfWindow(Frame()->m_hWnd);
        if (!widget)
            return;
        QKeyEvent event(type, k, m);
        QCoreApplication::sendEvent(widget, &event);
    };
    // With alt the order is Alt down, key down, key up, Alt up, as on a keyboard.
    if (alt)
        send(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    send(QEvent::KeyPress, key, modifiers);
    send(QEvent::KeyRelease, key, modifiers);
    if (alt)
        send(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    Settle();
}

// Posted, not sent, so the handler runs from Settle's pumping. Nothing here checks that the entry
// is enabled; callers that care look at the menu first.
void Choose(UINT id)
{
    if (CMainFrame* frame = Frame())
        frame->PostMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
    Settle();
}

int MissingHookReportCount()
{
    std::lock_guard<std::mutex> g(g_reportLock);
    return static_cast<int>(g_missingHooks.size());
}

int EscapedExceptionCount()
{
    std::lock_guard<std::mutex> g(g_reportLock);
    return static_cast<int>(g_exceptions.size());
}

std::vector<std::string> RecordedSince(LONG first)
{
    std::vector<std::string> lines;
    LONG count = 0;
    if (!g_pRecorder || FAILED(g_pRecorder->GetLineCount(&count)))
        return lines;
    for (LONG i = first; i < count; ++i) {
        BSTR line = nullptr;
        if (SUCCEEDED(g_pRecorder->GetLine(i, &line)) && line)
            lines.push_back(lw::Utf16ToUtf8(line, SysStringLen(line)));
        // The string belongs to the caller. SysFreeString accepts null, so this also holds after a
        // failed read.
        SysFreeString(line);
    }
    return lines;
}

std::vector<std::string> EscapedExceptions()
{
    std::lock_guard<std::mutex> g(g_reportLock);
    return g_exceptions;
}

// Called by the test program's application once the program has started.
void WatchReports()
{
    lw::SetMissingHookHandler(
        [](const char* name, void*) {
            std::lock_guard<std::mutex> g(g_reportLock);
            g_missingHooks.push_back(name ? name : "");
        },
        nullptr);
    // Static, because a lambda used as a plain function cannot capture. It keeps the program's own
    // handler, which still gets each exception. Call WatchReports once: a second call would store
    // this lambda here and have it call itself.
    static lw::ui::DispatchExceptionHandler s_program = nullptr;
    s_program = lw::ui::SetDispatchExceptionHandler([](const MSG& msg, const char* what) {
        {
            // The lock ends with this block, before the program's handler runs. The mutex is not
            // recursive, so a report raised in there would otherwise deadlock.
            std::lock_guard<std::mutex> g(g_reportLock);
            g_exceptions.push_back(what ? what : "");
        }
        if (s_program)
            s_program(msg, what);
    });
}

} // namespace qz::prog
