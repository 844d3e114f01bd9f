// The tool bar: its scriptable object through IDispatch (puts give the bar's own answer, a gone bar
// fails), button texts, and click recording (a command that recorded its statement keeps it alone).

#include "LwToolBar.h"
#include "VkRecorder.h"
#include "VkRecording.h"
#include "VkToolBar.h"

#include "com/combstr.h"
#include "com/comvariant.h"
#include "com/errorinfo.h"
#include "com/objbase.h"
#include "mfc/CWinApp.h"
#include "mfc/afxwin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

constexpr UINT ID_RECORDS = 0x8101;
constexpr UINT ID_SILENT = 0x8102;

class CClickFrame : public CFrameWnd
{
  public:
    int silent = 0;
    afx_msg void OnRecords() { lw::RecordStatement(CBString(u"Records\r")); }
    afx_msg void OnSilent() { ++silent; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CClickFrame, CFrameWnd)
    ON_COMMAND(ID_RECORDS, &CClickFrame::OnRecords)
    ON_COMMAND(ID_SILENT, &CClickFrame::OnSilent)
END_MESSAGE_MAP()

const UINT kButtons[] = {ID_RECORDS, ID_SEPARATOR, ID_SILENT};

class ToolBarTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        app = std::make_unique<CWinApp>("QzToolBarTest");
        frame = new CClickFrame;
        ASSERT_TRUE(frame->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW, CRect(20, 20, 620, 420)));
        app->m_pMainWnd = frame;
        frame->EnableDocking(CBRS_ALIGN_ANY);
        frame->ShowWindow(SW_SHOW);
        bar = new CLwToolBar;
        ASSERT_TRUE(bar->Create("Standard", nullptr, 0, WS_CHILD | WS_VISIBLE | CBRS_TOP));
        bar->SetButtons(kButtons, 3);
        frame->RecalcLayout();
        IRecorder* recorder = nullptr;
        ASSERT_EQ(VkCreateRecorder(&recorder), S_OK);
        g_pRecorder.Attach(recorder);
    }
    void TearDown() override
    {
        g_pRecorder.Release();
        delete bar;
        // Not as the main window, which would post WM_QUIT for the next test's loops.
        app->m_pMainWnd = nullptr;
        if (IsWindow(frame->m_hWnd))
            frame->DestroyWindow();
    }
    HRESULT Put(IDispatch* d, const char16_t* name, CComVariant value)
    {
        DISPID id = 0;
        LPOLESTR n = const_cast<LPOLESTR>(name);
        HRESULT hr = d->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id);
        if (FAILED(hr))
            return hr;
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params{&value, &named, 1, 1};
        return d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
    }
    HRESULT Get(IDispatch* d, const char16_t* name, CComVariant& out)
    {
        DISPID id = 0;
        LPOLESTR n = const_cast<LPOLESTR>(name);
        HRESULT hr = d->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id);
        if (FAILED(hr))
            return hr;
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        out.Clear();
        return d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &out, nullptr, nullptr);
    }
    void Click(UINT id)
    {
        CRect r;
        bar->GetItemRect(bar->CommandToIndex(id), &r);
        CPoint c = r.CenterPoint();
        bar->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.x, c.y));
        bar->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(c.x, c.y));
    }
    LONG LineCount()
    {
        LONG n = 0;
        g_pRecorder->GetLineCount(&n);
        return n;
    }

    std::unique_ptr<CWinApp> app;
    CClickFrame* frame = nullptr;
    CLwToolBar* bar = nullptr;
};

TEST_F(ToolBarTest, ScriptablePropertiesReachTheBar)
{
    IDispatch* d = nullptr;
    ASSERT_EQ(bar->GetDispObject(&d), S_OK);
    ASSERT_NE(d, nullptr);

    CComVariant v;
    ASSERT_EQ(Get(d, u"Caption", v), S_OK);
    ASSERT_EQ(v.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(v.bstrVal), u"Standard");
    ASSERT_EQ(Get(d, u"DockState", v), S_OK);
    EXPECT_EQ(v.lVal, vkDockTop);

    // The bar's own answer: the state it already has is refused.
    EXPECT_EQ(Put(d, u"DockState", CComVariant(static_cast<LONG>(vkDockTop))), E_FAIL);
    EXPECT_EQ(Put(d, u"DockState", CComVariant(static_cast<LONG>(vkDockNone))), S_OK);
    EXPECT_TRUE(bar->IsFloating());
    EXPECT_EQ(Put(d, u"Top", CComVariant(10.3)), S_OK);
    ASSERT_EQ(Get(d, u"Top", v), S_OK);
    ASSERT_EQ(v.vt, VT_R8);
    EXPECT_DOUBLE_EQ(v.dblVal, 10.3);
    EXPECT_EQ(Put(d, u"Visible", CComVariant(false)), S_OK);
    ASSERT_EQ(Get(d, u"Visible", v), S_OK);
    EXPECT_EQ(v.vt, VT_BOOL);
    EXPECT_EQ(v.boolVal, VARIANT_FALSE);
    EXPECT_FALSE(bar->IsWindowVisible());

    // Once the bar is gone every member fails.
    delete bar;
    bar = nullptr;
    EXPECT_EQ(Get(d, u"Top", v), E_FAIL);
    EXPECT_EQ(Put(d, u"Left", CComVariant(1.0)), E_FAIL);
    d->Release();
}

TEST_F(ToolBarTest, ButtonTextsAndClickRecording)
{
    bar->SetButtonText(0, "Run");
    EXPECT_STREQ(bar->GetToolButtonText(0), "Run");
    EXPECT_STREQ(bar->GetToolButtonText(2), ""); // no text and no tool-tip text
    EXPECT_STREQ(bar->GetToolButtonText(1), ""); // a separator

    g_pRecorder->SetRecordingState(1);
    Click(ID_RECORDS);
    ASSERT_EQ(LineCount(), 1);
    BSTR line = nullptr;
    g_pRecorder->GetLine(0, &line);
    EXPECT_EQ(std::u16string(line, SysStringLen(line)), u"Records\r");
    SysFreeString(line);

    // The silent command reaches the frame; without a window path nothing is recorded for it.
    Click(ID_SILENT);
    EXPECT_EQ(frame->silent, 1);
    EXPECT_EQ(LineCount(), 1);
}

} // namespace

namespace
{

// A bar that handles one of its own buttons.
class COwnBar : public CLwToolBar
{
  public:
    int own = 0;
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
    bar = own;
    ASSERT_TRUE(own->Create("Own", nullptr, 0, WS_CHILD | WS_VISIBLE | CBRS_TOP));
    own->SetButtons(kButtons, 3);
    frame->RecalcLayout();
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
    EXPECT_EQ(LineCount(), 0);
    // A command routed to the bar's map from outside reaches its handler too.
    EXPECT_TRUE(own->OnCmdMsg(ID_SILENT, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(own->own, 2);
    EXPECT_FALSE(own->OnCmdMsg(ID_RECORDS, CN_COMMAND, nullptr, nullptr));

    // The reflector is made once; another owner takes the commands directly.
    own->SetOwner(own);
    EXPECT_EQ(own->GetOwner(), reflector);
    own->SetOwner(frame);
    Click(ID_SILENT);
    EXPECT_EQ(frame->silent, 1);
    EXPECT_EQ(own->own, 2);
}

} // namespace

namespace
{

TEST(ToolBarClass, AnObjectMadeByClassIdHasNoBarAndFails)
{
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    IToolBar* tb = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_ToolBar, nullptr, CLSCTX_INPROC_SERVER, IID_IToolBar,
                               reinterpret_cast<void**>(&tb)),
              S_OK);
    double top = 0;
    EXPECT_EQ(tb->get_Top(&top), E_FAIL);
    EXPECT_EQ(tb->put_Visible(VARIANT_TRUE), E_FAIL);
    tb->Release();
    CoUninitialize();
}

} // namespace
