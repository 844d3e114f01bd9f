// The Application, MainWindow, Windows and ToolBars objects through IDispatch as a script calls
// them: names, named and optional arguments, read-back of points, error texts, running macros.

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "MainFrm.h"
#include "ScreenPoints.h"
#include "VkVbaAppSlave.h"
#include "VkWindows.h"

#include "IdsDoc.h"
#include "LwControlBar.h"
#include "LwToolBar.h"
#include "VkRecorder.h"
#include "WndPath.h"

#include "../../Lumcore/tests/script/ScriptCall.h"

#include "mfc/CWinApp.h"
#include "mfc/afxwin.h"
#include "win32/appprofile.h"
#include "win32/debug.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

using lw::test::Do;
using lw::test::Get;
using lw::test::Named;
using lw::test::Put;

// Takes the macro names that Application.Run hands on. It notes each one and answers with a result
// the test can change, so success and an unknown macro can both be played without a running macro.
class FakeHost : public qz::MacroHost
{
  public:
    std::vector<std::string> runs;
    HRESULT answer = S_OK;
    HRESULT RunMacro(const CString& name) override
    {
        runs.emplace_back(static_cast<const char*>(name));
        // The text has to travel as error info beside the code, because the Run test expects the
        // script to see both unchanged.
        if (answer == kMacroNotFound)
            return lw::VkReportError(CLSID_Application, "Macro not found", IID_IApplication, kMacroNotFound);
        return answer;
    }
};

// Gives each test a new main frame that is also the application's main window, and the Application
// object as the plain IDispatch a script would hold. The tests then reach members by name.
class VbaObjectTest : public ::testing::Test
{
  protected:
    CWinApp app{"QzScriptObjects"};
    CMainFrame* frame = nullptr;
    CComPtr<IDispatch> application;

    void SetUp() override
    {
        // Tests write to the profile file and set the two static frozen flags, and all three
        // outlive a test. Without this reset a frozen or hidden layout would carry over into the
        // next one.
        std::remove(lw::TheAppProfile().IniPath().c_str());
        CLwControlBar::g_bFrozenTools = 0;
        bLwFrozenViews = 0;
        // A frame window deletes itself once its window is destroyed, so TearDown calls
        // DestroyWindow and there is no delete.
        frame = new CMainFrame;
        ASSERT_TRUE(
            frame->Create(nullptr, "Workbench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(10, 20, 610, 420)));
        app.m_pMainWnd = frame;
        CVkVbaAppSlaveObject* object = GetApplicationObject();
        ASSERT_NE(object, nullptr);
        object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&application));
    }
    void TearDown() override
    {
        // The interface reference goes first, then the application's pointer to the frame, then
        // the frame, so app is not left pointing at a destroyed window.
        application.Release();
        app.m_pMainWnd = nullptr;
        if (::IsWindow(frame->m_hWnd))
            frame->DestroyWindow();
    }
    // A property that answers no object gives a null pointer here, as VbaProject does below.
    CComPtr<IDispatch> Object(const char* name) { return Get(application, name).object(); }
};

TEST_F(VbaObjectTest, ApplicationAnswersItsPlainMembers)
{
    EXPECT_EQ(Get(application, "Name").str(), "QzScriptObjects");
    EXPECT_EQ(Get(application, "VbaVersion").str(), "0.0.0");
    EXPECT_EQ(Object("Application").p, application.p);
    EXPECT_EQ(Object("Parent").p, application.p);
    EXPECT_EQ(Object("VbaProject").p, nullptr);
    EXPECT_EQ(Get(application, "MacroBarVisible").hr, E_NOTIMPL);
    EXPECT_EQ(Put(application, "MacroBarVisible", {true}).hr, E_FAIL);
    // The ToolBars object is kept, Windows made anew.
    EXPECT_EQ(Object("ToolBars").p, Object("ToolBars").p);
    // Both temporaries live until the end of the statement, so different addresses mean two living
    // objects and not one freed address used again.
    EXPECT_NE(Object("Windows").p, Object("Windows").p);
}

TEST_F(VbaObjectTest, OneApplicationPerProcess)
{
    ::CoInitialize(nullptr);
    CComPtr<IDispatch> first, second;
    // Created through COM as a client would do it, the class yields the object the process already
    // has: both pointers equal the one SetUp got directly.
    ASSERT_EQ(::CoCreateInstance(CLSID_Application, nullptr, CLSCTX_ALL, IID_IDispatch,
                                 reinterpret_cast<void**>(&first)),
              S_OK);
    ASSERT_EQ(::CoCreateInstance(CLSID_Application, nullptr, CLSCTX_ALL, IID_IDispatch,
                                 reinterpret_cast<void**>(&second)),
              S_OK);
    EXPECT_EQ(first.p, second.p);
    EXPECT_EQ(first.p, application.p);
    // Released by hand because the smart pointers would otherwise let go only at the end of the
    // scope, after CoUninitialize.
    first.Release();
    second.Release();
    ::CoUninitialize();
}

TEST_F(VbaObjectTest, PointsAndPixelsWithNamedAndOptionalArguments)
{
    // A point is 1/72 inch, so pixels are points * ppi / 72: at 96 pixels per inch, 72 points give
    // 96. Asking the screen keeps the expectations right at other resolutions.
    const int ppiX = qz::ScreenPixelsPerInch(true);
    EXPECT_EQ(Do(application, "PointsToPixels", {72.0, true}).dbl(), ppiX);
    EXPECT_EQ(Do(application, "PointsToPixels", {Named("Points", CComVariant(72.0))}).dbl(), ppiX);
    // The names come in reverse order and must still find their parameters. Halves round up: at
    // 125 pixels per inch 36 points are 62.5 pixels and give 63.
    EXPECT_EQ(
        Do(application, "PointsToPixels", {Named("Horizontal", CComVariant(true)), Named("Points", 36.0)})
            .dbl(),
        std::floor(36.0 * ppiX / 72 + 0.5));
    // Pixels are whole first: 96.7 counts as 96.
    EXPECT_DOUBLE_EQ(Do(application, "PixelsToPoints", {96.7}).dbl(), 96.0 * 72 / ppiX);
    // Points is required; leaving it out is an error and is not read as 0.
    EXPECT_EQ(Do(application, "PointsToPixels").hr, DISP_E_BADPARAMCOUNT);
}

TEST_F(VbaObjectTest, AScriptReadsTheRecorderAndPutsItsOwn)
{
    // The recorder is global, so the present one is held here and put back at the end. Whether
    // there is one decides which branch below applies: an IUnknown value, or E_POINTER instead of
    // an empty value.
    CComPtr<IRecorder> before = g_pRecorder;
    auto got = Get(application, "Recorder");
    if (g_pRecorder) {
        ASSERT_TRUE(got.ok());
        EXPECT_EQ(got.value.vt, VT_UNKNOWN);
    } else {
        EXPECT_EQ(got.hr, E_POINTER);
    }
    // A recorder given becomes the link's.
    CComPtr<IRecorder> other;
    ASSERT_EQ(VkCreateRecorder(&other), S_OK);
    CComVariant value(static_cast<IUnknown*>(other.p));
    ASSERT_TRUE(Put(application, "Recorder", {value}).ok());
    EXPECT_EQ(g_pRecorder.p, other.p);
    // Something that is no recorder: a new one of the recorder's class takes the place.
    CComVariant notRecorder(static_cast<IUnknown*>(application.p));
    ASSERT_TRUE(Put(application, "Recorder", {notRecorder}).ok());
    ASSERT_TRUE(g_pRecorder);
    // The test still holds other, so its address can't have been given to the new recorder and the
    // comparison is conclusive.
    EXPECT_NE(g_pRecorder.p, other.p);
    g_pRecorder = before;
}

TEST_F(VbaObjectTest, AcquisitionSlotsReportAnEmptySlot)
{
    for (const char* slot : {"Acquisition", "Acquisition2"}) {
        auto empty = Get(application, slot);
        EXPECT_EQ(empty.hr, E_FAIL);
        EXPECT_EQ(empty.error, "The acquisition module is not loaded");
        CComPtr<IDispatch> module = Object("Windows");
        // PROPERTYPUTREF is what a script's Set statement uses to assign an object. The Windows
        // object serves as the module because only its pointer is compared. The null put
        // afterwards matters as the Application object is shared by the whole process.
        EXPECT_TRUE(lw::test::Call(application, DISPATCH_PROPERTYPUTREF, slot, {module.p}).ok());
        EXPECT_EQ(Object(slot).p, module.p);
        EXPECT_TRUE(
            lw::test::Call(application, DISPATCH_PROPERTYPUTREF, slot, {static_cast<IDispatch*>(nullptr)})
                .ok());
    }
}

// A main window that keeps what its help message brought.
class CHelpCapture : public CFrameWnd
{
  public:
    // The text is copied while the message is handled, since the sender's pointer need not last
    // longer. A null pointer is written as "<null>" to tell it from an empty text.
    std::vector<std::u16string> topics;

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == lw::mainwnd::kHelpTopic) {
            topics.emplace_back(wParam ? reinterpret_cast<const char16_t*>(wParam) : u"<null>");
            return 0;
        }
        return CFrameWnd::WindowProc(message, wParam, lParam);
    }
};

TEST_F(VbaObjectTest, HelpSendsTheFrameATopicTextNotTheNumbers)
{
    auto* capture = new CHelpCapture;
    ASSERT_TRUE(capture->Create(nullptr, "Help"));
    app.m_pMainWnd = capture;
    // The two calls differ in their number and in Data, yet both must bring the frame an empty
    // text.
    EXPECT_TRUE(Do(application, "Help", {3, Named("Data", CComVariant(LONG{77}))}).ok());
    EXPECT_TRUE(Do(application, "Help", {1}).ok());
    EXPECT_EQ(capture->topics, (std::vector<std::u16string>{u"", u""}));
    // The fixture's frame goes back before the capture window is destroyed, so app keeps no
    // pointer to it. The topics have to be read before this, as the capture frame deletes itself.
    app.m_pMainWnd = frame;
    capture->DestroyWindow();
}

int g_commandCalls = 0;
// Succeeds only for the action "Do" with the value "1", so the same command serves for a statement
// that works and for one that is refused.
int TestCommand(CString action, CString value)
{
    ++g_commandCalls;
    return action == "Do" && value == "1" ? S_OK : E_FAIL;
}

TEST_F(VbaObjectTest, RunHandsNamesToTheHostAndStatementsToTheWindowPaths)
{
    auto none = Do(application, "Run", {"Module1.Macro1"});
    EXPECT_EQ(none.hr, E_FAIL);
    EXPECT_EQ(none.error, "Macros are not running.");

    FakeHost host;
    // The host is a local variable, so the former one must be back before the test returns. Only
    // EXPECT checks follow, so the last lines are reached even when one fails.
    qz::MacroHost* old = qz::SetMacroHost(&host);
    EXPECT_TRUE(Do(application, "Run", {"Module1.Macro1"}).ok());
    EXPECT_TRUE(Do(application, "Run", {Named("MacroName", CComVariant("Project.Module1.Macro1"))}).ok());
    EXPECT_EQ(host.runs, (std::vector<std::string>{"Module1.Macro1", "Project.Module1.Macro1"}));

    // An unknown macro is the host's error, never a window-path statement.
    host.answer = kMacroNotFound;
    auto unknown = Do(application, "Run", {"Nothing.Here"});
    EXPECT_EQ(unknown.hr, kMacroNotFound);
    EXPECT_EQ(unknown.error, "Macro not found");

    static const lw::PathCommand commands[] = {{"Test", &TestCommand}, {nullptr, nullptr}};
    const lw::PathCommand* oldCommands = lw::SetPathCommandTable(commands);
    g_commandCalls = 0;
    host.runs.clear();
    // The leading "Command." sends the text to the window paths: command Test, action Do, value 1.
    // The host must not hear of it.
    EXPECT_TRUE(Do(application, "Run", {"Command.Test.Do(1);"}).ok());
    EXPECT_EQ(g_commandCalls, 1);
    EXPECT_TRUE(host.runs.empty());
    auto refused = Do(application, "Run", {"Command.Test.Do(2);"});
    EXPECT_EQ(refused.hr, E_FAIL);
    EXPECT_EQ(refused.error, "The statement failed: Command.Test.Do(2);");
    lw::SetPathCommandTable(oldCommands);
    qz::SetMacroHost(old);
}

TEST_F(VbaObjectTest, MainWindowReadsBackWhatAScriptSet)
{
    CComPtr<IDispatch> main = Object("MainWindow");
    ASSERT_TRUE(main);
    const int ppiX = qz::ScreenPixelsPerInch(true);
    // No whole number of pixels converts back to 100.3 points: at 96 pixels per inch 133 give
    // 99.75 and 134 give 100.5. The exact read-back shows that the object remembers the points it
    // was given while the window stays where they put it.
    ASSERT_TRUE(Put(main, "Left", {100.3}).ok());
    CRect rect;
    frame->GetWindowRect(&rect);
    EXPECT_EQ(rect.left, qz::PointsToPixels(100.3, ppiX));
    EXPECT_DOUBLE_EQ(Get(main, "Left").dbl(), 100.3);
    // Moved by the user: the pixel value converted.
    frame->SetWindowPos(nullptr, rect.left + 7, rect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_DOUBLE_EQ(Get(main, "Left").dbl(), (rect.left + 7) * 72.0 / ppiX);

    // Top is named before Left, so arguments taken by position would show up as 30 and 40
    // exchanged.
    ASSERT_TRUE(Do(main, "Move", {Named("Top", CComVariant(30.0)), Named("Left", CComVariant(40.0))}).ok());
    EXPECT_DOUBLE_EQ(Get(main, "Top").dbl(), 30.0);
    EXPECT_DOUBLE_EQ(Get(main, "Left").dbl(), 40.0);
    ASSERT_TRUE(Put(main, "Width", {300.0}).ok());
    frame->GetWindowRect(&rect);
    EXPECT_EQ(rect.Width(), qz::PointsToPixels(300.0, ppiX));
    EXPECT_DOUBLE_EQ(Get(main, "Width").dbl(), 300.0);

    EXPECT_EQ(Get(main, "Caption").str(), "Workbench");
    // The state is checked only as non-zero while the window is shown; hiding it must turn it into
    // 0.
    EXPECT_NE(Get(main, "WindowState").lng(), 0);
    EXPECT_TRUE(Put(main, "Visible", {false}).ok());
    EXPECT_EQ(Get(main, "WindowState").lng(), 0);
    EXPECT_EQ(Get(main, "Visible").value.boolVal, VARIANT_FALSE);

    // A null result pointer is tried on the interface itself, because a call through IDispatch
    // supplies its own place for the result.
    CComPtr<IMainWindow> direct;
    ASSERT_EQ(main->QueryInterface(IID_IMainWindow, reinterpret_cast<void**>(&direct)), S_OK);
    EXPECT_EQ(direct->get_Top(nullptr), E_FAIL);
    EXPECT_EQ(direct->get_Caption(nullptr), E_FAIL);
}

// Sizes, positions and states the window system can't take are refused as the language's errors.
TEST_F(VbaObjectTest, MainWindowRefusesValuesOutOfRangeAndKeepsItsPlace)
{
    CComPtr<IDispatch> main = Object("MainWindow");
    ASSERT_TRUE(main);
    // The starting values are set through the object so that the last two checks can show that the
    // remembered 400.0 and 40.0 survive the refused calls.
    ASSERT_TRUE(Do(main, "Move", {40.0, 30.0}).ok());
    ASSERT_TRUE(Put(main, "Width", {400.0}).ok());
    ASSERT_TRUE(Put(main, "Height", {300.0}).ok());
    CRect before;
    frame->GetWindowRect(&before);
    const LONG state = Get(main, "WindowState").lng();
    // A value too large for a pixel coordinate overflows, and one without meaning is an invalid
    // argument. For a size the sign decides before the range does: -1e300 as Height is
    // E_INVALIDARG, while -1e9 as Top is DISP_E_OVERFLOW.
    const struct {
        const char* member;
        CComVariant value;
        HRESULT hr;
    } cases[] = {
        {"Width", CComVariant(1e300), DISP_E_OVERFLOW},     {"Height", CComVariant(-1e300), E_INVALIDARG},
        {"Width", CComVariant(-10.0), E_INVALIDARG},        {"Height", CComVariant(-0.5), E_INVALIDARG},
        {"Width", CComVariant(std::nan("")), E_INVALIDARG}, {"Left", CComVariant(1e9), DISP_E_OVERFLOW},
        {"Top", CComVariant(-1e9), DISP_E_OVERFLOW},        {"WindowState", CComVariant(99L), E_INVALIDARG},
        {"WindowState", CComVariant(-1L), E_INVALIDARG},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Put(main, c.member, {c.value}).hr, c.hr) << c.member;
        CRect now;
        frame->GetWindowRect(&now);
        EXPECT_EQ(now, before) << c.member;
        EXPECT_EQ(Get(main, "WindowState").lng(), state) << c.member;
    }
    // Top is acceptable here and differs from the present 30, so a Move that applied one value
    // before checking the other would shift the window.
    EXPECT_EQ(Do(main, "Move", {1e300, 10.0}).hr, DISP_E_OVERFLOW);
    CRect now;
    frame->GetWindowRect(&now);
    EXPECT_EQ(now, before);
    EXPECT_DOUBLE_EQ(Get(main, "Width").dbl(), 400.0);
    EXPECT_DOUBLE_EQ(Get(main, "Left").dbl(), 40.0);
}

TEST_F(VbaObjectTest, WindowsCountsDocumentWindowsAndNamesBadIndices)
{
    CComPtr<IDispatch> windows = Object("Windows");
    EXPECT_EQ(Get(windows, "Count").lng(), 0);
    // An index may come as text if it reads as an integer: "abc" fails for its form, "1" passes
    // that check and fails for its range.
    auto text = Get(windows, "Item", {"abc"});
    EXPECT_EQ(text.hr, E_FAIL);
    EXPECT_EQ(text.error, "Index argument should be integer");
    auto outside = Get(windows, "Item", {"1"});
    EXPECT_EQ(outside.hr, E_FAIL);
    // The upper bound is the window count, so with no document window the text reads "between 1
    // and 0".
    EXPECT_EQ(outside.error, "Index argument should be between 1 and 0");
    EXPECT_TRUE(Get(windows, "ActiveWindow").ok());
    EXPECT_GT(Get(windows, "Width").dbl(), 0.0);

    EXPECT_TRUE(Put(windows, "FreezeLayout", {true}).ok());
    EXPECT_EQ(bLwFrozenViews, 1);
    EXPECT_EQ(Get(windows, "FreezeLayout").value.boolVal, VARIANT_TRUE);
}

// Adds one tool bar to the base fixture's frame, so Count is 1 and "File Bar" is item 1.
class ToolBarsTest : public VbaObjectTest
{
  protected:
    CLwToolBar* bar = nullptr;
    void SetUp() override
    {
        VbaObjectTest::SetUp();
        bar = new CLwToolBar;
        // The bar deletes itself when its window goes down with the frame, so nothing here may
        // delete it.
        bar->m_bAutoDelete = TRUE;
        ASSERT_TRUE(bar->Create("File Bar", nullptr, 0, WS_CHILD | WS_VISIBLE | CBRS_TOP));
        frame->RecalcLayout();
    }
};

TEST_F(ToolBarsTest, ItemsByNumberAndExactName)
{
    CComPtr<IDispatch> bars = Object("ToolBars");
    EXPECT_EQ(Get(bars, "Count").lng(), 1);
    CComPtr<IDispatch> byName = Get(bars, "Item", {"File Bar"}).object();
    ASSERT_TRUE(byName);
    EXPECT_EQ(Get(byName, "Caption").str(), "File Bar");
    EXPECT_EQ(Get(bars, "Item", {1}).object().p, byName.p);
    // Upper and lower case count. A name that is not found is a success with a null object,
    // whereas a number out of range is an error.
    auto otherCase = Get(bars, "Item", {"file bar"});
    EXPECT_TRUE(otherCase.ok());
    EXPECT_FALSE(otherCase.object());
    auto outside = Get(bars, "Item", {2});
    EXPECT_EQ(outside.hr, E_FAIL);
    EXPECT_EQ(outside.error, "Error ID:  Wrong index. Index range from 1 to 1 ");
    // A null object is neither number nor text, which leads to the third kind of answer.
    auto unknown = Get(bars, "Item", {CComVariant(static_cast<IDispatch*>(nullptr))});
    EXPECT_EQ(unknown.hr, E_FAIL);
    EXPECT_EQ(unknown.error, "Index unknown format.");
    // The earlier interface is not answered by its own identifier.
    CComPtr<IUnknown> earlier;
    EXPECT_EQ(bars->QueryInterface(IID_IToolBars1, reinterpret_cast<void**>(&earlier)), E_NOINTERFACE);
}

TEST_F(ToolBarsTest, LayoutsFreezeAndHideAll)
{
    CComPtr<IDispatch> bars = Object("ToolBars");
    EXPECT_TRUE(Put(bars, "FreezeLayout", {true}).ok());
    EXPECT_EQ(CLwControlBar::g_bFrozenTools, 1);
    // The flag goes to the profile as well as to the static variable, which is why SetUp resets
    // both.
    EXPECT_EQ(lw::TheAppProfile().GetProfileInt("Tools", "Freeze", 0), 1u);

    EXPECT_EQ(Put(bars, "ToolBarState", {""}).hr, E_INVALIDARG);
    EXPECT_TRUE(Put(bars, "ToolBarState", {"common"}).ok());
    EXPECT_TRUE(Put(bars, "ToolBarState", {"Second"}).ok());
    EXPECT_EQ(Get(bars, "ToolBarState").str(), "Second");
    auto states = Get(bars, "ToolBarStates");
    ASSERT_EQ(states.value.vt, VT_ARRAY | VT_VARIANT);
    LONG lower = 0, upper = 0;
    SafeArrayGetLBound(states.value.parray, 1, &lower);
    SafeArrayGetUBound(states.value.parray, 1, &upper);
    EXPECT_EQ(lower, 1);
    EXPECT_EQ(upper, 2);
    // The layout "common" can't be deleted although "Second" is the current one.
    EXPECT_EQ(Do(bars, "DeleteToolBarState", {"common"}).hr, E_INVALIDARG);

    // "Hide All" as a layout name hides without changing the layout or the flag.
    EXPECT_TRUE(Put(bars, "ToolBarState", {"Hide All"}).ok());
    EXPECT_FALSE(bar->GetStyle() & WS_VISIBLE);
    EXPECT_EQ(Get(bars, "ToolBarState").str(), "Second");
    EXPECT_EQ(Get(bars, "HideAll").value.boolVal, VARIANT_FALSE);
    EXPECT_TRUE(Put(bars, "ToolBarState", {"Second"}).ok());
    EXPECT_TRUE(bar->GetStyle() & WS_VISIBLE);

    // Unlike the layout name "Hide All", the property sets the flag and stores it. The current
    // layout stays "Second", so clearing the flag can bring the bars back.
    EXPECT_TRUE(Put(bars, "HideAll", {true}).ok());
    EXPECT_FALSE(bar->GetStyle() & WS_VISIBLE);
    EXPECT_EQ(Get(bars, "HideAll").value.boolVal, VARIANT_TRUE);
    EXPECT_EQ(lw::TheAppProfile().GetProfileInt("HideBarStates", "HideBars", 0), 1u);
    EXPECT_TRUE(Put(bars, "HideAll", {false}).ok());
    EXPECT_TRUE(bar->GetStyle() & WS_VISIBLE);
    EXPECT_EQ(Get(bars, "ToolBarState").str(), "Second");
}

TEST_F(ToolBarsTest, AcquireSettingsAreReadFromTheBarsWindows)
{
    CLwToolBar* acquire = new CLwToolBar;
    acquire->m_bAutoDelete = TRUE;
    ASSERT_TRUE(acquire->Create("Acquire Settings", nullptr, 0, WS_CHILD | WS_VISIBLE | CBRS_TOP));
    HWND parent = acquire->m_hWnd;
    auto child = [parent](const char* cls, const char* text, DWORD style = 0) {
        return ::CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 40, 20, parent, nullptr,
                                 nullptr, nullptr);
    };
    // All children lie at the same place, so only their order can pair a label with its value:
    // "Pixel Dwell" is followed by "1.5 us".
    child("Static", "Pixel Dwell");
    child("Static", "1.5 us");
    child("Static", "x position");
    child("Static", "12");
    HWND sizes[4];
    const char* names[] = {"160", "256", "512", "1024"};
    for (int i = 0; i < 4; ++i)
        sizes[i] = child("Button", names[i], BS_AUTORADIOBUTTON);
    ::SendMessageA(sizes[2], BM_SETCHECK, BST_CHECKED, 0);

    struct Case {
        LONG setting, what;
        HRESULT hr;
        const char* value;
    };
    // From the text "1.5 us", 1 takes the number, 4 the unit and 5 the whole part. Setting 5
    // answers with the caption of the checked button. The empty texts of the failing cases are not
    // compared.
    const Case cases[] = {
        {1, 1, S_OK, "1.5"},      {1, 4, S_OK, "us"},         {1, 5, S_OK, "1"},
        {3, 1, S_OK, "12"},       {3, 4, S_OK, ""},           {3, 5, S_OK, "12"},
        {5, 1, S_OK, "512"},      {5, 2, E_INVALIDARG, ""},   {1, 0, E_INVALIDARG, ""},
        {6, 1, E_INVALIDARG, ""}, {2, 1, E_ACCESSDENIED, ""},
    };
    for (const Case& c : cases) {
        auto r = Do(application, "GetAcquireSetting", {int(c.setting), int(c.what)});
        EXPECT_EQ(r.hr, c.hr) << c.setting << "," << c.what;
        if (c.hr == S_OK) {
            EXPECT_EQ(r.str(), c.value) << c.setting << "," << c.what;
        }
    }
    ::SendMessageA(sizes[2], BM_SETCHECK, BST_UNCHECKED, 0);
    // With no size button checked the answer is 2048, a text that none of the four buttons
    // carries.
    EXPECT_EQ(Do(application, "GetAcquireSetting", {5, 1}).str(), "2048");
}

} // namespace
