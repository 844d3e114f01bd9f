// The LUT colour dialog on a single-channel scheme of the server: made through its creator and the
// scheme's CreateControl, driven by mouse and keys; the channel and LUT lists, the notifications to
// the view, the recorded lines, the compact layout and the blending modes.

#include "LutTintTest.h"

#include "LutColorDlg.h"
#include "LutTintDlgRes.h"

#include "gdi/icon.h"

namespace
{

using namespace luttint_test;
using lw::tintsetdlg::CLutColorDlg;

// Fixture for the LUT dialog. SetUp makes the scheme, the stretches and the library, but no
// dialog. A test first puts the scheme into the state it needs, then calls Make, which creates the
// dialog and hands it that state. After that the test acts on the controls or the page interface
// and compares the scheme, the host's notices and the recorded lines. Some tests skip Make because
// the order of creation is what they examine.
class LutDialog : public LutTintTest
{
  protected:
    void SetUp() override
    {
        LutTintTest::SetUp();
        scheme = Create<ISingleColorScheme>(CLSID_SingleColorScheme);
        ASSERT_TRUE(scheme);
        scheme->put_ChannelCount(3);
        LONG view = -1;
        // The tests address this view as view 0.
        ASSERT_EQ(S_OK, scheme->AddView(-1, &view));
        stretches = Stretches(3);
        // The program holds the LUT library while it runs, so its maps stay the same objects.
        library = Create<ISingleChannelColorMapLibrary>(CLSID_SingleChannelColorMapLibrary);
    }
    void TearDown() override
    {
        // The members would otherwise be released by their destructors, after the base TearDown
        // has destroyed the page window and released the recorder. The dialog's references go
        // first, then what it was given.
        page.Release();
        dispatch.Release();
        stretches.Release();
        scheme.Release();
        library.Release();
        LutTintTest::TearDown();
    }

    // As the scheme's CreateControl and then the chooser hand the dialog its state.
    void Make(LONG channels = 3)
    {
        // The creator reports success with 0. Its object is held as IDispatch, and the page
        // interface is asked from it.
        ASSERT_EQ(0, CreateLutColorDlg(&dispatch));
        ASSERT_TRUE(dispatch);
        ASSERT_EQ(S_OK, dispatch->QueryInterface(IID_ITintsetPage, reinterpret_cast<void**>(&page)));
        ASSERT_TRUE(page->CreateDialog(pageWindow.m_hWnd));
        ASSERT_EQ(S_OK, page->SetColorScheme(scheme));
        page->SetChannelStretches(stretches);
        page->SetViewInfo(0, channels, TRUE);
        page->SetCallback(host.m_hWnd, CHostWindow::kMessage);
        dialog = Dialog();
        ASSERT_TRUE(dialog);
        dialog->ShowWindow(SW_SHOW); // as the hosting page does
        Pump();
        // Creating and filling the dialog may notify the view. Clearing here lets a test compare
        // the notices of its own action. The recorder is not cleared, so comparisons of Lines also
        // require that Make records nothing.
        host.notices.clear();
    }
    // Finds the C++ object through the window: IOleWindow gives the handle, and
    // FromHandlePermanent gives the object attached to it, or null if there is none. The cast is
    // not checked at run time, so this works only for an object made by CreateLutColorDlg.
    CLutColorDlg* Dialog() const
    {
        HWND window = nullptr;
        CComPtr<IOleWindow> ole;
        dispatch->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&ole));
        if (ole)
            ole->GetWindow(&window);
        // The library exports no class: the window object is known to be the dialog.
        return static_cast<CLutColorDlg*>(CWnd::FromHandlePermanent(window));
    }
    // The part of view 0, with channel -1 because a single-channel scheme is not divided by
    // channel. One test compares the pointer with the one sent in a notice, so the scheme has to
    // return the same object each time.
    CComPtr<IViewColorScheme> Part() const
    {
        CComPtr<IViewColorScheme> part;
        scheme->GetViewColorScheme(0, -1, &part);
        return part;
    }
    // Empty both when no map is set and when the map has no name.
    std::string MapName() const
    {
        CComPtr<IChannelColorMap> map;
        Part()->get_Map(&map);
        CComBSTR name;
        if (map)
            map->get_Name(&name);
        return Text(name);
    }
    CComPtr<ISingleChannelColorMapCollection> PrivateLuts() const
    {
        CComPtr<ISingleChannelColorMapCollection> luts;
        scheme->get_PrivateColorMapLibrary(&luts);
        return luts;
    }
    // A LUT that belongs to no collection yet; the test decides where it goes. It has two points a
    // curve: the first curve rises from 0 to 255 and the other two stay at 0.
    CComPtr<ISingleChannelColorMap> NewLut(const char* name) const
    {
        CComPtr<ISingleChannelColorMap> lut;
        CoCreateInstance(CLSID_SingleChannelColorMap, nullptr, CLSCTX_INPROC_SERVER,
                         IID_ISingleChannelColorMap, reinterpret_cast<void**>(&lut));
        tagLutPoint red[] = {{0, 0}, {255, 255}}, none[] = {{0, 0}, {255, 0}};
        tagLutDescriptor d{2, red, 2, none, 2, none};
        lut->put_Name(CComBSTR(name));
        lut->put_LutDescriptor(&d);
        return lut;
    }
    // The index counts from 0: the tests find "grey-scale" at 0 and "false-color" at 1.
    CComPtr<ISingleChannelColorMap> LibraryLut(LONG index) const
    {
        CComPtr<ISingleChannelColorMap> lut;
        library->get_Item(index, &lut);
        return lut;
    }
    // The item data tells where an entry comes from. Library LUTs have positive numbers counted
    // from 1, the first private LUT has -1, and 0 marks the entry that merely shows the current
    // name. For "mine", "grey-scale", "false-color" the codes are -1, 1, 2.
    std::vector<LONG> Codes() const
    {
        std::vector<LONG> codes;
        for (int i = 0; i < dialog->m_LutList.GetCount(); ++i)
            codes.push_back(static_cast<LONG>(dialog->m_LutList.GetItemData(i)));
        return codes;
    }

    CComPtr<ISingleColorScheme> scheme;
    CComPtr<ISingleChannelColorMapLibrary> library;
    CComPtr<IChannelStretchCollection> stretches;
    CComPtr<IDispatch> dispatch;
    CComPtr<ITintsetPage> page;
    CLutColorDlg* dialog = nullptr;
};

TEST_F(LutDialog, TheSchemesControlIsTheLutDialog)
{
    CComPtr<IDispatch> control;
    // CreateControl takes the parent as an integer and returns a control whose window already
    // exists, unlike the creator used in Make, where CreateDialog is a separate call.
    ASSERT_EQ(S_OK, scheme->CreateControl(reinterpret_cast<LONG_PTR>(pageWindow.m_hWnd), &control));
    ASSERT_TRUE(control);
    CComPtr<ILutColorDlg> lut;
    EXPECT_EQ(S_OK, control->QueryInterface(IID_ILutColorDlg, reinterpret_cast<void**>(&lut)));
    CComPtr<IOleWindow> ole;
    ASSERT_EQ(S_OK, control->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&ole)));
    HWND window = nullptr;
    ole->GetWindow(&window);
    ASSERT_TRUE(window);
    EXPECT_EQ(::GetParent(window), pageWindow.m_hWnd);
    char text[64] = {};
    ::GetWindowTextA(window, text, sizeof text);
    EXPECT_STREQ(text, "ColorDlg");

    // The same class answers its class identifier.
    CComPtr<IDispatch> byId;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_LutColorDlg, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                     reinterpret_cast<void**>(&byId)));
    EXPECT_TRUE(byId);
}

TEST_F(LutDialog, TheChannelListFollowsTheChannelCount)
{
    Make(3);
    EXPECT_EQ(Texts(dialog->m_ChannelList), (std::vector<std::string>{"1", "2", "3"}));
    // The new count takes effect at once, without OnUpdateData. The list must be emptied first, or
    // it would still hold "3".
    page->SetViewInfo(0, 2, TRUE);
    EXPECT_EQ(Texts(dialog->m_ChannelList), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(dialog->m_ChannelList.GetCurSel(), 0);
    EXPECT_EQ(ItemText(dialog, 1032), "1");
}

TEST_F(LutDialog, ASchemeWithoutThisViewIsRefused)
{
    ASSERT_EQ(0, CreateLutColorDlg(&dispatch));
    ASSERT_EQ(S_OK, dispatch->QueryInterface(IID_ITintsetPage, reinterpret_cast<void**>(&page)));
    // Make is not used, because the view has to be set before the scheme is offered, and no window
    // is needed for the refusal.
    page->SetViewInfo(4, 3, TRUE);
    EXPECT_EQ(E_FAIL, page->SetColorScheme(scheme)) << "the scheme has no view 4";
    EXPECT_EQ(E_FAIL, page->SetColorScheme(nullptr));
}

TEST_F(LutDialog, ChoosingAChannelAsksTheViewToShowItAndRecordsIt)
{
    Make(3);
    Choose(&dialog->m_ChannelList, 1);
    ASSERT_FALSE(host.notices.empty());
    // Only the first notice is checked, since the refresh that follows may send more. The host
    // stores the channel from 108 and gives it back on 110, so the list keeps the new selection.
    EXPECT_EQ(host.notices.front().code, 108);
    EXPECT_EQ(host.notices.front().value, 1u);
    EXPECT_EQ(dialog->m_iShownChannel, 1);
    EXPECT_EQ(dialog->m_ChannelList.GetCurSel(), 1) << "the view now answers 110 with channel 1";
    EXPECT_EQ(ItemText(dialog, 1032), "2");
    // The line counts channels from 1 and the notice from 0, hence Visible(2) for the value 1.
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{"\tDataDocuments.ActiveView.ColorSettings.Visible(2) = True\r"}));
}

TEST_F(LutDialog, TheListShowsThePrivateLutsThenTheLibrarysWithTheCurrentSelected)
{
    PrivateLuts()->AddItem(NewLut("mine"));
    // Set before Make, so the dialog starts with a library LUT as its current one.
    Part()->put_Map(LibraryLut(1)); // "false-color"
    Make();
    EXPECT_EQ(Texts(dialog->m_LutList), (std::vector<std::string>{"false-color"}))
        << "before opening, only the current LUT's name";
    EXPECT_EQ(Codes(), (std::vector<LONG>{0}));

    OpenAndClose(&dialog->m_LutList);
    EXPECT_EQ(Texts(dialog->m_LutList), (std::vector<std::string>{"mine", "grey-scale", "false-color"}));
    EXPECT_EQ(Codes(), (std::vector<LONG>{-1, 1, 2}));
    // The selection follows the current LUT to its new place: it was entry 0 in the short list and
    // is entry 2 after the private and library LUTs are filled in.
    EXPECT_EQ(dialog->m_LutList.GetCurSel(), 2);

    // Choosing the private LUT sets it, tells the view and records it.
    Choose(&dialog->m_LutList, 0);
    EXPECT_EQ(MapName(), "mine");
    // The order matters: first code 0 with the changed part, then code 5 with the value 0.
    ASSERT_EQ(host.Codes(), (std::vector<LPARAM>{0, 5}));
    EXPECT_EQ(host.notices[0].value, reinterpret_cast<WPARAM>(Part().p));
    EXPECT_EQ(host.notices[1].value, 0u);
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{"\tDataDocuments.ActiveView.ColorSettings.Color(-1) = \"mine\"\r"}));
    CComBSTR last;
    scheme->get_LastSelectedNonGreyColorMap(&last);
    EXPECT_EQ(Text(last), "mine");

    // "grey-scale" is set and recorded but is not remembered as the last colour LUT.
    Choose(&dialog->m_LutList, 1);
    EXPECT_EQ(MapName(), "grey-scale");
    EXPECT_EQ(Lines().back(), "\tDataDocuments.ActiveView.ColorSettings.Color(-1) = \"grey-scale\"\r");
    // Frees the string before the getter writes a new one into the same variable.
    last.Empty();
    scheme->get_LastSelectedNonGreyColorMap(&last);
    EXPECT_EQ(Text(last), "mine");
}

TEST_F(LutDialog, ALutFoundNowhereJoinsTheSchemesOwnOnce)
{
    // This LUT is neither in the library nor among the scheme's private ones.
    Part()->put_Map(NewLut("stray"));
    Make();
    OpenAndClose(&dialog->m_LutList);
    LONG count = 0;
    PrivateLuts()->get_Count(&count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Texts(dialog->m_LutList), (std::vector<std::string>{"grey-scale", "false-color", "stray"}));
    // The LUT was added to the private collection during this fill, after the private entries were
    // listed. It therefore stands last but already has the code -1 of the first private LUT.
    EXPECT_EQ(Codes(), (std::vector<LONG>{1, 2, -1}));
    EXPECT_EQ(dialog->m_LutList.GetCurSel(), 2);

    // Now it is one of the scheme's own.
    OpenAndClose(&dialog->m_LutList);
    // The second fill finds it among the private LUTs and lists it first, so it must not be added
    // again.
    PrivateLuts()->get_Count(&count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Texts(dialog->m_LutList), (std::vector<std::string>{"stray", "grey-scale", "false-color"}));
    EXPECT_EQ(dialog->m_LutList.GetCurSel(), 0);
}

TEST_F(LutDialog, TheShownOnlyEntryNamesNoLut)
{
    Part()->put_Map(NewLut("stray"));
    Make();
    ASSERT_EQ(Codes(), (std::vector<LONG>{0}));
    dialog->m_LutList.SetCurSel(0);
    // The notification is sent by hand, because opening the list would refill it and the entry
    // with code 0 would be gone.
    dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_LUT_LUT, CBN_SELENDOK),
                        reinterpret_cast<LPARAM>(dialog->m_LutList.m_hWnd));
    Pump();
    // Code 0 refers to no LUT, so the choice must leave the view, the recorder and the scheme
    // untouched.
    EXPECT_TRUE(host.notices.empty());
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(MapName(), "stray");
}

TEST_F(LutDialog, RefreshingAgainAddsNoEntryAndTheListOwnsItsIcons)
{
    Part()->put_Map(LibraryLut(0));
    Make();
    page->OnUpdateData();
    page->OnUpdateData();
    EXPECT_EQ(Texts(dialog->m_LutList), (std::vector<std::string>{"grey-scale"}));

    OpenAndClose(&dialog->m_LutList);
    ASSERT_EQ(dialog->m_LutList.GetCount(), 2);
    std::vector<HICON> icons;
    for (int i = 0; i < 2; ++i) {
        icons.push_back(dialog->m_LutList.GetItemIcon(i));
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icons.back(), &info)) << "entry " << i << " shows an icon";
        DeleteObject(info.hbmMask);
        DeleteObject(info.hbmColor);
    }
    CComPtr<ISingleChannelColorMap> grey = LibraryLut(0);
    HICON mapIcon = nullptr;
    grey->get_Icon(&mapIcon);
    // The list destroys its icons when it is refilled, so it must not hold the map's own handle.
    EXPECT_NE(icons[0], mapIcon) << "a copy of the map's icon";

    OpenAndClose(&dialog->m_LutList);
    EXPECT_EQ(dialog->m_LutList.GetCount(), 2) << "filled afresh, not appended";
    for (HICON old : icons) {
        ICONINFO info{};
        EXPECT_FALSE(GetIconInfo(old, &info)) << "the copies of the previous fill are released";
    }
}

TEST_F(LutDialog, LinesAreRecordedOnlyWhileRecording)
{
    Make();
    g_pRecorder->SetRecordingState(0);
    Choose(&dialog->m_ChannelList, 2);
    // There are no private LUTs here, so entry 1 is the library's second one. The choice still
    // takes effect; only the line is left out.
    Choose(&dialog->m_LutList, 1);
    EXPECT_EQ(MapName(), "false-color");
    EXPECT_TRUE(Lines().empty());
}

TEST_F(LutDialog, AQuoteInALutNameIsDoubledInTheLine)
{
    PrivateLuts()->AddItem(NewLut("say \"hi\""));
    Make();
    Choose(&dialog->m_LutList, 0);
    // The recorded line is Basic source, where a quote inside a string is written twice. The name
    // say "hi" becomes "say ""hi""", and the last of the three closing quotes ends the string.
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "\tDataDocuments.ActiveView.ColorSettings.Color(-1) = \"say \"\"hi\"\"\"\r"}));
}

TEST_F(LutDialog, TheCompactLayoutMovesTheScalingUpOnce)
{
    Make();
    // Measured in the dialog's client area, so a move of the dialog itself would not count.
    auto top = [&](int id) {
        CRect r;
        dialog->GetDlgItem(id)->GetWindowRect(&r);
        dialog->ScreenToClient(&r);
        return r.top;
    };
    const int graph = top(1038), group = top(IDC_LUT_SCALING_GROUP);
    page->SetTDPage(TRUE);
    // The graph moves up by 80 and the frame around the scaling by 60, so the two shifts are
    // checked separately.
    EXPECT_EQ(top(1038), graph - 80);
    EXPECT_EQ(top(IDC_LUT_SCALING_GROUP), group - 60);
    EXPECT_FALSE(dialog->GetDlgItem(IDC_LUT_ASSIGNMENT_GROUP)->IsWindowVisible());
    EXPECT_FALSE(dialog->m_LutList.IsWindowVisible());
    EXPECT_FALSE(dialog->m_ChannelList.IsWindowEnabled());
    page->SetTDPage(TRUE);
    EXPECT_EQ(top(1038), graph - 80) << "applied once";
    page->SetTDPage(FALSE);
    EXPECT_EQ(top(1038), graph - 80) << "never undone";
    const std::string picture = SavePicture(dialog->m_hWnd, "lut-dialog-compact");
    EXPECT_FALSE(picture.empty());
}

TEST_F(LutDialog, BlendingModesEnableTheControls)
{
    Make();
    CWnd* dark = dialog->GetDlgItem(1031);
    // Before the compact layout is set, mode 2 disables both the scaling and the LUT list, and
    // mode 0 brings them back.
    page->SetBlendingMode(2);
    EXPECT_FALSE(dark->IsWindowEnabled()) << "transmitted only";
    EXPECT_FALSE(dialog->m_LutList.IsWindowEnabled());
    page->SetBlendingMode(0);
    EXPECT_TRUE(dark->IsWindowEnabled());
    EXPECT_TRUE(dialog->m_LutList.IsWindowEnabled());

    // In the compact layout the modes act the other way round on the scaling: mode 1 disables it
    // and mode 2 enables it. Mode 1 is set first so that the enabling by mode 2 is a visible
    // change.
    page->SetTDPage(TRUE);
    page->SetBlendingMode(1);
    EXPECT_FALSE(dark->IsWindowEnabled()) << "spectral only";
    EXPECT_FALSE(dialog->m_LutList.IsWindowVisible());
    page->SetBlendingMode(2);
    EXPECT_TRUE(dark->IsWindowEnabled());
    // Mode 2 enables the scaling here but not the LUT list, which the compact layout has hidden.
    EXPECT_FALSE(dialog->m_LutList.IsWindowEnabled());
}

TEST_F(LutDialog, EnterAndEscapeInAnEditDoNotCloseTheEmbeddedDialog)
{
    Make();
    HWND edit = dialog->GetDlgItem(1031)->m_hWnd;
    tintsetdlg_test::TypeAndEnter(edit, "12");
    ::SendMessageA(edit, WM_KEYDOWN, VK_ESCAPE, 1);
    ::SendMessageA(edit, WM_KEYUP, VK_ESCAPE, 0xC0000001);
    Pump();
    // The default handling of Enter and Escape ends a dialog. For a modeless one that hides the
    // window without destroying it, so visibility is checked besides existence.
    EXPECT_TRUE(::IsWindow(dialog->m_hWnd));
    EXPECT_TRUE(dialog->IsWindowVisible());
}

TEST_F(LutDialog, APicture)
{
    PrivateLuts()->AddItem(NewLut("mine"));
    Make();
    OpenAndClose(&dialog->m_LutList);
    // Setting the selection from the program sends no notification, so the scheme keeps its LUT.
    dialog->m_LutList.SetCurSel(1);
    page->OnUpdateData(); // the limits come from the view now
    dialog->Invalidate();
    // Paints at once, so the picture does not depend on a paint message still waiting.
    dialog->UpdateWindow();
    const std::string path = SavePicture(dialog->m_hWnd, "lut-dialog");
    EXPECT_FALSE(path.empty());
    std::printf("picture of the LUT dialog: %s\n", path.c_str());
}

} // namespace
