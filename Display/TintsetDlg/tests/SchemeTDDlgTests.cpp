// The transmitted-light chooser made by a collection of dialog type 1: blending check boxes and
// shares, the Z slice, its hosted dialog and what it tells the view.

#include "SchemeDlg.h"
#include "SchemeDlgRes.h"
#include "SchemeFakes.h"
#include "SchemeTestUtil.h"

using lw::tintsetdlg::CSchemeTDDlg;
using namespace scheme_test;

namespace
{

class SchemeTDDlgTest : public SchemeTest
{
  protected:
    void SetUp() override
    {
        SchemeTest::SetUp();
        schemes = FourKinds();
        stretches = scheme_test::Make<IChannelStretchCollection>(CLSID_ChannelStretchCollection);
        // The collection takes its own reference, so the test's is released at once. The raw
        // pointer stays usable until schemes is released. The fake sits at index 4, after the four
        // standard kinds.
        fake = new CFakeScheme;
        schemes->AddItem(fake);
        fake->Release();
        // The dialog type decides which chooser CreateControl builds, so it is set first.
        ASSERT_EQ(S_OK, schemes->put_DialogType(1));
        ASSERT_EQ(S_OK, schemes->CreateControl(reinterpret_cast<LONG_PTR>(host.hwnd()), &control));
        ASSERT_TRUE(control);
        ASSERT_EQ(S_OK, control->QueryInterface(IID_ITintsetPage, reinterpret_cast<void**>(&page)));
        CComPtr<IOleWindow> window;
        ASSERT_EQ(S_OK, control->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&window)));
        window->GetWindow(&dlg);
        ASSERT_TRUE(dlg);
        // Goes from the window handle back to the C++ object, to reach members the interfaces do
        // not show. The cast is unchecked and relies on dialog type 1 having made this class.
        td = static_cast<CSchemeTDDlg*>(CWnd::FromHandlePermanent(dlg));
        ASSERT_TRUE(td);
    }
    void TearDown() override
    {
        // All references go before the base TearDown ends COM. After this fake, dlg and td must
        // not be used, as they hold no reference.
        page.Release();
        control.Release();
        schemes.Release();
        stretches.Release();
        SchemeTest::TearDown();
    }
    // The transmitted-data page's calls: blending mode, value, Z stack, then its data.
    void Load(LONG mode = 0)
    {
        page->SetBlendingMode(mode);
        page->SetBlendingValue(0.5);
        // Five slices, mode 0 (the actual slice) and zero-based slice 0. The leading TRUE lets the
        // Z controls be enabled.
        page->SetTDZStack(TRUE, 5, 0, 0);
        page->SetViewInfo(0, 3, FALSE);
        page->SetChannelStretches(stretches);
        page->SetDocument(nullptr);
        // Set last, so that on a first load the earlier settings are made before the chooser knows
        // a window to notify.
        page->SetCallback(notify.m_hWnd, CNotifyWnd::kTDMessage);
    }
    bool Checked(int id) { return ::SendMessageA(::GetDlgItem(dlg, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    bool Enabled(int id) { return ::IsWindowEnabled(::GetDlgItem(dlg, id)) != FALSE; }
    std::string Shown(int id) { return TextOf(::GetDlgItem(dlg, id)); }
    // Typed text accepted with Enter, as the numeric edits take it.
    void Type(int id, const char* text) { TypeAndEnter(::GetDlgItem(dlg, id), text); }
    // The sent notifications of one code, in order.
    std::vector<LONG_PTR> Sent(LPARAM code)
    {
        std::vector<LONG_PTR> values;
        // The window marks a message as sent when it arrives outside the tests' pumping. Posted
        // ones, such as the repaint, are left out here.
        for (const auto& h : notify.heard)
            if (h.code == code && h.sent)
                values.push_back(h.value);
        return values;
    }

    Host host;
    CNotifyWnd notify;
    CComPtr<IChannelStretchCollection> stretches;
    CComPtr<IColorSchemeCollection> schemes;
    CFakeScheme* fake = nullptr;
    CComPtr<IDispatch> control;
    CComPtr<ITintsetPage> page;
    HWND dlg = nullptr;
    CSchemeTDDlg* td = nullptr;
};

TEST_F(SchemeTDDlgTest, StartsWithBothImagesHalfAndHalfAndTheFirstSlice)
{
    EXPECT_EQ(TextOf(dlg), "ColorSchemes");
    // Neither box is checked until a blending mode is given. Mode 0 is both images, 1 the spectral
    // image alone and 2 the transmitted one alone.
    EXPECT_TRUE(Checked(IDC_TD_SPECTRAL) == false && Checked(IDC_TD_TRANS) == false);
    page->SetBlendingMode(0);
    EXPECT_TRUE(Checked(IDC_TD_SPECTRAL));
    EXPECT_TRUE(Checked(IDC_TD_TRANS));
    EXPECT_EQ(Shown(IDC_TD_SPECTRAL_SHARE), "50 %");
    EXPECT_EQ(Shown(IDC_TD_TRANS_SHARE), "50 %");
    EXPECT_EQ(td->m_iFixedSlice, 1);
    EXPECT_EQ(td->m_TransShare.GetScroll().m_hWnd, ::GetDlgItem(dlg, IDC_TD_TRANS_SLIDER));
    EXPECT_EQ(td->m_SliceEdit.GetScroll().m_hWnd, ::GetDlgItem(dlg, IDC_TD_SLICE_SCROLL));
    // Only the transmitted share has a slider. The spectral share is changed by typing, or follows
    // the other.
    EXPECT_EQ(td->m_SpectralShare.GetScroll().m_hWnd, nullptr);
}

TEST_F(SchemeTDDlgTest, TheHostedDialogComesUnderTheSliceEditAsATDPage)
{
    // Chosen before Load, so that the dialog hosted is the fake's, which records its calls in
    // order.
    schemes->put_ActiveColorSchemeIndex(0, 4);
    Load(1);
    ASSERT_EQ(fake->controlsMade, 1);
    // The order matters as well as the calls. 1032 is kTDMessage, WM_USER + 8 = 1024 + 8.
    EXPECT_EQ(fake->calls,
              (std::vector<std::string>{"SetChannelStretches", "SetViewInfo(0,3,0)", "SetCallback(1032)",
                                        "SetColorSchemes", "SetDocument(null)", "SetTDPage(-1)",
                                        "SetBlendingMode(1)"}));
    ASSERT_TRUE(td->SchemeControl());
    CComPtr<IOleWindow> window;
    td->SchemeControl()->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&window));
    HWND hosted = nullptr;
    window->GetWindow(&hosted);
    RECT slice, r;
    ::GetWindowRect(::GetDlgItem(dlg, IDC_TD_SLICE), &slice);
    ::GetWindowRect(hosted, &r);
    // Both rectangles are in screen coordinates, so the edges compare directly. The left edge is
    // measured from the chooser's client area and has to be converted first.
    EXPECT_EQ(r.top, slice.bottom);
    POINT p{r.left, r.top};
    ::ScreenToClient(dlg, &p);
    EXPECT_EQ(p.x, 0);
    // The blending mode goes on to the hosted dialog as a TD page.
    fake->calls.clear();
    page->SetBlendingMode(2);
    EXPECT_EQ(fake->calls, (std::vector<std::string>{"SetTDPage(-1)", "SetBlendingMode(2)"}));
}

TEST_F(SchemeTDDlgTest, TheLastCheckedBoxMovesItsCheckToTheOther)
{
    Load(1);
    notify.heard.clear();
    // Mode 1 has only this box checked. Clearing it would leave no image, so the check moves to
    // "Trans" and mode 2 is sent.
    Press(dlg, IDC_TD_SPECTRAL);
    EXPECT_FALSE(Checked(IDC_TD_SPECTRAL));
    EXPECT_TRUE(Checked(IDC_TD_TRANS));
    EXPECT_EQ(Sent(201), (std::vector<LONG_PTR>{2}));
    EXPECT_FALSE(Enabled(IDC_TD_SPECTRAL_SHARE));
    EXPECT_FALSE(Enabled(IDC_TD_TRANS_SHARE));
    // The repaint is posted, so it is heard only once the queue is pumped. The mode above was
    // already there when Press returned.
    ASSERT_TRUE(PumpPostedUntil([&] { return notify.Find(0) != nullptr; }));
    const CNotifyWnd::Heard* repaint = notify.Find(0);
    EXPECT_EQ(repaint->value, -1);

    // Checking the other box again shows both images and enables the shares.
    notify.heard.clear();
    Press(dlg, IDC_TD_SPECTRAL);
    EXPECT_TRUE(Checked(IDC_TD_SPECTRAL));
    EXPECT_TRUE(Checked(IDC_TD_TRANS));
    EXPECT_EQ(Sent(201), (std::vector<LONG_PTR>{0}));
    EXPECT_TRUE(Enabled(IDC_TD_SPECTRAL_SHARE));
    EXPECT_TRUE(Enabled(IDC_TD_TRANS_SHARE));
    // Clearing "Trans" of both leaves the spectral image alone.
    Press(dlg, IDC_TD_TRANS);
    // The list was not cleared since the last press, so its 0 comes before the new 1.
    EXPECT_EQ(Sent(201), (std::vector<LONG_PTR>{0, 1}));
    EXPECT_TRUE(Checked(IDC_TD_SPECTRAL));
    EXPECT_FALSE(Checked(IDC_TD_TRANS));
}

TEST_F(SchemeTDDlgTest, TypedSharesSetTheOtherShareAndSendTheTransmittedShare)
{
    Load(0);
    // The value sent is the transmitted share, whichever edit was typed in: 30 in the spectral
    // edit sends 100 - 30 = 70. Typing 140 is held to 100, which leaves 0 % for the other.
    struct Case {
        int edit;
        const char* typed;
        const char* otherShown;
        LONG_PTR sent;
    } cases[] = {
        {IDC_TD_SPECTRAL_SHARE, "30", "70 %", 70},
        {IDC_TD_TRANS_SHARE, "30", "70 %", 30},
        {IDC_TD_TRANS_SHARE, "140", "0 %", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.edit) + " " + c.typed);
        notify.heard.clear();
        Type(c.edit, c.typed);
        const int other = c.edit == IDC_TD_SPECTRAL_SHARE ? IDC_TD_TRANS_SHARE : IDC_TD_SPECTRAL_SHARE;
        EXPECT_EQ(Shown(other), c.otherShown);
        EXPECT_EQ(Sent(200), (std::vector<LONG_PTR>{c.sent}));
        // Also takes this round's repaint off the queue, so that it is not heard in the next
        // round.
        EXPECT_TRUE(PumpPostedUntil([&] { return notify.Find(0) != nullptr; }));
    }
}

TEST_F(SchemeTDDlgTest, ZStackOfAnotherUnitShowsTheSliceButLeavesEverythingDisabled)
{
    // Mode 2 is the fixed slice. Slices are passed zero-based and shown from 1, so 3 of 5 appears
    // as "4" in a range of 1 to 5.
    page->SetTDZStack(FALSE, 5, 2, 3);
    EXPECT_EQ(Shown(IDC_TD_SLICE), "4");
    EXPECT_EQ(td->m_SliceEdit.GetLower(), 1);
    EXPECT_EQ(td->m_SliceEdit.GetHigher(), 5);
    EXPECT_EQ(td->m_iFixedSlice, 4);
    EXPECT_TRUE(Checked(IDC_TD_FIXED));
    EXPECT_FALSE(Checked(IDC_TD_ACTUAL));
    for (int id : {IDC_TD_SLICE, IDC_TD_ACTUAL, IDC_TD_REFERENCE, IDC_TD_FIXED})
        EXPECT_FALSE(Enabled(id)) << id;

    page->SetTDZStack(TRUE, 5, 0, 1);
    EXPECT_TRUE(Checked(IDC_TD_ACTUAL));
    EXPECT_FALSE(Checked(IDC_TD_FIXED));
    // The slice edit needs the fixed mode too, not just a stack that may be changed.
    EXPECT_FALSE(Enabled(IDC_TD_SLICE));
    for (int id : {IDC_TD_ACTUAL, IDC_TD_REFERENCE, IDC_TD_FIXED})
        EXPECT_TRUE(Enabled(id)) << id;
}

TEST_F(SchemeTDDlgTest, SliceModesAndTheFixedSliceAreSentZeroBased)
{
    Load(0);
    notify.heard.clear();
    Press(dlg, IDC_TD_FIXED);
    EXPECT_EQ(Sent(205), (std::vector<LONG_PTR>{2}));
    EXPECT_TRUE(Enabled(IDC_TD_SLICE));
    // Shown and kept as 3, but sent as 2, since the view counts slices from 0.
    Type(IDC_TD_SLICE, "3");
    EXPECT_EQ(td->m_iFixedSlice, 3);
    EXPECT_EQ(Sent(202), (std::vector<LONG_PTR>{2}));
    Press(dlg, IDC_TD_REFERENCE);
    EXPECT_EQ(Sent(205), (std::vector<LONG_PTR>{2, 1}));
    EXPECT_FALSE(Enabled(IDC_TD_SLICE));
    EXPECT_TRUE(PumpPostedUntil([&] { return notify.Find(0) != nullptr; }));
}

TEST_F(SchemeTDDlgTest, TheBlendingValueShowsBothSharesAndSendsNothing)
{
    Load(0);
    notify.heard.clear();
    page->SetBlendingValue(0.25);
    EXPECT_EQ(Shown(IDC_TD_TRANS_SHARE), "25 %");
    EXPECT_EQ(Shown(IDC_TD_SPECTRAL_SHARE), "75 %");
    // Delivers anything posted, so the empty list rules out posted messages as well as sent ones.
    Pump();
    EXPECT_TRUE(notify.heard.empty());
    SavePicture(dlg, "scheme-td-chooser");
}

} // namespace

namespace
{

// Made by its creator, told before it has a window: the window shows what it was told.
TEST_F(SchemeTest, TheTDChooserShowsSettingsGivenBeforeItsWindow)
{
    Host host;
    // Locals go in reverse order, so the choosers are released before the host window is
    // destroyed, and all of it before TearDown ends COM.
    CComPtr<IDispatch> control;
    ASSERT_EQ(CreateSchemeTDDlg(&control), 0);
    ASSERT_TRUE(control);
    CComPtr<ITintsetPage> page;
    ASSERT_EQ(S_OK, control->QueryInterface(IID_ITintsetPage, reinterpret_cast<void**>(&page)));
    // No window exists yet, so the chooser has to keep these values and apply them when
    // CreateDialog makes one. Zero-based slice 1 in fixed mode must then show as "2".
    page->SetTDZStack(TRUE, 6, 2, 1);
    page->SetBlendingMode(2);
    page->SetBlendingValue(0.8);
    HWND dlg = page->CreateDialog(host.hwnd());
    ASSERT_TRUE(dlg);
    EXPECT_EQ(::GetParent(dlg), host.hwnd());
    auto checked = [&](int id) { return ::SendDlgItemMessageA(dlg, id, BM_GETCHECK, 0, 0) == BST_CHECKED; };
    EXPECT_TRUE(checked(IDC_TD_FIXED));
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(dlg, IDC_TD_SLICE)));
    EXPECT_EQ(TextOf(::GetDlgItem(dlg, IDC_TD_SLICE)), "2");
    EXPECT_TRUE(checked(IDC_TD_TRANS));
    EXPECT_FALSE(checked(IDC_TD_SPECTRAL));
    // With one image shown the shares cannot be edited, yet they still show the blending value:
    // 0.8 gives 80 % and 20 %.
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dlg, IDC_TD_TRANS_SHARE)));
    EXPECT_EQ(TextOf(::GetDlgItem(dlg, IDC_TD_TRANS_SHARE)), "80 %");
    EXPECT_EQ(TextOf(::GetDlgItem(dlg, IDC_TD_SPECTRAL_SHARE)), "20 %");
    // Without SetTDZStack the Z-slice buttons keep the template's state.
    CComPtr<IDispatch> other;
    ASSERT_EQ(CreateSchemeTDDlg(&other), 0);
    CComPtr<ITintsetPage> otherPage;
    other->QueryInterface(IID_ITintsetPage, reinterpret_cast<void**>(&otherPage));
    HWND plain = otherPage->CreateDialog(host.hwnd());
    ASSERT_TRUE(plain);
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(plain, IDC_TD_ACTUAL)));
}

} // namespace
