// What the running workbench shows of files of other programs: a 16-bit ICS opens at its data's
// range as a TIFF of the same data does, and the status bar gives the values of the image under
// the pointer, every channel of it, and of the image opened last, not of the one before.

#include "Program.h"

#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "MainFrm.h"
#include "res/resource.h"

#include "PointerRest.h"
#include "TempDir.h"
#include "mfc/CDocument.h"
#include "mfc/CWinApp.h"

#include <tiffio.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace
{

constexpr int kWidth = 32, kHeight = 24;

struct Size {
    int width = kWidth, height = kHeight;
};

// A 16-bit image of the channels as another program writes its ICS files: the bits axis's scale
// 1, no range and no display limits. value(c, x, y) gives the samples.
bool WriteForeignIcs(const std::string& base, int channels,
                     const std::function<uint16_t(int, int, int)>& value, Size size = {})
{
    std::string header = "\t\nics_version\t1.0\nfilename\tforeign\nlayout\tparameters\t";
    header += channels > 1
                  ? "4\nlayout\torder\tbits\tch\tx\ty\nlayout\tsizes\t16\t" + std::to_string(channels) + "\t"
                  : "3\nlayout\torder\tbits\tx\ty\nlayout\tsizes\t16\t";
    header += std::to_string(size.width) + "\t" + std::to_string(size.height) + "\n";
    header += "layout\tcoordinates\tvideo\nlayout\tsignificant_bits\t16\nrepresentation\tformat\tinteger\n"
              "representation\tsign\tunsigned\nrepresentation\tcompression\tuncompressed\n"
              "representation\tbyte_order\t1\t2\n";
    header += channels > 1 ? "parameter\tscale\t1.000000\t1.000000\t0.200000\t0.200000\n"
                             "parameter\tunits\trelative\tundefined\tmicrometer\tmicrometer\n"
                           : "parameter\tscale\t1.000000\t0.200000\t0.200000\n"
                             "parameter\tunits\trelative\tmicrometer\tmicrometer\n";
    std::string data;
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            for (int c = 0; c < channels; ++c) {
                const uint16_t v = value(c, x, y);
                data.append(reinterpret_cast<const char*>(&v), sizeof v);
            }
    lw::test::WriteFile(base + ".ics", header);
    lw::test::WriteFile(base + ".ids", data);
    return true;
}

bool WriteTiff(const std::string& path, const std::function<uint16_t(int, int, int)>& value)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t)
        return false;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(kWidth));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(kHeight));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(kHeight));
    std::vector<uint16_t> row(kWidth);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x)
            row[size_t(x)] = value(0, x, y);
        if (TIFFWriteScanline(t, row.data(), uint32_t(y), 0) < 0)
            return false;
    }
    TIFFClose(t);
    return true;
}

CLumwiseDoc* Open(const std::string& path)
{
    qz::prog::AnswerEverything answers;
    auto* doc = dynamic_cast<CLumwiseDoc*>(AfxGetApp()->OpenDocumentFile(path.c_str()));
    EXPECT_TRUE(answers.boxes.empty()) << answers.boxes.front();
    qz::prog::Settle();
    return doc;
}

CLumwiseView* FirstView(CLumwiseDoc* doc)
{
    POSITION pos = doc ? doc->GetFirstViewPosition() : nullptr;
    return pos ? dynamic_cast<CLumwiseView*>(doc->GetNextView(pos)) : nullptr;
}

std::string ValuePane(int code = 0)
{
    CMainFrame* frame = qz::prog::Frame();
    const int pane = frame->m_wndStatusBar.CommandToIndex(ID_INDICATOR_POSITION + code);
    return pane >= 0 ? std::string(frame->m_wndStatusBar.GetPaneText(pane)) : std::string("(no pane)");
}

// A point of the view's client area that no other window (a floating bar) covers, as a person
// finds one; the frame is moved to a corner of the MDI area after another while there is none.
bool UncoveredPoint(CLumwiseView* view, CPoint& found)
{
    // Nearest to the middle first; never the first sample, which the panes show before any move.
    auto search = [&] {
        CRect client;
        view->GetClientRect(&client);
        const CPoint middle = client.CenterPoint();
        std::vector<CPoint> points;
        for (int y = client.top + 2; y < client.bottom - 2; y += 3)
            for (int x = client.left + 2; x < client.right - 2; x += 3)
                points.emplace_back(x, y);
        std::sort(points.begin(), points.end(), [&](const CPoint& p, const CPoint& q) {
            return std::abs(p.x - middle.x) + std::abs(p.y - middle.y) <
                   std::abs(q.x - middle.x) + std::abs(q.y - middle.y);
        });
        for (const CPoint& p : points) {
            CPoint screen = p;
            view->ClientToScreen(&screen);
            CIndex at;
            view->m_pPort->PointToIndex(at, p, 0.0);
            // On the picture: a frame wider than a small picture shows room beside it.
            const CLumwiseDoc* doc = view->GetDocument();
            const bool onPicture =
                doc && at[2] >= 0 && at[3] >= 0 && at[2] < doc->m_aSize[2] && at[3] < doc->m_aSize[3];
            if (::WindowFromPoint(POINT{screen.x, screen.y}) == view->m_hWnd && onPicture &&
                (at[2] > 0 || at[3] > 0)) {
                found = p;
                return true;
            }
        }
        return false;
    };
    if (search())
        return true;
    CFrameWnd* child = view->GetParentFrame();
    CWnd* area = child ? child->GetParent() : nullptr;
    if (!area)
        return false;
    CRect inside, frame;
    area->GetClientRect(&inside);
    child->GetWindowRect(&frame);
    for (const CPoint corner :
         {CPoint(0, 0), CPoint(inside.right - frame.Width(), 0), CPoint(0, inside.bottom - frame.Height()),
          CPoint(inside.right - frame.Width(), inside.bottom - frame.Height())}) {
        child->SetWindowPos(nullptr, corner.x, corner.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        qz::prog::Settle();
        if (search())
            return true;
    }
    return false;
}

// The pointer moved onto the view as a person moves it; true once the index pane shows the sample
// there (on an X server the motion arrives when the server sends it).
bool PointAt(CLumwiseView* view)
{
    CPoint point;
    if (!UncoveredPoint(view, point))
        return false;
    CIndex at;
    view->m_pPort->PointToIndex(at, point, 0.0);
    const std::string index = "(" + std::to_string(at[2] + 1) + "," + std::to_string(at[3] + 1) + ")";
    view->ClientToScreen(&point);
    lw::uitest::MovePointer(POINT{point.x, point.y});
    return qz::prog::PumpUntil([&] { return ValuePane(1) == index; }, 5000);
}

TEST(ShownValues, AnIcsOfAnotherProgramOpensAtItsDataRangeAsATiffOfTheSameData)
{
    ASSERT_NE(qz::prog::SampleDocument(), nullptr);
    const auto ramp = [](int, int x, int y) { return static_cast<uint16_t>(100 + (y * kWidth + x) * 10); };
    const double high = 100 + (kWidth * kHeight - 1) * 10;
    const std::string ics = qz::prog::WorkFolder() + "/foreign_ramp";
    const std::string tif = qz::prog::WorkFolder() + "/foreign_ramp.tif";
    ASSERT_TRUE(WriteForeignIcs(ics, 1, ramp));
    ASSERT_TRUE(WriteTiff(tif, ramp));
    for (const std::string& path : {ics + ".ids", tif}) {
        SCOPED_TRACE(path);
        CLumwiseDoc* doc = Open(path);
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->m_dLimitMin, 100.0);
        EXPECT_EQ(doc->m_dLimitMax, high);
        EXPECT_EQ(doc->m_dScale[0], 1.0) << "one intensity step a count";
        doc->OnCloseDocument();
    }
}

TEST(ShownValues, TheStatusBarGivesEveryChannelOfTheImageUnderThePointerAndOfTheImageOpenedLast)
{
    ASSERT_NE(qz::prog::SampleDocument(), nullptr);
    const std::string first = qz::prog::WorkFolder() + "/two_channels_a";
    const std::string second = qz::prog::WorkFolder() + "/two_channels_b";
    ASSERT_TRUE(WriteForeignIcs(first, 2, [](int c, int, int) { return uint16_t(c == 0 ? 4100 : 2200); }));
    // Of another size, so that the panes tell the two images' samples apart.
    ASSERT_TRUE(WriteForeignIcs(
        second, 2, [](int c, int, int) { return uint16_t(c == 0 ? 1234 : 567); }, Size{40, 30}));

    CLumwiseDoc* a = Open(first + ".ids");
    ASSERT_NE(a, nullptr);
    CLumwiseView* aView = FirstView(a);
    ASSERT_NE(aView, nullptr);
    ASSERT_TRUE(PointAt(aView)) << ValuePane(1);
    EXPECT_EQ(ValuePane(), "{4100,2200}");

    CLumwiseDoc* b = Open(second + ".ids");
    ASSERT_NE(b, nullptr);
    CLumwiseView* bView = FirstView(b);
    ASSERT_NE(bView, nullptr);
    EXPECT_TRUE(qz::prog::PumpUntil([] { return ValuePane() == "{1234,567}"; }, 5000))
        << "the pane still says " << ValuePane() << " after the second image opened";
    ASSERT_TRUE(PointAt(bView)) << ValuePane(1);
    EXPECT_EQ(ValuePane(), "{1234,567}");

    b->OnCloseDocument();
    a->OnCloseDocument();
}

} // namespace
