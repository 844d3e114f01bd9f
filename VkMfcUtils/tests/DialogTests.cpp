// Dialog bases: the dialog font, the prompt dialog and the save question on it, the choice dialog,
// the recorded modal run, the Enter and Escape rules, tool tips of a dialog's controls, data
// exchange from a worker thread, the focus walker.

#include "PumpUntil.h"
#include "VkDialog.h"
#include "VkProfile.h"
#include "VkRecorder.h"

#include "mfc/CWinApp.h"
#include "mfc/appservices.h"
#include "mfc/commctrl.h"
#include "mfc/qt_bridge.h"
#include "res/resources.h"
#include "win32/module.h"

#include "../res/resource.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace
{

// Stand-ins for the standard controls where the window layer has none yet.
LRESULT StandIn(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_GETDLGCODE) {
        char cls[16];
        GetClassNameA(h, cls, sizeof cls);
        if (std::string(cls) == "Edit")
            return DLGC_WANTCHARS | DLGC_HASSETSEL |
                   ((GetWindowLongA(h, GWL_STYLE) & 4) ? DLGC_WANTALLKEYS : 0);
        if (std::string(cls) == "Static")
            return DLGC_STATIC;
        // The low four style bits hold the button type. Type 1 is the default push button, so the
        // OK button of SmallTemplate (style | 1) reports itself as default and Cancel does not.
        return DLGC_BUTTON |
               ((GetWindowLongA(h, GWL_STYLE) & 0xF) == 1 ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    }
    return DefWindowProcA(h, m, w, l);
}

// Fills in whichever of the three classes is not registered yet. It can run before every test,
// because a class registered by an earlier call is found by GetClassInfoA and skipped, as a real
// control class would be.
void StandInControls()
{
    for (const char* name : {"Edit", "Static", "Button"}) {
        WNDCLASSA existing{};
        if (GetClassInfoA(nullptr, name, &existing))
            continue;
        WNDCLASSA wc{};
        wc.lpfnWndProc = StandIn;
        wc.lpszClassName = name;
        RegisterClassA(&wc);
    }
}

using lw::uitest::PumpUntil;

// Runs f once the modal dialog with the title is up (from inside its loop).
void WhenShown(const char* title, std::function<void(HWND)> f)
{
    // Call this before DoModal, which blocks: the zero timer fires only once an event loop runs.
    // The title is copied because the lambda runs after this function has returned. The callback
    // has to end the dialog itself, or DoModal does not come back.
    std::string t = title;
    QTimer::singleShot(0, [t, f] {
        HWND dlg = nullptr;
        // The predicate stores the handle it finds, so dlg is valid as soon as the wait ends.
        // "#32770" is the window class of dialogs, which keeps other windows with the same title
        // out.
        PumpUntil([&] { return (dlg = FindWindowA("#32770", t.c_str())) != nullptr; });
        f(dlg);
    });
}

std::string ItemText(HWND dlg, int id)
{
    // The zeroed buffer yields an empty string when nothing is written, and text longer than 255
    // characters arrives cut off.
    char text[256] = {};
    GetDlgItemTextA(dlg, id, text, sizeof text);
    return text;
}

class DialogBases : public ::testing::Test
{
  protected:
    void SetUp() override { StandInControls(); }
};

// Builds the template in memory, so these tests need no resource. The edit always has id 100; the
// buttons are optional because the Enter and Escape rules depend on whether they exist.
lw::DialogTemplate SmallTemplate(bool withButtons, bool multiLineEdit = false)
{
    lw::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
    t.caption = "Small";
    t.cx = 120;
    t.cy = 60;
    lw::DialogControl edit;
    edit.id = 100;
    edit.className = "Edit";
    // Style 0x4 is ES_MULTILINE. StandIn answers such an edit with DLGC_WANTALLKEYS, which is what
    // sets the Escape tests with a multi-line field apart.
    edit.style = WS_VISIBLE | WS_TABSTOP | (multiLineEdit ? 0x4 : 0);
    edit.x = 5;
    edit.y = 5;
    edit.cx = 100;
    edit.cy = 14;
    t.controls.push_back(edit);
    if (withButtons) {
        // Copied from the edit, so whatever is not reassigned carries over: OK keeps x 5 and
        // height 14, and Cancel, copied from OK in turn, keeps the Button class, y 30 and width
        // 40.
        lw::DialogControl ok = edit;
        ok.id = IDOK;
        ok.className = "Button";
        ok.text = "OK";
        ok.style = WS_VISIBLE | WS_TABSTOP | 1;
        ok.y = 30;
        ok.cx = 40;
        t.controls.push_back(ok);
        lw::DialogControl cancel = ok;
        cancel.id = IDCANCEL;
        cancel.text = "Cancel";
        cancel.style = WS_VISIBLE | WS_TABSTOP;
        cancel.x = 60;
        t.controls.push_back(cancel);
    }
    return t;
}

// A dialog that reports on itself: how often data was exchanged, how deep the recorder counted
// modal runs during initialisation, and a hook for acting from inside OnInitDialog.
class CProbeDialog : public CLwDialog
{
  public:
    explicit CProbeDialog(const lw::DialogTemplate& t) : CLwDialog(nullptr) { InitModalIndirect(&t); }
    std::function<void(CProbeDialog&)> onInit;
    // Stays at -1 when no recorder is set, which differs from a depth of 0 reported by a recorder.
    LONG depthInInit = -1;
    int exchanges = 0;
    CString text;
    void DoDataExchange(CDataExchange* pDX) override
    {
        // Counts exchanges in both directions, before any text moves. Tests compare this number to
        // learn whether the controls were read or written at all.
        ++exchanges;
        DDX_Text(pDX, 100, text);
    }
    BOOL OnInitDialog() override
    {
        // The base class goes first, so the controls exist and the initial exchange is done when
        // the hook runs. Hooks that end the dialog post their message, and it is handled once the
        // modal loop is running.
        CLwDialog::OnInitDialog();
        if (g_pRecorder)
            g_pRecorder->GetModalDepth(&depthInInit);
        if (onInit)
            onInit(*this);
        return TRUE;
    }
};

TEST_F(DialogBases, TheDialogFontReplacesOnlyAnotherFont)
{
    CString face;
    WORD size = 0;
    EXPECT_TRUE(VkGetDialogFont(face, size));
    EXPECT_EQ(std::string(face), "MS Shell Dlg");
    EXPECT_EQ(size, 8);
    // The setter refuses, and the expectations below still find the face and size read above.
    EXPECT_FALSE(VkSetDialogFont("Arial", 12));

    lw::DialogTemplate none = SmallTemplate(false);
    // The result is a new template that the caller owns, hence the unique_ptr. A null result means
    // the template already had the right font and nothing was allocated.
    std::unique_ptr<DLGTEMPLATE> copy(VkChangeDialogFont(&none));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->fontName, "MS Shell Dlg");
    EXPECT_EQ(copy->fontSize, 8);
    EXPECT_TRUE(copy->style & DS_SETFONT);
    EXPECT_EQ(copy->controls.size(), none.controls.size());
    EXPECT_EQ(VkChangeDialogFont(copy.get()), nullptr); // already the system's font
    copy->fontName = "ms shell dlg";
    std::unique_ptr<DLGTEMPLATE> again(VkChangeDialogFont(copy.get()));
    EXPECT_TRUE(again); // faces compare with case

    // The same template without a font gets size 16 from this function, against 8 from
    // VkChangeDialogFont above.
    std::unique_ptr<DLGTEMPLATE> fixed(LwChangeDialogFont(&none));
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->fontSize, 16);
}

TEST_F(DialogBases, APromptWithoutPresetTextShowsNoField)
{
    CGetString dlg;
    dlg.m_strPrompt = "Continue?";
    // Starts as the opposite of the expected value, so the check fails if the callback never
    // looked at the field.
    bool editVisible = true;
    std::string prompt, title;
    WhenShown("Qz-K7", [&](HWND h) {
        editVisible = IsWindowVisible(GetDlgItem(h, 1069));
        prompt = ItemText(h, 1072);
        char t[64];
        GetWindowTextA(h, t, sizeof t);
        title = t;
        // Posted, not sent: the callback finishes reading the controls before the modal loop
        // handles the button and takes the window down.
        PostMessageA(h, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_FALSE(editVisible);
    EXPECT_EQ(prompt, "Continue?");
    EXPECT_EQ(title, "Qz-K7");

    // The second run presets a text. That makes the edit field visible, and after OK the member
    // holds what was typed in place of "old".
    CGetString named;
    named.m_strPrompt = "Name:";
    named.m_strText = "old";
    named.m_strTitle = "Rename";
    WhenShown("Rename", [&](HWND h) {
        editVisible = IsWindowVisible(GetDlgItem(h, 1069));
        EXPECT_EQ(ItemText(h, 1069), "old");
        SetDlgItemTextA(h, 1069, "new");
        PostMessageA(h, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(named.DoModal(), IDOK);
    EXPECT_TRUE(editVisible);
    EXPECT_EQ(std::string(named.m_strText), "new");
}

TEST_F(DialogBases, AChoiceDialogShowsTheCallersItemsAndKeepsThePick)
{
    const char* const texts[] = {"Nearest", "Bilinear", "Bicubic"};
    // Both ways of closing are tried with a fresh dialog each, because the selection has to
    // survive Cancel as well as OK.
    for (int answer : {IDOK, IDCANCEL}) {
        CGetCombo dlg;
        dlg.m_strPrompt = "Interpolation:";
        dlg.m_strTitle = "Zoom";
        dlg.m_Combo.Init(texts, 3, static_cast<const DWORD*>(nullptr), 0);
        std::string prompt, shown;
        LRESULT count = -1;
        WhenShown("Zoom", [&](HWND h) {
            prompt = ItemText(h, 1072);
            HWND combo = GetDlgItem(h, 1326);
            count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
            char cls[16] = {};
            GetClassNameA(combo, cls, sizeof cls);
            shown = cls;
            SendMessageA(combo, CB_SETCURSEL, 2, 0);
            // CB_SETCURSEL changes the selection without notifying the parent, so the test sends
            // the notification that a user's pick would have caused.
            SendMessageA(h, WM_COMMAND, MAKEWPARAM(1326, CBN_SELENDOK), reinterpret_cast<LPARAM>(combo));
            PostMessageA(h, WM_COMMAND, static_cast<WPARAM>(answer), 0);
        });
        EXPECT_EQ(dlg.DoModal(), answer);
        EXPECT_EQ(prompt, "Interpolation:");
        EXPECT_EQ(shown, "ComboBox");
        EXPECT_EQ(count, 3);
        // The pick is the combo box's own, whichever button ended the run.
        EXPECT_EQ(dlg.m_Combo.GetCurSel(), 2);
        EXPECT_EQ(std::string(dlg.m_Combo.GetCurString()), "Bicubic");
    }
}

TEST_F(DialogBases, AChoiceDialogShowsThePresetAndThePickInItsClosedField)
{
    const char* const texts[] = {"Nearest", "Bilinear", "Bicubic"};
    CGetCombo dlg;
    dlg.m_strPrompt = "Interpolation:";
    dlg.m_strTitle = "Zoom";
    for (int i = 0; i < 3; ++i)
        dlg.m_Combo.AddString(texts[i], static_cast<DWORD_PTR>(i));
    // The selection is made before any window exists. The dialog has to carry it over to the combo
    // box it creates, which CB_GETCURSEL checks below.
    dlg.m_Combo.SetCurSel(1);
    int presetInk = -1, pickInk = -1;
    LRESULT preset = -1;
    // The pixels of the closed field, left of its drop button, that stand out from its background.
    auto ink = [](HWND combo) {
        // Without a widget the count is -1, which also fails the "greater than 20" checks, so a
        // missing widget cannot pass as an empty field.
        QWidget* widget = lw::WidgetOfWindow(combo);
        if (!widget)
            return -1;
        const QImage image = widget->grab().toImage();
        // Takes the background from the middle of the field near its top edge. The loops leave out
        // a 4 pixel border and a strip on the right as wide as the field is high, where the drop
        // button sits: for 100 by 20 they cover x 4 to 79 and y 4 to 15.
        const int background = qGray(image.pixel(image.width() / 2, 4));
        int marked = 0;
        for (int y = 4; y < image.height() - 4; ++y)
            for (int x = 4; x < image.width() - image.height(); ++x)
                if (std::abs(qGray(image.pixel(x, y)) - background) > 100)
                    ++marked;
        return marked;
    };
    WhenShown("Zoom", [&](HWND h) {
        HWND combo = GetDlgItem(h, 1326);
        preset = SendMessageA(combo, CB_GETCURSEL, 0, 0);
        presetInk = ink(combo);
        SendMessageA(combo, CB_SETCURSEL, 2, 0);
        // Measured again after the selection changed, so a field that loses its text on a new pick
        // is caught as well.
        pickInk = ink(combo);
        lw::ui::SaveWindowPng(h, (lw::GetProgramFolder() + "/choice_dialog.png").c_str());
        PostMessageA(h, WM_COMMAND, IDCANCEL, 0);
    });
    dlg.DoModal();
    EXPECT_EQ(preset, 1);
    EXPECT_GT(presetInk, 20) << "the preset's text shows in the closed field";
    EXPECT_GT(pickInk, 20) << "the picked item's text shows in the closed field";
}

TEST_F(DialogBases, TheSaveQuestionAsksThroughThePromptDialog)
{
    std::string prompt;
    WhenShown("Qz-K7", [&](HWND h) {
        prompt = ItemText(h, 1072);
        PostMessageA(h, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_FALSE(AskSaveChangedSettings("Camera", nullptr));
    EXPECT_EQ(prompt, "You changed the settings for Camera.\nDo you want to save the modifications ?");
    WhenShown("Qz-K7", [&](HWND h) { PostMessageA(h, WM_COMMAND, IDOK, 0); });
    EXPECT_TRUE(AskSaveChangedSettings("Camera", nullptr));
    // With this flag set the question is answered with yes without asking. It is a global, so it
    // is put back to 0 below; otherwise later questions in the same process would skip their
    // dialog.
    g_bSaveAllChangedSettings = 1;
    EXPECT_TRUE(AskSaveChangedSettings("Camera", nullptr)); // no window: nothing pending would answer
    g_bSaveAllChangedSettings = 0;
}

// The library's module is current while its dialog is made and runs; the caller's comes back, so
// the caller's next plain dialog is made from the caller's own template.
TEST_F(DialogBases, ADialogsRunAndCreationPutTheCallersResourceModuleBack)
{
    // Any module other than the library's own will do as the caller. Taking the one that holds
    // GetLastError gives a real handle that can be told apart from UtilityModule().
    const HINSTANCE caller = lw::GetModuleOfAddress(reinterpret_cast<const void*>(&GetLastError));
    ASSERT_NE(caller, nullptr);
    AfxSetResourceHandle(caller);
    CGetString prompt;
    prompt.m_strTitle = "Module";
    HINSTANCE whileShown = nullptr;
    WhenShown("Module", [&](HWND h) {
        whileShown = lw::GetCurrentResourceModule();
        PostMessageA(h, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(prompt.DoModal(), IDCANCEL);
    EXPECT_EQ(whileShown, lw::UtilityModule());
    EXPECT_EQ(lw::GetCurrentResourceModule(), caller) << "after the modal run";

    // A modeless dialog has no run to wait for, so the module must already be back when Create
    // returns, while the window still exists.
    CLwDialog modeless(lw::UtilityModule(), IDD_GETSTRING);
    ASSERT_TRUE(modeless.Create(IDD_GETSTRING));
    EXPECT_EQ(lw::GetCurrentResourceModule(), caller) << "after the creation";
    modeless.DestroyWindow();
    AfxSetResourceHandle(nullptr);
}

TEST_F(DialogBases, AModalRunWhileRecordingIsBracketedForTheRecorder)
{
    CComPtr<IRecorder> recorder;
    ASSERT_EQ(VkCreateRecorder(&recorder), S_OK);
    // The library reports modal runs to this global recorder. The local pointer keeps its own
    // reference, so the depth can still be asked for after each run.
    g_pRecorder = recorder;
    lw::DialogTemplate t = SmallTemplate(true);
    for (LONG recording : {1, 0}) {
        recorder->SetRecordingState(recording);
        CProbeDialog dlg(t);
        dlg.onInit = [](CProbeDialog& d) { d.PostMessage(WM_COMMAND, IDOK); };
        EXPECT_EQ(dlg.DoModal(), IDOK);
        // The state doubles as the expected depth: while recording (1) the dialog sees itself one
        // level deep, otherwise (0) no level is counted. After either run the depth has to be back
        // at 0.
        EXPECT_EQ(dlg.depthInInit, recording);
        LONG depth = -1;
        recorder->GetModalDepth(&depth);
        EXPECT_EQ(depth, 0);
    }
    g_pRecorder.Release();
    // Without any recorder the modal run still has to work and return its result.
    CProbeDialog dlg(t);
    dlg.onInit = [](CProbeDialog& d) { d.PostMessage(WM_COMMAND, IDCANCEL); };
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(DialogBases, EnterAndEscapeDoNothingWithoutButtonsBeforeTheMainWindow)
{
    lw::DialogTemplate bare = SmallTemplate(false);
    CProbeDialog dlg(bare);
    ASSERT_TRUE(dlg.CreateIndirect(&bare));
    // A precondition of this test: with a main window present, Escape would take the other path,
    // tested in the next test.
    ASSERT_FALSE(AfxGetMainWnd());
    // No message loop runs here, so the key message is built by hand and given straight to
    // PreTranslateMessage. TRUE means the dialog consumed the key and it is not dispatched
    // further.
    MSG enter{dlg.GetDlgItem(100)->m_hWnd, WM_KEYDOWN, VK_RETURN, 1, 0, {0, 0}};
    EXPECT_TRUE(dlg.PreTranslateMessage(&enter));
    MSG escape = enter;
    escape.wParam = VK_ESCAPE;
    EXPECT_TRUE(dlg.PreTranslateMessage(&escape));
    EXPECT_TRUE(dlg.IsWindowVisible());
    EXPECT_EQ(dlg.exchanges, 1); // only the initial one: OnOK did not read the controls
    dlg.DestroyWindow();
}

// An application object gives AfxGetMainWnd something to look in. Tests create it locally and set
// m_pMainWnd themselves.
class CTestApp : public CWinApp
{
  public:
    CTestApp() : CWinApp("QzDialogTests") {}
};

TEST_F(DialogBases, EscapeGoesToTheMainWindowOrCancelsFromAMultiLineEdit)
{
    CTestApp app;
    CWnd main;
    ASSERT_TRUE(main.CreateEx(0, nullptr, "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                              nullptr));
    app.m_pMainWnd = &main;

    // Modeless, the main window enabled: Escape gives the focus back and the dialog stays.
    lw::DialogTemplate t = SmallTemplate(true, true);
    CProbeDialog modeless(t);
    ASSERT_TRUE(modeless.CreateIndirect(&t));
    modeless.ShowWindow(SW_SHOW);
    // The focus starts in the edit, so finding it on the main window afterwards proves that Escape
    // moved it.
    modeless.GetDlgItem(100)->SetFocus();
    MSG escape{modeless.GetDlgItem(100)->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 1, 0, {0, 0}};
    EXPECT_TRUE(modeless.PreTranslateMessage(&escape));
    EXPECT_EQ(GetFocus(), main.m_hWnd);
    EXPECT_TRUE(modeless.IsWindowVisible());
    modeless.DestroyWindow();

    // Modal (the main window disabled): Escape in the multi-line edit cancels ...
    CProbeDialog modal(t);
    // Posted from OnInitDialog, the key waits in the queue until the modal loop fetches it, so it
    // takes the normal path through PreTranslateMessage.
    modal.onInit = [](CProbeDialog& d) { d.GetDlgItem(100)->PostMessage(WM_KEYDOWN, VK_ESCAPE, 1); };
    EXPECT_EQ(modal.DoModal(), IDCANCEL);
    EXPECT_TRUE(main.IsWindowEnabled());

    // ... unless its Cancel button is disabled.
    CProbeDialog stays(t);
    stays.onInit = [](CProbeDialog& d) {
        d.GetDlgItem(IDCANCEL)->EnableWindow(FALSE);
        d.GetDlgItem(100)->PostMessage(WM_KEYDOWN, VK_ESCAPE, 1);
        d.PostMessage(CLwDialog::kUpdateDataMessage, FALSE); // queued after the key: then the run ends
    };
    bool exchanged = false;
    QTimer::singleShot(0, [&] {
        // The first exchange comes from initialisation, the second from the message posted after
        // the key. Once the count reaches 2, Escape has therefore been handled, and it is time to
        // end the run.
        PumpUntil([&] { return stays.exchanges >= 2; });
        exchanged = true;
        stays.EndDialog(55);
    });
    // The run returns 55 only if Escape left it open; a cancelled run would have returned
    // IDCANCEL.
    EXPECT_EQ(stays.DoModal(), 55);
    EXPECT_TRUE(exchanged);

    // Cleared before the window goes, so the application does not keep a pointer to a destroyed
    // main window.
    app.m_pMainWnd = nullptr;
    main.DestroyWindow();
}

// The main window answers tool-tip requests with the control's id, as the main frame does.
class CTipsMainWnd : public CWnd
{
  public:
    HINSTANCE moduleWhenAsked = nullptr;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override
    {
        // The notification header is the first member of the structure, so reading hdr.code is
        // valid for other notifications too. The remaining fields are touched only after the code
        // has matched.
        auto* info = reinterpret_cast<NMTTDISPINFOA*>(lParam);
        if (info->hdr.code != TTN_NEEDTEXTA)
            return CWnd::OnNotify(wParam, lParam, pResult);
        moduleWhenAsked = AfxGetResourceHandle();
        // With TTF_IDISHWND the id field holds the control's window handle, which is turned back
        // into a control id. For the OK button this gives 1 and the text "Tip 1".
        UINT_PTR id = info->hdr.idFrom;
        if (info->uFlags & TTF_IDISHWND)
            id = static_cast<UINT_PTR>(::GetDlgCtrlID(reinterpret_cast<HWND>(id)));
        std::snprintf(info->szText, sizeof info->szText, "Tip %u", static_cast<unsigned>(id));
        info->lpszText = info->szText;
        *pResult = 1;
        return TRUE;
    }
};

// Sends the widget a mouse move at a client position, without moving the real pointer. The
// widget's coordinates start at the window's corner, so the offset of the client area is added:
// with the window at 100 and its client area at 103, x 5 becomes 8.
void MouseMove(HWND hwnd, int x, int y)
{
    QWidget* w = lw::WidgetOfWindow(hwnd);
    RECT wr{};
    GetWindowRect(hwnd, &wr);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    QPoint local(x + origin.x - wr.left, y + origin.y - wr.top);
    QMouseEvent e(QEvent::MouseMove, QPointF(local), QPointF(w->mapToGlobal(local)), Qt::NoButton,
                  Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// Finds the first visible tool tip window of this thread, or null. The callback captures nothing,
// so the result travels through the LPARAM, and returning FALSE stops the search.
HWND VisibleToolTip()
{
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND h, LPARAM p) -> BOOL {
            char cls[32] = {};
            GetClassNameA(h, cls, sizeof cls);
            if (std::string(cls) == "tooltips_class32" && IsWindowVisible(h)) {
                *reinterpret_cast<HWND*>(p) = h;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

TEST_F(DialogBases, AControlOfADialogShowsTheTipTheMainWindowGives)
{
    CTestApp app;
    CTipsMainWnd main;
    ASSERT_TRUE(main.CreateEx(0, nullptr, "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                              nullptr));
    app.m_pMainWnd = &main;
    AfxSetResourceHandle(nullptr);

    CLwDialog dlg(lw::UtilityModule(), IDD_GETSTRING);
    ASSERT_TRUE(dlg.Create(IDD_GETSTRING));
    EXPECT_TRUE(dlg.m_nFlags & WF_TOOLTIPS);
    dlg.ShowWindow(SW_SHOW);
    HWND ok = ::GetDlgItem(dlg.m_hWnd, IDOK);
    ASSERT_TRUE(ok);
    // Cleared again after the creation, so a library module seen during the tip request was made
    // current for that request and is not left over from Create.
    AfxSetResourceHandle(nullptr);
    MouseMove(ok, 5, 5);
    // The tip does not have to appear at once, so messages are pumped until it is visible.
    PumpUntil([] { return VisibleToolTip() != nullptr; });
    HWND tip = VisibleToolTip();
    ASSERT_TRUE(tip) << "resting on OK shows a tip";
    EXPECT_EQ(main.moduleWhenAsked, lw::UtilityModule()) << "the dialog's module is current when it asks";
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ASSERT_TRUE(SendMessageA(tip, TTM_GETCURRENTTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
    EXPECT_EQ(ti.uId, reinterpret_cast<UINT_PTR>(ok));
    char text[80] = {};
    // The caller supplies the buffer for the text, and its size goes in wParam.
    ti.lpszText = text;
    SendMessageA(tip, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&ti));
    EXPECT_STREQ(text, "Tip 1");

    // A press takes it away; off the tools nothing shows.
    MSG press{ok, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5), 0, {0, 0}};
    // The dialog sees mouse messages in PreTranslateMessage before they are dispatched, so calling
    // it directly is enough to dismiss the tip.
    dlg.PreTranslateMessage(&press);
    EXPECT_FALSE(IsWindowVisible(tip));

    dlg.DestroyWindow();
    EXPECT_FALSE(IsWindow(tip)) << "the tip goes with the window that made it";
    app.m_pMainWnd = nullptr;
    main.DestroyWindow();
}

TEST_F(DialogBases, UpdateDataFromAWorkerThreadHappensLaterOnTheWindowsThread)
{
    lw::DialogTemplate t = SmallTemplate(true);
    CProbeDialog dlg(t);
    ASSERT_TRUE(dlg.CreateIndirect(&t));
    dlg.SetDlgItemText(100, "typed");
    int before = dlg.exchanges;
    std::atomic<int> answer{-1};
    std::thread worker([&] { answer = dlg.UpdateData(TRUE); });
    // The join blocks the GUI thread, which handles no messages meanwhile. UpdateData therefore
    // has to return on the worker without waiting for the window's thread, or the test would hang
    // here.
    worker.join();
    EXPECT_EQ(answer.load(), TRUE);
    EXPECT_EQ(dlg.exchanges, before); // nothing read yet
    PumpUntil([&] { return dlg.exchanges > before; });
    EXPECT_EQ(std::string(dlg.text), "typed");
    dlg.DestroyWindow();
    EXPECT_TRUE(dlg.UpdateData(TRUE)); // no window: TRUE at once
}

TEST_F(DialogBases, TheFocusWalkerWrapsIntoTheFirstChildDialog)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "walk", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                nullptr));
    auto child = [&](int id, int y) {
        return CreateWindowExA(WS_EX_CONTROLPARENT, "Static", "", WS_CHILD | WS_VISIBLE, 0, y, 300, 50,
                               parent.m_hWnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr,
                               nullptr);
    };
    auto stop = [&](HWND p, int id) {
        return CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 50, 20, p,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    };
    // Two child panes hold the tab stops: a and b in the first, c in the second. The walk forward
    // is a, b, c and back to a; going backwards from a leads to c.
    HWND first = child(1, 0), second = child(2, 60);
    HWND a = stop(first, 11), b = stop(first, 12), c = stop(second, 21);
    SetFocus(a);
    EXPECT_TRUE(SetFocusNextGrandChild(&parent, FALSE));
    EXPECT_EQ(GetFocus(), b);
    EXPECT_TRUE(SetFocusNextGrandChild(&parent, FALSE));
    EXPECT_EQ(GetFocus(), c);
    EXPECT_TRUE(SetFocusNextGrandChild(&parent, FALSE)); // the last: wraps
    EXPECT_EQ(GetFocus(), a);
    EXPECT_TRUE(SetFocusNextGrandChild(&parent, TRUE));
    EXPECT_EQ(GetFocus(), c);
    // With the focus on the parent itself there is no grandchild to start from, so the walker
    // reports failure.
    SetFocus(parent.m_hWnd);
    EXPECT_FALSE(SetFocusNextGrandChild(&parent, FALSE));
    parent.DestroyWindow();
}

} // namespace
