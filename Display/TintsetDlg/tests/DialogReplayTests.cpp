// Statements recorded by the tint colour sheet, its colour page and the true-colour dialog on a
// view of the workbench, replayed through the statement runner on a fresh view of the same kind:
// the replayed view ends with the same colour lists, counts, grouping, colours and indicators. And
// each kind's dialog pictured beside the view it colours.

#include "script/ViewScript.h"

#include "DialogTestUtil.h"
#include "SchemeTestUtil.h"

#include "ColorPickersRes.h"
#include "TintColorSheet.h"
#include "TintColorSheetRes.h"
#include "TrueColorDlg.h"
#include "TrueColorDlgRes.h"

#include "VkRecorder.h"
#include "com/combstr.h"
#include "com/olewindow.h"

namespace
{

using lw::tintsetdlg::CTintColorPage;
using lw::tintsetdlg::CTintcolorSheet;
using lw::tintsetdlg::CTrueColorSchemeDlg;

// Records what a user does in a scheme's dialog and replays it on a second view, then compares the
// two. ViewWith opens a view and makes the wanted scheme active, DialogOf hosts that scheme's
// dialog wired to the view, and the clicks leave statements in the recorder, which RecordedLines
// reads and Replay runs. The fixture's control member keeps the current dialog alive and must be
// emptied before the next view takes its place. The last test uses the same helpers to save each
// dialog's picture beside its view.
class DialogReplay : public lw::test::ViewScriptTest
{
  protected:
    void SetUp() override
    {
        ViewScriptTest::SetUp();
        ASSERT_TRUE(
            host.CreateEx(0, nullptr, "Page", WS_POPUP | WS_VISIBLE, 0, 0, 480, 520, nullptr, nullptr));
        ASSERT_EQ(S_OK, VkCreateRecorder(&recorder));
        // The global recorder is set and switched on before any dialog exists, so the very first
        // click is already recorded.
        g_pRecorder = recorder;
        g_pRecorder->SetRecordingState(1);
    }
    void TearDown() override
    {
        // The dialog is a child of host, so its references are dropped before the host window is
        // destroyed.
        control = {};
        host.DestroyWindow();
        g_pRecorder.Release();
        recorder.Release();
        ViewScriptTest::TearDown();
    }
    // A view of four byte channels whose active scheme is the first one answering iid.
    CLumwiseView* ViewWith(REFIID iid)
    {
        CLumwiseView* view = Open(ptByte, {8, 4, 16, 12}, true);
        CComPtr<IColorSchemeCollection> schemes;
        view->get_ColorSchemes(-1, &schemes);
        // The library's collection has no true-colour or weighted false-colour scheme: the view gets
        // one, as scripts add it.
        const CLSID* added = iid == IID_ITrueColorScheme  ? &CLSID_TrueColorScheme
                             : iid == IID_IWfcColorScheme ? &CLSID_WfcColorScheme
                                                          : nullptr;
        // For the multi-channel interface added is null: nothing is created and the search below
        // relies on the view's own collection.
        if (added) {
            CComPtr<IColorScheme> s;
            ::CoCreateInstance(*added, nullptr, CLSCTX_INPROC_SERVER, IID_IColorScheme,
                               reinterpret_cast<void**>(&s));
            // The scheme is sized for the four channels and one view before it joins the
            // collection.
            s->put_ChannelCount(4);
            s->put_ViewCount(1);
            schemes->AddItem(s);
        }
        LONG count = 0;
        schemes->get_Count(&count);
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IColorScheme> s;
            CComPtr<IUnknown> kind;
            schemes->get_Item(i, &s);
            // Asking for the interface is the test of kind. The loop stops at the first match;
            // without one, the active index stays as it was.
            if (s && SUCCEEDED(s->QueryInterface(iid, reinterpret_cast<void**>(&kind)))) {
                schemes->put_ActiveColorSchemeIndex(view->m_nColorSchemeViewIndex, i);
                break;
            }
        }
        return view;
    }
    CComPtr<IColorScheme> ActiveScheme(CLumwiseView* view)
    {
        CComPtr<IColorSchemeCollection> schemes;
        view->get_ColorSchemes(-1, &schemes);
        LONG index = 0;
        schemes->get_ActiveColorSchemeIndex(view->m_nColorSchemeViewIndex, &index);
        CComPtr<IColorScheme> s;
        schemes->get_Item(index, &s);
        return s;
    }
    // The active scheme's dialog, fed as the view's colour page feeds it.
    CWnd* DialogOf(CLumwiseView* view)
    {
        CComPtr<IColorSchemeCollection> schemes;
        CComPtr<IChannelStretchCollection> stretches;
        view->get_ColorSchemes(-1, &schemes);
        view->get_ChannelStretches(-1, &stretches);
        // Assigning to the member replaces the previous dialog's references. The returned window
        // pointer is good only while control holds this one. Notifications go to the view itself,
        // as WM_USER + 5.
        control =
            tintsetdlg_test::HostSchemeControl(ActiveScheme(view), host.m_hWnd, view->m_nColorSchemeViewIndex,
                                               4, stretches, schemes, view->m_hWnd, WM_USER + 5);
        scheme_test::Pump();
        return control.window;
    }
    // Every recorded statement run on the view made last.
    void Replay(const std::vector<std::string>& lines)
    {
        // One recorded line may hold several statements, which run in recorded order. A failing
        // one is reported with its text and the rest still run.
        for (const std::string& line : lines)
            for (const std::string& statement : lw::test::StatementsOf(line)) {
                const lw::test::CallResult r = lw::test::RunStatement(docs, statement);
                EXPECT_TRUE(r.ok()) << statement << ": " << r.error;
            }
    }
    // What a multi-channel scheme's active list holds: its name, count, grouping and colours.
    static std::string StateOf(IColorScheme* scheme)
    {
        CComPtr<IMultiColorScheme> multi;
        scheme->QueryInterface(IID_IMultiColorScheme, reinterpret_cast<void**>(&multi));
        CComPtr<IMultiChannelColorMapCollection> list;
        multi->get_Maps(&list);
        CComBSTR name;
        list->get_Name(&name);
        LONG count = 0, group = 0;
        list->get_Count(&count);
        list->get_Group(&group);
        std::string state = (name ? lw::Utf16ToUtf8(name) : "") + " count " + std::to_string(count) +
                            " group " + std::to_string(group) + " colours";
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IMultiChannelColorMap> map;
            list->get_Item(i, &map);
            // Stays 0 when an item has no map, so the string keeps one number for each channel.
            COLORREF rgb = 0;
            if (map)
                map->get_Color(&rgb);
            state += " " + std::to_string(rgb);
        }
        // The number of private lists is included too, so a replay that makes one copy too many or
        // too few is noticed even if the active list matches.
        CComPtr<IDisplayColorSets> sets;
        multi->get_PrivateDisplayColorSets(&sets);
        LONG lists = 0;
        sets->get_Count(&lists);
        return state + " lists " + std::to_string(lists);
    }

    CWnd host;
    CComPtr<IRecorder> recorder;
    tintsetdlg_test::SchemeControl control;
};

TEST_F(DialogReplay, TheColourPagesStatementsReplayOnAFreshView)
{
    CLumwiseView* first = ViewWith(IID_IMultiColorScheme);
    auto* sheet = dynamic_cast<CTintcolorSheet*>(DialogOf(first));
    ASSERT_NE(sheet, nullptr);
    sheet->m_Sheet.SetActivePage(&sheet->m_ColorPage);
    scheme_test::Pump();
    CTintColorPage& colours = sheet->m_ColorPage;
    ASSERT_TRUE(colours.m_hWnd);
    // Stands in for the name prompt, so no dialog opens. The quotes inside the name check that it
    // survives being written into a statement and parsed again.
    colours.m_askName = [](const CString&, bool, CString& name) {
        name = "Mine \"2\"";
        return true;
    };
    // A copy with two colours, grouped, the last channel's colour picked as green, renamed.
    scheme_test::TypeAndEnter(colours.m_Count.m_hWnd, "2");
    scheme_test::Pump();
    // A click toggles the box, so it is made only when the box is off; otherwise it would ungroup
    // the channels.
    if (!colours.m_Group.GetCheck())
        tintsetdlg_test::Click(colours.m_Group.m_hWnd);
    // Set up before the strip is clicked, because the picker is modal and would otherwise wait for
    // a user. The driver finds it by its title, clicks the second swatch and presses OK.
    scheme_test::CModalDriver driver("Select New Color", [](HWND window) {
        auto* picker = static_cast<CPropertySheet*>(CWnd::FromHandlePermanent(window));
        ::SendMessageA(::GetDlgItem(picker->GetActivePage()->m_hWnd, IDC_PICK_SWATCH_1 + 1), BM_CLICK, 0, 0);
        scheme_test::Press(window, IDOK);
    });
    colours.m_Strip.UpdateWindow();
    const CRect last = colours.m_Strip.m_aItems[3].rcColor;
    colours.m_Strip.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON,
                                MAKELPARAM(last.CenterPoint().x, last.CenterPoint().y));
    scheme_test::Pump();
    EXPECT_TRUE(driver.ran);
    tintsetdlg_test::Click(colours.GetDlgItem(IDC_PAGE_RENAME)->m_hWnd);
    const std::vector<std::string> lines = lw::test::RecordedLines();
    ASSERT_GE(lines.size(), 4u) << ::testing::PrintToString(lines);
    // Taken before the first dialog is released and the second view is opened.
    const std::string recorded = StateOf(ActiveScheme(first));

    control = {};
    CLumwiseView* second = ViewWith(IID_IMultiColorScheme);
    // The fresh view must differ first, or the equality after the replay would prove nothing.
    ASSERT_NE(StateOf(ActiveScheme(second)), recorded);
    Replay(lines);
    EXPECT_EQ(StateOf(ActiveScheme(second)), recorded) << ::testing::PrintToString(lines);
}

TEST_F(DialogReplay, TheIndicatorStatementsReplayOnAFreshView)
{
    CLumwiseView* first = ViewWith(IID_ITrueColorScheme);
    auto* dialog = dynamic_cast<CTrueColorSchemeDlg*>(DialogOf(first));
    ASSERT_NE(dialog, nullptr);
    tintsetdlg_test::Click(dialog->GetDlgItem(IDC_TRUE_SATURATION_INDICATOR)->m_hWnd);
    tintsetdlg_test::Click(dialog->GetDlgItem(IDC_TRUE_DARK_INDICATOR)->m_hWnd);
    const std::vector<std::string> lines = lw::test::RecordedLines();
    // Two clicks must give exactly two lines, so neither building nor feeding the dialog may
    // record anything.
    ASSERT_EQ(lines.size(), 2u);

    control = {};
    CLumwiseView* second = ViewWith(IID_ITrueColorScheme);
    CComPtr<IColorSchemeCollection> schemes;
    second->get_ColorSchemes(-1, &schemes);
    VARIANT_BOOL overload = 0, dark = 0;
    schemes->get_OverloadIndicator(&overload);
    // Known to be off before the replay, so the -1 read afterwards, which is VARIANT_TRUE, comes
    // from the replayed statement.
    ASSERT_EQ(overload, 0);
    Replay(lines);
    schemes->get_OverloadIndicator(&overload);
    schemes->get_DarkLevelIndicator(&dark);
    EXPECT_EQ(overload, -1);
    EXPECT_EQ(dark, -1);
}

// Each kind's dialog beside what its view draws, in one picture.
TEST_F(DialogReplay, EachKindsDialogIsPicturedBesideItsView)
{
    struct Kind {
        const IID* iid;
        const char* name;
    } kinds[] = {{&IID_IMultiColorScheme, "tint-sheet-beside-view"},
                 {&IID_ITrueColorScheme, "true-color-dialog-beside-view"},
                 {&IID_IWfcColorScheme, "wfc-dialog-beside-view"}};
    // Each kind gets its own view with the same test pattern. At x 8 and y 4 the base is 144,
    // giving 36 in channel 0 and 144 in channel 3; at x 15 and y 11 channel 3 would reach 284 and
    // is held at 255, so the byte does not wrap.
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        CLumwiseView* view = ViewWith(*kind.iid);
        ASSERT_NE(view, nullptr);
        // Four channels rising across the picture at different rates.
        lw::test::ForEachSample(view->GetDocument(), true, [](BYTE* p, int c, int x, int y, int, int) {
            *p = static_cast<BYTE>(std::min(255, (x * 16 + y * 4) * (c + 1) / 4));
        });
        CWnd* dialog = DialogOf(view);
        ASSERT_NE(dialog, nullptr);
        // Paints the dialog and its children at once, so the saved picture does not depend on
        // paint messages still waiting.
        dialog->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        scheme_test::Pump();
        lw::test::Picture drawn(200, 160);
        windows.back()->Draw(drawn);
        EXPECT_TRUE(lw::uitest::SaveWindowBesidePixels(dialog->m_hWnd, drawn.bits, drawn.width, drawn.height,
                                                       lw::uitest::PicturePath(kind.name)));
        // Releases this dialog before the next round opens another view and uses the same host
        // window.
        control = {};
    }
}

} // namespace
