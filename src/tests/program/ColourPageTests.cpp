// The View Settings bar's "Color" page of the sample, as a person and a replayed macro reach it:
// the multi-channel mode's "Channel Color" tab and its colour lists, and statements that name a
// control of a page behind another tab; the best fit of a large image under its progress window.

#include "Program.h"
#include "Typing.h"

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "LumwiseApp.h"

#include "BufferHold.h"
#include "DocBlock.h"
#include "IdsDoc.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "SchemePages.h"
#include "Tintset/Tintset.h"
#include "VbaHost.h"
#include "ViewBars.h"
#include "ViewProps.h"
#include "WndCapture.h"
#include "WndPath.h"

#include "../../Lumcore/tests/RecorderTestUtil.h"
#include "../LayoutCheck.h"

#include "com/comptr.h"
#include "mfc/CPropertySheet.h"
#include "mfc/CWinApp.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QtCore/qnamespace.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <string>
#include <vector>

namespace
{

// Drives the View Settings bar through its real windows and checks the screen, the document and
// the recorded statements. The helpers build on each other: ColourPageInMode opens the bar and
// selects a mode, RunPath brings a tab in front, and FindShown then looks up a control by one of
// these ids. A control on a hidden tab is not found, so a tab must be in front before its controls
// are used. The tests share the sample document, so those that rename or add a colour list undo it
// at their end.
constexpr int kModeList = 13001, kRename = 13043, kColourLists = 13039, kSetCoarse = 13006, kLowLimit = 13007;

// Searches depth first and accepts a match only while it is visible. A window under a hidden
// parent does not count as visible, so a null result also tells that the control's tab is behind
// another one; the tests use it for both purposes.
HWND FindShown(HWND parent, int id)
{
    for (HWND c = ::GetWindow(parent, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
        if (::GetDlgCtrlID(c) == id && ::IsWindowVisible(c))
            return c;
        // The descent also enters children that did not match, because the controls sit several
        // dialogs below the page.
        if (HWND found = FindShown(c, id))
            return found;
    }
    return nullptr;
}

// Runs one statement as a replayed macro would and lets the program settle. Nothing is reported
// back, so a caller confirms the effect itself, for instance by looking for a control that should
// now be visible.
void RunPath(const std::string& statement)
{
    CString text(statement.c_str());
    PathExecuteMain(text);
    qz::prog::Settle();
}

// The sample's view with the "Color" page of the View Settings bar in front, in the mode named.
CLumwiseView* ColourPageInMode(const std::string& mode)
{
    CLumwiseDoc* doc = qz::prog::SampleDocument();
    auto* view = doc ? dynamic_cast<CLumwiseView*>(doc->m_pActiveView) : nullptr;
    if (!view)
        return nullptr;
    // The menu entry toggles the bar, so it is chosen only while the bar is missing or hidden;
    // choosing it with the bar shown would hide it.
    if (!pB || !pB->IsWindowVisible()) {
        qz::prog::MenuEntry entry;
        if (!qz::prog::FindMenuEntry("Tools|View Settings", &entry))
            return nullptr;
        qz::prog::Choose(entry.id);
        qz::prog::PumpUntil([] { return pB && pB->IsWindowVisible() != 0; });
    }
    if (!CLumwiseView::m_pSheet || !view->m_pColorSchemePage)
        return nullptr;
    // The page has to come in front before the lookup below, since FindShown passes over a mode
    // list that is not visible.
    RunPath("Window.View Settings.Color.SetFocus()");
    HWND modes =
        view->m_pColorSchemePage->m_hWnd ? FindShown(view->m_pColorSchemePage->m_hWnd, kModeList) : nullptr;
    if (!modes)
        return nullptr;
    // A start index of -1 searches the list from its top. A mode that is not listed gives a
    // negative index, and the caller gets null instead of a view in the wrong mode.
    const int index = static_cast<int>(::SendMessageA(modes, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                      reinterpret_cast<LPARAM>(mode.c_str())));
    if (index < 0)
        return nullptr;
    // CB_SETCURSEL sends no notification to the parent, so the CBN_SELENDOK that a person's choice
    // would cause is sent by hand. Without it the list would show the new mode while the page had
    // not been told. A mode already selected is left alone.
    if (::SendMessageA(modes, CB_GETCURSEL, 0, 0) != index) {
        ::SendMessageA(modes, CB_SETCURSEL, index, 0);
        ::SendMessageA(::GetParent(modes), WM_COMMAND, MAKEWPARAM(kModeList, CBN_SELENDOK),
                       reinterpret_cast<LPARAM>(modes));
        qz::prog::Settle();
    }
    return view;
}

// Gives the colour list of the scheme active for this view's own index. The result is empty when
// the document has no schemes, when no scheme is active, or when the active one does not offer the
// multi-channel interface.
CComPtr<IMultiChannelColorMapCollection> ActiveColourList(CLumwiseView* view)
{
    CComPtr<IMultiChannelColorMapCollection> list;
    CComPtr<IColorScheme> scheme;
    CLumwiseDoc* doc = view->GetDocument();
    if (!doc->m_pColorSchemes ||
        FAILED(doc->m_pColorSchemes->get_ActiveColorScheme(view->m_nColorSchemeViewIndex, &scheme)) ||
        !scheme)
        return list;
    CComPtr<IMultiColorScheme> multi;
    scheme->QueryInterface(IID_IMultiColorScheme, reinterpret_cast<void**>(&multi));
    if (multi)
        multi->get_Maps(&list);
    return list;
}

// An absent list and an absent name both give an empty string, so a comparison with an expected
// name simply fails instead of reading through null.
std::string NameOf(IMultiChannelColorMapCollection* list)
{
    CComBSTR name;
    if (list)
        list->get_Name(&name);
    return name ? lw::Utf16ToUtf8(name.m_str) : std::string();
}

} // namespace

// Presses the real Rename button and answers its prompt from a callback, then compares the list
// object, the recorded statement and the row in the list box. The old name and the Intensity
// Scaling tab are put back at the end for the tests that follow.
TEST(ColourPage, TheReadOnlyColourListOfTheChannelColourTabIsRenamedAndTheRenameRecorded)
{
    CLumwiseView* view = ColourPageInMode("Multi Channel Pseudo Color");
    ASSERT_NE(view, nullptr);
    RunPath("Window.View Settings.Color.ColorSchemes.ColorScheme.Settings.Channel Color.SetFocus()");
    HWND page = view->m_pColorSchemePage->m_hWnd;
    HWND lists = FindShown(page, kColourLists);
    ASSERT_NE(lists, nullptr) << "the Channel Color tab is not in front";
    CComPtr<IMultiChannelColorMapCollection> first = ActiveColourList(view);
    ASSERT_TRUE(first);
    // Row 0 must be the selected one, because the text read back after the rename is that of row
    // 0.
    ASSERT_EQ(::SendMessageA(lists, LB_GETCURSEL, 0, 0), 0) << "the sample shows its first, read-only list";
    const std::string name = NameOf(first);
    HWND rename = FindShown(page, kRename);
    ASSERT_NE(rename, nullptr);
    EXPECT_TRUE(::IsWindowEnabled(rename)) << "Rename is not offered for the read-only list";

    // The name prompt, answered as a person answers it: the new name typed, then OK.
    std::string preset;
    bool asked = false;
    // Registered before the click: the click is sent, not posted, so its handler runs before
    // SendMessageA returns and the prompt may already be open by then. IDOK is posted, which lets
    // this callback return before the prompt handles it.
    qz::prog::WhenModal(AfxGetAppName(), [&](HWND prompt) {
        asked = true;
        char text[256] = {};
        ::GetDlgItemTextA(prompt, 1065, text, sizeof text);
        preset = text;
        ::SetDlgItemTextA(prompt, 1065, "Sample colours");
        ::PostMessageA(prompt, WM_COMMAND, IDOK, 0);
    });
    // Keeps a counted reference to the program's recorder while the local one is in use, so that
    // it can be put back afterwards.
    CComPtr<IRecorder> programs = g_pRecorder;
    std::vector<std::string> recorded;
    {
        lw::test::Recorder recorder;
        ::SendMessageA(rename, BM_CLICK, 0, 0);
        qz::prog::PumpUntil([&] { return asked; }, 5000);
        qz::prog::Settle();
        // Read inside the block, while the local recorder still exists.
        recorded = recorder.Lines();
    }
    g_pRecorder = programs;
    EXPECT_TRUE(asked) << "no name prompt";
    EXPECT_EQ(preset, name);
    EXPECT_EQ(NameOf(first), "Sample colours");
    EXPECT_EQ(recorded,
              (std::vector<std::string>{
                  "DataDocuments.ActiveView.ColorSettings.ColorListName(-1)=\"Sample colours\"\r"}));
    char shown[256] = {};
    ::SendMessageA(lists, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(shown));
    EXPECT_STREQ(shown, "Sample colours (read-only)");
    // Restored through the interface and after the recorder's block, so this second rename is not
    // among the lines compared above.
    first->put_Name(CComBSTR(name.c_str()));
    RunPath("Window.View Settings.Color.ColorSchemes.ColorScheme.Settings.Intensity Scaling.SetFocus()");
}

// New on the Channel Color tab asks for the list's name: the prompt opens centred on the window of
// the page with the keyboard in its name field, so the name typed and Return make the list.
TEST(ColourPage, TheNewListsNamePromptTakesTheKeysTypedIntoIt)
{
    constexpr int kNew = 13041, kDelete = 13042, kNameField = 1065;
    CLumwiseView* view = ColourPageInMode("Multi Channel Pseudo Color");
    ASSERT_NE(view, nullptr);
    RunPath("Window.View Settings.Color.ColorSchemes.ColorScheme.Settings.Channel Color.SetFocus()");
    HWND page = view->m_pColorSchemePage->m_hWnd;
    HWND newList = FindShown(page, kNew);
    ASSERT_NE(newList, nullptr) << "the Channel Color tab is not in front";
    // The page is a child window; its top-level ancestor is what the prompt should be centred on.
    const HWND owner = ::GetAncestor(page, GA_ROOT);
    RECT ownerRect{};
    ::GetWindowRect(owner, &ownerRect);

    qz::prog::AnswerEverything others;
    bool asked = false, focusInName = false;
    // Starts far outside the tolerance of 2, so the centring checks fail if the prompt never opens
    // and the callback never fills it in.
    POINT offCentre{1000, 1000};
    qz::prog::WhenModal(AfxGetAppName(), [&](HWND prompt) {
        asked = true;
        // Read before any key is typed, since the keys below go to whatever has the focus and
        // Return may close the prompt.
        focusInName = ::GetFocus() == ::GetDlgItem(prompt, kNameField);
        RECT r{};
        ::GetWindowRect(prompt, &r);
        // The difference of the two centres in screen coordinates. A prompt spanning 400 to 800
        // over an owner spanning 100 to 1100 gives 600 - 600 = 0; the tolerance of 2 absorbs the
        // rounding of the halved sums.
        offCentre = {(r.left + r.right) / 2 - (ownerRect.left + ownerRect.right) / 2,
                     (r.top + r.bottom) / 2 - (ownerRect.top + ownerRect.bottom) / 2};
        qz::prog::TypeText("Blue set");
        qz::prog::TypeKey(Qt::Key_Return, 0, "\r");
    });
    // Pressed as the mouse presses it.
    RECT button{};
    ::GetClientRect(newList, &button);
    // Mouse messages carry client coordinates packed into one value: a button of 75 by 23 is
    // pressed at 37, 11. The messages are posted, so the press is handled while PumpUntil runs.
    const LPARAM middle = MAKELPARAM(button.right / 2, button.bottom / 2);
    ::PostMessageA(newList, WM_LBUTTONDOWN, MK_LBUTTON, middle);
    ::PostMessageA(newList, WM_LBUTTONUP, 0, middle);
    qz::prog::PumpUntil([&] { return asked; }, 5000);
    qz::prog::Settle();
    // The callback refers to locals of this test, so it must not stay registered after them if no
    // prompt came.
    qz::prog::ForgetWhenModal(AfxGetAppName());
    EXPECT_TRUE(asked) << "no name prompt";
    EXPECT_TRUE(focusInName) << "the prompt's name field has not the keyboard";
    EXPECT_LE(std::abs(offCentre.x), 2) << "not centred on its owner";
    EXPECT_LE(std::abs(offCentre.y), 2) << "not centred on its owner";
    EXPECT_EQ(others.boxes, std::vector<std::string>{}) << "the typed name did not arrive";
    EXPECT_EQ(NameOf(ActiveColourList(view)), "Blue set");
    // Delete acts on the current list, so it is pressed only when that is the list made here;
    // otherwise one of the sample's own lists could go.
    if (NameOf(ActiveColourList(view)) == "Blue set") {
        qz::prog::AnswerEverything answers;
        ::SendMessageA(FindShown(page, kDelete), BM_CLICK, 0, 0);
        qz::prog::Settle();
    }
    RunPath("Window.View Settings.Color.ColorSchemes.ColorScheme.Settings.Intensity Scaling.SetFocus()");
}

// Takes the button's path while its tab is in front, hides that tab, then runs the statement. It
// passes only if running the statement brings the intensity page back and opens the button's
// dialog.
TEST(ColourPage, AStatementOnTheIntensityPageReachesItWhileTheChannelColourTabIsInFront)
{
    CLumwiseView* view = ColourPageInMode("Multi Channel Pseudo Color");
    ASSERT_NE(view, nullptr);
    RunPath("Window.View Settings.Color.ColorSchemes.ColorScheme.Settings.Intensity Scaling.SetFocus()");
    HWND set = FindShown(view->m_pColorSchemePage->m_hWnd, kSetCoarse);
    ASSERT_NE(set, nullptr);
    // The statement as the capture names the button, the page named "ColorDlg" under its tab.
    CString path;
    ASSERT_NE(WndToPath(CWnd::FromHandle(set), &path), nullptr);
    const std::string statement = "Window." + std::string(static_cast<const char*>(path)) + ".Select()";
    ASSERT_NE(statement.find(".Settings.ColorDlg.Set."), std::string::npos) << statement;
    RunPath("Window.View Settings.Color.ColorSchemes.ColorScheme.Settings.Channel Color.SetFocus()");
    // The precondition of the test: with the button still visible, the statement would prove
    // nothing about reaching a hidden tab.
    ASSERT_EQ(FindShown(view->m_pColorSchemePage->m_hWnd, kSetCoarse), nullptr);
    bool shown = false;
    // The dialog is cancelled, so the test applies no new scaling settings.
    qz::prog::WhenModal("Coarse Intensity Scaling Settings", [&](HWND dialog) {
        shown = true;
        ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    RunPath(statement);
    EXPECT_TRUE(qz::prog::PumpUntil([&] { return shown; }, 5000)) << statement << " did nothing";
    EXPECT_NE(FindShown(view->m_pColorSchemePage->m_hWnd, kSetCoarse), nullptr)
        << "the intensity page is not in front";
    qz::prog::Settle();
}

// Enters "abc" in the low limit's edit and expects the document's limits unchanged, the former
// text back in the edit and the page still shown.
TEST(ColourPage, ALimitUnderTheGraphTypedAsNoNumberShowsTheLimitsThatHoldAgain)
{
    CLumwiseView* view = ColourPageInMode("Single Channel LUT");
    ASSERT_NE(view, nullptr);
    HWND low = FindShown(view->m_pColorSchemePage->m_hWnd, kLowLimit);
    ASSERT_NE(low, nullptr);
    const std::string shown = qz::layout::TextOf(low);
    // An empty text at the start would let an edit left blank pass the comparison at the end.
    ASSERT_FALSE(shown.empty());
    CLumwiseDoc* doc = view->GetDocument();
    // Copied before typing and later compared exactly: rejected input should leave the limits
    // untouched, not recompute them to something close.
    const double limits[2] = {doc->m_dLimitMin, doc->m_dLimitMax};
    // Typed as a person types: the old text selected, the new one and Enter.
    ::SetFocus(low);
    ::SendMessageA(low, EM_SETSEL, 0, -1);
    for (char c : std::string("abc"))
        ::SendMessageA(low, WM_CHAR, static_cast<WPARAM>(c), 1);
    ::SendMessageA(low, WM_KEYDOWN, VK_RETURN, 1);
    ::SendMessageA(low, WM_CHAR, '\r', 1);
    ::SendMessageA(low, WM_KEYUP, VK_RETURN, 0xC0000001);
    qz::prog::Settle();
    EXPECT_EQ(doc->m_dLimitMin, limits[0]);
    EXPECT_EQ(doc->m_dLimitMax, limits[1]);
    EXPECT_EQ(qz::layout::TextOf(low), shown) << "the edit shows the limit, not a blank line below the text";
    EXPECT_NE(FindShown(view->m_pColorSchemePage->m_hWnd, kLowLimit), nullptr) << "Enter closes nothing";
}

namespace
{

// A file that cannot be opened gives an empty string, not an error.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Opens, as a macro does, a copy of the sample whose header names another copy as its
// transmitted-light partner; the view of the copy, or null.
CLumwiseView* OpenWithTransmittedPartner()
{
    const std::string from = qz::prog::SamplePath();
    const std::string folder = qz::prog::WorkFolder();
    // The last four characters, the extension, are exchanged: "cells.ids" becomes "cells.ics", the
    // header beside the data.
    const std::string header = ReadAll(from.substr(0, from.size() - 4) + ".ics");
    std::filesystem::copy_file(from, folder + "/fluorescence.ids",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(from, folder + "/transmitted.ids",
                               std::filesystem::copy_options::overwrite_existing);
    // Both header streams are temporaries, closed at the end of their statements, so the files are
    // complete on disk before the document is opened. Only the fluorescence header gets the extra
    // line naming a partner.
    std::ofstream(folder + "/transmitted.ics") << header;
    std::ofstream(folder + "/fluorescence.ics")
        << header << "document\trelated_file\ttransmitted\ttransmitted.ids\n";
    auto* app = static_cast<CLumwiseApp*>(AfxGetApp());
    if (!app || !app->VbaHost())
        return nullptr;
    lw::vba::Error error;
    if (FAILED(app->VbaHost()->Engine().Execute("DataDocuments.Open \"" + folder + "/fluorescence.ids\"",
                                                &error)))
        return nullptr;
    qz::prog::Settle();
    CLumwiseView* view = CLumwiseView::pActive;
    // A view whose document has no partner counts as a failure too, since the caller needs the
    // Transmitted page.
    return view && view->GetDocument() && view->GetDocument()->m_pTransmittedDoc ? view : nullptr;
}

// The first window below root, level by level, whose text is the name.
HWND FindNamed(HWND root, const std::string& name)
{
    // Going level by level finds the window nearest the root when several share the text. The
    // root's own text is not compared.
    std::vector<HWND> level{root};
    while (!level.empty()) {
        std::vector<HWND> next;
        for (HWND w : level)
            for (HWND child = ::GetWindow(w, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
                if (qz::layout::TextOf(child) == name)
                    return child;
                next.push_back(child);
            }
        level = std::move(next);
    }
    return nullptr;
}

} // namespace

// Opens a document with a partner and measures the windows of its Transmitted page: one tab, no
// channel selection, and no control cut off at the bottom by any window around it, up to the bar
// itself.
TEST(ColourPage, TheTransmittedPageHostsTheMultiChannelSheetWithItsIntensityPageAloneAndWhole)
{
    CLumwiseView* view = OpenWithTransmittedPartner();
    ASSERT_NE(view, nullptr);
    CLumwiseDoc* doc = view->GetDocument();
    CLumwiseView::ShowProperties(TRUE, FALSE);
    qz::prog::Settle();
    ASSERT_NE(view->m_pTransmittedPage, nullptr);
    RunPath("Window.View Settings.Transmitted.SetFocus()");
    HWND page = view->m_pTransmittedPage->m_hWnd;
    ASSERT_TRUE(page && ::IsWindowVisible(page));
    // The partner's multi-channel scheme: its sheet shows the intensity page under one tab.
    HWND sheet = FindNamed(page, "Settings");
    ASSERT_NE(sheet, nullptr) << "no multi-channel sheet on the Transmitted page";
    HWND tabs = nullptr;
    for (HWND child = ::GetWindow(sheet, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        if (qz::layout::ClassOf(child) == "SysTabControl32")
            tabs = child;
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(::SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0), 1)
        << "the Channel Color tab is on the Transmitted page";
    EXPECT_EQ(FindShown(sheet, 1030), nullptr) << "the intensity page shows its channel selection";
    // Every control of the intensity page shows whole: inside each window it lies in, up to the bar.
    for (int id : {1031, 1036, 1037, 13004}) {
        HWND control = FindShown(sheet, id);
        ASSERT_NE(control, nullptr) << id;
        RECT r{};
        ::GetWindowRect(control, &r);
        // Each enclosing window is checked, since any of them can clip the control. The loop ends
        // at the bar's parent, so the bar is the last one measured.
        for (HWND holder = ::GetParent(control); holder && holder != ::GetParent(pB->m_hWnd);
             holder = ::GetParent(holder)) {
            // The client area starts at 0, 0 of its own window; mapping both corners to the screen
            // makes it comparable with the control's rectangle. With room.bottom at 419, a control
            // ending at 420 still passes and one ending at 421 fails.
            RECT room{};
            ::GetClientRect(holder, &room);
            ::MapWindowPoints(holder, nullptr, reinterpret_cast<POINT*>(&room), 2);
            EXPECT_LE(r.bottom, room.bottom + 1)
                << "control " << id << " is cut off by \"" << qz::layout::TextOf(holder) << "\" ("
                << qz::layout::ClassOf(holder) << ")";
        }
    }
    // The bar grew with the sheet when the page came.
    RECT settings{}, bar{};
    ::GetWindowRect(CLumwiseView::m_pSheet->m_hWnd, &settings);
    ::GetClientRect(pB->m_hWnd, &bar);
    ::MapWindowPoints(pB->m_hWnd, nullptr, reinterpret_cast<POINT*>(&bar), 2);
    EXPECT_LE(settings.bottom, bar.bottom + 1) << "the View Settings sheet is cut off by its bar";
    doc->OnCloseDocument();
    qz::prog::Settle();
}

namespace
{

// Notes the top-level windows that show with a title (shown first and titled then, or the other
// way round) and whether the wait cursor was up then.
class ShownWindows : public QObject
{
  public:
    // Filtering on the application object shows this object the events of every widget in the main
    // thread, so a window can be noticed without knowing who creates it.
    explicit ShownWindows(QString title) : m_title(std::move(title)) { qApp->installEventFilter(this); }
    ~ShownWindows() override { qApp->removeEventFilter(this); }
    int shown = 0;
    int underWaitCursor = 0;

  protected:
    // Either event can complete the match: a window titled first matches at its Show, one shown
    // first at its title change. The insertion into m_seen is the last condition, so a window
    // still lacking its title is not marked as seen, and a matching one is counted once.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(object);
        if ((event->type() == QEvent::Show || event->type() == QEvent::WindowTitleChange) && widget &&
            widget->isWindow() && widget->isVisible() && widget->windowTitle() == m_title &&
            m_seen.insert(widget).second) {
            ++shown;
            if (::GetCursor() == ::LoadCursorA(nullptr, IDC_WAIT))
                ++underWaitCursor;
        }
        // False passes the event on; the filter only watches.
        return false;
    }

  private:
    QString m_title;
    std::set<QObject*> m_seen;
};

} // namespace

// The view bar's best fit on a large image whose range is not known: the range is measured under
// the wait cursor with a progress window, which is gone when the fit has ended.
TEST(ColourBestFit, ALargeImagesRangeIsMeasuredUnderTheWaitCursorWithAProgressWindow)
{
    // 1024 x 1024 samples in 40 planes at two bytes each make 83,886,080 bytes; the assertion on
    // m_nDataSize confirms that this reaches the size from which a progress window is expected.
    int sizes[6] = {-1, 1, 1024, 1024, 40, 1};
    CLumwiseDoc* doc =
        IdsDocCreateDocument("large range", ptWord, 5, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
    ASSERT_NE(doc, nullptr);
    ASSERT_GE(doc->m_nDataSize, CLumwiseDoc::kRangeProgressBytes);
    {
        lw::CBufferHold hold({doc});
        // A block of a single sample at 5, 6 in plane 39, the last of the 40, so a measurement
        // that stops early would miss the maximum of 1000. The block and the hold end with these
        // braces, before the document is activated.
        lw::CDocBlock sample(doc->m_pDataHolder, std::vector<int64_t>{0, 0, 5, 6, 39, 0, 0}.data(),
                             std::vector<int64_t>{0, 1, 1, 1, 1, 1, 1}.data(), true);
        ASSERT_NE(sample.Data(), nullptr);
        const WORD value = 1000;
        std::memcpy(sample.Data(), &value, sizeof value);
    }
    // Marks the range as unknown, so the best fit has to measure it.
    doc->m_bMaxMinValid = FALSE;
    ASSERT_TRUE(qz::prog::Activate(doc));
    qz::prog::Settle();
    // Kept in one vector because the search result points into it; a second call of BarButtons
    // would give a different vector.
    const std::vector<qz::prog::BarButton> buttons = qz::prog::BarButtons();
    const auto best = std::find_if(buttons.begin(), buttons.end(),
                                   [](const qz::prog::BarButton& b) { return b.id == 32932 && b.enabled; });
    ASSERT_NE(best, buttons.end());
    // Noted just before the press, so the later check counts the walks of the fit alone and
    // expects exactly one.
    const int walks = doc->m_nRangeWalks;
    // Must exist before the button is pressed, as the progress window comes and goes while the
    // press is handled.
    ShownWindows progress("measuring the data range of large range");
    qz::prog::Press(*best);
    qz::prog::Settle();
    EXPECT_EQ(progress.shown, 1);
    EXPECT_EQ(progress.underWaitCursor, 1);
    EXPECT_EQ(doc->m_nRangeWalks, walks + 1);
    EXPECT_EQ(doc->GetMax(), 1000.0);
    EXPECT_NE(::GetCursor(), ::LoadCursorA(nullptr, IDC_WAIT));
    // The filter counts only windows appearing, so the top-level windows are searched to learn
    // whether the progress window has gone.
    bool left = false;
    for (QWidget* window : QApplication::topLevelWidgets())
        left = left ||
               (window->isVisible() && window->windowTitle() == "measuring the data range of large range");
    EXPECT_FALSE(left) << "the progress window stayed";
    qz::prog::CloseUnsaved(doc);
}
