// The scheme chooser made by a scheme collection of the server: its mode list, the switch between
// the four scheme kinds with each one's dialog hosted beneath the list (or the chooser saying that
// the kind has none), the state it hands on, the recorded line and the properties command.

#include "SchemeDlg.h"
#include "SchemeDlgRes.h"
#include "SchemeFakes.h"
#include "SchemeTestUtil.h"

using lw::tintsetdlg::CSchemeDlg;
using namespace scheme_test;

namespace
{

// Drives the scheme chooser the way a host page does and watches it from three sides: its windows,
// the messages its callback window hears and the lines it records. Make builds the chooser from a
// collection, and Load then hands it the view state, ending with SetCallback, which is the call
// that hosts the active scheme's dialog. Tests that need to see the hosted side add a CFakeScheme
// at index 4, whose log shows the calls passed on. List entries and scheme indices are different
// numbers, because a scheme can be left out of the list.
class SchemeDlgTest : public SchemeTest
{
  protected:
    // The chooser made by the collection's CreateControl on the host, and its page.
    void Make(IColorSchemeCollection* collection)
    {
        schemes = collection;
        stretches = scheme_test::Make<IChannelStretchCollection>(CLSID_ChannelStretchCollection);
        // The type is set before CreateControl, and the cast to CSchemeDlg below relies on type 0
        // giving that class.
        ASSERT_EQ(S_OK, schemes->put_DialogType(0));
        ASSERT_EQ(S_OK, schemes->CreateControl(reinterpret_cast<LONG_PTR>(host.hwnd()), &control));
        ASSERT_TRUE(control);
        ASSERT_EQ(S_OK, control->QueryInterface(IID_ITintsetPage, reinterpret_cast<void**>(&page)));
        CComPtr<IOleWindow> window;
        ASSERT_EQ(S_OK, control->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&window)));
        window->GetWindow(&dlg);
        ASSERT_TRUE(dlg);
        // FromHandlePermanent only finds an object already attached to the window and makes no
        // temporary one, so a null here means that no such object exists. The cast itself is
        // unchecked.
        chooser = static_cast<CSchemeDlg*>(CWnd::FromHandlePermanent(dlg));
        ASSERT_TRUE(chooser);
        list = ::GetDlgItem(dlg, IDC_SCHEME_MODE);
    }
    void TearDown() override
    {
        // page and control are both references to the chooser, so it goes with the second release,
        // before the base class tears down its part.
        page.Release();
        control.Release();
        schemes.Release();
        stretches.Release();
        SchemeTest::TearDown();
    }
    // The host page's calls when it loads its data.
    void Load(LONG view = 0, LONG channels = 3)
    {
        // SetCallback has to come last: the earlier calls only store their values, and the hosted
        // dialog is made from what is stored by then.
        page->SetViewInfo(view, channels, TRUE);
        page->SetChannelStretches(stretches);
        page->SetDocument(nullptr);
        page->SetCallback(notify.m_hWnd, CNotifyWnd::kMessage);
    }
    LONG Active(LONG view = 0)
    {
        // Starting at -1 keeps a getter that wrote nothing apart from the valid index 0.
        LONG active = -1;
        schemes->get_ActiveColorSchemeIndex(view, &active);
        return active;
    }
    HWND Hosted()
    {
        // Stays null when the chooser hosts nothing. The handle is only borrowed and ends with the
        // hosted dialog.
        HWND hosted = nullptr;
        if (chooser->SchemeControl()) {
            CComPtr<IOleWindow> window;
            chooser->SchemeControl()->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&window));
            window->GetWindow(&hosted);
        }
        return hosted;
    }
    // The top of the hosted dialog: 5 pixels under the mode list.
    int ExpectedTop()
    {
        RECT r;
        ::GetWindowRect(list, &r);
        // GetWindowRect answers in screen coordinates, so the point is converted to the chooser's
        // client area. A list ending at client y 30 gives 35.
        POINT p{r.left, r.bottom};
        ::ScreenToClient(dlg, &p);
        return p.y + 5;
    }

    Host host;
    CNotifyWnd notify;
    CComPtr<IChannelStretchCollection> stretches;
    CComPtr<IColorSchemeCollection> schemes;
    CComPtr<IDispatch> control;
    CComPtr<ITintsetPage> page;
    // These three are not owning: they point into the chooser and are dead once control and page
    // are released.
    HWND dlg = nullptr;
    HWND list = nullptr;
    CSchemeDlg* chooser = nullptr;
};

// A collection holding the fake scheme after the four kinds.
CComPtr<IColorSchemeCollection> FourKindsAndFake(CFakeScheme** fake)
{
    CComPtr<IColorSchemeCollection> schemes = FourKinds();
    *fake = new CFakeScheme;
    // The creating reference is given up right after this, so the collection's own reference keeps
    // the fake alive for the tests. The four kinds take 0 to 3, which makes its index 4.
    schemes->AddItem(*fake);
    (*fake)->Release();
    return schemes;
}

TEST_F(SchemeDlgTest, TheCollectionMakesItAsAChildThatListsItsModes)
{
    Make(FourKinds());
    EXPECT_EQ(::GetParent(dlg), host.hwnd());
    EXPECT_EQ(TextOf(dlg), "ColorSchemes");
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(dlg, IDC_SCHEME_OPTIONS)));
    // Without a callback window the true-colour question answers 0: that kind is left out.
    EXPECT_EQ(Entries(list),
              (std::vector<std::string>{NameOf(schemes, 0), NameOf(schemes, 1), NameOf(schemes, 3)}));
    EXPECT_EQ(::SendMessageA(list, CB_GETCURSEL, 0, 0), 0);
    // The item data carries the scheme's index: with index 2 left out, entries 0, 1, 2 stand for
    // schemes 0, 1, 3.
    EXPECT_EQ(::SendMessageA(list, CB_GETITEMDATA, 2, 0), 3);
    // Nothing is hosted before the first SetCallback.
    EXPECT_EQ(chooser->SchemeControl(), nullptr);
    EXPECT_TRUE(chooser->HostedStatus().IsEmpty());
}

TEST_F(SchemeDlgTest, TrueColourIsListedOnceTheViewAllowsItAndTheListIsRefilled)
{
    Make(FourKinds());
    notify.answers[107] = 1;
    Load();
    // Load calls SetViewInfo before SetCallback, so this is the first SetViewInfo made with the
    // callback window in place.
    page->SetViewInfo(0, 3, TRUE);
    EXPECT_EQ(Entries(list).size(), 4u);
    EXPECT_EQ(Entries(list)[2], NameOf(schemes, 2));
    const CNotifyWnd::Heard* question = notify.Find(107);
    ASSERT_NE(question, nullptr);
    // The question needs an answer on the spot, which a posted message could not bring back.
    EXPECT_TRUE(question->sent);
}

TEST_F(SchemeDlgTest, EachOfTheFourKindsIsHostedUnderTheListOrTheChooserSaysItHasNoDialog)
{
    Make(FourKinds());
    notify.answers[107] = 1;
    Load();
    for (int entry = 0; entry < 4; ++entry) {
        SCOPED_TRACE(entry);
        // Read before the switch, so the active index is compared with what the entry promised.
        const LONG index =
            static_cast<LONG>(::SendMessageA(list, CB_GETITEMDATA, static_cast<WPARAM>(entry), 0));
        Choose(dlg, IDC_SCHEME_MODE, entry);
        EXPECT_EQ(Active(), index);
        EXPECT_EQ(::SendMessageA(list, CB_GETCURSEL, 0, 0), entry);
        HWND status = ::GetDlgItem(dlg, IDC_SCHEME_STATUS);
        // Every kind has its dialog.
        EXPECT_NE(Hosted(), nullptr);
        if (HWND hosted = Hosted()) {
            EXPECT_EQ(::GetParent(hosted), dlg);
            RECT r;
            ::GetWindowRect(hosted, &r);
            POINT p{r.left, r.top};
            ::ScreenToClient(dlg, &p);
            EXPECT_EQ(p.x, 0);
            EXPECT_EQ(p.y, ExpectedTop());
            EXPECT_NE(chooser->SchemePage(), nullptr);
            EXPECT_FALSE(::IsWindowVisible(status));
        } else {
            EXPECT_EQ(chooser->SchemeControl(), nullptr);
            EXPECT_EQ(chooser->SchemePage(), nullptr);
            EXPECT_EQ(TextOf(status), NameOf(schemes, index) + " has no settings dialog.");
            EXPECT_TRUE(::IsWindowVisible(status));
        }
        if (entry == 1) {
            EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(dlg, IDC_SCHEME_OPTIONS)));
            SavePicture(dlg, "scheme-chooser");
        }
    }
}

TEST_F(SchemeDlgTest, TheHostedDialogGetsTheStateInItsOrderAndLaterCallsPassOn)
{
    CFakeScheme* fake = nullptr;
    Make(FourKindsAndFake(&fake));
    schemes->put_ActiveColorSchemeIndex(0, 4);
    page->SetViewInfo(0, 3, TRUE);
    page->SetChannelStretches(stretches);
    page->SetBlendingMode(2);
    EXPECT_EQ(fake->controlsMade, 0) << "calls before SetCallback only store";
    page->SetCallback(notify.m_hWnd, CNotifyWnd::kMessage);
    ASSERT_EQ(fake->controlsMade, 1);
    // The order is the chooser's own: SetViewInfo was called before SetChannelStretches above, yet
    // the stretches arrive first. The chooser also passes the collection, the document and the TD
    // flag, none of which this test set, hence the null and the 0.
    EXPECT_EQ(fake->calls,
              (std::vector<std::string>{"SetChannelStretches", "SetViewInfo(0,3,1)", "SetCallback(1029)",
                                        "SetColorSchemes", "SetDocument(null)", "SetBlendingMode(2)",
                                        "SetTDPage(0)"}));
    HWND hosted = Hosted();
    ASSERT_TRUE(hosted);
    RECT r;
    ::GetWindowRect(hosted, &r);
    POINT p{r.left, r.top};
    ::ScreenToClient(dlg, &p);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, ExpectedTop());

    // A second SetCallback passes on and keeps the hosted dialog.
    fake->calls.clear();
    // Kept without a reference, for comparing identity only.
    IDispatch* before = chooser->SchemeControl();
    page->SetCallback(notify.m_hWnd, WM_USER + 8);
    EXPECT_EQ(chooser->SchemeControl(), before);
    EXPECT_EQ(fake->controlsMade, 1);
    page->OnUpdateData();
    page->SetViewInfo(1, 2, FALSE);
    page->SetTDZStack(TRUE, 3, 1, 0);
    page->SetBlendingValue(0.5);
    // WM_USER is 1024, so WM_USER + 8 shows as 1032. SetTDZStack and SetBlendingValue are missing
    // because the chooser does not pass them to the hosted dialog.
    EXPECT_EQ(fake->calls,
              (std::vector<std::string>{"SetCallback(1032)", "OnUpdateData", "SetViewInfo(1,2,0)"}));

    // CreateSchemeDialog replaces the hosted dialog.
    schemes->put_ActiveColorSchemeIndex(1, 4);
    fake->calls.clear();
    // The last SetViewInfo chose view 1, for which the fake was just made active, so the new
    // dialog comes from the fake again.
    page->CreateSchemeDialog();
    EXPECT_EQ(fake->controlsMade, 2);
    ASSERT_FALSE(fake->calls.empty());
    // The fake control logs this from its destructor; being first, it shows that the old dialog is
    // gone before the new one gets any call.
    EXPECT_EQ(fake->calls.front(), "released");
}

TEST_F(SchemeDlgTest, SwitchingTheModeNotifiesTheViewAndRecordsOnlyWhileRecording)
{
    Make(FourKinds());
    notify.answers[107] = 1;
    Load();
    Recorder recorder;
    // Drops what Load caused, so everything found later comes from the switch.
    notify.heard.clear();
    Choose(dlg, IDC_SCHEME_MODE, 2);
    EXPECT_EQ(Active(), 2);
    // Code 0 is posted, so it is heard only after messages are pumped; code 203 is sent and
    // arrives during the switch itself.
    ASSERT_TRUE(PumpPostedUntil([&] { return notify.Find(0) != nullptr; }));
    // The recorded mode counts from 1: scheme index 2 is written as 3.
    EXPECT_EQ(recorder.Lines(),
              (std::vector<std::string>{"DataDocuments.ActiveView.ColorSettings.ColorMode = 3\r"}));
    const CNotifyWnd::Heard* changed = notify.Find(0);
    ASSERT_NE(changed, nullptr);
    EXPECT_FALSE(changed->sent);
    EXPECT_EQ(changed->value, reinterpret_cast<LONG_PTR>(schemes.p));
    const CNotifyWnd::Heard* activeChanged = notify.Find(203);
    ASSERT_NE(activeChanged, nullptr);
    EXPECT_TRUE(activeChanged->sent);
    EXPECT_EQ(activeChanged->value, 0);

    // With recording off the switch still happens, but the count of lines stays at 1.
    g_pRecorder->SetRecordingState(0);
    Choose(dlg, IDC_SCHEME_MODE, 0);
    EXPECT_EQ(Active(), 0);
    EXPECT_EQ(recorder.Lines().size(), 1u);
}

TEST_F(SchemeDlgTest, AModeWithoutAControlStillBecomesActiveRecordsAndTellsTheView)
{
    CFakeScheme* fake = nullptr;
    Make(FourKindsAndFake(&fake));
    fake->refuse = true;
    Load();
    Recorder recorder;
    notify.heard.clear();
    // The fake is the last entry whatever its number; the list can be shorter than the collection,
    // so its index 4 would not do as an entry.
    const int entry = static_cast<int>(Entries(list).size()) - 1;
    ASSERT_EQ(Entries(list)[entry], "Fake Scheme");
    Choose(dlg, IDC_SCHEME_MODE, entry);
    EXPECT_EQ(Active(), 4);
    EXPECT_EQ(chooser->SchemeControl(), nullptr);
    EXPECT_EQ(TextOf(::GetDlgItem(dlg, IDC_SCHEME_STATUS)), "Fake Scheme has no settings dialog.");
    EXPECT_EQ(recorder.Lines(),
              (std::vector<std::string>{"DataDocuments.ActiveView.ColorSettings.ColorMode = 5\r"}));
    EXPECT_NE(notify.Find(203), nullptr);
}

TEST_F(SchemeDlgTest, ASchemeWithoutANameIsNotListedAndItsActiveStateStays)
{
    CFakeScheme* fake = nullptr;
    Make(FourKindsAndFake(&fake));
    // Cleared before SetViewInfo, which refills the list from the names.
    fake->name.clear();
    schemes->put_ActiveColorSchemeIndex(0, 4);
    page->SetViewInfo(0, 3, TRUE);
    EXPECT_EQ(Entries(list),
              (std::vector<std::string>{NameOf(schemes, 0), NameOf(schemes, 1), NameOf(schemes, 3)}));
    // The active scheme has no entry, so the list falls back to its first one. That is display
    // only: the collection still says 4, as filling the list must not switch the scheme.
    EXPECT_EQ(::SendMessageA(list, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(Active(), 4);
}

TEST_F(SchemeDlgTest, ATDPageDisablesTheModeListForGood)
{
    Make(FourKinds());
    EXPECT_TRUE(::IsWindowEnabled(list));
    page->SetTDPage(TRUE);
    EXPECT_FALSE(::IsWindowEnabled(list));
    // FALSE does not enable the list again, so the order of such calls matters.
    page->SetTDPage(FALSE);
    EXPECT_FALSE(::IsWindowEnabled(list));
}

TEST_F(SchemeDlgTest, TheDispatchTableReachesThePageMethods)
{
    Make(FourKinds());
    DISPID id = DISPID_UNKNOWN;
    // Written in lower case to show that the name lookup ignores case.
    LPOLESTR name[] = {const_cast<LPOLESTR>(u"setviewinfo")};
    ASSERT_EQ(S_OK, control->GetIDsOfNames(IID_NULL, name, 1, LOCALE_USER_DEFAULT, &id));
    EXPECT_EQ(id, 5);
    name[0] = const_cast<LPOLESTR>(u"CreateSchemeDialog");
    ASSERT_EQ(S_OK, control->GetIDsOfNames(IID_NULL, name, 1, LOCALE_USER_DEFAULT, &id));
    EXPECT_EQ(id, 8);
    // SetViewInfo (1, 3, false) by name follows view 1's active scheme.
    schemes->put_ActiveColorSchemeIndex(1, 3);
    // Invoke takes arguments last to first: args[2] is the view 1, args[1] the channel count 3 and
    // args[0] the flag.
    CComVariant args[] = {CComVariant(false), CComVariant(3), CComVariant(1)};
    DISPPARAMS params{args, nullptr, 3, 0};
    CComVariant result;
    ASSERT_EQ(S_OK, control->Invoke(5, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result,
                                    nullptr, nullptr));
    EXPECT_EQ(result.lVal, 0);
    // View 1 has scheme 3 active, which sits at entry 2 because true colour is not listed.
    EXPECT_EQ(::SendMessageA(list, CB_GETCURSEL, 0, 0), 2);
}

TEST_F(SchemeDlgTest, PropertiesPostCodeOneOnlyWhenThePageIsConfirmed)
{
    Make(FourKinds());
    Load();
    for (const int button : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(button);
        notify.heard.clear();
        // The driver must exist before the click is sent, since SendMessage does not return until
        // the modal properties page is closed.
        CModalDriver driver("Color Scheme Properties", [button](HWND page) { Press(page, button); });
        ::SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDC_SCHEME_OPTIONS, BN_CLICKED), 0);
        EXPECT_TRUE(driver.ran);
        if (button == IDOK)
            EXPECT_TRUE(PumpPostedUntil([&] { return notify.Find(1) != nullptr; }));
        else
            Pump(); // settled: code 1 must not come
        const CNotifyWnd::Heard* accepted = notify.Find(1);
        if (button == IDOK) {
            ASSERT_NE(accepted, nullptr);
            EXPECT_FALSE(accepted->sent);
            EXPECT_EQ(accepted->value, reinterpret_cast<LONG_PTR>(schemes.p));
        } else {
            EXPECT_EQ(accepted, nullptr);
        }
    }
}

TEST_F(SchemeDlgTest, TheLastReleaseDestroysTheChooserAndItsHostedDialog)
{
    CFakeScheme* fake = nullptr;
    Make(FourKindsAndFake(&fake));
    schemes->put_ActiveColorSchemeIndex(0, 4);
    // This extra reference keeps the fake and its log readable however the others let go; it is
    // given back at the end.
    fake->AddRef();
    Load();
    ASSERT_TRUE(Hosted());
    // The chooser must survive this release, as control still refers to it; the next one is the
    // last and takes both windows with it.
    page.Release();
    control.Release();
    EXPECT_FALSE(::IsWindow(dlg));
    EXPECT_EQ(fake->calls.back(), "released");
    fake->Release();
}

} // namespace
