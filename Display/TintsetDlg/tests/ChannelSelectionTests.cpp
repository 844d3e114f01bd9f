// The channel strip: its layout from the channels' edges, what a point hits, the clicks it reports,
// the visibility switch, and the group border dragged under the mouse capture (moved, clamped
// between its neighbours, cancelled with Escape, moved and brought back).

#include "ChannelSelection.h"
#include "DialogTestUtil.h"

#include <vector>

namespace
{

using namespace tintsetdlg_test;
using lw::tintsetdlg::CChannelSelection;
using lw::tintsetdlg::SChannelSelectionItemInfo;
using lw::tintsetdlg::SChannelSelectionMoveNotify;
using lw::tintsetdlg::SChannelSelectionNotify;

constexpr UINT kStripId = 13035;

// One notification as the parent received it. A click fills item and action and leaves to null; a
// border move sets both numbers to -1. The pointers lead into the strip's own item array, so they
// must be compared before that array is resized.
struct Heard {
    UINT code;
    int item;
    int action;
    const SChannelSelectionItemInfo* from;
    const SChannelSelectionItemInfo* to;
};

// The strip's parent: keeps what the strip reports and answers a border move with 7.
class CStripParent : public CWnd
{
  public:
    CStripParent()
    {
        CreateEx(0, "Static", "Strip", WS_POPUP | WS_VISIBLE, CRect(0, 0, 320, 120), nullptr, 0);
    }
    ~CStripParent() override
    {
        if (m_hWnd)
            DestroyWindow();
    }
    std::vector<Heard> heard;

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Only notifications are recorded, and a code other than the click is read as a border
        // move. The 7 is merely a value easy to recognise, by which a test can see that MoveBorder
        // returns the parent's answer.
        if (message != WM_NOTIFY)
            return CWnd::WindowProc(message, wParam, lParam);
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->code == CChannelSelection::kNotifyClick) {
            const auto* n = reinterpret_cast<const SChannelSelectionNotify*>(lParam);
            heard.push_back({header->code, n->iItem, n->iAction, n->pItem, nullptr});
            return 0;
        }
        const auto* m = reinterpret_cast<const SChannelSelectionMoveNotify*>(lParam);
        heard.push_back({header->code, -1, -1, m->pItemFrom, m->pItemTo});
        return 7;
    }
};

// Gives each test a strip of 240 x 60 pixels inside a recording parent. Fill sets up the channels,
// Post queues the mouse and key input of a drag, and Press or MoveBorder then runs it. The strip's
// window is destroyed in TearDown, while its parent still exists.
class ChannelStrip : public DialogTest
{
  protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        ASSERT_TRUE(strip.Create("Colors", WS_CHILD | WS_VISIBLE, CRect(10, 10, 10 + kWidth, 10 + kHeight),
                                 &parent, kStripId));
    }
    void TearDown() override
    {
        strip.DestroyWindow();
        DialogTest::TearDown();
    }
    // n channels of equal width side by side, coloured in turn; group ends after the listed ones.
    void Fill(int n, std::vector<int> ends = {}, double width = 10.0)
    {
        strip.m_aItems.SetSize(n);
        // There is one bar more than there are channels: bar i lies to the left of channel i, and
        // the last one closes the right end.
        strip.m_aBorders.SetSize(n + 1);
        const COLORREF colours[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 0)};
        for (int i = 0; i < n; ++i) {
            SChannelSelectionItemInfo& item = strip.m_aItems[i];
            // Reset in full, because a second Fill in the same test may find items that are
            // already used.
            item = SChannelSelectionItemInfo{};
            item.nChannel = i;
            // With the default width, channel 2 runs from 520 to 530.
            item.dLow = 500.0 + i * width;
            item.dHigh = item.dLow + width;
            item.crColor = colours[i % 4];
            item.bVisible = 1;
        }
        for (int e : ends)
            strip.m_aItems[e].bGroupEnd = 1;
        strip.m_bLayoutPending = true;
        strip.Invalidate(FALSE);
        // Called directly so that the rectangles can be read at once, without waiting for a paint.
        strip.Layout();
    }
    std::vector<int> GroupEnds()
    {
        std::vector<int> ends;
        for (int i = 0; i < strip.m_aItems.GetSize(); ++i)
            if (strip.m_aItems[i].bGroupEnd)
                ends.push_back(i);
        return ends;
    }
    CPoint BarCentre(int bar) const
    {
        const CRect& r = strip.m_aBorders[bar];
        // Five pixels down is inside the colour row, the row in which the bars lie.
        return CPoint((r.left + r.right) / 2, 5);
    }
    void Post(UINT message, CPoint at, WPARAM w = 0)
    {
        // Posted and not sent: the messages wait in the queue until the drag begins and reads
        // them. A test must therefore post the whole drag, with its release or Escape, before it
        // calls Press or MoveBorder.
        strip.PostMessage(message, w, MAKELPARAM(at.x, at.y));
    }
    // Sent, so it returns after the strip has dealt with the press, including a drag that the
    // press starts.
    void Press(CPoint at) { strip.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y)); }

    // The width divides evenly in the tests: 6 channels get 40 pixels each, 20 get 12 and 40 get
    // 6.
    static constexpr int kWidth = 240, kHeight = 60;
    CStripParent parent;
    CChannelSelection strip;
};

TEST_F(ChannelStrip, ColumnsFollowTheChannelsEdgesAndRowsTheHeight)
{
    // 200 pixels for the values 400 to 600 make one pixel per unit, so the shared edge at 500
    // falls on x = 100.
    strip.MoveWindow(10, 10, 200, kHeight);
    strip.m_aItems.SetSize(2);
    strip.m_aBorders.SetSize(3);
    strip.m_aItems[0].dLow = 500.0; // swapped by the layout
    strip.m_aItems[0].dHigh = 400.0;
    strip.m_aItems[1].dLow = 500.0;
    strip.m_aItems[1].dHigh = 600.0;
    strip.Layout();
    EXPECT_EQ(strip.m_aItems[0].dLow, 400.0);
    EXPECT_EQ(strip.m_aItems[0].dHigh, 500.0);
    EXPECT_EQ(strip.m_aItems[0].rcColumn.left, 0);
    EXPECT_EQ(strip.m_aItems[0].rcColumn.right, 100);
    EXPECT_EQ(strip.m_aItems[1].rcColumn.left, 100);
    EXPECT_EQ(strip.m_aItems[1].rcColumn.right, 200);
    // Cells of 2/3 of the height are limited to 16 pixels: 60 - 2 x 16 for the colour.
    EXPECT_EQ(strip.m_nColorHeight, 28);
    EXPECT_EQ(strip.m_aItems[1].rcLabel, CRect(100, 28, 200, 44));
    EXPECT_EQ(strip.m_aItems[1].rcCheck, CRect(100, 44, 200, 60));
    EXPECT_EQ(strip.m_aItems[1].rcColumn.bottom, 60);
    // A bar is two pixels wide and centred on its edge, except the last: it is moved inwards to
    // 198..200 so that it stays within the strip.
    EXPECT_EQ(strip.m_aBorders[0], CRect(-1, 0, 1, 28));
    EXPECT_EQ(strip.m_aBorders[1], CRect(99, 0, 101, 28));
    EXPECT_EQ(strip.m_aBorders[2], CRect(198, 0, 200, 28));
    EXPECT_TRUE(strip.UsesIcons());
}

TEST_F(ChannelStrip, NarrowChannelsGiveSmallerCellsAndNoIcons)
{
    Fill(20); // 12 pixels each
    // Two rows as high as a channel is wide leave 60 - 24 = 36 pixels for the colour. At 6 pixels
    // per channel the lower limit of 10 applies instead and leaves 40.
    EXPECT_EQ(strip.m_nColorHeight, kHeight - 2 * 12);
    EXPECT_FALSE(strip.UsesIcons());
    Fill(40); // 6 pixels: the cells stay 10 high
    EXPECT_EQ(strip.m_nColorHeight, kHeight - 2 * 10);
}

TEST_F(ChannelStrip, APointHitsItsChannelsPartOrTheBorderBesideAGroupEnd)
{
    Fill(6, {1}); // 40 pixels each; colour 0..28, number 28..44, visibility 44..60
    using S = CChannelSelection;
    // Channel 1 ends its group at x = 80. The border is hit from 77 but not from 76, so it catches
    // the mouse a little outside its two drawn pixels. At 80 the item is still 1, the channel that
    // ends the group, although that pixel already lies in channel 2's column.
    struct Case {
        CPoint at;
        int item;
        S::Part part;
    } cases[] = {{{20, 5}, 0, S::kColor},  {{60, 30}, 1, S::kLabel},  {{100, 50}, 2, S::kVisibility},
                 {{80, 5}, 1, S::kBorder}, {{77, 5}, 1, S::kBorder},  {{76, 5}, 1, S::kColor},
                 {{120, 5}, 3, S::kColor}, {{300, 5}, -1, S::kNoPart}};
    for (const Case& c : cases) {
        const S::Hit hit = strip.HitTest(c.at);
        EXPECT_EQ(hit.item, c.item) << c.at.x << "," << c.at.y;
        EXPECT_EQ(hit.part, c.part) << c.at.x << "," << c.at.y;
    }
    // The bar between channels 2 and 3 is no border: no group ends there.
    EXPECT_EQ(strip.HitTest(CPoint(120, 5)).part, S::kColor);
}

TEST_F(ChannelStrip, ClicksReportTheColourAndSwitchTheVisibility)
{
    Fill(6);
    Press(CPoint(20, 5));
    Press(CPoint(100, 30)); // the number row does nothing
    Press(CPoint(100, 50));
    // Three presses give two notifications, since the one on the number row is silent.
    ASSERT_EQ(parent.heard.size(), 2u);
    EXPECT_EQ(parent.heard[0].code, 0u);
    EXPECT_EQ(parent.heard[0].item, 0);
    EXPECT_EQ(parent.heard[0].action, 0);
    EXPECT_EQ(parent.heard[0].from, &strip.m_aItems[0]);
    EXPECT_EQ(parent.heard[1].item, 2);
    // The action tells the parts apart: 0 for the colour, 2 for the visibility.
    EXPECT_EQ(parent.heard[1].action, 2);
    // Fill made the channel visible, so the strip itself has switched the flag.
    EXPECT_EQ(strip.m_aItems[2].bVisible, 0u);

    // Without toggling a visibility click changes and sends nothing.
    strip.m_bToggleVisible = false;
    Press(CPoint(100, 50));
    EXPECT_EQ(parent.heard.size(), 2u);
    EXPECT_EQ(strip.m_aItems[2].bVisible, 0u);
}

TEST_F(ChannelStrip, ChannelNumbersCountOnesAndShowTheTens)
{
    Fill(23);
    std::vector<std::string> texts;
    for (int n = 1; n <= 23; ++n)
        texts.emplace_back(static_cast<const char*>(CChannelSelection::NumberText(n)));
    // Full tens keep both digits and the others show their last one, so 11 reads "1" and 20 reads
    // "20".
    EXPECT_EQ(texts, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8",  "9", "10", "1", "2",
                                               "3", "4", "5", "6", "7", "8", "9", "20", "1", "2",  "3"}));
}

TEST_F(ChannelStrip, ABorderIsDraggedBetweenItsNeighbours)
{
    Fill(6, {1, 4});
    // From after channel 1 towards the far right: it stops after channel 3, before the next border.
    Post(WM_MOUSEMOVE, BarCentre(3));
    // The next border follows channel 4 and is bar 5 itself. The dragged one has to leave channel
    // 4 a group of its own, so it stops at bar 4, after channel 3.
    Post(WM_MOUSEMOVE, BarCentre(5));
    Post(WM_LBUTTONUP, BarCentre(5));
    // Bar 2 is the border after channel 1; pressing it starts the drag, which uses up the messages
    // queued above.
    Press(BarCentre(2));
    EXPECT_EQ(GroupEnds(), (std::vector<int>{3, 4}));
    ASSERT_EQ(parent.heard.size(), 1u);
    EXPECT_EQ(parent.heard[0].code, 1u);
    EXPECT_EQ(parent.heard[0].from, &strip.m_aItems[1]);
    EXPECT_EQ(parent.heard[0].to, &strip.m_aItems[3]);
    // The mouse capture must be released when the drag ends, or later clicks would still go to the
    // strip.
    EXPECT_EQ(::GetCapture(), nullptr);

    // Far to the left: after channel 0 at least.
    Post(WM_LBUTTONUP, CPoint(0, 5));
    // Just a release is queued this time, so its position alone moves the border. It stops after
    // channel 0 because the first group keeps at least one channel.
    EXPECT_EQ(strip.MoveBorder(3), 7) << "the parent's answer";
    EXPECT_EQ(GroupEnds(), (std::vector<int>{0, 4}));
}

TEST_F(ChannelStrip, EscapeRestoresTheGroupsAndSendsNothing)
{
    Fill(6, {1, 4});
    Post(WM_MOUSEMOVE, BarCentre(3));
    Post(WM_KEYDOWN, CPoint(0, 0), 'A'); // other keys are dropped
    Post(WM_KEYDOWN, CPoint(0, 0), VK_ESCAPE);
    // The first move had already shifted the border to after channel 2, so the old groups are
    // really restored here and not merely left alone. FALSE stands for a drag without a result.
    EXPECT_EQ(strip.MoveBorder(1), FALSE);
    EXPECT_EQ(GroupEnds(), (std::vector<int>{1, 4}));
    EXPECT_TRUE(parent.heard.empty());
}

TEST_F(ChannelStrip, AReleaseWithoutAMoveSendsNothingAndAMoveBackNamesOneChannel)
{
    Fill(6, {2});
    // Bar 3 is where the border after channel 2 already lies, so this release changes nothing.
    Post(WM_LBUTTONUP, BarCentre(3));
    EXPECT_EQ(strip.MoveBorder(2), FALSE);
    EXPECT_TRUE(parent.heard.empty());

    Post(WM_MOUSEMOVE, BarCentre(5));
    Post(WM_LBUTTONUP, BarCentre(3));
    // The border did move before it came back, so the parent is told all the same, with the same
    // channel as start and end.
    EXPECT_EQ(strip.MoveBorder(2), 7);
    ASSERT_EQ(parent.heard.size(), 1u);
    EXPECT_EQ(parent.heard[0].from, &strip.m_aItems[2]);
    EXPECT_EQ(parent.heard[0].to, &strip.m_aItems[2]);
    EXPECT_EQ(GroupEnds(), (std::vector<int>{2}));
}

TEST_F(ChannelStrip, LooksAsDrawn)
{
    Fill(6, {1, 4});
    // Channels 0 and 3 lie in different groups, the first two of three, and the hidden channel 2
    // shares its group with an anchor. One picture thus shows several states together.
    strip.m_aItems[0].bColorAnchor = 1;
    strip.m_aItems[3].bColorAnchor = 1;
    strip.m_aItems[2].bVisible = 0;
    strip.Invalidate(FALSE);
    // Paints at once, so that the picture holds the flags set above.
    strip.UpdateWindow();
    const std::string path = SavePicture(strip.m_hWnd, "channel-selection");
    // The test proves only that a picture was saved; whether it looks right has to be judged by
    // eye.
    EXPECT_FALSE(path.empty());
}

} // namespace
