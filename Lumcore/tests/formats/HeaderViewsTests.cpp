// Every view window of a document in its file header: saved with its own numbered lines, opened
// again into as many windows with their settings and colours.

#include "Ics.h"
#include "IdsDoc.h"
#include "IdsDocTemplate.h"
#include "LumwiseView.h"

#include "DocTestUtil.h"
#include "TempDir.h"
#include "TemplateTestUtil.h"
#include "ViewTestUtil.h"

#include "Tintset/Tintset.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CWinApp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// The application and its template workbench are opened around each case, so documents here get
// real frames and views. The cases address a view by its place in the document's view list, which
// is also the index used for its colour scheme.
class HeaderViews : public ::testing::Test
{
  protected:
    CWinApp app{"QzHeaderViews"};
    lw::test::TemplateWorkbench workbench;

    void SetUp() override { workbench.Open(app, RUNTIME_CLASS(CLumwiseView), 1200, 800); }
    void TearDown() override { workbench.Close(app); }
    // Keeps the document's own view order, which the index checks rely on. A null document gives
    // an empty vector, and views of another class are skipped.
    static std::vector<CLumwiseView*> ViewsOf(CLumwiseDoc* doc)
    {
        std::vector<CLumwiseView*> views;
        // GetNextView moves pos on itself, so the loop has no step of its own.
        for (POSITION pos = doc ? doc->GetFirstViewPosition() : nullptr; pos;)
            if (auto* view = dynamic_cast<CLumwiseView*>(doc->GetNextView(pos)))
                views.push_back(view);
        return views;
    }
    // Opens a further window on a document that is already open. The result is null when no frame
    // is made or when its active view is of another class.
    static CLumwiseView* NewWindow(CLumwiseDoc* doc)
    {
        CFrameWnd* frame = IdsDocGetTemplate()->CreateNewFrame(doc, nullptr);
        if (!frame)
            return nullptr;
        IdsDocGetTemplate()->InitialUpdateFrame(frame, doc, TRUE);
        return dynamic_cast<CLumwiseView*>(frame->GetActiveView());
    }
};

// Two 8-bit channels of 64 x 48: a horizontal and a vertical ramp.
CLumwiseDoc* RampDoc(const char* name)
{
    int sizes[6] = {8, 2, 64, 48, 1, 1};
    CLumwiseDoc* doc = IdsDocCreateDocument(name, ptByte, 4, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
    // The factors keep the ramps within a byte: the largest values are 63 * 4 = 252 and 47 * 5 =
    // 235, so the cast never wraps.
    if (doc)
        lw::test::ForEachSample(doc, true, [](BYTE* p, int c, int x, int y, int, int) {
            *p = static_cast<BYTE>(c == 0 ? x * 4 : y * 5);
        });
    return doc;
}

// The document's windows side by side, as the user sees them, in the dump folder.
void SaveViews(const std::vector<CLumwiseView*>& views, const char* name)
{
    // An unset or empty QZ_UI_DUMP falls back to the system's temporary folder.
    const char* dump = std::getenv("QZ_UI_DUMP");
    const std::filesystem::path folder = dump && *dump ? dump : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(folder);
    // Two cells of 200 pixels with a gap of 8 make 408, so the second cell starts at x = 208.
    QImage both(2 * 200 + 8, 160, QImage::Format_RGB32);
    both.fill(Qt::white);
    for (size_t k = 0; k < views.size() && k < 2; ++k) {
        CRect client;
        views[k]->CWnd::GetClientRect(&client);
        // The picture is cut to the cell size, which keeps setPixel inside the sheet: the last
        // column written is 199 + 208 = 407.
        lw::test::Picture picture(std::min(client.Width(), 200), std::min(client.Height(), 160));
        // A failed assertion leaves only this helper; the calling case goes on.
        ASSERT_GT(picture.width, 0);
        views[k]->OnDraw(&picture.dc);
        // This QImage uses the picture's bits without copying them, so it must not outlive the
        // picture of the same pass.
        const QImage one(reinterpret_cast<const uchar*>(picture.bits), picture.width, picture.height,
                         picture.width * 4, QImage::Format_RGB32);
        for (int y = 0; y < one.height(); ++y)
            for (int x = 0; x < one.width(); ++x)
                both.setPixel(x + static_cast<int>(k) * 208, y, one.pixel(x, y));
    }
    EXPECT_TRUE(both.save(QString::fromStdString((folder / name).string()), "PNG"));
}

TEST_F(HeaderViews, ATwoViewDocumentOpensAgainInTwoWindowsWithTheirOwnSettings)
{
    CLumwiseDoc* doc = RampDoc("two views");
    ASSERT_NE(doc, nullptr);
    std::vector<CLumwiseView*> views = ViewsOf(doc);
    ASSERT_EQ(views.size(), 1u);
    if (!doc->m_pColorSchemes)
        lw::SetDefaultColorSchemes(doc);
    CLumwiseView* second = NewWindow(doc);
    ASSERT_NE(second, nullptr);
    views = ViewsOf(doc);
    ASSERT_EQ(views.size(), 2u);
    IColorSchemeCollection* schemes = doc->m_pColorSchemes;
    ASSERT_NE(schemes, nullptr);
    LONG viewCount = 0;
    schemes->get_ViewCount(&viewCount);
    // The collection must cover both windows before view indexes 0 and 1 are used below.
    ASSERT_GE(viewCount, 2);
    // The first window shows channel 1 in the lookup table; the second the colour of channel 0
    // only.
    schemes->put_ShareActiveScheme(NoShareColorScheme);
    // With sharing off, each view keeps its own choice. After this group view 0 has scheme 1 and
    // view 1 has scheme 0 with channel 1 hidden.
    schemes->put_ActiveColorSchemeIndex(1, 0);
    schemes->put_Visible(1, 1, FALSE);
    schemes->put_ActiveColorSchemeIndex(0, 1);
    CComPtr<IViewColorScheme> lut;
    ASSERT_TRUE(SUCCEEDED(schemes->GetViewColorScheme(0, -1, &lut)) && lut);
    lut->put_Channel(1);
    views[0]->m_nShowCursor = 1;
    views[1]->m_nShowCursor = 0;
    // Only the second zoom is changed, so the first must come back as 1.0 and a mix-up of the two
    // would show.
    views[1]->m_dZoom = 2.0;

    SaveViews(views, "two-views-saved.png");
    lw::test::TempDir dir;
    const std::string base = dir.file("two");
    const std::string header = base + ".ics";
    // IcsWrite takes a writable buffer, so it gets a copy and header stays unchanged for the
    // reopening.
    std::string target = header;
    ASSERT_TRUE(doc->IcsWrite(target.data(), 1, 0, 0, 0));
    ASSERT_TRUE(lw::IcsWriteData(doc, (base + ".ids").c_str(), false));
    const std::string text = lw::test::ReadFile(header);
    // The lines number the views from 1, so view1 holds the settings of views[0].
    EXPECT_NE(text.find("view\tview1\tShowCursor\t1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("view\tview2\tShowCursor\t0\n"), std::string::npos);
    EXPECT_NE(text.find("view\tview\tcount\t2\n"), std::string::npos);

    auto* back = dynamic_cast<CLumwiseDoc*>(IdsDocGetTemplate()->OpenDocumentFile(header.c_str()));
    ASSERT_NE(back, nullptr);
    // The first document is still open; getting it back would only compare the settings with
    // themselves.
    ASSERT_NE(back, doc);
    const std::vector<CLumwiseView*> reopened = ViewsOf(back);
    ASSERT_EQ(reopened.size(), 2u) << "a window is made for the second view";
    EXPECT_EQ(reopened[0]->m_nShowCursor, 1);
    EXPECT_EQ(reopened[1]->m_nShowCursor, 0);
    EXPECT_DOUBLE_EQ(reopened[0]->m_dZoom, 1.0);
    EXPECT_DOUBLE_EQ(reopened[1]->m_dZoom, 2.0);
    // The current channel is the first one each view shows.
    EXPECT_EQ(reopened[0]->m_docMap.m_nChannel, 1);
    EXPECT_EQ(reopened[1]->m_docMap.m_nChannel, 0);
    IColorSchemeCollection* read = back->m_pColorSchemes;
    ASSERT_NE(read, nullptr);
    // Starting from -1 keeps a getter that writes nothing from passing as the expected 0.
    LONG active[2] = {-1, -1}, visible = -1;
    read->get_ActiveColorSchemeIndex(0, &active[0]);
    read->get_ActiveColorSchemeIndex(1, &active[1]);
    EXPECT_EQ(active[0], 1);
    EXPECT_EQ(active[1], 0);
    read->get_Visible(1, 1, &visible);
    EXPECT_EQ(visible, 0);

    SaveViews(reopened, "two-views-reopened.png");
}

// Applies a block of header lines straight to an open document with one window, without any file.
// The first view's settings go to the existing window, and the other two need new ones.
TEST_F(HeaderViews, ABlockOfThreeViewsMakesTwoWindowsBesidesTheFirst)
{
    CLumwiseDoc* doc = RampDoc("three views");
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(ViewsOf(doc).size(), 1u);
    std::string lines;
    // Each view gets its own number as its zoom, for example "view2" with Zoom 2, so the zoom
    // tells which lines a window received.
    for (int k = 1; k <= 3; ++k)
        lines += "view\tview" + std::to_string(k) + "\tPort\t2\nview\tview" + std::to_string(k) + "\tZoom\t" +
                 std::to_string(k) + "\n";
    lines += "view\tview\tcount\t3\n";
    CLumwiseView::SetDocViews(doc, lines.c_str(), "view\tview", 1);
    // The views are collected only after the call, since it adds windows to the document.
    const std::vector<CLumwiseView*> views = ViewsOf(doc);
    ASSERT_EQ(views.size(), 3u);
    for (int k = 0; k < 3; ++k)
        EXPECT_DOUBLE_EQ(views[static_cast<size_t>(k)]->m_dZoom, k + 1.0) << k;
}

} // namespace
