// The text annotation on an offscreen view: its box follows the text, scripts' texts are cut and
// their quotes replaced, the text line reads back, a drag snaps back to the text, printing scales
// the position only, and the page.

#include "AnnotationTestUtil.h"

#include "AnnText.h"
#include "AnnotationKinds.h"
#include "LwControlBar.h"

#include "mfc/CPaintDC.h"
#include "mfc/CPrintInfo.h"

#include <string>

namespace
{

using lw::test::AnnotationViewTest;
using lw::test::Picture;

// Checks CAnnText against a live view, comparing its box with a measurement of the same string in
// that view, so that expected sizes follow whatever font is in use. Texts come from the
// constructor, from the kind table's make and from the view's annotation lines, and are then
// judged by m_strText and m_rect. Drags and printing go through the same handlers that a view
// calls, and the last test saves pictures.
class AnnTextTest : public AnnotationViewTest
{
  protected:
    // The client DC gets no font selected here, so the result matches a box only while the
    // annotation measures in that same font.
    CSize Extent(const char* text) const
    {
        CClientDC dc(view);
        return dc.GetTextExtent(text, int(std::strlen(text)));
    }
    // The BSTR stays the caller's and is freed straight after the call, so put_Text has to copy
    // what it keeps.
    static HRESULT PutText(CAnnText* text, const std::u16string& value)
    {
        BSTR b = ::SysAllocStringLen(value.c_str(), UINT(value.size()));
        const HRESULT hr = text->put_Text(b);
        ::SysFreeString(b);
        return hr;
    }
};

TEST_F(AnnTextTest, ANewTextFitsItsWordsInTheViewsFont)
{
    auto* text = new CAnnText(view, CPoint(20, 30));
    EXPECT_STREQ(text->m_strText, "New Text");
    EXPECT_STREQ(text->GetTypeName(), "Text");
    const CSize extent = Extent("New Text");
    // A measured width of 0 would let an empty box pass the comparison below.
    ASSERT_GT(extent.cx, 0);
    EXPECT_EQ(text->m_rect, CRect(20, 30, 20 + extent.cx, 30 + extent.cy));
    EXPECT_EQ(text->m_nStyle, UINT(LwTracker::solidLine | LwTracker::resizeOutside));
    delete text;
}

TEST_F(AnnTextTest, ScriptTextsAreCutAndLoseTheirQuotes)
{
    // One annotation goes through the cases in order, so each box must also be refitted from the
    // previous text: after the 250 x the empty text has to shrink it again.
    struct Case {
        std::u16string set;
        const char* expected;
    } cases[] = {
        {u"plain", "plain"},
        {u"say \"hi\"", "say 'hi'"},
        {std::u16string(300, u'x'), nullptr}, // 250 x
        {u"", ""},
    };
    auto* text = new CAnnText(view, CPoint(5, 5));
    for (const Case& c : cases) {
        ASSERT_EQ(PutText(text, c.set), S_OK);
        // A null expectation stands for the cut case: 300 characters are set and 250 are kept.
        const std::string expected = c.expected ? c.expected : std::string(250, 'x');
        EXPECT_EQ(std::string(text->m_strText), expected);
        // The box has to fit the text after cutting and replacing, so the long case is as wide as
        // 250 x and not 300.
        EXPECT_EQ(text->m_rect.Width(), Extent(expected.c_str()).cx) << expected;
        // Refitting moves the right and bottom edges only; the top left corner stays where the
        // text was placed.
        EXPECT_EQ(text->m_rect.TopLeft(), CPoint(5, 5));
        BSTR name = nullptr;
        ASSERT_EQ(text->get_Name(&name), S_OK);
        // The name has to follow the changed text, and the returned BSTR is freed by the caller.
        EXPECT_EQ(lw::Utf16ToUtf8(name, ::SysStringLen(name)), expected);
        ::SysFreeString(name);
    }
    delete text;
}

TEST_F(AnnTextTest, TheTextLineReadsBack)
{
    // The outer quotes only delimit the text: the first opens it, and one at the line's end is
    // dropped if present, so a missing closing quote loses nothing.
    struct Case {
        const char* fields; // after "Text\t"
        CPoint at;
        const char* text;
    } cases[] = {
        {"12\t34\t\"cell 4\"", {12, 34}, "cell 4"},
        // The page keeps quotes: everything to the line's end is the text.
        {"1\t2\t\"a \"b\" c\"", {1, 2}, "a \"b\" c"},
        {"7\t8\t\"\"", {7, 8}, ""},
        {"7\t8\t\"cut\"\r\n", {7, 8}, "cut"},
        {"-3\t9\t\"no end", {-3, 9}, "no end"},
        // Without both numbers: an empty text at (0, 0).
        {"12\t\"x\"", {0, 0}, ""},
        // A position no document can index is refused as a missing one.
        {"2147483647\t5\t\"far\"", {0, 0}, ""},
        {"5\t-2147483648\t\"far\"", {0, 0}, ""},
        {"", {0, 0}, ""},
    };
    const AnnotationKind* kind = FindAnnotationKind("Text");
    ASSERT_NE(kind, nullptr);
    EXPECT_FALSE(kind->spot);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        // make returns a general annotation; the cast gives null if the table built another type,
        // and the assertion then stops before it is used.
        auto* text = dynamic_cast<CAnnText*>(kind->make(view, c.fields));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->m_rect.TopLeft(), c.at);
        EXPECT_STREQ(text->m_strText, c.text);
        // This holds for the refused lines too, whose box must have the size measured for an empty
        // string.
        EXPECT_EQ(text->m_rect.Size(), Extent(c.text));
        // Written again, the line reads back to the same text.
        const CString line = text->GetInfo();
        // "Text" and the tab are five characters, so Mid(5) passes make the same form of fields as
        // the table above.
        ASSERT_EQ(line.Left(5), "Text\t");
        auto* again = dynamic_cast<CAnnText*>(kind->make(view, line.Mid(5)));
        ASSERT_NE(again, nullptr);
        EXPECT_STREQ(again->m_strText, c.text);
        EXPECT_EQ(again->m_rect, text->m_rect);
        delete again;
        delete text;
    }
}

TEST_F(AnnTextTest, ViewInfoAndPasteMakeTexts)
{
    // The second line has a word before "Annotation" and is still found; the lines written back
    // below come without that prefix.
    CAnnotateTool::SetAnnotationsInfo(view, "",
                                      "Annotation\tText\t3\t4\t\"first\"\n"
                                      "view\tAnnotation\tText\t30\t40\t\"second \"quoted\"\"\n");
    auto texts = Trackers<CAnnText>();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_STREQ(texts[1]->m_strText, "second \"quoted\"");
    // The last text read is left selected.
    EXPECT_TRUE(texts[1]->IsSelected());
    EXPECT_EQ(std::string(CAnnotateTool::GetAnnotationsInfo(view, "", 0)),
              "Annotation\tText\t3\t4\t\"first\"\nAnnotation\tText\t30\t40\t\"second \"quoted\"\"\n");

    CMultipleSelect select(view);
    // The string starts at the type name, without the leading "Annotation" of the view's lines.
    CAnnotation* pasted = select.CreateAnnotationFromString("Text\t50\t60\t\"pasted\"", false, false);
    ASSERT_NE(pasted, nullptr);
    auto* text = dynamic_cast<CAnnText*>(pasted);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->m_strText, "pasted");
    EXPECT_TRUE(text->IsSelected());
    // A type name without a kind gives null instead of a default annotation.
    EXPECT_EQ(select.CreateAnnotationFromString("Nothing\t1\t2", false, false), nullptr);
    for (CAnnText* t : Trackers<CAnnText>())
        delete t;
}

TEST_F(AnnTextTest, DraggingAHandleSnapsBackToTheText)
{
    auto* text = new CAnnText(view, CPoint(40, 40));
    // A copy taken before the drag, since m_rect itself may change while tracking.
    const CRect fitted = text->m_rect;
    view->TrackSetFocus(text, false);
    // The bottom-right handle, pulled 30 pixels further out.
    CRect handle;
    text->GetHandleRect(LwTracker::hitBottomRight, &handle);
    const CPoint from = handle.CenterPoint();
    // The drag is queued first because OnTrack follows it within the call; the box is compared as
    // soon as that returns.
    QueueDragTo(from + CSize(30, 30));
    EXPECT_TRUE(text->OnTrack(view, from, FALSE, nullptr));
    EXPECT_EQ(text->m_rect, fitted);
    // Dragged by its middle it moves and keeps its size.
    const CPoint middle = fitted.CenterPoint();
    QueueDragTo(middle + CSize(10, 5));
    EXPECT_TRUE(text->OnTrack(view, middle, FALSE, nullptr));
    // Both edges of each axis shift by the same amount: left goes from 40 to 50 and top from 40 to
    // 45.
    EXPECT_EQ(text->m_rect, CRect(fitted.left + 10, fitted.top + 5, fitted.right + 10, fitted.bottom + 5));
    delete text;
}

TEST_F(AnnTextTest, PrintingScalesThePositionOnly)
{
    auto* text = new CAnnText(view, CPoint(30, 20));
    CRect client;
    view->GetClientRect(&client);
    // Twice the client size in both directions gives a scale of 2, so the position (30, 20) lands
    // at (60, 40).
    Picture page(client.Width() * 2, client.Height() * 2);
    // White letters on black paper with a black text background leave the glyphs as the only white
    // pixels.
    page.dc.PatBlt(0, 0, page.width, page.height, BLACKNESS);
    page.dc.SetTextColor(RGB(255, 255, 255));
    page.dc.SetBkColor(0);
    CPrintInfo info;
    info.m_rectDraw = CRect(0, 0, client.Width() * 2, client.Height() * 2);
    text->OnViewPrint(&page.dc, &info);
    // The lit pixels start at twice the position and are as high as the text, not twice.
    int left = page.width, top = page.height, bottom = -1;
    // Finds the bounds of the pure white pixels; blended edge pixels don't count. On a blank page
    // left would stay at the page width and fail the check against 64.
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            if (page.At(x, y) == 0xFFFFFFu) {
                left = std::min(left, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    EXPECT_GE(left, 60);
    // The first letter may start a few pixels inside its cell, hence the margin of 4.
    EXPECT_LT(left, 60 + 4);
    EXPECT_GE(top, 40);
    // Counted from the scaled top at 40, the last lit row must lie within the unscaled text
    // height.
    EXPECT_LT(bottom - 40, text->m_rect.Height());
    delete text;
}

TEST_F(AnnTextTest, TheViewAndThePageAsPictures)
{
    auto* a = new CAnnText(view, CPoint(20, 20));
    auto* b = new CAnnText(view, CPoint(60, 90));
    b->m_crColor = RGB(255, 255, 0);
    b->m_crBackground = RGB(0, 0, 128);
    view->TrackSetFocus(b, false);
    CRect client;
    view->GetClientRect(&client);
    Picture picture(client.Width(), client.Height());
    SaveView("text-annotations", picture);
    // The selection frame two pixels outside the box.
    EXPECT_EQ(picture.At(b->m_rect.left - 2, b->m_rect.top + 2), 0xFFFFFFu);
    // The mask keeps the red byte, which is 0 in the background RGB(0, 0, 128) but full in the
    // yellow text and the white frame.
    EXPECT_EQ(picture.At(b->m_rect.left + 1, b->m_rect.top + 1) & 0xFF0000, 0u);

    // Written straight to the field, past put_Text, and only after the view's picture has been
    // taken.
    b->m_strText = "A longer text of the page";
    SavePage(b, "Annotation Text Properties", "text-page");
    delete a;
    delete b;
}

} // namespace
