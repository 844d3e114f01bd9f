// CDialog: modal and modeless runs, OK and Cancel, keys through PreTranslateMessage, data exchange
// and validation with the framework's messages; message boxes on QMessageBox.

#include "DebugCapture.h"
#include "DlgTestUtil.h"
#include "UiTestUtil.h"
#include "data/dlgres.h"

#include "mfc/CDialog.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CWinApp.h"
#include "mfc/qt_bridge.h"
#include "res/resources.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// Runs dialogs made from the test's templates, modal and modeless, and checks their end codes,
// which windows are disabled meanwhile, and how values move between members and controls. Modal
// tests need no user: the dialog posts a command to itself while it is initialised, or a timer
// presses a button once the box is open. Message boxes raised by a failed exchange go to Answer,
// which notes them here through its context pointer and returns IDOK. The tests of the Qt boxes
// call MessageBoxQt directly and look at the real QMessageBox from inside its loop. What a run
// shows while it is open is kept in variables and checked after it has returned.
struct Boxes {
    std::vector<std::string> texts;
    std::vector<UINT> types;
    HWND focusWhenAsked = nullptr;
};

int Answer(HWND, const char* text, const char*, UINT type, void* ctx)
{
    auto* b = static_cast<Boxes*>(ctx);
    b->texts.push_back(text);
    b->types.push_back(type);
    b->focusWhenAsked = GetFocus();
    return IDOK;
}

// While one of these lives, message boxes end in Answer and are noted in boxes. The handler holds
// a pointer to that member, so the object must stay where it is until its destructor has put the
// former handler back.
class BoxHook
{
  public:
    BoxHook() { m_old = lw::SetMessageBoxHandler(&Answer, &boxes); }
    ~BoxHook() { lw::SetMessageBoxHandler(m_old, nullptr); }
    Boxes boxes;

  private:
    lw::MessageBoxHandler m_old;
};

// Counts the calls of its overrides and can answer itself: a nonzero postCommand becomes a
// WM_COMMAND, which leads to OnOK for IDOK and to OnCancel for IDCANCEL. The counters are not
// reset between runs of the same object.
class CNavDialog : public CDialog
{
  public:
    explicit CNavDialog(CWnd* parent = nullptr) : CDialog(IDD_NAV, parent) {}
    HWND owner = nullptr;
    BOOL ownerEnabled = TRUE;
    UINT postCommand = 0;
    int oks = 0, cancels = 0, inits = 0;
    BOOL OnInitDialog() override
    {
        ++inits;
        CDialog::OnInitDialog();
        // Asked here because the owner is enabled again by the time DoModal returns.
        if (owner)
            ownerEnabled = ::IsWindowEnabled(owner);
        // Posted, not sent, so the command waits in the queue until initialisation is over and the
        // run takes it from there.
        if (postCommand)
            PostMessage(WM_COMMAND, postCommand, 0);
        return TRUE;
    }
    void OnOK() override
    {
        ++oks;
        CDialog::OnOK();
    }
    void OnCancel() override
    {
        ++cancels;
        CDialog::OnCancel();
    }
};

// Has one member for each kind of exchange. The starting values are ones that an untouched control
// would hardly show, so a transfer that did not happen is noticed.
class CDataDialog : public CDialog
{
  public:
    CDataDialog() : CDialog(IDD_DATA) {}
    int m_int = -12;
    UINT m_uint = 7;
    BYTE m_byte = 200;
    double m_double = 0.1;
    CString m_text = "hello";
    short m_short = -3;
    float m_float = 1.5f;
    int m_check = BST_CHECKED;
    int m_radio = 2;
    int m_comboIndex = 1;
    CString m_list = "be";
    int m_slider = 33;
    bool validate = false;
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, IDC_INT, m_int);
        // A range check applies to the control exchanged last, so each DDV call must directly
        // follow the DDX call of its own field; otherwise a failure would put the focus on another
        // control.
        if (validate)
            DDV_MinMaxInt(pDX, m_int, -100, 100);
        DDX_Text(pDX, IDC_UINT, m_uint);
        DDX_Text(pDX, IDC_BYTE, m_byte);
        DDX_Text(pDX, IDC_DOUBLE, m_double);
        if (validate)
            DDV_MinMaxDouble(pDX, m_double, 0.0, 1.0);
        DDX_Text(pDX, IDC_TEXT, m_text);
        if (validate)
            DDV_MaxChars(pDX, m_text, 5);
        DDX_Text(pDX, IDC_SHORT, m_short);
        DDX_Text(pDX, IDC_FLOAT, m_float);
        DDX_Check(pDX, IDC_CHECK, m_check);
        // Takes the first button of the group and moves a zero-based index: 2 checks IDC_MODE_C,
        // and 0 stands for IDC_MODE_A.
        DDX_Radio(pDX, IDC_MODE_A, m_radio);
        DDX_CBIndex(pDX, IDC_COMBO, m_comboIndex);
        DDX_LBString(pDX, IDC_LIST, m_list);
        DDX_Slider(pDX, IDC_SLIDER, m_slider);
    }
};

class Dialogs : public ::testing::Test
{
  protected:
    // Templates name their controls by window class, so the classes must be registered before a
    // test makes a dialog.
    void SetUp() override { lw::test::RegisterDialogTestControls(); }
};

std::string Text(CWnd& dlg, int id)
{
    CString s;
    dlg.GetDlgItemText(id, s);
    return static_cast<const char*>(s);
}

TEST_F(Dialogs, DoModalDisablesTheOwnerAndReturnsTheEndCode)
{
    lw::test::Probe probe;
    HWND owner = lw::test::CreateProbe(&probe, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200);
    // Lends the bare window a CWnd, since the dialog's constructor takes its parent as an object
    // and not as a handle.
    CWnd ownerWnd;
    ownerWnd.Attach(owner);
    CNavDialog dlg(&ownerWnd);
    dlg.owner = owner;
    dlg.postCommand = IDOK;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_FALSE(dlg.ownerEnabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(dlg.oks, 1);
    EXPECT_EQ(dlg.m_hWnd, nullptr);

    // The same object runs a second time: the first run left no window handle in it, and the new
    // command leads to the other end code.
    dlg.postCommand = IDCANCEL;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.cancels, 1);
    EXPECT_TRUE(IsWindowEnabled(owner));

    // No template has this number, so there is nothing to run. DoModal reports -1, and the owner
    // must not be left disabled by the attempt.
    CDialog missing(4711, &ownerWnd);
    EXPECT_EQ(missing.DoModal(), -1);
    EXPECT_TRUE(IsWindowEnabled(owner));
    // Detached first, so that ownerWnd no longer holds the handle when the test destroys the
    // window itself.
    ownerWnd.Detach();
    DestroyWindow(owner);
}

// A dialog made from a child page's template (another module's template of the same number) is no
// window anyone can answer: its modal run ends with -1 and says so, instead of waiting for ever.
TEST_F(Dialogs, AModalRunWhoseDialogIsNoVisibleTopLevelWindowEndsWithMinusOne)
{
    // A CFrameWnd deletes itself once its window is destroyed. It is therefore made with new and
    // never deleted by hand; DestroyWindow at the end of the test frees it.
    auto* frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(40, 40, 400, 300)));
    const DLGTEMPLATE* nav = lw::FindDialogTemplate(AfxGetResourceHandle(), MAKEINTRESOURCE(IDD_NAV));
    ASSERT_NE(nav, nullptr);
    // The style is changed in a copy, so the template that other tests load stays as it is.
    DLGTEMPLATE page(*nav);
    // Takes away what makes the dialog a window of its own and adds WS_CHILD, so it is created
    // inside the frame and is not top-level.
    page.style = (page.style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME)) | WS_CHILD;
    CNavDialog dlg(frame);
    ASSERT_TRUE(dlg.InitModalIndirect(&page, frame));
    // Without the guard nobody ends the run; this ends it with another code so the test fails.
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [&] {
        if (dlg.m_hWnd)
            dlg.EndDialog(4242);
    });
    safety.start(5000);
    // Has to exist before the run starts, as it counts the trace line that DoModal writes when it
    // gives up.
    lw::test::DebugCapture trace;
    EXPECT_EQ(dlg.DoModal(), -1);
    // The dialog was really made and initialised; the run was given up after that, not because
    // creation failed.
    EXPECT_EQ(dlg.inits, 1);
    EXPECT_EQ(trace.Count("no visible top-level window"), 1u);
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_TRUE(IsWindowEnabled(frame->m_hWnd)) << "the owner takes input again";

    // A dialog of its own still runs to its end.
    CNavDialog own(frame);
    own.postCommand = IDOK;
    EXPECT_EQ(own.DoModal(), IDOK);
    frame->DestroyWindow();
}

// A dialog that notes, while it runs, which of the given windows are enabled.
class CWatchingDialog : public CNavDialog
{
  public:
    using CNavDialog::CNavDialog;
    std::vector<HWND> watched;
    // Holds one entry for each watched window, in the same order. Entries are appended at each
    // initialisation, so a second run of the same object would add to those of the first.
    std::vector<bool> enabled;
    HWND ownerSeen = nullptr;
    BOOL OnInitDialog() override
    {
        // Read while the dialog exists, because its handle is gone after DoModal.
        ownerSeen = ::GetWindow(m_hWnd, GW_OWNER);
        for (HWND w : watched)
            enabled.push_back(::IsWindowEnabled(w) != 0);
        return CNavDialog::OnInitDialog();
    }
};

TEST_F(Dialogs, AModalRunOnAFrameDisablesTheWindowsTheFrameOwnsUntilItEnds)
{
    auto* frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(40, 40, 400, 300)));
    lw::test::Probe probe;
    // A floating tool of the frame, one disabled by its own owner, and a window of nobody's.
    HWND tool = lw::test::CreateProbe(&probe, WS_POPUP | WS_VISIBLE, 420, 40, 80, 80, frame->m_hWnd);
    HWND disabled =
        lw::test::CreateProbe(&probe, WS_POPUP | WS_VISIBLE | WS_DISABLED, 420, 140, 80, 80, frame->m_hWnd);
    HWND other = lw::test::CreateProbe(&probe, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 520, 40, 80, 80);
    CWatchingDialog dlg(frame);
    dlg.watched = {frame->m_hWnd, tool, disabled, other};
    dlg.postCommand = IDOK;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // In the order of watched: the frame and both windows it owns are disabled, while the window
    // without an owner still takes input.
    EXPECT_EQ(dlg.enabled, (std::vector<bool>{false, false, false, true}));
    EXPECT_TRUE(IsWindowEnabled(frame->m_hWnd));
    EXPECT_TRUE(IsWindowEnabled(tool));
    // It was disabled before the run began, so the end of the run must not enable it. The run
    // gives back the state it found and does not simply enable all that the frame owns.
    EXPECT_FALSE(IsWindowEnabled(disabled));
    EXPECT_TRUE(IsWindowEnabled(other));
    // This window has no owner and must be destroyed by itself; the two tools go with the frame
    // that owns them.
    DestroyWindow(other);
    frame->DestroyWindow();
}

TEST_F(Dialogs, AModalRunIsOwnedByTheGivenWindowsFirstNonChildEvenAfterAToolWasActive)
{
    auto* frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(40, 40, 400, 300)));
    lw::test::Probe probe;
    HWND tool = lw::test::CreateProbe(&probe, WS_POPUP | WS_VISIBLE, 420, 40, 80, 80, frame->m_hWnd);
    HWND child = lw::test::CreateProbe(&probe, WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, frame->m_hWnd);
    // The tool was used, then the frame again: the frame is its own last active popup.
    ::SetActiveWindow(tool);
    ::SetActiveWindow(frame->m_hWnd);
    EXPECT_EQ(::GetLastActivePopup(frame->m_hWnd), frame->m_hWnd);
    ::SetActiveWindow(tool);
    // Each activation changes the answer, so the frame is made active once more below. The runs
    // then start with the frame as its own last popup although the tool has been used.
    EXPECT_EQ(::GetLastActivePopup(frame->m_hWnd), tool);
    ::SetActiveWindow(frame->m_hWnd);

    // parent is the window handed to the dialog, owner the one that must end up owning it. A child
    // passes the role up to the frame; the tool is a popup and keeps it, although the frame owns
    // the tool in turn.
    struct Case {
        HWND parent;
        HWND owner;
    };
    for (const Case& c : {Case{frame->m_hWnd, frame->m_hWnd}, Case{child, frame->m_hWnd}, Case{tool, tool}}) {
        SCOPED_TRACE(c.parent == child ? "child" : c.parent == tool ? "tool" : "frame");
        CWnd probeWnd;
        // The frame already has its CWnd. The other two are bare handles and borrow probeWnd for
        // the length of one round.
        if (c.parent != frame->m_hWnd)
            probeWnd.Attach(c.parent);
        CWatchingDialog dlg(c.parent == frame->m_hWnd ? static_cast<CWnd*>(frame) : &probeWnd);
        dlg.watched = {frame->m_hWnd, tool};
        dlg.postCommand = IDOK;
        EXPECT_EQ(dlg.DoModal(), IDOK);
        // Released before probeWnd goes out of scope, since the windows belong to the test and the
        // tool is still checked below and used in the next round.
        if (probeWnd.m_hWnd)
            probeWnd.Detach();
        EXPECT_EQ(dlg.ownerSeen, c.owner);
        // The owner and the top of its chain are disabled while it runs, and come back.
        EXPECT_EQ(dlg.enabled, (std::vector<bool>{false, false}));
        EXPECT_TRUE(IsWindowEnabled(frame->m_hWnd));
        EXPECT_TRUE(IsWindowEnabled(tool));
    }
    frame->DestroyWindow();
}

TEST_F(Dialogs, ModelessFromTheCurrentResourceModuleUntilDestroyed)
{
    CNavDialog dlg;
    AfxSetResourceHandle(nullptr);
    ASSERT_TRUE(dlg.Create(IDD_NAV));
    EXPECT_EQ(dlg.inits, 1);
    EXPECT_EQ(CWnd::FromHandlePermanent(dlg.m_hWnd), &dlg);
    // The answer has two halves: the id in the low word and the DC_HASDEFID mark in the high word.
    EXPECT_EQ(dlg.GetDefID(), static_cast<DWORD>(MAKELONG(IDOK, DC_HASDEFID)));
    dlg.SetDefID(IDCANCEL);
    EXPECT_EQ(dlg.GetDefID(), static_cast<DWORD>(MAKELONG(IDCANCEL, DC_HASDEFID)));
    dlg.GotoDlgCtrl(dlg.GetDlgItem(IDC_CHECK));
    EXPECT_EQ(GetFocus(), dlg.GetDlgItem(IDC_CHECK)->m_hWnd);
    // From the check box the next stop is the notes edit, and one step back returns to the check
    // box.
    dlg.NextDlgCtrl();
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDC_NOTES);
    dlg.PrevDlgCtrl();
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDC_CHECK);
    // A horizontal dialog unit is a quarter of the font's base width and a vertical one an eighth
    // of its height. A rectangle of 4 by 8 units therefore gives exactly the base units, with no
    // rounding in the way.
    RECT r{0, 0, 4, 8};
    dlg.MapDialogRect(&r);
    SIZE units = lw::DialogBaseUnitsOfFont(lw::DialogFont(dlg.m_hWnd));
    EXPECT_EQ(r.right, units.cx);
    EXPECT_EQ(r.bottom, units.cy);
    // Enter and Escape arrive through PreTranslateMessage as the loop hands them over.
    MSG enter{GetFocus(), WM_KEYDOWN, VK_RETURN, 1, 0, {0, 0}};
    EXPECT_TRUE(AfxPreTranslateMessage(&enter));
    EXPECT_EQ(dlg.cancels, 1); // IDCANCEL is the default id now
    // Sent to another control than the one with the focus: the dialog is found from the window
    // named in the message.
    MSG escape{dlg.GetDlgItem(IDC_NAME)->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 1, 0, {0, 0}};
    EXPECT_TRUE(AfxPreTranslateMessage(&escape));
    EXPECT_EQ(dlg.cancels, 2);
    EXPECT_TRUE(IsWindow(dlg.m_hWnd)); // a modeless dialog is only hidden by EndDialog
    EXPECT_TRUE(dlg.DestroyWindow());
    EXPECT_EQ(dlg.m_hWnd, nullptr);
}

TEST_F(Dialogs, DataMovesBothWays)
{
    CDataDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_DATA));
    // The lists must be filled before the members are written to the controls, because index 1 and
    // the text "be" can only be selected among items that are there.
    lw::test::SetListItems(dlg.GetDlgItem(IDC_COMBO)->m_hWnd, {"red", "green", "blue"});
    lw::test::SetListItems(dlg.GetDlgItem(IDC_LIST)->m_hWnd, {"alpha", "beta", "gamma"});
    ASSERT_TRUE(dlg.UpdateData(FALSE));
    EXPECT_EQ(Text(dlg, IDC_INT), "-12");
    EXPECT_EQ(Text(dlg, IDC_UINT), "7");
    EXPECT_EQ(Text(dlg, IDC_BYTE), "200");
    EXPECT_EQ(Text(dlg, IDC_DOUBLE), "0.1");
    EXPECT_EQ(Text(dlg, IDC_TEXT), "hello");
    EXPECT_EQ(Text(dlg, IDC_SHORT), "-3");
    EXPECT_EQ(Text(dlg, IDC_FLOAT), "1.5");
    EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_CHECK), BST_CHECKED);
    // m_radio is 2, and counted from IDC_MODE_A that is the third button.
    EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_MODE_C), BST_CHECKED);
    EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_MODE_A), BST_UNCHECKED);
    EXPECT_EQ(lw::test::ListSelection(dlg.GetDlgItem(IDC_COMBO)->m_hWnd), 1);
    EXPECT_EQ(lw::test::ListSelection(dlg.GetDlgItem(IDC_LIST)->m_hWnd), 1); // "be" begins "beta"
    EXPECT_EQ(dlg.SendDlgItemMessage(IDC_SLIDER, WM_USER), 33);

    // Blanks around a number are no error: " 42 " is read as 42.
    dlg.SetDlgItemText(IDC_INT, " 42 ");
    // Above 2147483647, the largest int, but within 32 unsigned bits. An exchange that went
    // through a signed int would lose it.
    dlg.SetDlgItemText(IDC_UINT, "4000000000");
    dlg.SetDlgItemText(IDC_BYTE, "255");
    dlg.SetDlgItemText(IDC_DOUBLE, "2.5e-3");
    dlg.SetDlgItemText(IDC_TEXT, "world");
    // The lowest value a short can hold, as 255 above is the highest for a byte: both ends still
    // belong to the range.
    dlg.SetDlgItemText(IDC_SHORT, "-32768");
    dlg.SetDlgItemText(IDC_FLOAT, "0.25");
    dlg.CheckDlgButton(IDC_CHECK, BST_UNCHECKED);
    dlg.CheckRadioButton(IDC_MODE_A, IDC_MODE_C, IDC_MODE_A);
    dlg.SendDlgItemMessage(IDC_COMBO, 0x014E, 2);
    dlg.SendDlgItemMessage(IDC_LIST, 0x0186, 2);
    // The position is set behind the dialog's back, so the 77 expected in m_slider must have been
    // read from the control and not left over from the 33 written before.
    dlg.SendDlgItemMessage(IDC_SLIDER, WM_USER + 5, TRUE, 77);
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.m_int, 42);
    EXPECT_EQ(dlg.m_uint, 4000000000u);
    EXPECT_EQ(dlg.m_byte, 255);
    EXPECT_DOUBLE_EQ(dlg.m_double, 2.5e-3);
    EXPECT_EQ(std::string(dlg.m_text), "world");
    EXPECT_EQ(dlg.m_short, -32768);
    EXPECT_FLOAT_EQ(dlg.m_float, 0.25f);
    EXPECT_EQ(dlg.m_check, BST_UNCHECKED);
    EXPECT_EQ(dlg.m_radio, 0);
    EXPECT_EQ(dlg.m_comboIndex, 2);
    // The member went out as the beginning "be" and comes back as the whole text of the selected
    // item, the third one.
    EXPECT_EQ(std::string(dlg.m_list), "gamma");
    EXPECT_EQ(dlg.m_slider, 77);
    dlg.DestroyWindow();
}

// One wrong entry: the control it is typed into, the text, and the exact message the user must
// see.
struct BadValue {
    int id;
    const char* text;
    const char* message;
};

class DataFailures : public Dialogs, public ::testing::WithParamInterface<BadValue>
{
};

TEST_P(DataFailures, GiveTheFrameworksMessageAndKeepTheDialogOpen)
{
    const BadValue& bad = GetParam();
    CDataDialog dlg;
    // Turns on the range checks, which the plain exchange test leaves off.
    dlg.validate = true;
    // Every field starts within its limits, so the one changed below is the only one that can
    // fail.
    dlg.m_double = 0.5;
    dlg.m_text = "abc";
    ASSERT_TRUE(dlg.Create(IDD_DATA));
    ASSERT_TRUE(dlg.UpdateData(FALSE));
    dlg.SetDlgItemText(bad.id, bad.text);
    // Takes away a selection noted earlier, so that the one found after the command comes from the
    // failed exchange.
    lw::test::TakeSelectAll(dlg.GetDlgItem(bad.id)->m_hWnd);
    // EndDialog would hide a modeless dialog, so visibility tells later whether it was ended. For
    // that it has to be visible first.
    dlg.ShowWindow(SW_SHOW);
    BoxHook hook;
    // IDOK leads to OnOK, which reads the controls into the members before it ends the dialog; a
    // failed exchange stops it there.
    dlg.SendMessage(WM_COMMAND, IDOK, 0);
    ASSERT_EQ(hook.boxes.texts.size(), 1u);
    EXPECT_EQ(hook.boxes.texts[0], bad.message);
    // The mask keeps the icon bits and drops the buttons and the other flags of the box type.
    EXPECT_EQ(hook.boxes.types[0] & 0xF0, MB_ICONEXCLAMATION);
    EXPECT_TRUE(dlg.IsWindowVisible()); // not ended
    // The user is led back to the wrong entry: the focus is on its control and, as checked next,
    // its text is selected for typing over.
    EXPECT_EQ(GetFocus(), dlg.GetDlgItem(bad.id)->m_hWnd);
    EXPECT_TRUE(lw::test::TakeSelectAll(dlg.GetDlgItem(bad.id)->m_hWnd));
    dlg.DestroyWindow();
}

// Some texts fail while they are converted: "12x" has a tail, 3000000000 is above the largest int
// 2147483647, 40000 is above the largest short 32767, and 256 does not fit a byte. The last three
// convert well and fail the check after it: 101 against 100, 1.5 against 1, and six characters
// against five.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, DataFailures,
    ::testing::Values(BadValue{IDC_INT, "abc", "Please enter an integer."},
                      BadValue{IDC_INT, "12x", "Please enter an integer."},
                      BadValue{IDC_INT, "3000000000", "Please enter an integer."},
                      BadValue{IDC_UINT, "-1", "Please enter a positive integer."},
                      BadValue{IDC_BYTE, "256", "Please enter an integer between 0 and 255."},
                      BadValue{IDC_DOUBLE, "one", "Please enter a number."},
                      BadValue{IDC_SHORT, "40000", "Please enter an integer."},
                      BadValue{IDC_INT, "101", "Please enter an integer between -100 and 100."},
                      BadValue{IDC_DOUBLE, "1.5", "Please enter a number between 0 and 1."},
                      BadValue{IDC_TEXT, "abcdef", "Please enter no more than 5 characters."}));

TEST_F(Dialogs, DDXControlSubclassesOnceAndAMissingControlFailsTheExchange)
{
    struct CCtlDialog : CDialog {
        CCtlDialog() : CDialog(IDD_NAV) {}
        CWnd m_name;
        int missing = 0;
        bool askMissing = false;
        void DoDataExchange(CDataExchange* pDX) override
        {
            // Comes by at each exchange but may attach m_name only the first time. Create has
            // already run one exchange, so the UpdateData calls below meet a control that is
            // subclassed.
            DDX_Control(pDX, IDC_NAME, m_name);
            // No control of the dialog has the id 9999. The flag keeps this out of the exchange
            // done by Create, which has to succeed.
            if (askMissing)
                DDX_Text(pDX, 9999, missing);
        }
    } dlg;
    ASSERT_TRUE(dlg.Create(IDD_NAV));
    EXPECT_EQ(dlg.m_name.m_hWnd, dlg.GetDlgItem(IDC_NAME)->m_hWnd);
    EXPECT_EQ(CWnd::FromHandlePermanent(dlg.m_name.m_hWnd), &dlg.m_name);
    EXPECT_TRUE(dlg.UpdateData(TRUE));
    dlg.askMissing = true;
    BoxHook hook;
    EXPECT_FALSE(dlg.UpdateData(TRUE));
    // The failure is told to the user once, not just returned.
    EXPECT_EQ(hook.boxes.texts.size(), 1u);
    dlg.DestroyWindow();
}

// A box type and what it must lead to: the number of buttons, the default one, and the code
// returned after the given button or Escape.
struct BoxCase {
    UINT type;
    int pressed; // index of the button clicked, -1: Escape
    int expected;
    size_t buttons;
    QMessageBox::StandardButton defaultButton;
};

class QtBoxes : public ::testing::TestWithParam<BoxCase>
{
};

TEST_P(QtBoxes, AnswerWithTheWindowsCodes)
{
    const BoxCase& c = GetParam();
    size_t seen = 0;
    bool defaultOk = true;
    // MessageBoxQt does not return until the box is answered, so the answer is queued before the
    // call. The timer fires as soon as the loop of the box runs.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Where Qt reports no active modal widget, a visible message box among the top-level
        // windows is taken instead.
        if (!box) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
                    box = b;
        }
        ASSERT_TRUE(box);
        QList<QAbstractButton*> buttons = box->buttons();
        seen = static_cast<size_t>(buttons.size());
        defaultOk = box->standardButton(box->defaultButton()) == c.defaultButton;
        // With the variable set, a picture of the box is saved in that directory. Each case writes
        // the same file name, so the last one stays.
        if (const char* dump = std::getenv("QZ_UI_DUMP"))
            box->grab().save(QString::fromUtf8(dump) + "/messagebox.png");
        // Rejecting the box is what Escape does to it.
        if (c.pressed < 0) {
            box->reject();
            return;
        }
        // The buttons in the order MessageBoxA names them.
        static const QMessageBox::StandardButton order[] = {
            QMessageBox::Ok, QMessageBox::Yes,    QMessageBox::Abort, QMessageBox::Retry,
            QMessageBox::No, QMessageBox::Ignore, QMessageBox::Cancel};
        // Holds just the buttons this box has. With MB_YESNOCANCEL these are Yes, No and Cancel,
        // so pressed = 1 clicks No, however the platform's style arranges them on screen.
        std::vector<QAbstractButton*> named;
        for (auto b : order)
            if (QAbstractButton* btn = box->button(b))
                named.push_back(btn);
        if (static_cast<size_t>(c.pressed) < named.size())
            named[static_cast<size_t>(c.pressed)]->click();
    });
    int r = lw::MessageBoxQt(nullptr, "Do you want to save the modifications ?", "Qz", c.type);
    EXPECT_EQ(r, c.expected);
    EXPECT_EQ(seen, c.buttons);
    EXPECT_TRUE(defaultOk);
}

// Escape answers IDCANCEL where there is a Cancel button, and IDOK where OK is the only one.
// MB_DEFBUTTON2 and MB_DEFBUTTON3 count in the Windows order: of Yes, No and Cancel they name No
// and Cancel.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, QtBoxes,
    ::testing::Values(BoxCase{MB_OK | MB_ICONINFORMATION, 0, IDOK, 1, QMessageBox::Ok},
                      BoxCase{MB_OK, -1, IDOK, 1, QMessageBox::Ok},
                      BoxCase{MB_OKCANCEL | MB_ICONQUESTION, 1, IDCANCEL, 2, QMessageBox::Ok},
                      BoxCase{MB_YESNOCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON2, 1, IDNO, 3,
                              QMessageBox::No},
                      BoxCase{MB_YESNOCANCEL | MB_DEFBUTTON3, -1, IDCANCEL, 3, QMessageBox::Cancel},
                      BoxCase{MB_YESNO | MB_ICONSTOP, 0, IDYES, 2, QMessageBox::Yes},
                      BoxCase{MB_ABORTRETRYIGNORE, 2, IDIGNORE, 3, QMessageBox::Abort},
                      BoxCase{MB_RETRYCANCEL, 0, IDRETRY, 2, QMessageBox::Retry}));

// A box over a floating tool of a frame stays above the tool and holds both the tool and the frame,
// so no second question can be asked from the frame's menus while it is open.
TEST_F(Dialogs, AMessageBoxOverAToolHoldsTheToolAndItsOwner)
{
    auto* frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(40, 40, 400, 300)));
    lw::test::Probe probe;
    HWND tool = lw::test::CreateProbe(&probe, WS_POPUP | WS_VISIBLE, 420, 40, 80, 80, frame->m_hWnd);
    bool frameEnabled = true, toolEnabled = true, aboveTheTool = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        // The states are noted while the box is open, since both windows are enabled again once
        // MessageBoxQt has returned.
        frameEnabled = ::IsWindowEnabled(frame->m_hWnd) != 0;
        toolEnabled = ::IsWindowEnabled(tool) != 0;
        // Judged by the parent: a Qt dialog stays above the widget it has as parent, and here that
        // must be the tool's and not the frame's.
        aboveTheTool = box->parentWidget() == lw::WidgetOfWindow(tool);
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(lw::MessageBoxQt(tool, "Save changes to Ratio 1?", "Qz", MB_YESNOCANCEL), IDNO);
    EXPECT_FALSE(frameEnabled);
    EXPECT_FALSE(toolEnabled);
    EXPECT_TRUE(aboveTheTool);
    EXPECT_TRUE(::IsWindowEnabled(frame->m_hWnd));
    EXPECT_TRUE(::IsWindowEnabled(tool));
    frame->DestroyWindow();
}

TEST(MessageBoxes, WithoutADisplayTheDefaultButtonAnswers)
{
    // On the offscreen platform nobody could press a button; under a display the box would wait.
    const QString platform = QGuiApplication::platformName();
    if (platform != "offscreen" && platform != "minimal")
        GTEST_SKIP() << "a display is there";
    // The second of Yes and No is No. The next call names no default, so the first button, OK,
    // answers.
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(AfxMessageBox("text", MB_OKCANCEL), IDOK);
}

} // namespace
