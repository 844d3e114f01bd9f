// The tool bar: its scriptable object through IDispatch (puts give the bar's own answer, a gone bar
// fails), button texts, click recording (a command that recorded its statement keeps it alone),
// button updates and captions (QZ_UI_DUMP=<folder> writes toolbarcaptions.png).

#include "LwToolBar.h"
#include "VkMenu.h"
#include "VkRecorder.h"
#include "VkRecording.h"
#include "VkToolBar.h"

#include "ProgramResources.h"

#include "com/combstr.h"
#include "com/comptr.h"
#include "com/comvariant.h"
#include "com/dispatch.h"
#include "com/errorinfo.h"
#include "com/objbase.h"
#include "mfc/CWinApp.h"
#include "mfc/afxwin.h"

#include "mfc/qt_bridge.h"

#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr UINT ID_RECORDS = 0x8101;
constexpr UINT ID_SILENT = 0x8102;
constexpr UINT ID_NOBODY = 0x8103; // no handler anywhere
constexpr UINT ID_ZOOM = 0x8201;   // prompts in the test resources
constexpr UINT ID_LONG = 0x8202;

// The main frame the bars send their commands to. Its handlers show the cases apart: one records a
// statement, one just counts, and one does nothing but exist, which is enough to keep its buttons
// enabled.
class CClickFrame : public CFrameWnd
{
  public:
    int silent = 0;
    // What OnUpdateSilent answers. A change shows on the button at the next idle update, not at
    // once.
    BOOL silentEnabled = TRUE;
    // Records its own statement while the click is being handled, so the test can tell whether the
    // bar adds a second one.
    afx_msg void OnRecords() { lw::RecordStatement(CBString(u"Records\r")); }
    afx_msg void OnSilent() { ++silent; }
    afx_msg void OnUpdateSilent(CCmdUI* ui) { ui->Enable(silentEnabled); }
    afx_msg void OnZoom() {}
    std::vector<LPARAM> announced; // flags of the bars' announcements
    afx_msg LRESULT OnLoadMenu(WPARAM, LPARAM flags)
    {
        // Keeps the flags in order of arrival, so a test can check the sequence as well as the
        // number.
        announced.push_back(flags);
        return 1;
    }
    DECLARE_MESSAGE_MAP()
};

// ID_NOBODY must stay out of this map, since the tests use it as a command without a handler.
BEGIN_MESSAGE_MAP(CClickFrame, CFrameWnd)
ON_COMMAND(ID_RECORDS, &CClickFrame::OnRecords)
ON_COMMAND(ID_SILENT, &CClickFrame::OnSilent)
ON_UPDATE_COMMAND_UI(ID_SILENT, &CClickFrame::OnUpdateSilent)
ON_COMMAND(ID_ZOOM, &CClickFrame::OnZoom)
ON_COMMAND(ID_LONG, &CClickFrame::OnZoom)
ON_MESSAGE(lw::mainwnd::kLoadMenu, &CClickFrame::OnLoadMenu)
END_MESSAGE_MAP()

const UINT kButtons[] = {ID_RECORDS, ID_SEPARATOR, ID_SILENT};

// Gives each test a frame with one docked bar and a recorder of its own. Tests that replace or
// delete the bar must keep the member bar up to date, because the helpers and the clean-up use it.
class ToolBarTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The bar's strings and bitmaps are the program's own.
        resources = std::make_unique<lw::test::ProgramResources>();
        app = std::make_unique<CWinApp>("QzToolBarTest");
        // Made with new because a frame window deletes itself when its window is destroyed; the
        // clean-up therefore calls DestroyWindow and not delete.
        frame = new CClickFrame;
        ASSERT_TRUE(frame->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW, CRect(20, 20, 620, 420)));
        app->m_pMainWnd = frame;
        // Docking has to be allowed on the frame before the tests can move the bar between a side
        // and floating.
        frame->EnableDocking(CBRS_ALIGN_ANY);
        frame->ShowWindow(SW_SHOW);
        bar = new CLwToolBar;
        // Resource id 0 makes a bar without loading buttons; SetButtons then supplies a recording
        // command, a separator and a silent command.
        ASSERT_TRUE(bar->Create("Standard", nullptr, 0, WS_CHILD | WS_VISIBLE | CBRS_TOP));
        bar->SetButtons(kButtons, 3);
        frame->RecalcLayout();
        IRecorder* recorder = nullptr;
        ASSERT_EQ(VkCreateRecorder(&recorder), S_OK);
        // Attach takes over the reference that VkCreateRecorder handed out, without adding
        // another.
        g_pRecorder.Attach(recorder);
    }
    void TearDown() override
    {
        g_pRecorder.Release();
        // The bar goes before the frame that is its parent. A test that has deleted it sets the
        // pointer to null, and delete then does nothing.
        delete bar;
        // Not as the main window, which would post WM_QUIT for the next test's loops.
        app->m_pMainWnd = nullptr;
        if (IsWindow(frame->m_hWnd))
            frame->DestroyWindow();
        resources.reset();
    }
    // Sets a property the way a script does: the name is looked up first, then the value is sent
    // by its id. An unknown name returns the lookup's error without calling Invoke.
    HRESULT Put(IDispatch* d, const char16_t* name, CComVariant value)
    {
        DISPID id = 0;
        LPOLESTR n = const_cast<LPOLESTR>(name);
        HRESULT hr = d->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id);
        if (FAILED(hr))
            return hr;
        // A property put must name its one argument with this id, or IDispatch refuses the call.
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params{&value, &named, 1, 1};
        return d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr,
                         nullptr);
    }
    HRESULT Get(IDispatch* d, const char16_t* name, CComVariant& out)
    {
        DISPID id = 0;
        LPOLESTR n = const_cast<LPOLESTR>(name);
        HRESULT hr = d->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id);
        if (FAILED(hr))
            return hr;
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        // Invoke overwrites the result without freeing what is in it, so a string from an earlier
        // call would leak.
        out.Clear();
        return d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &out, nullptr,
                         nullptr);
    }
    // Presses and releases the left button in the middle of the command's button. The messages are
    // sent, not posted, so the click has been handled on return.
    void Click(UINT id)
    {
        CRect r;
        bar->GetItemRect(bar->CommandToIndex(id), &r);
        CPoint c = r.CenterPoint();
        bar->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.x, c.y));
        bar->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(c.x, c.y));
    }
    // The state is asked for by command id, not by the button's index.
    bool Enabled(UINT id) const { return (bar->SendMessage(TB_GETSTATE, id, 0) & TBSTATE_ENABLED) != 0; }
    LONG LineCount()
    {
        LONG n = 0;
        g_pRecorder->GetLineCount(&n);
        return n;
    }

    // The bar drawn with buttons of the size and the caption height given.
    QImage GrabBar(CSize button, int captionHeight)
    {
        // The caption height is static and shared by the bars, so it is put back before the image
        // is returned.
        const int saved = CLwControlBar::m_iToolButtonHeight;
        CLwControlBar::m_iToolButtonHeight = captionHeight;
        bar->SetSizes(button, CSize(16, 15));
        frame->RecalcLayout();
        QImage image =
            lw::WidgetOfWindow(bar->m_hWnd)->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Restoring it here leaves the button size set on the bar, so GetItemRect afterwards
        // matches the last size drawn.
        CLwControlBar::m_iToolButtonHeight = saved;
        return image;
    }
    // First and last column of dark pixels in the lower part of a button (the caption band), -1 none.
    static std::pair<int, int> InkColumns(const QImage& image, const CRect& r)
    {
        // Columns are scanned from left to right, so the first dark pixel fixes the left end and
        // later ones move the right end along. Two pixels are left out at the sides and the bottom
        // so that the button's border does not count as text.
        int first = -1, last = -1;
        for (int x = r.left + 2; x < r.right - 2; ++x)
            for (int y = r.top + r.Height() / 2; y < r.bottom - 2; ++y)
                if (qGray(image.pixel(x, y)) < 80) {
                    if (first < 0)
                        first = x;
                    last = x;
                }
        return {first, last};
    }

    std::unique_ptr<lw::test::ProgramResources> resources;
    std::unique_ptr<CWinApp> app;
    CClickFrame* frame = nullptr;
    // Deleted in TearDown unless the test has already done it.
    CLwToolBar* bar = nullptr;
};

TEST_F(ToolBarTest, ScriptablePropertiesReachTheBar)
{
    // This object is counted on its own: it outlives the bar further down and is released at the
    // end of the test.
    IDispatch* d = nullptr;
    ASSERT_EQ(bar->GetDispObject(&d), S_OK);
    ASSERT_NE(d, nullptr);

    CComVariant v;
    ASSERT_EQ(Get(d, u"Caption", v), S_OK);
    ASSERT_EQ(v.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(v.bstrVal), u"Standard");
    // The bar was created with CBRS_TOP, so it reports the top side.
    ASSERT_EQ(Get(d, u"DockState", v), S_OK);
    EXPECT_EQ(v.lVal, vkDockTop);

    // The state it already has is no change and no failure; a side it may not use is refused,
    // reported for IToolBar.
    EXPECT_EQ(Put(d, u"DockState", CComVariant(static_cast<LONG>(vkDockTop))), S_OK);
    ASSERT_EQ(Get(d, u"DockState", v), S_OK);
    EXPECT_EQ(v.lVal, vkDockTop);
    const DWORD sides = bar->m_dwDockStyle;
    // Allows just the top side for a moment, so docking left has to be refused; the old sides are
    // restored straight away for the puts that follow.
    bar->m_dwDockStyle = CBRS_ALIGN_TOP;
    EXPECT_EQ(Put(d, u"DockState", CComVariant(static_cast<LONG>(vkDockLeft))), E_FAIL);
    bar->m_dwDockStyle = sides;
    IErrorInfo* info = nullptr;
    // GetErrorInfo hands the error over and clears it for the thread, so it is read before another
    // call can replace it.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    GUID iid{};
    info->GetGUID(&iid);
    CComBSTR description;
    info->GetDescription(&description);
    info->Release();
    EXPECT_EQ(iid, IID_IToolBar);
    EXPECT_EQ(description.ToUtf8(), "Error ID: CVkToolBar::put_DockState");
    // No dock side means floating: the put succeeds and the bar leaves the frame's side.
    EXPECT_EQ(Put(d, u"DockState", CComVariant(static_cast<LONG>(vkDockNone))), S_OK);
    EXPECT_TRUE(bar->IsFloating());
    EXPECT_EQ(Put(d, u"Top", CComVariant(10.3)), S_OK);
    ASSERT_EQ(Get(d, u"Top", v), S_OK);
    ASSERT_EQ(v.vt, VT_R8);
    // The fraction survives: 10.3 reads back as 10.3 and not as a whole number.
    EXPECT_DOUBLE_EQ(v.dblVal, 10.3);
    EXPECT_EQ(Put(d, u"Visible", CComVariant(false)), S_OK);
    ASSERT_EQ(Get(d, u"Visible", v), S_OK);
    EXPECT_EQ(v.vt, VT_BOOL);
    // The property and the window are checked separately, so an answer that is merely remembered
    // would not be enough.
    EXPECT_EQ(v.boolVal, VARIANT_FALSE);
    EXPECT_FALSE(bar->IsWindowVisible());

    // Once the bar is gone every member fails.
    delete bar;
    // Keeps TearDown from deleting the bar a second time.
    bar = nullptr;
    // The object still answers calls and knows the names, but without a bar both reading and
    // writing end in E_FAIL.
    EXPECT_EQ(Get(d, u"Top", v), E_FAIL);
    EXPECT_EQ(Put(d, u"Left", CComVariant(1.0)), E_FAIL);
    d->Release();
}

TEST_F(ToolBarTest, ButtonTextsAndClickRecording)
{
    // Texts go by the button's index, where the separator counts too: 0 is the recording command,
    // 1 the separator and 2 the silent command.
    bar->SetButtonText(0, "Run");
    EXPECT_STREQ(bar->GetToolButtonText(0), "Run");
    EXPECT_STREQ(bar->GetToolButtonText(2), ""); // no text and no tool-tip text
    EXPECT_STREQ(bar->GetToolButtonText(1), ""); // a separator

    g_pRecorder->SetRecordingState(1);
    Click(ID_RECORDS);
    // One line and not two: the statement from the command's handler replaces what the click
    // itself might have recorded.
    ASSERT_EQ(LineCount(), 1);
    BSTR line = nullptr;
    g_pRecorder->GetLine(0, &line);
    // The string is built from its stored length, and the caller frees it afterwards.
    EXPECT_EQ(std::u16string(line, SysStringLen(line)), u"Records\r");
    SysFreeString(line);

    // The silent command reaches the frame; without a window path nothing is recorded for it.
    Click(ID_SILENT);
    EXPECT_EQ(frame->silent, 1);
    EXPECT_EQ(LineCount(), 1);
}

TEST_F(ToolBarTest, ButtonsWhoseCommandNobodyHandlesAreDisabled)
{
    const UINT buttons[] = {ID_RECORDS, ID_SILENT, ID_NOBODY};
    bar->SetButtons(buttons, 3);
    // Even an idle pass that does not ask for it disables a command nobody handles.
    bar->SendMessage(WM_IDLEUPDATECMDUI, FALSE, 0);
    EXPECT_TRUE(Enabled(ID_RECORDS));
    EXPECT_TRUE(Enabled(ID_SILENT));
    EXPECT_FALSE(Enabled(ID_NOBODY));
    frame->silentEnabled = FALSE;
    // The handler now answers FALSE. Having a handler is therefore not enough: the button follows
    // its answer in both directions.
    bar->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    EXPECT_FALSE(Enabled(ID_SILENT)) << "the owner's update handler decides";
    frame->silentEnabled = TRUE;
    bar->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    EXPECT_TRUE(Enabled(ID_SILENT));
}

TEST_F(ToolBarTest, ANewToolButtonSizeResizesTheBars)
{
    const int savedHeight = CLwControlBar::m_iToolButtonHeight;
    // Measured before the change, so the test compares sizes and does not depend on the bar's
    // exact borders.
    const CSize before = bar->CalcFixedLayout(FALSE, TRUE);
    CLwControlBar::SetToolButtonSize(24);
    // 24 + 7 = 31 in both directions; with 16 below it is 23.
    EXPECT_EQ(bar->m_sizeButton, CSize(31, 31)) << "the size plus 7, no taller than the caption height";
    const CSize after = bar->CalcFixedLayout(FALSE, TRUE);
    EXPECT_GT(after.cy, before.cy);
    EXPECT_GT(after.cx, before.cx);
    CLwControlBar::SetToolButtonSize(16);
    EXPECT_EQ(bar->m_sizeButton, CSize(23, 23));
    EXPECT_EQ(bar->CalcFixedLayout(FALSE, TRUE).cx, before.cx);
    // SetToolButtonSize changes static state as well as this bar, and the caption height would
    // otherwise carry over into later tests.
    CLwControlBar::m_iToolButtonHeight = savedHeight;
}

TEST_F(ToolBarTest, TheMouseOverAButtonShowsItsPromptInTheStatusBar)
{
    auto* status = new CStatusBar;
    // The status bar deletes itself when the frame destroys its window, so the test has no delete
    // for it.
    status->m_bAutoDelete = TRUE;
    ASSERT_TRUE(status->Create(frame));
    const UINT panes[] = {ID_SEPARATOR};
    status->SetIndicators(panes, 1);
    const UINT buttons[] = {ID_ZOOM, ID_SILENT};
    bar->SetButtons(buttons, 2);
    // Without this style the bar does not show prompts while the mouse merely moves over it.
    bar->SetBarStyle(bar->GetBarStyle() | CBRS_FLYBY);
    frame->RecalcLayout();
    auto moveOver = [&](int index) {
        CRect r;
        bar->GetItemRect(index, &r);
        // The move is built by hand and given straight to PreTranslateMessage, so the real mouse
        // plays no part. The position is in the bar's client coordinates.
        MSG move{bar->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(r.CenterPoint().x, r.CenterPoint().y), 0, {0, 0}};
        bar->PreTranslateMessage(&move);
    };
    moveOver(0);
    EXPECT_STREQ(status->GetPaneText(0), "Zoom into the image") << "the prompt before the newline";
    // The pane must be emptied, or the first button's prompt would stay while the mouse is over
    // the second.
    moveOver(1);
    EXPECT_STREQ(status->GetPaneText(0), "") << "a button without a string clears it";
}

TEST_F(ToolBarTest, TipsAndCaptionsComeFromTheBarsStrings)
{
    const UINT buttons[] = {ID_ZOOM, ID_LONG, ID_SILENT};
    bar->SetButtons(buttons, 3);
    // The tip is a different part of the string than the prompt: the same command shows "Zoom into
    // the image" in the status bar.
    EXPECT_STREQ(bar->GetToolButtonText(0), "Zoom In");

    // Three drawings of the same buttons. Without a caption height there is no caption; at height
    // 40 a button 44 high has one, and a button 36 high is too low for it.
    QImage plain = GrabBar(CSize(48, 44), 0);
    QImage captioned = GrabBar(CSize(48, 44), 40);
    QImage low = GrabBar(CSize(48, 36), 40);
    // Saves an enlarged picture for looking at when the variable names a folder; otherwise the
    // test writes no file.
    if (const char* dump = std::getenv("QZ_UI_DUMP")) {
        EXPECT_TRUE(
            captioned.scaled(captioned.size() * 3).save(QString::fromUtf8(dump) + "/toolbarcaptions.png"));
    }
    for (int i = 0; i < 3; ++i) {
        CRect r;
        bar->GetItemRect(i, &r);
        EXPECT_EQ(InkColumns(plain, r).first, -1) << "no caption without a caption height, button " << i;
    }
    CRect zoom, longer, silent;
    bar->GetItemRect(0, &zoom);
    bar->GetItemRect(1, &longer);
    bar->GetItemRect(2, &silent);
    EXPECT_NE(InkColumns(captioned, zoom).first, -1) << "\"Zoom\" under the first button";
    EXPECT_EQ(InkColumns(captioned, silent).first, -1) << "a button without a string has no caption";
    // The long caption is cut from the right until 4 pixels stay free on each side.
    auto [left, right] = InkColumns(captioned, longer);
    ASSERT_NE(left, -1);
    // The limits on both sides check that the text was shortened and is not drawn over the
    // button's edge.
    EXPECT_GE(left, longer.left + 4);
    EXPECT_LT(right, longer.right - 4);
    // The buttons are 48 wide, so the ink must span more than 24 columns. A caption cut down to a
    // letter or two would pass the margin checks but fail here.
    EXPECT_GT(right - left, longer.Width() / 2) << "only as much is cut as needed";
    CRect lowZoom;
    bar->GetItemRect(0, &lowZoom);
    EXPECT_EQ(InkColumns(low, lowZoom).first, -1) << "buttons lower than the caption height show none";
}

} // namespace

namespace
{

// A bar that handles one of its own buttons.
class COwnBar : public CLwToolBar
{
  public:
    int own = 0;
    // Handles the silent command itself and reports it as done with TRUE; the rest goes to the
    // base class. The counter then shows how often a command came back to the bar.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        if (LOWORD(wParam) == ID_SILENT) {
            ++own;
            return TRUE;
        }
        return CLwToolBar::OnCommand(wParam, lParam);
    }
};

TEST_F(ToolBarTest, ABarThatOwnsItselfGetsItsButtonCommands)
{
    delete bar;
    auto* own = new COwnBar;
    // The member takes over the new bar, so that Click, Enabled and the clean-up work on it.
    bar = own;
    ASSERT_TRUE(own->Create("Own", nullptr, 0, WS_CHILD | WS_VISIBLE | CBRS_TOP));
    own->SetButtons(kButtons, 3);
    frame->RecalcLayout();
    // A bar named as its own owner does not get itself back from GetOwner: a hidden child window
    // of the frame stands in between and passes commands on to the bar.
    own->SetOwner(own);
    CWnd* reflector = own->GetOwner();
    ASSERT_NE(reflector, nullptr);
    EXPECT_NE(reflector, static_cast<CWnd*>(frame));
    EXPECT_EQ(reflector->GetParent(), static_cast<CWnd*>(frame));
    EXPECT_FALSE(reflector->IsWindowVisible());

    Click(ID_SILENT);
    EXPECT_EQ(own->own, 1);
    EXPECT_EQ(frame->silent, 0);
    // Unhandled by the bar: it ends there, neither looping back to the bar nor reaching the frame.
    g_pRecorder->SetRecordingState(1);
    Click(ID_RECORDS);
    // ID_RECORDS would have written a line had it reached the frame, so 0 lines proves that it
    // stopped at the bar.
    EXPECT_EQ(LineCount(), 0);
    // A command routed to the bar's map from outside reaches its handler too.
    EXPECT_TRUE(own->OnCmdMsg(ID_SILENT, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(own->own, 2);
    // A command the bar does not handle is reported as unhandled, so the sender can go on looking.
    EXPECT_FALSE(own->OnCmdMsg(ID_RECORDS, CN_COMMAND, nullptr, nullptr));

    // Its buttons are the bar's own business: nothing disables them for want of a handler.
    const UINT buttons[] = {ID_SILENT, ID_NOBODY};
    own->SetButtons(buttons, 2);
    // TRUE asks for buttons without a handler to be disabled, yet ID_NOBODY stays enabled here.
    // With the frame as owner the same command was disabled.
    own->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    EXPECT_TRUE(Enabled(ID_NOBODY));

    // The reflector is made once; another owner takes the commands directly.
    own->SetOwner(own);
    // Setting the bar as owner again returns the same window and does not make a second one.
    EXPECT_EQ(own->GetOwner(), reflector);
    own->SetOwner(frame);
    Click(ID_SILENT);
    // The click now goes to the frame, whose counter moves to 1, while the bar's own stays at 2.
    EXPECT_EQ(frame->silent, 1);
    EXPECT_EQ(own->own, 2);
}

} // namespace

namespace
{

TEST_F(ToolBarTest, ABarThatCannotLoadItsButtonsIsNeverAnnounced)
{
    // Setting up the fixture creates a bar too, so anything announced for that one is dropped
    // first.
    frame->announced.clear();
    CLwToolBar broken;
    // There is no tool bar resource with this id, so the buttons can't be loaded and Create fails.
    EXPECT_FALSE(broken.Create("Broken", nullptr, 4711, WS_CHILD | WS_VISIBLE | CBRS_TOP));
    EXPECT_TRUE(frame->announced.empty()) << "neither its arrival nor its removal";
    CLwToolBar good;
    ASSERT_TRUE(good.Create("Good", nullptr, 0, WS_CHILD | WS_VISIBLE | CBRS_TOP));
    good.DestroyWindow();
    // A bar that is created properly announces itself twice: 4 when it arrives and 5 when its
    // window is destroyed.
    EXPECT_EQ(frame->announced, (std::vector<LPARAM>{4, 5}));
}

TEST(ToolBarClass, TheLibraryNamesTheDockStatesAndDescribesTheProperties)
{
    CComPtr<ITypeLib> lib;
    ASSERT_EQ(LoadRegTypeLib(LIBID_VKMFCUTILSLib, 1, 0, LOCALE_USER_DEFAULT, &lib), S_OK);
    // FindName takes a writable buffer, so the name is held in a string and not passed as a
    // literal.
    std::u16string name = u"vkDockBottom";
    ITypeInfo* infos[1] = {};
    MEMBERID ids[1] = {};
    // Goes in as the room in the two arrays and comes back as the number of matches.
    USHORT found = 1;
    ASSERT_EQ(lib->FindName(name.data(), 0, infos, ids, &found), S_OK);
    ASSERT_EQ(found, 1);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(infos[0]->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_ENUM);
    // Five values: no side and the four sides. Counting from 0, vkDockBottom is the last, at index
    // 4.
    EXPECT_EQ(attr->cVars, 5);
    infos[0]->ReleaseTypeAttr(attr);
    VARDESC* var = nullptr;
    ASSERT_EQ(infos[0]->GetVarDesc(4, &var), S_OK);
    EXPECT_EQ(var->lpvarValue->lVal, vkDockBottom);
    infos[0]->ReleaseVarDesc(var);
    // FindName returns a type description with a reference that belongs to the caller.
    infos[0]->Release();

    CComBSTR doc;
    // 4 is the member id of Top, not a position in a list. The description is the text an object
    // browser would show for it.
    ASSERT_EQ(lw::DescriptionOf<IToolBar>().TypeInfo()->GetDocumentation(4, nullptr, &doc, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(doc.ToUtf8(), "property Top");
}

TEST(ToolBarClass, AnObjectMadeByClassIdHasNoBarAndFails)
{
    // SUCCEEDED also accepts S_FALSE, which COM returns when the thread is already initialized;
    // that case needs its CoUninitialize as well.
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    IToolBar* tb = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_ToolBar, nullptr, CLSCTX_INPROC_SERVER, IID_IToolBar,
                               reinterpret_cast<void**>(&tb)),
              S_OK);
    double top = 0;
    // Creating the object works, but no bar stands behind it, so its members fail just as they do
    // after a bar has been deleted.
    EXPECT_EQ(tb->get_Top(&top), E_FAIL);
    EXPECT_EQ(tb->put_Visible(VARIANT_TRUE), E_FAIL);
    // The object has to be released before COM is shut down for the thread.
    tb->Release();
    CoUninitialize();
}

} // namespace
