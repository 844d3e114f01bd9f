// The main frame's merged menus and commands, and the close while recording or while outside
// connections are held.

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "MainFrm.h"
#include "ProgramTestUtil.h"
#include "UserCommands.h"
#include "VkVbaAppSlave.h"

#include "DevDoc.h"
#include "DevicesProfile.h"
#include "TempDir.h"
#include "VkMenu.h"
#include "VkRecorder.h"
#include "VkSplash.h"
#include "Vt100.h"

#include "mfc/CMenu.h"
#include "mfc/CWinApp.h"
#include "mfc/appservices.h"
#include "mfc/winuser.h"
#include "win32/profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{

// While a Boxes lives, message boxes go to Handle, which keeps the text and answers IDOK, so no
// test waits for a user. The handler holds a raw pointer to this object, so the object must stay
// where it was made; a copy going away would also unregister the handler.
struct Boxes {
    std::vector<std::string> texts;
    Boxes() { lw::SetMessageBoxHandler(&Boxes::Handle, this); }
    ~Boxes() { lw::SetMessageBoxHandler(nullptr, nullptr); }
    static int Handle(HWND, const char* text, const char*, UINT, void* self)
    {
        static_cast<Boxes*>(self)->texts.push_back(text);
        return IDOK;
    }
};

// A deliverable's window that keeps the commands it is sent.
class COwnerWnd : public CWnd
{
  public:
    std::vector<UINT> commands;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The command is noted and still passed to the base class, so the window otherwise behaves
        // like a plain CWnd.
        if (message == WM_COMMAND)
            commands.push_back(LOWORD(wParam));
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// A global, because AcquireMenu is a plain function with no context argument; SetUp empties it for
// each test.
std::vector<UINT> g_called;
// A deliverable's menu function: command 8 records its own statement.
void AcquireMenu(UINT id, CCmdUI* ui)
{
    // A call with a CCmdUI asks for the state of an item and is not a selection, so it must not
    // count as a command.
    if (ui)
        return;
    g_called.push_back(id);
    if (id == 8)
        g_pRecorder->AddLine(CComBSTR("Acquire.Stop"));
}

// The popup belongs to the bar once it is appended with MF_POPUP. The ids 7 and 8 are the
// deliverable's own; the frame gives the merged items other ids and translates back when one is
// chosen.
HMENU AcquireMenuResource()
{
    HMENU bar = ::CreateMenu();
    HMENU acquire = ::CreatePopupMenu();
    ::AppendMenuA(acquire, MF_STRING, 7, "&Start");
    ::AppendMenuA(acquire, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuA(acquire, MF_STRING, 8, "S&top");
    ::AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(acquire), "&Acquire");
    return bar;
}

class MainFrameTest : public ::testing::Test
{
  protected:
    CWinApp app{"QzMainFrame"};
    // A raw pointer, because the frame object goes away with its window. A test that closes the
    // window must set this to null, or TearDown would read a deleted object.
    CMainFrame* frame = nullptr;
    CComPtr<IRecorder> recorder;

    void SetUp() override
    {
        frame = new CMainFrame;
        ASSERT_TRUE(frame->Create(nullptr, "Workbench", WS_OVERLAPPEDWINDOW | WS_VISIBLE));
        app.m_pMainWnd = frame;
        ASSERT_EQ(VkCreateRecorder(&recorder), S_OK);
        // The code under test and AcquireMenu reach the recorder through this global, so it must
        // be set before a command is sent.
        g_pRecorder = recorder;
        g_called.clear();
    }
    void TearDown() override
    {
        g_pRecorder.Release();
        // MFC posts WM_QUIT when the application's main window ends, so the window stops being the
        // main one before it is destroyed.
        app.m_pMainWnd = nullptr;
        // DestroyWindow is called directly instead of sending WM_CLOSE, since a close can be
        // refused or can merely hide the window, as the tests below show.
        if (frame && ::IsWindow(frame->m_hWnd))
            frame->DestroyWindow();
        qz::ClearUserMessageMap();
    }
    CMenu* Bar() { return CMenu::FromHandle(::GetMenu(frame->m_hWnd)); }
    std::vector<std::string> Lines() { return lw::test::RecordedLines(); }
};

TEST_F(MainFrameTest, MenusOfTwoDeliverablesMergeAndTheirCommandsReachTheirAnnouncers)
{
    COwnerWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "launcher", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    // The bar character separates the levels of the menu path, and the ampersands mark the access
    // keys. 123 is the id that the owner window expects back in its WM_COMMAND.
    EXPECT_EQ(LwLoadMenu(123, "&Launcher|&Settings", owner.m_hWnd, 0, nullptr), 1);

    HMENU acquire = AcquireMenuResource();
    sLoadMenuData record{acquire, 0, nullptr, nullptr, &AcquireMenu, nullptr, nullptr, nullptr};
    EXPECT_EQ(frame->SendMessage(lw::mainwnd::kLoadMenu, reinterpret_cast<WPARAM>(&record), 0), 1);

    // Both new top-level menus sit between the fixed ones, in alphabetical order.
    CMenu* bar = Bar();
    ASSERT_NE(bar, nullptr);
    // Positions count from zero, so the first new menu stands third in the bar. Acquire sorts
    // before Edit and Launcher after it, although Launcher was announced first.
    EXPECT_EQ(MenuFindItem(bar, "&Acquire"), 2);
    EXPECT_EQ(MenuFindItem(bar, "&Edit"), 3);
    EXPECT_EQ(MenuFindItem(bar, "&Launcher"), 4);
    // The lookup path is written without ampersands. The result is the command id, or 0 when the
    // path leads to no item.
    const WORD settings = MenuPathToItem(bar, "Launcher|Settings");
    const WORD start = MenuPathToItem(bar, "Acquire|Start");
    const WORD stop = MenuPathToItem(bar, "Acquire|Stop");
    // Ids are given out in the order of announcement: Settings gets the first, Start and Stop the
    // next two. The separator between them takes none.
    EXPECT_EQ(settings, LW_FIRST_USER_COMMAND);
    EXPECT_EQ(start, LW_FIRST_USER_COMMAND + 1);
    EXPECT_EQ(stop, LW_FIRST_USER_COMMAND + 2);

    // Nothing is recorded while the recorder does not record.
    frame->SendMessage(WM_COMMAND, settings, 0);
    EXPECT_EQ(owner.commands, std::vector<UINT>{123});
    EXPECT_TRUE(Lines().empty());

    g_pRecorder->SetRecordingState(1);
    frame->SendMessage(WM_COMMAND, settings, 0);
    frame->SendMessage(WM_COMMAND, start, 0);
    frame->SendMessage(WM_COMMAND, stop, 0);
    // Both Settings commands reach the owner, the one before recording started and the one during
    // it; recording affects the recorded lines, not the delivery.
    EXPECT_EQ(owner.commands, (std::vector<UINT>{123, 123}));
    EXPECT_EQ(g_called, (std::vector<UINT>{7, 8}));
    // A command that recorded its own statement gets no menu-selection line.
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{"Macro.Run \"Window.Main.Menu.Launcher.Settings\",\"Select\",\"\"\r",
                                        "Macro.Run \"Window.Main.Menu.Acquire.Start\",\"Select\",\"\"\r",
                                        "Acquire.Stop"}));

    // Taking the menu away frees its ids; the next announcement reuses them.
    EXPECT_EQ(frame->SendMessage(lw::mainwnd::kLoadMenu, reinterpret_cast<WPARAM>(&record), LWLM_REMOVE), 1);
    EXPECT_EQ(MenuPathToItem(bar, "Acquire|Start"), 0);
    EXPECT_EQ(LwLoadMenu(5, "&Launcher|&Calibrate", owner.m_hWnd, 0, nullptr), 1);
    // Settings still holds the first id, and the removal freed the two after it, so Calibrate gets
    // the lower of those, the one Start had.
    EXPECT_EQ(MenuPathToItem(bar, "Launcher|Calibrate"), LW_FIRST_USER_COMMAND + 1);
    ::DestroyMenu(acquire);
    owner.DestroyWindow();
}

// The shortcuts the menus name are the frame's keys.
TEST_F(MainFrameTest, TheFrameHasTheKeysItsMenusName)
{
    HACCEL keys = frame->GetDefaultAccelerator();
    ASSERT_NE(keys, nullptr);
    // There is room for one entry more than expected, so a surplus key would make the count 8 and
    // fail the check instead of being cut off unnoticed.
    ACCEL entries[8];
    ASSERT_EQ(CopyAcceleratorTableA(keys, entries, 8), 7);
    EXPECT_EQ(entries[0].key, 'O');
    // The mask keeps the virtual-key flag and the three modifiers. An unwanted Shift or Alt
    // therefore fails the check, while other flag bits are ignored.
    EXPECT_EQ(entries[0].fVirt & (FVIRTKEY | FCONTROL | FSHIFT | FALT), FVIRTKEY | FCONTROL);
    EXPECT_EQ(entries[0].cmd, ID_FILE_OPEN);
    EXPECT_EQ(entries[1].key, 'S');
    EXPECT_EQ(entries[1].fVirt & (FVIRTKEY | FCONTROL | FSHIFT | FALT), FVIRTKEY | FCONTROL);
    EXPECT_EQ(entries[1].cmd, ID_FILE_SAVE);
    // Edit's Cut, Copy and Paste.
    const struct {
        WORD key, cmd;
    } edit[] = {{'X', ID_EDIT_CUT}, {'C', ID_EDIT_COPY}, {'V', ID_EDIT_PASTE}};
    // These three follow Open and Save, so edit[0], the X key, is compared with entries[2] and the
    // V key with entries[4].
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[2 + i].key, edit[i].key);
        EXPECT_EQ(entries[2 + i].fVirt & (FVIRTKEY | FCONTROL | FSHIFT | FALT), FVIRTKEY | FCONTROL);
        EXPECT_EQ(entries[2 + i].cmd, edit[i].cmd);
    }
    EXPECT_EQ(entries[5].key, VK_F12);
    EXPECT_EQ(entries[5].fVirt & (FVIRTKEY | FCONTROL | FSHIFT | FALT), FVIRTKEY);
    EXPECT_EQ(entries[5].cmd, ID_HIDE_ALL);
    EXPECT_EQ(entries[6].key, VK_F1);
    EXPECT_EQ(entries[6].fVirt & (FVIRTKEY | FCONTROL | FSHIFT | FALT), FVIRTKEY);
    EXPECT_EQ(entries[6].cmd, ID_HELP_INDEX);
}

TEST_F(MainFrameTest, AnItemUnderAMissingTopLevelMenuIsRefused)
{
    ::RemoveMenu(::GetMenu(frame->m_hWnd), static_cast<UINT>(MenuFindItem(Bar(), "&Configure")),
                 MF_BYPOSITION);
    // With the Configure menu taken out of the bar, an item meant for it returns 0, while the same
    // item for the Tools menu, which is still there, returns 1.
    EXPECT_EQ(LwLoadMenu(1, "&Gain", &AcquireMenu, LWLM_CONFIGURE, nullptr), 0);
    EXPECT_EQ(LwLoadMenu(1, "&Gain", &AcquireMenu, LWLM_TOOLS, nullptr), 1);
}

TEST_F(MainFrameTest, ACloseWhileRecordingIsRefused)
{
    // Must exist before the close is sent, because the refusal shows a message box.
    Boxes boxes;
    g_pRecorder->SetRecordingState(1);
    frame->SendMessage(WM_CLOSE);
    EXPECT_TRUE(::IsWindow(frame->m_hWnd));
    EXPECT_EQ(boxes.texts,
              std::vector<std::string>{"Recording is on. Please stop recording before closing down."});
}

// Closing without the splash window (-nosplash) asks about a run that changed the start-up profile
// and saves it; a run that changed nothing is closed without the question.
TEST_F(MainFrameTest, TheCloseWithoutTheSplashAsksAboutAChangedProfileAndSavesIt)
{
    // The splash setting and the program folder outlive the test, so both are remembered here and
    // put back at the end.
    const BOOL splash = SplashIsEnabled();
    SplashEnable(FALSE);
    lw::test::TempDir dir;
    const std::string program = dir.path() + "/";
    lw::test::WriteFile(program + "Rig.qzc", "[Modules]\n");
    lw::test::WriteFile(program + "Rig.ini", "[Configuration]\nName=Rig\n[Modules]\n");
    const CString oldFolder = lw::DevicesProgramFolder();
    lw::SetDevicesProgramFolder(program.c_str());
    // Static, so that the lambda can count without a capture. The separate assignment resets it
    // when the test runs again in the same process.
    static int asked = 0;
    asked = 0;
    lw::DevicesProfileHooks hooks;
    // Takes the place of the question to the user: it counts the call and answers "save" with
    // TRUE, as if the dialog had been confirmed.
    hooks.saveProfileDialog = [](const char*, CString& answer, CString&) {
        ++asked;
        answer = "save";
        return TRUE;
    };
    lw::SetDevicesProfileHooks(hooks);
    for (const bool change : {false, true}) {
        SCOPED_TRACE(change);
        // The first round uses the frame from SetUp. Its close destroys that frame, so the second
        // round needs a new one.
        if (!frame) {
            frame = new CMainFrame;
            ASSERT_TRUE(frame->Create(nullptr, "Workbench", WS_OVERLAPPEDWINDOW | WS_VISIBLE));
            app.m_pMainWnd = frame;
        }
        ASSERT_TRUE(g_DevicesProfile.SetQziPath("Rig", 0));
        // Both paths are copied into strings before the close, because the checks on the files
        // come after it.
        const std::string original = std::string(g_DevicesProfile.GetOriginalPath());
        const std::string copy = std::string(g_DevicesProfile.GetTempPathA());
        // Sets the state that later changes are measured against. It has to come after the profile
        // is loaded and before the write below, or the two rounds could not be told apart.
        frame->MarkSettingsUnchanged();
        if (change)
            app.WriteProfileString("Keys", "112", "F1;Window.Main");
        asked = 0;
        // The handle is kept separately because the frame object can no longer be read after the
        // close.
        const HWND window = frame->m_hWnd;
        frame->SendMessage(WM_CLOSE);
        // The close destroyed the window, and with it the frame.
        EXPECT_FALSE(::IsWindow(window));
        frame = nullptr;
        app.m_pMainWnd = nullptr;
        // The main window's end asked the loop to quit: not the tests' loop.
        MSG quit;
        while (::PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        EXPECT_EQ(asked, change ? 1 : 0);
        // Reads the original file, not the working copy. The changed round finds the saved value
        // there; the unchanged round gets the empty default, since Rig.ini was written without a
        // Keys section.
        EXPECT_EQ(lw::GetProfileValue("Keys", "112", "", original.c_str()), change ? "F1;Window.Main" : "");
        EXPECT_FALSE(std::filesystem::exists(copy)) << "the working copy is cleared";
    }
    lw::SetDevicesProfileHooks({});
    lw::SetDevicesProgramFolder(oldFolder);
    SplashEnable(splash);
}

// The device library's dialogs (the first start's device question, the start-up options) leave its
// resources current: the frame made after them still finds its own menu, keys and status bar.
TEST_F(MainFrameTest, AFrameMadeAfterADeviceLibraryDialogHasItsOwnResources)
{
    const HINSTANCE before = AfxGetResourceHandle();
    // Reproduces the state such a dialog leaves behind: resource lookups would now go to the
    // device library first.
    AfxSetResourceHandle(lw::DevicesModule());
    auto* made = new CMainFrame;
    const BOOL created = made->Create(nullptr, "Workbench", WS_OVERLAPPEDWINDOW);
    // Restored before the assertion, which leaves the test at once on failure and would otherwise
    // pass the wrong handle on to later tests.
    AfxSetResourceHandle(before);
    ASSERT_TRUE(created);
    EXPECT_TRUE(::IsWindow(made->m_wndStatusBar.m_hWnd));
    made->DestroyWindow();
}

TEST_F(MainFrameTest, ACloseWhileOutsideConnectionsAreHeldOnlyHides)
{
    VkVbaLib::g_iExternalLockCount = 1;
    frame->SendMessage(WM_CLOSE);
    // The count is shared by the whole process, so it is cleared before the checks. The frame was
    // created visible, so its being hidden now comes from the close.
    VkVbaLib::g_iExternalLockCount = 0;
    EXPECT_TRUE(::IsWindow(frame->m_hWnd));
    EXPECT_FALSE(::IsWindowVisible(frame->m_hWnd));
}

} // namespace

namespace
{

TEST_F(MainFrameTest, StatusPanesTakeTextsFromOtherThreadsAndProgressIsClamped)
{
    // Allocated with malloc because kStatusFreeText hands the block to the receiver; the test must
    // not free it as well.
    char* posted = static_cast<char*>(std::malloc(16));
    std::strcpy(posted, "ready");
    frame->SendMessage(lw::mainwnd::kStatusText,
                       lw::mainwnd::kStatusMessagePane | lw::mainwnd::kStatusFreeText,
                       reinterpret_cast<LPARAM>(posted));
    EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(0), "ready");
    // A string literal must not be freed, so this message goes without the free flag.
    frame->SendMessage(lw::mainwnd::kStatusText, 1, reinterpret_cast<LPARAM>("12 34"));
    const int values = frame->m_wndStatusBar.CommandToIndex(31901);
    // Index 0 is the message pane and a missing id gives -1, so a valid result has to be above
    // zero.
    ASSERT_GT(values, 0);
    EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(values), "12 34");
    EXPECT_EQ(frame->m_wndStatusBar.GetPaneStyle(values) & SBPS_DISABLED, 0u);

    // Values outside 0 to 100 are pulled to the nearer end: 150 becomes 100 and -5 becomes 0.
    frame->m_progress.SetPercent(150);
    EXPECT_EQ(frame->m_progress.m_nPercent, 100);
    frame->m_progress.SetPercent(-5);
    EXPECT_EQ(frame->m_progress.m_nPercent, 0);
    // The indicator lies in the menu row, 202 pixels wide, at the right end of the client.
    CRect client;
    frame->GetClientRect(&client);
    EXPECT_EQ(frame->m_progress.m_rect.Width(), 202);
    EXPECT_EQ(frame->m_progress.m_rect.Height(), ::GetSystemMetrics(SM_CYMENU) - 8);
    EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(0), "ready");
}

// An acquisition module that answers only its "Live" property.
class CLiveModule : public IDispatch
{
  public:
    bool live = false;
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = iid == IID_IUnknown || iid == IID_IDispatch ? static_cast<IDispatch*>(this) : nullptr;
        if (!*object)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    // The count is kept but never deletes anything, because the module lives on the test's stack.
    // It starts at 1 for the test itself.
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        // Accepts a lookup of exactly one name, "Live", and gives it the id 1 that Invoke checks
        // for.
        if (count != 1 || CString(names[0]) != "Live")
            return DISP_E_UNKNOWNNAME;
        ids[0] = 1;
        return S_OK;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                        UINT*) override
    {
        if (id != 1 || !(flags & DISPATCH_PROPERTYGET) || !result)
            return DISP_E_MEMBERNOTFOUND;
        // As a number, which converts to true.
        result->vt = VT_I4;
        result->lVal = live ? -1 : 0;
        return S_OK;
    }
    ULONG refs = 1;
};

TEST_F(MainFrameTest, OnlyALiveAcquisitionKeepsTheScreenSaverAway)
{
    CVkVbaAppSlaveObject* application = GetApplicationObject();
    ASSERT_NE(application, nullptr);
    // Without the acquisition module nothing is live.
    application->put_Acquisition(nullptr);
    EXPECT_FALSE(CMainFrame::IsLiveAcquisition());
    frame->CheckLiveProtection();
    EXPECT_FALSE(frame->m_bLiveProtected);

    CLiveModule module;
    application->put_Acquisition(&module);
    EXPECT_FALSE(CMainFrame::IsLiveAcquisition());
    // The flag changes without the module being set again, so the answer has to come from asking
    // the module anew each time.
    module.live = true;
    EXPECT_TRUE(CMainFrame::IsLiveAcquisition());
    // Held only when the desktop took it (a test machine may have no session bus).
    frame->CheckLiveProtection();
    EXPECT_EQ(frame->m_bLiveProtected, lw::ui::ScreenSaverInhibited());
    module.live = false;
    frame->CheckLiveProtection();
    EXPECT_FALSE(frame->m_bLiveProtected);
    EXPECT_FALSE(lw::ui::ScreenSaverInhibited());
    application->put_Acquisition(nullptr);
    // Back at the test's own reference: the application has released what it took. The module must
    // be withdrawn before it leaves scope, or the application would keep a dangling pointer.
    EXPECT_EQ(module.refs, 1u);
}

// A plug-in's terminal window is an item of the Tools menu: choosing it shows and hides the window.
TEST_F(MainFrameTest, ATerminalWindowIsShownAndHiddenFromTheToolsMenu)
{
    auto terminal = std::make_unique<CVt100>();
    // Created without WS_VISIBLE, so the first choice of the item shows the window and the second
    // hides it. Creating it also adds the item, named after the title, to the Tools menu.
    ASSERT_TRUE(terminal->Create("Device Console", nullptr, 0, WS_POPUP | WS_CAPTION));
    const WORD item = MenuPathToItem(Bar(), "Tools|Device Console");
    ASSERT_NE(item, 0);
    frame->SendMessage(WM_COMMAND, item, 0);
    EXPECT_TRUE(terminal->IsWindowVisible());
    frame->SendMessage(WM_COMMAND, item, 0);
    EXPECT_FALSE(terminal->IsWindowVisible());
    // Destroyed in the middle of the test, to check that the terminal takes its own menu item
    // away.
    terminal.reset();
    EXPECT_EQ(MenuPathToItem(Bar(), "Tools|Device Console"), 0) << "withdrawn with the window";
}

} // namespace
