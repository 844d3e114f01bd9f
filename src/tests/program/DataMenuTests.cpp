// The Data menu and the data bar of the running program: each command reaches one handler or is
// greyed, and the tools the menu names open on the active image.

#include "Program.h"

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "Bin.h"
#include "BufferHold.h"
#include "ConvoluatePage.h"
#include "DocBlock.h"
#include "FlatField.h"
#include "HistDlg.h"
#include "IdsDoc.h"
#include "IdsDocTemplate.h"
#include "LifeTime.h"
#include "LumcoreModule.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "MainFrm.h"
#include "PPOp.h"
#include "PhotonCount.h"
#include "PpOpPage.h"
#include "RatioPage.h"
#include "SaveFormat.h"
#include "View1DPort.h"
#include "ViewMessages.h"
#include "ViewProps.h"

#include "mfc/CWinApp.h"
#include "mfc/CommandTable.h"
#include "mfc/appservices.h"
#include "win32/appprofile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mfc/CFrameWnd.h"

namespace
{

template <class Page> Page* PageOfTheViewSettings()
{
    CViewProps* sheet = CLumwiseView::m_pSheet;
    for (int i = 0; sheet && i < sheet->GetPageCount(); ++i)
        if (auto* page = dynamic_cast<Page*>(sheet->GetPage(i)))
            return page;
    return nullptr;
}

// The point-operation page the menu's command opens in its own sheet.
CPpOpPage* OpenPointOperation(const char* command)
{
    static CWnd* s_page;
    static CWnd* (*s_create)(CPpOp*);
    lw::PpOpHooks hooks = lw::GetPpOpHooks();
    const lw::PpOpHooks saved = hooks;
    s_page = nullptr;
    s_create = saved.createPage;
    hooks.createPage = [](CPpOp* op) { return s_page = s_create(op); };
    lw::SetPpOpHooks(hooks);
    qz::prog::MenuEntry entry;
    if (qz::prog::FindMenuEntry(command, &entry))
        qz::prog::Choose(entry.id);
    lw::SetPpOpHooks(saved);
    return dynamic_cast<CPpOpPage*>(s_page);
}

class DataMenu : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_NE(qz::prog::SampleDocument(), nullptr); }
};

TEST_F(DataMenu, HotSpotHasNoFilterAndIsGreyedInTheMenuAndOnTheBar)
{
    qz::prog::MenuEntry entry;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Data|Filter|Hot Spot", &entry));
    EXPECT_FALSE(entry.enabled);
    for (const qz::prog::BarButton& button : qz::prog::BarButtons()) {
        if (button.id == 32777)
            EXPECT_FALSE(button.enabled) << button.bar;
    }
}

TEST_F(DataMenu, AtStartUpOnlyTheHotSpotHasNoEntryAndEveryCommandHasOne)
{
    // The program merged the menu when its first image view became active: every other command of
    // the menu has its entry in the command table, and none was registered twice.
    EXPECT_EQ(lw::UnhandledCommandReports(32777), 1u);
    for (const qz::prog::MenuEntry& e : qz::prog::MenuEntries()) {
        if (e.path.rfind("&Data|", 0) != 0 || e.path == "&Data|&Filter|&Hot Spot")
            continue;
        lw::CommandEntry merged;
        ASSERT_TRUE(lw::FindCommand(e.id, &merged)) << e.path;
        EXPECT_EQ(merged.context, lw::CommandContext::MainFrame) << e.path << ": merged into the main menu";
    }
    HMENU data = ::LoadMenuA(lw::LumcoreModule(), MAKEINTRESOURCE(136));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(lw::CheckMenuCommands(data), (std::vector<UINT>{32777}));
    ::DestroyMenu(data);
    EXPECT_EQ(lw::CommandConflicts(), std::vector<std::string>{});
}

TEST_F(DataMenu, ACommandThatNoToolTakesEndsWithoutGoingRound)
{
    const unsigned before = lw::ui::CommandRoutingOverflows();
    qz::prog::MenuEntry entry;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Data|Filter|Hot Spot", &entry));
    // Sent as a script or a key would send it, past the greyed entry.
    {
        qz::prog::AnswerEverything answers;
        qz::prog::Frame()->SendMessage(WM_COMMAND, entry.id, 0);
        auto* view = dynamic_cast<CLumwiseView*>(qz::prog::SampleDocument()->m_pActiveView);
        ASSERT_NE(view, nullptr);
        view->SendMessage(WM_COMMAND, 32777, 0);
        qz::prog::Settle();
    }
    EXPECT_EQ(lw::ui::CommandRoutingOverflows(), before);
    EXPECT_TRUE(::IsWindow(qz::prog::Frame()->m_hWnd));
}

struct ToolCase {
    const char* path;
    bool (*opened)();
};

const ToolCase kTools[] = {
    {"Data|Calculate|Flat Field", [] { return PageOfTheViewSettings<CFlatField>() != nullptr; }},
    {"Data|Analyze|Photon Counting", [] { return PageOfTheViewSettings<CPPhC>() != nullptr; }},
};

TEST_F(DataMenu, FlatFieldAndPhotonCountingOpenTheirPagesOnTheActiveImage)
{
    for (const ToolCase& tool : kTools) {
        SCOPED_TRACE(tool.path);
        qz::prog::MenuEntry entry;
        ASSERT_TRUE(qz::prog::FindMenuEntry(tool.path, &entry));
        EXPECT_TRUE(entry.enabled);
        {
            qz::prog::AnswerEverything answers;
            qz::prog::Choose(entry.id);
        }
        EXPECT_TRUE(qz::prog::PumpUntil(tool.opened, 5000));
    }
}

// The ratio divides one channel by another: greyed on an image of one channel.
TEST_F(DataMenu, RatioNeedsTwoChannels)
{
    qz::prog::MenuEntry entry;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Data|Calculate|Ratio", &entry));
    EXPECT_TRUE(entry.enabled) << "two channels";
    int sizes[6] = {8, 1, 16, 16, 1, 1};
    CLumwiseDoc* single =
        IdsDocCreateDocument("one channel", ptByte, 4, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
    ASSERT_NE(single, nullptr);
    ASSERT_TRUE(qz::prog::Activate(single));
    ASSERT_TRUE(qz::prog::FindMenuEntry("Data|Calculate|Ratio", &entry));
    EXPECT_FALSE(entry.enabled);
    single->SetModifiedFlag(FALSE);
    single->OnCloseDocument();
}

// The point-operation page as the Data menu's "Add" opens it: each Region button lets the user crop
// the document its combo names, and the cropped document takes the combo's place; a cancelled
// cropping area changes nothing.
TEST_F(DataMenu, ThePointOperationsRegionButtonsBindACroppedDocument)
{
    int sizes[6] = {8, 1, 6, 4, 1, 1};
    CLumwiseDoc* second = IdsDocCreateDocument("dots", ptByte, 4, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
    CLumwiseDoc* first = IdsDocCreateDocument("cells", ptByte, 4, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(qz::prog::Activate(first));
    CPpOpPage* page = OpenPointOperation("Data|Calculate|Add");
    ASSERT_TRUE(page && page->m_hWnd);
    ASSERT_EQ(static_cast<CLumwiseDoc*>(page->m_src1), first);
    ASSERT_EQ(static_cast<CLumwiseDoc*>(page->m_src2), second);
    auto click = [&](int id) {
        CWnd* button = page->GetDlgItem(id);
        ASSERT_TRUE(button);
        EXPECT_TRUE(button->IsWindowEnabled()) << id;
        page->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button->m_hWnd));
        qz::prog::Settle();
    };
    auto answer = [](UINT command) {
        qz::prog::WhenModal("New Cropping Area",
                            [command](HWND sheet) { ::PostMessageA(sheet, WM_COMMAND, command, 0); });
    };

    answer(IDCANCEL);
    click(1138);
    EXPECT_EQ(static_cast<CLumwiseDoc*>(page->m_src1), first);

    answer(IDOK);
    click(1145);
    CLumwiseDoc* cropped = page->m_src2;
    ASSERT_TRUE(cropped);
    EXPECT_NE(cropped, second);
    EXPECT_EQ(static_cast<CLumwiseDoc*>(page->m_src1), first);
    CString shown;
    page->GetDlgItemText(1133, shown);
    EXPECT_EQ(shown, cropped->GetTitle());

    page->SendMessage(WM_COMMAND, MAKEWPARAM(1167, BN_CLICKED), 0);
    qz::prog::Settle();
    for (CLumwiseDoc* doc : {cropped != second ? cropped : nullptr, first, second}) {
        if (!doc)
            continue;
        qz::prog::CloseUnsaved(doc);
    }
}

// Enable in the point-operation page's own sheet closes the sheet and the run goes on; in the
// view-properties sheet the page's new window shows each further pass in its count.
TEST_F(DataMenu, ThePointOperationPageEnabledInItsOwnSheetCountsThePassesInTheViewSettings)
{
    int sizes[6] = {8, 1, 6, 4, 1, 1};
    CLumwiseDoc* second = IdsDocCreateDocument("dots", ptByte, 4, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
    CLumwiseDoc* first = IdsDocCreateDocument("cells", ptByte, 4, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(qz::prog::Activate(first));
    CPpOpPage* page = OpenPointOperation("Data|Calculate|Add");
    ASSERT_TRUE(page && page->m_hWnd);
    page->CheckDlgButton(1007, BST_CHECKED);
    page->SendMessage(WM_COMMAND, MAKEWPARAM(1007, BN_CLICKED), 0);
    qz::prog::Settle();
    CLumwiseDoc* result = page->m_dst;
    ASSERT_TRUE(result);
    EXPECT_TRUE(page->HasWorker());
    ASSERT_TRUE(qz::prog::PumpUntil([&] { return page->m_nFrame.load() >= 1; }));
    // The page joins the view settings when the result's view becomes active.
    ASSERT_TRUE(qz::prog::Activate(first));
    ASSERT_TRUE(qz::prog::Activate(result));
    ASSERT_TRUE(qz::prog::PumpUntil([&] { return PageOfTheViewSettings<CPpOpPage>() == page; }));
    CLumwiseView::m_pSheet->SetActivePage(page);
    qz::prog::Settle();
    ASSERT_TRUE(page->m_hWnd);
    EXPECT_EQ(page->GetDlgItemInt(1255, nullptr, FALSE), 1u);

    CIndexRange all;
    all.Clear(0);
    for (int a = 0; a < 6; ++a)
        all.m_end[a] = first->m_aSigSize[a];
    first->OnInvalidate(&all, 0);
    EXPECT_TRUE(qz::prog::PumpUntil([&] { return page->GetDlgItemInt(1255, nullptr, FALSE) == 2; }))
        << page->GetDlgItemInt(1255, nullptr, FALSE) << " after " << page->m_nFrame.load() << " passes";

    page->SendMessage(WM_COMMAND, MAKEWPARAM(1167, BN_CLICKED), 0);
    qz::prog::Settle();
    for (CLumwiseDoc* doc : {result, first, second}) {
        qz::prog::CloseUnsaved(doc);
    }
}

TEST_F(DataMenu, TheDataBarsFlatFieldOpensThePage)
{
    for (const qz::prog::BarButton& button : qz::prog::BarButtons()) {
        if (button.id != 32784)
            continue;
        EXPECT_TRUE(button.enabled);
        qz::prog::AnswerEverything answers;
        qz::prog::Press(button);
        EXPECT_TRUE(qz::prog::PumpUntil([] { return PageOfTheViewSettings<CFlatField>() != nullptr; }, 5000));
        return;
    }
    ADD_FAILURE() << "no bar shows the Flat Field button";
}

CLumwiseView* FirstViewOf(CLumwiseDoc* doc)
{
    POSITION pos = doc ? doc->GetFirstViewPosition() : nullptr;
    while (pos)
        if (auto* view = dynamic_cast<CLumwiseView*>(doc->GetNextView(pos)))
            return view;
    return nullptr;
}

// The ratio page as the menu opens it on the two-channel sample: a title typed with Return renames
// the result and its frame's caption at once; the title of another document is refused and the
// edit shows the result's title again; "Add Intensity Channel" while it runs gives the result its
// second channel, and each channel keeps its own colour range (the ratio's is not the intensity's).
TEST_F(DataMenu, TheRatioPageRenamesItsResultsFrameAndKeepsEachChannelsColourRange)
{
    CLumwiseDoc* sample = qz::prog::SampleDocument();
    qz::prog::MenuEntry entry;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Data|Calculate|Ratio", &entry));
    ASSERT_TRUE(entry.enabled);
    qz::prog::AnswerEverything answers;
    qz::prog::Choose(entry.id);
    CRatioPage* page = nullptr;
    ASSERT_TRUE(qz::prog::PumpUntil([&] {
        return (page = PageOfTheViewSettings<CRatioPage>()) && static_cast<CLumwiseDoc*>(page->m_dst);
    }));
    CLumwiseDoc* result = page->m_dst;
    ASSERT_TRUE(qz::prog::PumpUntil([&] { return page->m_nFrame.load() >= 1; }));
    CLumwiseView* view = FirstViewOf(result);
    ASSERT_NE(view, nullptr);
    CFrameWnd* frame = view->GetParentFrame();
    ASSERT_NE(frame, nullptr);

    CLumwiseView::m_pSheet->SetActivePage(page);
    qz::prog::Settle();
    ASSERT_TRUE(page->m_hWnd);
    CWnd* edit = page->GetDlgItem(1401); // the output image's title
    ASSERT_NE(edit, nullptr);
    auto type = [&](const std::string& text) {
        edit->SendMessage(EM_SETSEL, 0, -1);
        for (char c : text)
            edit->SendMessage(WM_CHAR, static_cast<unsigned char>(c), 1);
        qz::prog::Settle();
    };
    type("calcium\r");
    EXPECT_EQ(std::string(result->GetTitle()), "calcium");
    CString caption;
    frame->GetWindowText(caption);
    EXPECT_NE(std::string(caption).find("calcium"), std::string::npos) << caption;
    type(std::string(sample->GetTitle()) + "\r");
    EXPECT_EQ(std::string(result->GetTitle()), "calcium");
    CString shown;
    page->GetDlgItemText(1401, shown);
    EXPECT_STREQ(shown, "calcium");

    // The intensity channel, while the ratio runs.
    const int before = page->m_nFrame.load();
    page->m_btnAddIntensity.SetCheck(1);
    page->SendMessage(WM_COMMAND, MAKEWPARAM(1517, BN_CLICKED), LPARAM(page->m_btnAddIntensity.m_hWnd));
    ASSERT_TRUE(
        qz::prog::PumpUntil([&] { return result->m_aSize[1] == 2 && page->m_nFrame.load() >= before + 1; }));
    qz::prog::Settle();
    const CDocMap& map = view->m_docMap;
    ASSERT_GE(map.m_aSaturation.GetSize(), 2);
    ASSERT_GE(map.m_aBlackLevel.GetSize(), 2);
    result->GetChannelMaxMin();
    ASSERT_GE(result->m_aChannelMaxMin.GetSize(), 4);
    for (int c = 0; c < 2; ++c) {
        EXPECT_NEAR(map.m_aSaturation[c], result->m_aChannelMaxMin[2 * c], 1e-3) << c;
        EXPECT_NEAR(map.m_aBlackLevel[c], result->m_aChannelMaxMin[2 * c + 1], 1e-3) << c;
    }

    page->SendMessage(WM_COMMAND, MAKEWPARAM(1167, BN_CLICKED), 0); // Cancel: the run ends
    qz::prog::Settle();
    if (CLumwiseDoc* still = IdsDocGetTemplate()->FindDoc("calcium")) {
        still->SetModifiedFlag(FALSE);
        still->OnCloseDocument();
    }
    qz::prog::Settle();
}

// The histogram the menu opens on the sample can be read at once: its graph's value axis ends at
// the largest count of the bins the scale uses (the first and the last bin left out), not at the
// counts' type range.
TEST_F(DataMenu, TheHistogramsGraphEndsAtItsLargestCount)
{
    CLumwiseDoc* sample = qz::prog::SampleDocument();
    ASSERT_TRUE(qz::prog::Activate(sample));
    qz::prog::MenuEntry entry;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Data|Analyze|Histogram", &entry));
    ASSERT_TRUE(entry.enabled);
    qz::prog::AnswerEverything answers;
    qz::prog::Choose(entry.id);
    CHistDlg* page = nullptr;
    ASSERT_TRUE(
        qz::prog::PumpUntil([&] { return (page = PageOfTheViewSettings<CHistDlg>()) && page->Histogram(); }));
    CLumwiseDoc* hist = page->Histogram();
    ASSERT_TRUE(page->WaitCounted(20000));
    const int channels = hist->m_aSize[1], bins = hist->m_aSize[2];
    ASSERT_GT(bins, 2);
    uint32_t largest = 0;
    {
        lw::CDocBlock block(hist->m_pDataHolder, nullptr, nullptr, false);
        ASSERT_NE(block.Data(), nullptr);
        for (int c = 0; c < channels; ++c)
            for (int b = 1; b < bins - 1; ++b) {
                uint32_t n;
                std::memcpy(&n, block.Data() + c * block.Step(1) + b * block.Step(2), sizeof n);
                largest = std::max(largest, n);
            }
    }
    ASSERT_GT(largest, 0u);
    CLumwiseView* view = FirstViewOf(hist);
    ASSERT_NE(view, nullptr);
    double top = 0;
    EXPECT_TRUE(qz::prog::PumpUntil([&] {
        auto* port = dynamic_cast<CView1DPort*>(view->m_pPort);
        if (!port)
            return false;
        view->RedrawWindow();
        top = port->m_dTop;
        return std::fabs(top - largest) < 0.5;
    })) << "the graph ends at "
        << top << ", the largest count is " << largest;
    EXPECT_EQ(hist->m_dLimitMax, double(largest));
    qz::prog::CloseUnsaved(hist);
}

// The histogram page's settings, typed as a person types them, on a byte image: the lowest and
// highest value hold each other two steps apart, an integer image gets no more bins than values
// in the range, and one bin is taken as two; the histogram follows each setting.
TEST_F(DataMenu, TheHistogramsBinsFollowItsLowestAndHighestValue)
{
    int sizes[6] = {16, 1, 16, 16, 1, 1};
    CLumwiseDoc* bytes = IdsDocCreateDocument("bytes", ptByte, 4, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
    ASSERT_NE(bytes, nullptr);
    ASSERT_TRUE(qz::prog::Activate(bytes));
    qz::prog::MenuEntry entry;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Data|Analyze|Histogram", &entry));
    ASSERT_TRUE(entry.enabled);
    qz::prog::AnswerEverything answers;
    qz::prog::Choose(entry.id);
    CHistDlg* page = nullptr;
    ASSERT_TRUE(
        qz::prog::PumpUntil([&] { return (page = PageOfTheViewSettings<CHistDlg>()) && page->Histogram(); }));
    CLumwiseDoc* hist = page->Histogram();
    CLumwiseView::m_pSheet->SetActivePage(page);
    qz::prog::Settle();
    ASSERT_NE(page->m_hWnd, nullptr);
    const auto type = [&](int id, const char* typed) {
        HWND edit = ::GetDlgItem(page->m_hWnd, id);
        ::SetFocus(edit);
        ::SendMessageA(edit, EM_SETSEL, 0, -1);
        for (const char* k = typed; *k; ++k)
            ::SendMessageA(edit, WM_CHAR, static_cast<unsigned char>(*k), 1);
        // Leaving the field takes the typing.
        ::SendMessageA(page->m_hWnd, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS),
                       reinterpret_cast<LPARAM>(edit));
        qz::prog::Settle();
    };
    struct Step {
        int id;
        const char* typed;
        double low, high;
        int bins;
    };
    const Step steps[] = {
        {1141, "0", 0, 255, 256},   {1147, "200", 0, 200, 200}, {1027, "256", 0, 200, 256},
        {1141, "10", 10, 200, 190}, {1147, "20", 10, 20, 10},   {1027, "1", 10, 20, 2},
        {1141, "19", 18, 20, 2},    {1147, "5", 18, 20, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(::testing::Message() << step.id << " " << step.typed);
        type(step.id, step.typed);
        EXPECT_EQ(page->m_dLow.load(), step.low);
        EXPECT_EQ(page->m_dHigh.load(), step.high);
        EXPECT_EQ(page->m_nBins.load(), step.bins);
        EXPECT_EQ(page->m_editLowest.GetValue(), step.low);
        EXPECT_EQ(page->m_editHighest.GetValue(), step.high);
        // A count typed stays as typed; the limits show the count they lead to.
        EXPECT_EQ(page->m_editBins.GetValue(), step.id == 1027 ? std::atof(step.typed) : step.bins);
        EXPECT_TRUE(qz::prog::PumpUntil([&] { return hist->m_aSize[2] == step.bins; }, 20000))
            << hist->m_aSize[2] << " bins in the histogram";
    }
    page->SendMessage(WM_COMMAND, MAKEWPARAM(1167, BN_CLICKED), 0); // Cancel
    qz::prog::Settle();
    hist->SetModifiedFlag(FALSE);
    hist->OnCloseDocument();
    qz::prog::CloseUnsaved(bytes);
}

// The histogram page's Once, clicked with the counting switched off first: the page waits for one
// whole pass, so every sample of the image as it is then is counted.
TEST_F(DataMenu, TheHistogramsOnceCountsEverySampleOfTheImage)
{
    int sizes[6] = {16, 1, 16, 16, 1, 1};
    CLumwiseDoc* words = IdsDocCreateDocument("words", ptWord, 4, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
    ASSERT_NE(words, nullptr);
    ASSERT_TRUE(qz::prog::Activate(words));
    qz::prog::MenuEntry entry;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Data|Analyze|Histogram", &entry));
    qz::prog::AnswerEverything answers;
    qz::prog::Choose(entry.id);
    CHistDlg* page = nullptr;
    ASSERT_TRUE(
        qz::prog::PumpUntil([&] { return (page = PageOfTheViewSettings<CHistDlg>()) && page->Histogram(); }));
    CLumwiseDoc* hist = page->Histogram();
    CLumwiseView::m_pSheet->SetActivePage(page);
    qz::prog::Settle();
    ASSERT_NE(page->m_hWnd, nullptr);
    const auto click = [&](int id) {
        const HWND button = ::GetDlgItem(page->m_hWnd, id);
        ASSERT_NE(button, nullptr);
        RECT r{};
        ::GetClientRect(button, &r);
        qz::prog::Click(button, POINT{r.right / 2, r.bottom / 2});
    };
    click(1007); // Enable off: the page's continuous counting stops
    ASSERT_EQ(::IsDlgButtonChecked(page->m_hWnd, 1007), BST_UNCHECKED);
    const auto count = [&](int bin) {
        uint32_t n = 0;
        lw::CDocBlock block(hist->m_pDataHolder, nullptr, nullptr, false);
        if (block.Data())
            std::memcpy(&n, block.Data() + bin * block.Step(2), sizeof n);
        return n;
    };
    const int bins = hist->m_aSize[2];
    ASSERT_GT(bins, 2);
    // Each pass counts the image as it is now: all 0 (the first bin of the range 0 to 1) or all 1
    // (the last bin).
    for (int pass = 0; pass < 6; ++pass) {
        SCOPED_TRACE(pass);
        const WORD value = pass % 2 ? 0 : 1;
        {
            lw::CBufferHold hold(words, lw::CBufferHold::kExclusive);
            lw::CDocBlock block(words->m_pDataHolder, nullptr, nullptr, true);
            ASSERT_NE(block.Data(), nullptr);
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    std::memcpy(block.Data() + x * block.Step(2) + y * block.Step(3), &value, sizeof value);
        }
        click(1163); // Once
        EXPECT_EQ(count(value ? bins - 1 : 0), 256u) << "samples counted by one pass of a 16 x 16 image";
        EXPECT_EQ(count(value ? 0 : bins - 1), 0u);
        EXPECT_EQ(::IsDlgButtonChecked(page->m_hWnd, 1007), BST_UNCHECKED);
    }
    page->SendMessage(WM_COMMAND, MAKEWPARAM(1167, BN_CLICKED), 0); // Cancel
    qz::prog::Settle();
    qz::prog::CloseUnsaved(hist);
    qz::prog::CloseUnsaved(words);
}

// A float image holding both infinities: the histogram's range is that of its finite samples, so
// they spread over the bins, and a highest bin typed inside that range stays as typed.
TEST_F(DataMenu, TheHistogramOfAFloatImageWithInfinitiesSpansItsFiniteSamples)
{
    int sizes[6] = {-1, 1, 8, 8, 1, 1};
    CLumwiseDoc* floats =
        IdsDocCreateDocument("floats", ptFloat, 4, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
    ASSERT_NE(floats, nullptr);
    {
        lw::CBufferHold hold({floats});
        lw::CDocBlock block(floats->m_pDataHolder, nullptr, nullptr, true);
        ASSERT_NE(block.Data(), nullptr);
        for (int i = 0; i < 64; ++i) {
            const float v = i == 0 ? -INFINITY : i == 1 ? INFINITY : static_cast<float>(i);
            std::memcpy(block.Data() + (i % 8) * block.Step(2) + (i / 8) * block.Step(3), &v, sizeof v);
        }
    }
    floats->m_bMaxMinValid = FALSE;
    ASSERT_TRUE(qz::prog::Activate(floats));
    qz::prog::MenuEntry entry;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Data|Analyze|Histogram", &entry));
    qz::prog::AnswerEverything answers;
    qz::prog::Choose(entry.id);
    CHistDlg* page = nullptr;
    ASSERT_TRUE(
        qz::prog::PumpUntil([&] { return (page = PageOfTheViewSettings<CHistDlg>()) && page->Histogram(); }));
    CLumwiseDoc* hist = page->Histogram();
    EXPECT_EQ(page->m_dLow.load(), 2.0);
    EXPECT_EQ(page->m_dHigh.load(), 63.0);
    ASSERT_TRUE(page->WaitCounted(20000));
    const auto counts = [&] {
        std::vector<uint32_t> n(static_cast<size_t>(hist->m_aSize[2]));
        lw::CDocBlock block(hist->m_pDataHolder, nullptr, nullptr, false);
        for (size_t b = 0; block.Data() && b < n.size(); ++b)
            std::memcpy(&n[b], block.Data() + b * block.Step(2), sizeof n[b]);
        return n;
    };
    std::vector<uint32_t> n = counts();
    ASSERT_GT(n.size(), 2u);
    EXPECT_EQ(n.front(), 2u) << "minus infinity and the lowest value";
    EXPECT_EQ(n.back(), 2u) << "infinity and the highest value";
    CLumwiseView::m_pSheet->SetActivePage(page);
    qz::prog::Settle();
    ASSERT_NE(page->m_hWnd, nullptr);
    const HWND edit = ::GetDlgItem(page->m_hWnd, 1147);
    ::SetFocus(edit);
    ::SendMessageA(edit, EM_SETSEL, 0, -1);
    for (char k : std::string("31"))
        ::SendMessageA(edit, WM_CHAR, static_cast<unsigned char>(k), 1);
    ::SendMessageA(page->m_hWnd, WM_COMMAND, MAKEWPARAM(1147, EN_KILLFOCUS), reinterpret_cast<LPARAM>(edit));
    qz::prog::Settle();
    // The edit keeps to its steps of (63 - 2) / 255.
    EXPECT_NEAR(page->m_dHigh.load(), 31.0, 61.0 / 255);
    EXPECT_EQ(page->m_editHighest.GetValue(), page->m_dHigh.load());
    page->SendMessage(WM_COMMAND, MAKEWPARAM(1167, BN_CLICKED), 0); // Cancel
    qz::prog::Settle();
    qz::prog::CloseUnsaved(hist);
    qz::prog::CloseUnsaved(floats);
}

// A lifetime stack whose file's history gives its gate widths: binned, the result keeps the
// source's metadata (the same object), so the lifetime page of the result reads the gates.
TEST_F(DataMenu, BinningKeepsTheSourcesMetadataForTheLifetimePage)
{
    qz::prog::AnswerEverything answers;
    int sizes[6] = {-1, 4, 8, 6, 1, 1};
    CLumwiseDoc* made = IdsDocCreateDocument("gates", ptFloat, 4, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
    ASSERT_NE(made, nullptr);
    const char* widths[4] = {"1", "1", "2", "2"};
    for (int k = 0; k < 4; ++k) {
        CString key;
        key.Format("history\tgate%d", k + 1);
        made->m_infoList.SetText(key, widths[k]);
    }
    made->m_strUnit[2] = "um";
    made->m_dScale[2] = 4.0;
    const std::string path = qz::prog::WorkFolder() + "/gates.ids";
    made->SetSaveFormat(sfList.GetAt(0));
    ASSERT_TRUE(made->OnSaveDocument(path.c_str()));
    made->OnCloseDocument();
    auto* src = dynamic_cast<CLumwiseDoc*>(AfxGetApp()->OpenDocumentFile(path.c_str()));
    ASSERT_NE(src, nullptr);
    ASSERT_TRUE(qz::prog::Activate(src));

    qz::prog::MenuEntry entry;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Data|Reduce|Bin", &entry));
    ASSERT_TRUE(entry.enabled);
    qz::prog::Choose(entry.id);
    CBin* bin = nullptr;
    ASSERT_TRUE(
        qz::prog::PumpUntil([&] { return (bin = PageOfTheViewSettings<CBin>()) && bin->Destination(); }));
    CLumwiseDoc* binned = bin->Destination();
    IMetaData* srcMeta = nullptr;
    IMetaData* binnedMeta = nullptr;
    src->get_MetaData(&srcMeta);
    binned->get_MetaData(&binnedMeta);
    EXPECT_NE(srcMeta, nullptr);
    EXPECT_EQ(binnedMeta, srcMeta) << "shared, not copied";
    if (srcMeta)
        srcMeta->Release();
    if (binnedMeta)
        binnedMeta->Release();
    EXPECT_EQ(std::string(binned->m_strUnit[2]), "um");
    EXPECT_DOUBLE_EQ(binned->m_dScale[2], 4.0);

    ASSERT_TRUE(qz::prog::Activate(binned));
    ASSERT_TRUE(qz::prog::FindMenuEntry("Data|Calculate|LifeTime", &entry));
    ASSERT_TRUE(entry.enabled);
    qz::prog::Choose(entry.id);
    CLifeTime* lifetime = nullptr;
    ASSERT_TRUE(
        qz::prog::PumpUntil([&] { return (lifetime = PageOfTheViewSettings<CLifeTime>()) != nullptr; }));
    const lw::LifetimeSettings s = lifetime->Settings();
    const double expected[4] = {1, 1, 2, 2};
    for (int k = 0; k < 4; ++k)
        EXPECT_DOUBLE_EQ(s.gateWidth[k], expected[k]) << k;

    for (CLumwiseDoc* doc : {binned, src}) {
        doc->SetModifiedFlag(FALSE);
        doc->OnCloseDocument();
    }
    qz::prog::Settle();
}

// Data ▸ Calculate ▸ LifeTime, "Once", on four gates of 2 ns over a background of 2 per ns: a
// pixel whose gates hold the counts of a decay of 3 ns and amplitude 50 gives that lifetime and
// intensity and a reduced chi-square of about 0; a pixel of background alone gives no lifetime.
TEST_F(DataMenu, TheLifetimeOfAPixelIsTheDecayItsGatesCount)
{
    lw::AppProfile& profile = lw::TheAppProfile();
    for (const char* key :
         {"GateWidth1", "GateWidth2", "GateWidth3", "GateWidth4", "Background", "StartValue"})
        profile.WriteProfileInt("LifeTime", key, 200); // 2.00
    profile.WriteProfileInt("LifeTime", "Threshold", 0);
    profile.WriteProfileInt("LifeTime", "MaxChi2", 140);
    constexpr double kTau = 3.0, kAmplitude = 50.0, kWidth = 2.0, kBackground = 2.0 * kWidth;
    int sizes[6] = {-1, 4, 3, 2, 1, 1};
    CLumwiseDoc* gates = IdsDocCreateDocument("decay", ptFloat, 4, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
    ASSERT_NE(gates, nullptr);
    {
        lw::CBufferHold hold(gates, lw::CBufferHold::kExclusive);
        lw::CDocBlock block(gates->m_pDataHolder, nullptr, nullptr, true);
        ASSERT_NE(block.Data(), nullptr);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                for (int k = 0; k < 4; ++k) {
                    // The counts of gate k: the decay's integral from its start to its end.
                    const double decay = kAmplitude * kTau *
                                         (std::exp(-k * kWidth / kTau) - std::exp(-(k + 1) * kWidth / kTau));
                    const float v = static_cast<float>(kBackground + (x == 1 && y == 1 ? decay : 0.0));
                    std::memcpy(block.Data() + k * block.Step(1) + x * block.Step(2) + y * block.Step(3), &v,
                                sizeof v);
                }
    }
    ASSERT_TRUE(qz::prog::Activate(gates));
    qz::prog::MenuEntry entry;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Data|Calculate|LifeTime", &entry));
    ASSERT_TRUE(entry.enabled);
    qz::prog::AnswerEverything answers;
    qz::prog::Choose(entry.id);
    CLifeTime* page = nullptr;
    ASSERT_TRUE(qz::prog::PumpUntil([&] { return (page = PageOfTheViewSettings<CLifeTime>()) != nullptr; }));
    CLumwiseView::m_pSheet->SetActivePage(page);
    qz::prog::Settle();
    ASSERT_NE(page->m_hWnd, nullptr);
    page->GetDlgItem(1163)->SendMessage(BM_CLICK); // Once: the run the menu started gives way to one pass
    CLumwiseDoc* result = page->m_dst;
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->m_nDataType, ptFloat);
    ASSERT_EQ(result->m_aSize[1], 3);
    {
        lw::CBufferHold hold({result});
        lw::CDocBlock block(result->m_pDataHolder, nullptr, nullptr, false);
        ASSERT_NE(block.Data(), nullptr);
        const auto at = [&](int c, int x, int y) {
            float v;
            std::memcpy(&v, block.Data() + c * block.Step(1) + x * block.Step(2) + y * block.Step(3),
                        sizeof v);
            return double(v);
        };
        EXPECT_NEAR(at(0, 1, 1), kTau, 1e-3);
        EXPECT_NEAR(at(1, 1, 1), kAmplitude, 1e-2);
        EXPECT_NEAR(at(2, 1, 1), 0.0, 1e-4);
        EXPECT_EQ(at(0, 0, 0), 0.0);
        EXPECT_EQ(at(0, 2, 1), 0.0);
    }
    page->SendMessage(WM_COMMAND, MAKEWPARAM(1167, BN_CLICKED), 0); // Cancel
    qz::prog::Settle();
    for (CLumwiseDoc* doc : {result, gates}) {
        doc->SetModifiedFlag(FALSE);
        doc->OnCloseDocument();
    }
    qz::prog::Settle();
}

// The filters of the Data menu on the sample image (bytes, two channels, eight planes), each with
// the page's defaults: a 3 x 3 window; the results are computed here from the filters' definitions.
using Plane = std::function<int(int c, int x, int y, int z)>;
using Expected = std::function<int(const Plane& source, int c, int x, int y, int z)>;

struct FilterCase {
    const char* path;
    UINT id;
    Expected expected;
};

int BoxMean(const Plane& s, int c, int x, int y, int z)
{
    double sum = 0;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = 1; dy >= -1; --dy)
            sum += s(c, x + dx, y + dy, z);
    return static_cast<int>(sum / 9);
}

int Laplace(const Plane& s, int c, int x, int y, int z)
{
    // Top, bottom, left, right, centre; Power 5 %, Brightness 100 %.
    const double ring = -4.0 * 0.05 / 4, centre = 4.0 * 0.05 / 1 + 1.0;
    double sum = 0;
    sum += s(c, x, y - 1, z) * ring;
    sum += s(c, x, y + 1, z) * ring;
    sum += s(c, x - 1, y, z) * ring;
    sum += s(c, x + 1, y, z) * ring;
    sum += s(c, x, y, z) * centre;
    sum /= 1.0 / 1.0;
    return sum <= 0 || std::isnan(sum) ? 0 : sum >= 255 ? 255 : static_cast<int>(sum);
}

int Median(const Plane& s, int c, int x, int y, int z)
{
    std::vector<int> v;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            v.push_back(s(c, x + dx, y + dy, z));
    std::nth_element(v.begin(), v.begin() + 4, v.end());
    return v[4];
}

// The compass gradient of 3 x 3 (sectors 1 2 3 / 0 . 4 / 7 6 5), Power 5 %, Brightness 100 %.
int Kirsch(const Plane& p, int c, int x, int y, int z)
{
    const int dx[8] = {-1, -1, 0, 1, 1, 1, 0, -1}, dy[8] = {0, -1, -1, -1, 0, 1, 1, 1};
    double sector[8];
    for (int k = 0; k < 8; ++k)
        sector[k] = p(c, x + dx[k], y + dy[k], z);
    auto s = [&](int k) { return sector[(k + 8) % 8]; };
    double m = 0;
    for (int j = 2; j <= 5; ++j) {
        const double d =
            std::fabs(s(j - 1) + s(j + 1) + s(j) + s(j - 2) - s(j + 2) - s(j + 3) - s(j + 4) - s(j + 5));
        if (d > m)
            m = d;
    }
    const double v = m * (0.05 * 10.0 / 9) + 1.0 * p(c, x, y, z);
    return v <= 0 || std::isnan(v) ? 0 : v >= 255 ? 255 : static_cast<int>(v);
}

// Whether every plane of dst is the filter of src: the samples at least `half` from the edges as
// expected and the others 0.
bool Filtered(CLumwiseDoc* src, CLumwiseDoc* dst, const Expected& expected, int half, std::string* difference)
{
    const int C = src->m_aSize[1], W = src->m_aSize[2], H = src->m_aSize[3], Z = src->m_aSize[4];
    lw::CBufferHold hold({src, dst});
    lw::CDocBlock in(src->m_pDataHolder, nullptr, nullptr, false);
    lw::CDocBlock out(dst->m_pDataHolder, nullptr, nullptr, false);
    if (!in.Data() || !out.Data() || dst->m_aSize[4] != Z)
        return false;
    const Plane s = [&](int c, int x, int y, int z) {
        return in.Data()[c * in.Step(1) + x * in.Step(2) + y * in.Step(3) + z * in.Step(4)];
    };
    const Plane d = [&](int c, int x, int y, int z) {
        return out.Data()[c * out.Step(1) + x * out.Step(2) + y * out.Step(3) + z * out.Step(4)];
    };
    for (int z = 0; z < Z; ++z)
        for (int c = 0; c < C; ++c)
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const int got = d(c, x, y, z);
                    const bool inside = x >= half && x < W - half && y >= half && y < H - half;
                    const int want = inside ? expected(s, c, x, y, z) : 0;
                    if (got != want) {
                        *difference = "c" + std::to_string(c) + " x" + std::to_string(x) + " y" +
                                      std::to_string(y) + " z" + std::to_string(z) + ": " +
                                      std::to_string(got) + " instead of " + std::to_string(want);
                        return false;
                    }
                }
    return true;
}

TEST_F(DataMenu, EachFilterOfTheMenuFiltersTheActiveImageIntoANewImage)
{
    const FilterCase cases[] = {{"Data|Filter|Low Pass", 32774, BoxMean},
                                {"Data|Filter|Median", 32776, Median},
                                {"Data|Filter|Laplace", 32978, Laplace},
                                {"Data|Filter|Kirsch", 32775, Kirsch}};
    CLumwiseDoc* src = qz::prog::SampleDocument();
    lw::AppProfile& profile = lw::TheAppProfile();
    for (const FilterCase& f : cases) {
        SCOPED_TRACE(f.path);
        profile.WriteProfileInt("Filter", "SizeX", 3);
        profile.WriteProfileInt("Filter", "Square", 1);
        profile.WriteProfileInt("Filter", "Circular", 0);
        ASSERT_TRUE(qz::prog::Activate(src));
        qz::prog::MenuEntry entry;
        ASSERT_TRUE(qz::prog::FindMenuEntry(f.path, &entry));
        ASSERT_TRUE(entry.enabled);
        qz::prog::Choose(entry.id);
        CConvoluatePage* page = nullptr;
        ASSERT_TRUE(qz::prog::PumpUntil([&] {
            page = PageOfTheViewSettings<CConvoluatePage>();
            return page && page->FilterId() == f.id && page->Destination();
        }));
        CLumwiseDoc* dst = page->Destination();
        EXPECT_EQ(std::string(dst->GetTitle()), "filtered " + std::string(src->GetTitle()));
        EXPECT_EQ(dst->m_nDataType, src->m_nDataType);
        for (int a = 1; a <= 5; ++a)
            EXPECT_EQ(dst->m_aSize[a], src->m_aSigSize[a]) << a;
        std::string difference;
        EXPECT_TRUE(
            qz::prog::PumpUntil([&] { return Filtered(src, dst, f.expected, 1, &difference); }, 20000))
            << difference;
        qz::prog::CloseUnsaved(dst);
        EXPECT_EQ(PageOfTheViewSettings<CConvoluatePage>(), nullptr);
    }
}

int BoxMeanOfFive(const Plane& s, int c, int x, int y, int z)
{
    double sum = 0;
    for (int dx = -2; dx <= 2; ++dx)
        for (int dy = 2; dy >= -2; --dy)
            sum += s(c, x + dx, y + dy, z);
    return static_cast<int>(sum / 25);
}

// The disc inscribed in 5 x 5: rows of 1, 3, 5, 3 and 1 samples.
int CircularMeanOfFive(const Plane& s, int c, int x, int y, int z)
{
    const int halfRow[5] = {0, 1, 2, 1, 0};
    double sum = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -halfRow[dy + 2]; dx <= halfRow[dy + 2]; ++dx)
            sum += s(c, x + dx, y + dy, z);
    return static_cast<int>(sum / 13);
}

TEST_F(DataMenu, TheLowPassPagesWidthAndCircularOptionFilterTheImageAgain)
{
    lw::AppProfile& profile = lw::TheAppProfile();
    profile.WriteProfileInt("Filter", "SizeX", 3);
    profile.WriteProfileInt("Filter", "Square", 1);
    profile.WriteProfileInt("Filter", "Circular", 0);
    CLumwiseDoc* src = qz::prog::SampleDocument();
    ASSERT_TRUE(qz::prog::Activate(src));
    qz::prog::MenuEntry entry;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Data|Filter|Low Pass", &entry));
    qz::prog::Choose(entry.id);
    CConvoluatePage* page = nullptr;
    ASSERT_TRUE(qz::prog::PumpUntil([&] {
        page = PageOfTheViewSettings<CConvoluatePage>();
        return page && page->Destination();
    }));
    CLumwiseView::m_pSheet->SetActivePage(page);
    qz::prog::Settle();
    ASSERT_TRUE(page->m_hWnd);
    CLumwiseDoc* dst = page->Destination();
    std::string difference;
    ASSERT_TRUE(qz::prog::PumpUntil([&] { return Filtered(src, dst, BoxMean, 1, &difference); }, 20000))
        << difference;

    // Square: the height follows a width typed in.
    CWnd* width = page->GetDlgItem(1332);
    ASSERT_NE(width, nullptr);
    width->SendMessage(EM_SETSEL, 0, -1);
    for (char c : std::string("5\r"))
        width->SendMessage(WM_CHAR, static_cast<unsigned char>(c), 1);
    qz::prog::Settle();
    EXPECT_EQ(page->GetSizeY(), 5);
    EXPECT_EQ(profile.GetProfileInt("Filter", "SizeX", 0), 5);
    EXPECT_TRUE(qz::prog::PumpUntil([&] { return Filtered(src, dst, BoxMeanOfFive, 2, &difference); }, 20000))
        << difference;

    CWnd* circular = page->GetDescendantWindow(1283);
    ASSERT_NE(circular, nullptr);
    EXPECT_TRUE(circular->IsWindowEnabled());
    // The space bar on the box.
    circular->SendMessage(WM_KEYDOWN, VK_SPACE, 0);
    circular->SendMessage(WM_KEYUP, VK_SPACE, 0xC0000001);
    qz::prog::Settle();
    EXPECT_EQ(profile.GetProfileInt("Filter", "Circular", 0), 1);
    EXPECT_TRUE(
        qz::prog::PumpUntil([&] { return Filtered(src, dst, CircularMeanOfFive, 2, &difference); }, 20000))
        << difference;

    profile.WriteProfileInt("Filter", "Circular", 0);
    profile.WriteProfileInt("Filter", "SizeX", 3);
    qz::prog::CloseUnsaved(dst);
    EXPECT_EQ(PageOfTheViewSettings<CConvoluatePage>(), nullptr);
}

TEST_F(DataMenu, AnotherFilterFromThePagesListWaitsForEnableAndClosingTheSourceEndsThePage)
{
    lw::AppProfile& profile = lw::TheAppProfile();
    profile.WriteProfileInt("Filter", "SizeX", 3);
    profile.WriteProfileInt("Filter", "Square", 1);
    CLumwiseDoc* src = qz::prog::SampleDocument();
    ASSERT_TRUE(qz::prog::Activate(src));
    qz::prog::MenuEntry entry;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Data|Filter|Laplace", &entry));
    qz::prog::Choose(entry.id);
    CConvoluatePage* page = nullptr;
    ASSERT_TRUE(
        qz::prog::PumpUntil([&] { return (page = PageOfTheViewSettings<CConvoluatePage>()) != nullptr; }));
    CLumwiseDoc* dst = page->Destination();
    ASSERT_NE(dst, nullptr);
    std::string difference;
    ASSERT_TRUE(qz::prog::PumpUntil([&] { return Filtered(src, dst, Laplace, 1, &difference); }, 20000))
        << difference;
    CLumwiseView::m_pSheet->SetActivePage(page);
    qz::prog::Settle();
    ASSERT_TRUE(page->m_hWnd);

    // The list drops down with the four filters, sorted.
    CWnd* list = page->GetDlgItem(1341);
    ASSERT_NE(list, nullptr);
    page->SendMessage(WM_COMMAND, MAKEWPARAM(1341, CBN_DROPDOWN), reinterpret_cast<LPARAM>(list->m_hWnd));
    std::vector<std::string> names;
    int median = -1;
    for (int i = 0; i < static_cast<int>(list->SendMessage(CB_GETCOUNT)); ++i) {
        char text[64] = {};
        list->SendMessage(CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        names.push_back(text);
        if (names.back() == "Median")
            median = i;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Kirsch", "Laplace", "Low Pass", "Median"}));
    ASSERT_GE(median, 0);
    list->SendMessage(CB_SETCURSEL, median);
    page->SendMessage(WM_COMMAND, MAKEWPARAM(1341, CBN_SELENDOK), reinterpret_cast<LPARAM>(list->m_hWnd));
    qz::prog::Settle();
    EXPECT_EQ(page->FilterId(), 32776u);
    CWnd* enable = page->GetDlgItem(1007);
    ASSERT_NE(enable, nullptr);
    EXPECT_EQ(enable->SendMessage(BM_GETCHECK), BST_UNCHECKED);
    EXPECT_TRUE(Filtered(src, dst, Laplace, 1, &difference))
        << "filtered again before Enable: " << difference;

    enable->SendMessage(BM_CLICK);
    EXPECT_TRUE(qz::prog::PumpUntil([&] { return Filtered(src, dst, Median, 1, &difference); }, 20000))
        << difference;

    // The source goes: the page with it, the filtered image stays.
    qz::prog::CloseUnsaved(src);
    EXPECT_EQ(PageOfTheViewSettings<CConvoluatePage>(), nullptr);
    bool open = false;
    CIdsDocTemplate* tmpl = IdsDocGetTemplate();
    for (POSITION pos = tmpl ? tmpl->GetFirstDocPosition() : nullptr; pos;)
        open = open || tmpl->GetNextDoc(pos) == dst;
    ASSERT_TRUE(open);
    qz::prog::CloseUnsaved(dst);
    EXPECT_NE(qz::prog::SampleDocument(), nullptr);
}

// Counts the best fits the filtered image's view is asked for (its window subclassed).
WNDPROC g_viewProc = nullptr;
std::atomic<int> g_bestFits{0};
LRESULT CALLBACK CountingViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == lw::viewwnd::kBestColorFit)
        ++g_bestFits;
    return ::CallWindowProcA(g_viewProc, window, message, wParam, lParam);
}

// A filter run over many planes with the automatic best fit on: the filtered image's colours are
// fitted once, when the pass has made its last plane (each fit renders every view of the image,
// which on a large image takes the window thread for seconds), and the window thread serves its
// events while the worker runs.
TEST_F(DataMenu, AFilterRunFitsTheColoursOnceAndTheWindowAnswersWhileItRuns)
{
    lw::AppProfile& profile = lw::TheAppProfile();
    profile.WriteProfileInt("Filter", "SizeX", 3);
    profile.WriteProfileInt("Filter", "Square", 1);
    profile.WriteProfileInt("Filter", "Circular", 0);
    int sizes[6] = {-1, 1, 256, 256, 96, 1};
    CLumwiseDoc* src = IdsDocCreateDocument("planes", ptWord, 5, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
    ASSERT_NE(src, nullptr);
    ASSERT_TRUE(qz::prog::Activate(src));
    qz::prog::MenuEntry entry;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Data|Filter|Median", &entry));
    qz::prog::Choose(entry.id);
    CConvoluatePage* page = nullptr;
    ASSERT_TRUE(qz::prog::PumpUntil([&] {
        page = PageOfTheViewSettings<CConvoluatePage>();
        return page && page->Destination();
    }));
    CLumwiseDoc* dst = page->Destination();
    ASSERT_TRUE(qz::prog::PumpUntil([&] { return !page->IsBusy(); }, 60000));
    CLumwiseView::m_pSheet->SetActivePage(page);
    qz::prog::Settle();
    ASSERT_TRUE(page->m_hWnd);
    const auto click = [&](int id) {
        const HWND button = ::GetDlgItem(page->m_hWnd, id);
        ASSERT_NE(button, nullptr);
        RECT r{};
        ::GetClientRect(button, &r);
        qz::prog::Click(button, POINT{r.right / 2, r.bottom / 2});
    };
    const bool fitting = page->m_bAutoBestFit;
    if (!fitting)
        click(1472); // "Automatic Best Color Fit"
    ASSERT_TRUE(page->m_bAutoBestFit.load());
    CLumwiseView* view = FirstViewOf(dst);
    ASSERT_NE(view, nullptr);
    g_bestFits = 0;
    g_viewProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(view->m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingViewProc)));
    // Enable off and on again: one full pass.
    if (page->HasThread())
        click(1007);
    ASSERT_FALSE(page->HasThread());
    // A writer holds the source while the run starts, so the worker waits inside its pass (it lets
    // go by itself after a few seconds at most).
    std::atomic<bool> held{false}, release{false};
    std::thread writer([&] {
        lw::CBufferHold hold(src, lw::CBufferHold::kExclusive);
        held = true;
        for (int i = 0; i < 500 && !release; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    ASSERT_TRUE(qz::prog::PumpUntil([&] { return held.load(); }));
    click(1007); // Enable: one full pass
    EXPECT_TRUE(page->HasThread());
    EXPECT_TRUE(page->IsBusy());
    // A message posted to the window thread now is served within a second while the worker runs.
    auto served = std::make_shared<bool>(false);
    lw::PostToGuiThread([served] { *served = true; });
    EXPECT_TRUE(qz::prog::PumpUntil([&] { return *served; }, 1000))
        << "the window thread served no message within a second";
    EXPECT_TRUE(page->IsBusy()) << "the worker ended before the message was served";
    release = true;
    writer.join();
    EXPECT_TRUE(qz::prog::PumpUntil([&] { return !page->IsBusy(); }, 120000));
    qz::prog::Settle();
    EXPECT_EQ(g_bestFits.load(), 1) << "best fits for one pass of 96 planes";
    ::SetWindowLongPtrA(view->m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_viewProc));
    if (!fitting)
        click(1472); // the setting as it was
    qz::prog::CloseUnsaved(dst);
    qz::prog::CloseUnsaved(src);
}

} // namespace

// Data ▸ Calculate ▸ Inverse on a byte image: the "Point Operation" sheet's Once writes the
// reciprocals into a new floating-point image (a byte result could hold only 0, 1 and 255).
TEST_F(DataMenu, TheInverseOfAByteImageIsANewFloatImageOfReciprocals)
{
    constexpr int kOnce = 1163; // the page's "Once" button
    qz::prog::AnswerEverything answers;
    int sizes[6] = {-1, 1, 4, 2, 1, 1};
    CLumwiseDoc* src =
        IdsDocCreateDocument("reciprocals", ptByte, 4, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
    ASSERT_NE(src, nullptr);
    const BYTE values[8] = {0, 1, 2, 4, 5, 8, 100, 255};
    {
        lw::CBufferHold hold({src});
        lw::CDocBlock block(src->m_pDataHolder, nullptr, nullptr, true);
        ASSERT_NE(block.Data(), nullptr);
        for (int i = 0; i < 8; ++i)
            block.Data()[(i % 4) * block.Step(2) + (i / 4) * block.Step(3)] = values[i];
    }
    ASSERT_TRUE(qz::prog::Activate(src));
    qz::prog::MenuEntry entry;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Data|Calculate|Inverse", &entry));
    ASSERT_TRUE(entry.enabled);
    qz::prog::Choose(entry.id);
    HWND sheet = nullptr;
    ASSERT_TRUE(qz::prog::PumpUntil([&] {
        for (HWND w = ::FindWindowExA(nullptr, nullptr, nullptr, "Point Operation"); w && !sheet;
             w = ::FindWindowExA(nullptr, w, nullptr, "Point Operation"))
            if (::IsWindowVisible(w))
                sheet = w;
        return sheet != nullptr;
    }));
    HWND once = nullptr;
    ASSERT_TRUE(qz::prog::PumpUntil([&] {
        CWnd* page = CWnd::FromHandle(sheet);
        for (CWnd* child = page ? page->GetWindow(GW_CHILD) : nullptr; child && !once;
             child = child->GetWindow(GW_HWNDNEXT))
            if (HWND button = ::GetDlgItem(child->m_hWnd, kOnce))
                once = button;
        return once != nullptr;
    }));
    ::SendMessageA(::GetParent(once), WM_COMMAND, MAKEWPARAM(kOnce, BN_CLICKED),
                   reinterpret_cast<LPARAM>(once));
    CLumwiseDoc* result = nullptr;
    ASSERT_TRUE(qz::prog::PumpUntil([&] {
        CIdsDocTemplate* tmpl = IdsDocGetTemplate();
        result = tmpl ? dynamic_cast<CLumwiseDoc*>(tmpl->FindDoc("inverse 1")) : nullptr;
        return result != nullptr;
    }));
    EXPECT_EQ(result->m_nDataType, ptFloat);
    if (result->m_nDataType == ptFloat) {
        ASSERT_TRUE(qz::prog::PumpUntil([&] {
            lw::CBufferHold hold({result});
            lw::CDocBlock block(result->m_pDataHolder, nullptr, nullptr, false);
            float last = 0;
            if (block.Data())
                std::memcpy(&last, block.Data() + 3 * block.Step(2) + block.Step(3), sizeof last);
            return last == 1.0f / 255;
        }));
        lw::CBufferHold hold({result});
        lw::CDocBlock block(result->m_pDataHolder, nullptr, nullptr, false);
        for (int i = 0; i < 8; ++i) {
            float v;
            std::memcpy(&v, block.Data() + (i % 4) * block.Step(2) + (i / 4) * block.Step(3), sizeof v);
            EXPECT_EQ(v, values[i] ? 1.0f / values[i] : FLT_MAX) << "element " << i;
        }
    }
    // The one pass is counted and the progress bar ends full.
    HWND page = ::GetParent(once);
    EXPECT_TRUE(qz::prog::PumpUntil([&] {
        char count[16] = {};
        ::GetDlgItemTextA(page, 1255, count, sizeof count);
        return std::string(count) == "1" && ::SendMessageA(::GetDlgItem(page, 1012), PBM_GETPOS, 0, 0) == 100;
    }));
    ::SendMessageA(sheet, WM_CLOSE, 0, 0);
    qz::prog::Settle();
    result->SetModifiedFlag(FALSE);
    result->OnCloseDocument();
    qz::prog::CloseUnsaved(src);
}

// Unchecking "Convert to floating point data type" where the sums fit the source's type: binning
// closes the float result, makes one of the source's type and stays in the sheet for it, with its
// window, naming the new result.
TEST_F(DataMenu, TheBinningPageStaysWithTheResultThatReplacesTheFloatOne)
{
    constexpr int kFloat = 1502; // "Convert to floating point data type"
    qz::prog::AnswerEverything answers;
    ASSERT_NE(qz::prog::SampleDocument(), nullptr);
    qz::prog::MenuEntry entry;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Data|Reduce|Bin", &entry));
    qz::prog::Choose(entry.id);
    CBin* bin = nullptr;
    ASSERT_TRUE(
        qz::prog::PumpUntil([&] { return (bin = PageOfTheViewSettings<CBin>()) && bin->Destination(); }));
    CLumwiseView::m_pSheet->SetActivePage(bin);
    qz::prog::Settle();
    ASSERT_TRUE(bin->m_hWnd);
    // One sample a bin: a byte result can hold every sum.
    for (int a = 2; a <= 5; ++a) {
        bin->m_editFactor[a].SetValue(1, TRUE);
        bin->SendMessage(WM_COMMAND, MAKEWPARAM(1460 + a, 0), 0);
    }
    qz::prog::Settle();
    CLumwiseDoc* before = bin->Destination();
    ASSERT_EQ(before->m_nDataType, ptFloat);
    HWND box = ::GetDlgItem(bin->m_hWnd, kFloat);
    ASSERT_TRUE(box);
    ::SendMessageA(box, BM_SETCHECK, BST_UNCHECKED, 0);
    bin->SendMessage(WM_COMMAND, MAKEWPARAM(kFloat, BN_CLICKED), reinterpret_cast<LPARAM>(box));
    qz::prog::Settle();
    CLumwiseDoc* result = bin->Destination();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->m_nDataType, ptByte);
    ASSERT_EQ(PageOfTheViewSettings<CBin>(), bin) << "the page left the sheet with the old result";
    CLumwiseView::m_pSheet->SetActivePage(bin);
    qz::prog::Settle();
    ASSERT_TRUE(bin->m_hWnd);
    CString shown;
    bin->GetDlgItemText(1401, shown);
    EXPECT_EQ(shown, result->GetTitle());
    qz::prog::CloseUnsaved(result);
}
