// The colour-scheme property page made by class identifier and driven by name, as the choosers do,
// and the library's name prompt.

#include "ColorSchemePropPage.h"
#include "SchemeDlgRes.h"
#include "SchemeFakes.h"
#include "SchemeTestUtil.h"

using namespace scheme_test;

namespace
{

// Drives the property page the way a late-bound caller does: by CLSID, by method name, and through
// its modal dialog. Each test fills a collection of schemes, hands it over with Call, and gives
// Run a callback that works the dialog from inside its own message loop. Checks in the callback
// look at the controls, and checks after Run read the collection back to see what was written. The
// caption is the only link between the callback and the dialog, which is found by its title. The
// name prompt is driven the same way, under its own title.
constexpr const char* kCaption = "Color Scheme Properties";

class SchemePropPageTest : public SchemeTest
{
  protected:
    void SetUp() override
    {
        // The base class starts COM, so it has to run before the page and the schemes are created.
        SchemeTest::SetUp();
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ColorSchemePropPage, nullptr, CLSCTX_ALL, IID_IDispatch,
                                         reinterpret_cast<void**>(&page)));
        schemes = FourKinds();
    }
    void TearDown() override
    {
        // The base TearDown ends COM, while the fixture's members are destroyed only later, so
        // both pointers are let go here first.
        page.Release();
        schemes.Release();
        SchemeTest::TearDown();
    }
    HRESULT Call(const char16_t* name, std::vector<CComVariant> args, CComVariant* result = nullptr)
    {
        DISPID id = DISPID_UNKNOWN;
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        // An unknown name returns its error from here and nothing is invoked.
        HRESULT hr = page->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        if (FAILED(hr))
            return hr;
        // DISPPARAMS holds its arguments last first: {1, 3} for SetViewInfo goes in as rgvarg[0] =
        // 3 and rgvarg[1] = 1. Callers can therefore list them in reading order.
        std::reverse(args.begin(), args.end());
        DISPPARAMS params{args.empty() ? nullptr : reinterpret_cast<VARIANT*>(args.data()), nullptr,
                          static_cast<UINT>(args.size()), 0};
        return page->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result, nullptr,
                            nullptr);
    }
    // DoModal by name with f run on the shown dialog; the dialog's result.
    LONG Run(std::function<void(HWND)> f)
    {
        // Must exist before DoModal is called: its constructor posts the message that the modal
        // loop later delivers. The callback has to end by pressing a button, or the loop and this
        // call do not return.
        CModalDriver driver(kCaption, std::move(f));
        CComVariant result;
        EXPECT_EQ(S_OK,
                  Call(u"DoModal", {CComVariant(lw::tintsetdlg::LongFromHandle(host.hwnd()))}, &result));
        // Catches a run that ended without the dialog being found, in which case none of the
        // callback's checks were made.
        EXPECT_TRUE(driver.ran);
        return result.lVal;
    }
    ColorSchemeShareOptions ShareActive()
    {
        ColorSchemeShareOptions v{};
        schemes->get_ShareActiveScheme(&v);
        return v;
    }
    ColorSchemeShareOptions ShareStretch()
    {
        ColorSchemeShareOptions v{};
        schemes->get_ShareChannelStretch(&v);
        return v;
    }
    ColorSchemeShareOptions ShareMap(LONG index)
    {
        CComPtr<IColorScheme> scheme;
        schemes->get_Item(index, &scheme);
        ColorSchemeShareOptions v{};
        scheme->get_ShareColorMap(&v);
        return v;
    }
    // Gives -1 (CB_ERR) when no entry is selected.
    static int Sel(HWND dialog, int id) { return int(::SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0)); }
    static bool Enabled(HWND dialog, int id) { return ::IsWindowEnabled(::GetDlgItem(dialog, id)) != FALSE; }

    Host host;
    CComPtr<IDispatch> page;
    CComPtr<IColorSchemeCollection> schemes;
};

TEST_F(SchemePropPageTest, AnswersOnlyItsDispatchInterface)
{
    CComPtr<IUnknown> other;
    EXPECT_EQ(E_NOINTERFACE, page->QueryInterface(IID_ITintsetPage, reinterpret_cast<void**>(&other)));
    EXPECT_EQ(E_NOINTERFACE, page->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&other)));
    EXPECT_EQ(S_OK, page->QueryInterface(IID_IColorSchemePropPage, reinterpret_cast<void**>(&other)));
    DISPID id = 0;
    // Spelt in lower case, unlike the names in the other tests, so the lookup must not depend on
    // case.
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"setcallback")};
    ASSERT_EQ(S_OK, page->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
    EXPECT_EQ(id, 4);
}

TEST_F(SchemePropPageTest, ShowsTheSharingOptionsAndWritesTheChosenOnesOnOK)
{
    // The cast makes the variant carry an IDispatch pointer, the form in which the page gets its
    // collection.
    ASSERT_EQ(S_OK, Call(u"SetColorSchemes", {CComVariant(static_cast<IDispatch*>(schemes.p))}));
    schemes->put_ActiveColorSchemeIndex(0, 1); // the multi-channel scheme
    const LONG result = Run([](HWND dialog) {
        // Entry 0 stands for no sharing and entry 1 for sharing within the document. Stretch
        // starts at 1 and the other two at 0.
        EXPECT_EQ(Sel(dialog, IDC_PROP_SHARE_MODE), 0);
        EXPECT_EQ(Sel(dialog, IDC_PROP_SHARE_MAP), 0);
        EXPECT_EQ(Sel(dialog, IDC_PROP_SHARE_STRETCH), 1);
        EXPECT_EQ(Entries(::GetDlgItem(dialog, IDC_PROP_SHARE_MAP)),
                  (std::vector<std::string>{"each window can show different channels.",
                                            "all windows of this image show the same channels."}));
        for (int id : {IDC_PROP_SHARE_MODE, IDC_PROP_SHARE_MAP, IDC_PROP_SHARE_STRETCH})
            EXPECT_TRUE(Enabled(dialog, id)) << id;
        // Every list is moved off its starting entry, so each value checked after OK must have
        // been written by the dialog.
        Choose(dialog, IDC_PROP_SHARE_MODE, 1);
        Choose(dialog, IDC_PROP_SHARE_MAP, 1);
        Choose(dialog, IDC_PROP_SHARE_STRETCH, 0);
        SavePicture(dialog, "scheme-properties");
        Press(dialog, IDOK);
    });
    // DoModal hands back the button's identifier: IDOK is 1 and IDCANCEL, in the next test, is 2.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(ShareActive(), DocumentShareColorScheme);
    EXPECT_EQ(ShareMap(1), DocumentShareColorScheme);
    EXPECT_EQ(ShareStretch(), NoShareColorScheme);
}

TEST_F(SchemePropPageTest, CancelWritesNothing)
{
    Call(u"SetColorSchemes", {CComVariant(static_cast<IDispatch*>(schemes.p))});
    schemes->put_ActiveColorSchemeIndex(0, 1);
    const LONG result = Run([](HWND dialog) {
        Choose(dialog, IDC_PROP_SHARE_MODE, 1);
        Choose(dialog, IDC_PROP_SHARE_MAP, 1);
        Press(dialog, IDCANCEL);
    });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(ShareActive(), NoShareColorScheme);
    EXPECT_EQ(ShareMap(1), NoShareColorScheme);
}

TEST_F(SchemePropPageTest, ALutSchemeDisablesChannelVisibilityOnly)
{
    Call(u"SetColorSchemes", {CComVariant(static_cast<IDispatch*>(schemes.p))});
    // No active index is set, so this relies on view 0 starting with scheme 0, the LUT one.
    Run([](HWND dialog) {
        EXPECT_FALSE(Enabled(dialog, IDC_PROP_SHARE_MAP));
        EXPECT_TRUE(Enabled(dialog, IDC_PROP_SHARE_MODE));
        EXPECT_TRUE(Enabled(dialog, IDC_PROP_SHARE_STRETCH));
        Press(dialog, IDOK);
    });
}

TEST_F(SchemePropPageTest, TheViewIndexChoosesWhoseActiveSchemeIsShown)
{
    Call(u"SetColorSchemes", {CComVariant(static_cast<IDispatch*>(schemes.p))});
    // View 0 gets the multi-channel scheme and view 1 the LUT scheme, so the channel list's state
    // tells which view the page looked at.
    schemes->put_ActiveColorSchemeIndex(0, 1);
    schemes->put_ActiveColorSchemeIndex(1, 0);
    Call(u"SetViewInfo", {CComVariant(1), CComVariant(3)});
    Run([](HWND dialog) {
        EXPECT_FALSE(Enabled(dialog, IDC_PROP_SHARE_MAP)) << "view 1 shows the LUT scheme";
        Press(dialog, IDOK);
    });
    // The same page object is shown again, so the view must be looked up anew for each run.
    Call(u"SetViewInfo", {CComVariant(0), CComVariant(3)});
    Run([](HWND dialog) {
        EXPECT_TRUE(Enabled(dialog, IDC_PROP_SHARE_MAP));
        Press(dialog, IDOK);
    });
}

TEST_F(SchemePropPageTest, AnApplicationWideOptionShowsNoItemAndStaysWithoutAChoice)
{
    CFakeScheme* fake = new CFakeScheme;
    schemes->AddItem(fake);
    // Drops the test's own reference. The collection keeps the fake alive, and the raw pointer is
    // good only as long as it does.
    fake->Release();
    // The four standard kinds take indexes 0 to 3, so the added fake is 4.
    schemes->put_ActiveColorSchemeIndex(0, 4);
    schemes->put_ShareChannelStretch(ApplicationShareColorScheme);
    // Set directly on the field, so that sharePuts counts only what the dialog writes.
    fake->share = DocumentShareColorScheme;
    Call(u"SetColorSchemes", {CComVariant(static_cast<IDispatch*>(schemes.p))});
    Run([](HWND dialog) {
        EXPECT_EQ(Sel(dialog, IDC_PROP_SHARE_STRETCH), -1);
        EXPECT_EQ(Sel(dialog, IDC_PROP_SHARE_MAP), 1);
        Press(dialog, IDOK);
    });
    // OK with nothing selected must leave the stored option as it was.
    EXPECT_EQ(ShareStretch(), ApplicationShareColorScheme);
    EXPECT_EQ(fake->sharePuts, 0) << "the item shown is not written again";
}

TEST_F(SchemePropPageTest, WithoutACollectionTheListsAreDisabled)
{
    // SetColorSchemes is never called here, yet the dialog must still open and close with OK.
    Run([](HWND dialog) {
        for (int id : {IDC_PROP_SHARE_MODE, IDC_PROP_SHARE_MAP, IDC_PROP_SHARE_STRETCH})
            EXPECT_FALSE(Enabled(dialog, id)) << id;
        Press(dialog, IDOK);
    });
}

// --- CGetString ---

class GetStringTest : public SchemeTest
{
  protected:
    Host host;
};

TEST_F(GetStringTest, ShowsThePresetAndReturnsWhatWasTyped)
{
    // One run of the prompt: value is what m_strValue must hold afterwards. Cancel keeps "Colours"
    // although "Colours 2" was typed.
    struct Case {
        const char* typed; // null: leave the text as it is
        int button;
        INT_PTR result;
        const char* value;
    } cases[] = {
        {"Colours 2", IDOK, IDOK, "Colours 2"},
        {"Colours 2", IDCANCEL, IDCANCEL, "Colours"},
        // The prompt does not judge names: an empty or a taken one comes back for the caller to refuse.
        {"", IDOK, IDOK, ""},
        {nullptr, IDOK, IDOK, "Colours"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "(kept)");
        lw::tintsetdlg::CGetString prompt(&host.wnd);
        prompt.m_strValue = "Colours";
        prompt.m_strPrompt = "Name of the colour list:";
        prompt.m_strTitle = "New Colour List";
        prompt.m_bGuiFont = TRUE;
        std::string shownValue, shownPrompt;
        // The caption has to equal m_strTitle, since the driver finds the prompt by it.
        CModalDriver driver("New Colour List", [&](HWND dialog) {
            // Read inside the callback, before typing replaces the preset and while the controls
            // still exist.
            shownValue = TextOf(::GetDlgItem(dialog, IDC_GET_STRING_VALUE));
            shownPrompt = TextOf(::GetDlgItem(dialog, IDC_GET_STRING_PROMPT));
            if (c.typed)
                ::SetWindowTextA(::GetDlgItem(dialog, IDC_GET_STRING_VALUE), c.typed);
            if (c.button == IDOK && c.typed && std::string(c.typed) == "Colours 2")
                SavePicture(dialog, "scheme-name-prompt");
            Press(dialog, c.button);
        });
        EXPECT_EQ(prompt.DoModal(), c.result);
        EXPECT_TRUE(driver.ran);
        EXPECT_EQ(shownValue, "Colours");
        EXPECT_EQ(shownPrompt, "Name of the colour list:");
        EXPECT_EQ(std::string(prompt.m_strValue), c.value);
    }
}

} // namespace
