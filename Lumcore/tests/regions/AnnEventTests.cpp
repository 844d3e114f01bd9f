// The event annotation: relative time texts, times in every unit, the line and label in a view,
// the text line (an empty text survives), the page, and the twins in the spots' average document.

#include "AnnotationTestUtil.h"

#include "TemplateTestUtil.h"

#include "AnnEvent.h"
#include "AnnRect.h"
#include "AnnotationKinds.h"
#include "IdsDoc.h"
#include "Rois.h"
#include "ViewMLPort.h"

#include "RecorderTestUtil.h"
#include "mfc/CWinApp.h"

#include <string>

namespace
{

using lw::test::AnnotationViewTest;
using lw::test::Picture;

// Counts are tenths of a millisecond, so 10000 are one second. Milliseconds are rounded to tens:
// 49 counts (4.9 ms) give 0 and 50 counts (5 ms) give 10. Smaller parts that are zero are left out
// and the unit names the last part shown: 612340 counts are 61.234 s, written as 1:01:230 ms.
TEST(AnnEventTime, RelativeTimeTexts)
{
    struct Case {
        long long counts;
        const char* text;
    } cases[] = {
        {0, "+0 ms"},
        {-25, "-0 ms"},
        {12345, "+1:230 ms"},
        {600000, "+1:00 s"},
        {36000000, "+1:00:00 s"},
        {10000, "+1 s"},
        {-500, "-50 ms"},
        {12000, "+1:200 ms"},
        {612340, "+1:01:230 ms"},
        {36012340, "+1:00:01:230 ms"},
        {49, "+0 ms"},
        {50, "+10 ms"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(CAnnEvent::RelativeTimeText(c.counts), c.text) << c.counts;
}

// A 64 x 48 document whose x axis is time: irregular, at 0, 100 and 200 ms.
class AnnEventTest : public AnnotationViewTest
{
  protected:
    // The document's date in the same tenths of a millisecond as an event's m_time; the tests
    // place events by adding an offset to it.
    static constexpr long long kDate = 17000000000000LL;
    void SetUp() override
    {
        // The base class makes doc and the view, so it has to run before the axis is changed.
        AnnotationViewTest::SetUp();
        doc->m_strLabel[2] = "t";
        doc->m_strUnit[2] = "ms";
        // A scale of 0 makes the axis irregular: times then come from m_aPosition, not from an
        // even step.
        doc->m_dScale[2] = 0;
        doc->m_aPosition[2].RemoveAll();
        // One position for each of the 64 columns, up to 6300 ms.
        for (int i = 0; i < 64; ++i)
            doc->m_aPosition[2].Add(100.0f * i);
        doc->m_strLabel[3] = "y";
        doc->m_date = kDate;
    }
    // Makes an event at an offset from the date in tenths of a millisecond. The caller deletes it.
    CAnnEvent* Event(long long afterDate, const char* text = "E") const
    {
        auto* event = new CAnnEvent(view, CPoint(0, 0), 0, 0, UINT(-1));
        event->m_time = kDate + afterDate;
        event->m_strName = text;
        // The name was assigned directly, without put_Text, so the text's size has to be measured
        // here.
        event->MeasureText();
        return event;
    }
    // The pixels are thrown away. The tests need the paint itself, because it places the event's
    // m_rect and sets the frame that the label refers to.
    void Draw() const
    {
        CRect client;
        view->GetClientRect(&client);
        Picture picture(client.Width(), client.Height());
        window->Draw(picture);
    }
};

TEST_F(AnnEventTest, TimesAndIndexesInEveryUnit)
{
    // The relative time carries half a millisecond on top: 1500 counts are 150 ms and read as
    // 150.5. With positions 0, 100 and 200 that falls in frame 1. The hour row puts the event
    // exactly on the last position, 2 hr, and the added half millisecond carries it past, which
    // gives 3.
    struct Case {
        const char* unit;
        float positions[3];
        long long after; // counts after the date
        double relative;
        int index;
    } cases[] = {
        {"ms", {0, 100, 200}, 1500, 150.5, 1},
        {"s", {0, 0.1f, 0.2f}, 1500, 0.1505, 1},
        {"min", {0, 1, 2}, 900000, 1.5 + 5.0 / 600000, 1},
        // Past the last position: the list's length.
        {"hr", {0, 1, 2}, 72000000, 2.0 + 5.0 / 36000000, 3},
        {"us", {0, 100, 200}, 1500, 1500, 3}, // no time unit: the raw counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        doc->m_strUnit[2] = c.unit;
        // Emptied first, since Add appends and the positions of the previous row would otherwise
        // stay in front.
        doc->m_aPosition[2].RemoveAll();
        for (float v : c.positions)
            doc->m_aPosition[2].Add(v);
        CAnnEvent* event = Event(c.after);
        EXPECT_EQ(event->GetTimeDim(), 2);
        EXPECT_NEAR(event->GetRelativeTime(0), c.relative, 1e-9);
        // The index is looked up from the relative time, so the position list and that time must
        // be in the same unit.
        EXPECT_EQ(event->GetIndexFromTime(event->GetRelativeTime(0), 0), c.index);
        delete event;
    }
    // The frame under a point gives the time; without a time unit it is the date.
    doc->m_strUnit[2] = "s";
    doc->m_aPosition[2].RemoveAll();
    for (float v : {0.0f, 0.5f, 1.25f})
        doc->m_aPosition[2].Add(v);
    CAnnEvent* event = Event(0);
    // Column 2 stands at 1.25 s, which is 12500 counts after the date.
    EXPECT_EQ(event->GetTimeFromPoint(At(2, 5) + CSize(0, 0)), kDate + 12500);
    doc->m_strUnit[2] = "us";
    EXPECT_EQ(event->GetTimeFromPoint(At(2, 5)), kDate);
    // A regular axis: index from time by its scale, limited to the axis.
    doc->m_strUnit[2] = "ms";
    doc->m_dScale[2] = 640; // 10 ms per column
    // Column 3 at 10 ms per column is 30 ms, or 300 counts.
    EXPECT_EQ(event->GetTimeFromPoint(At(3, 1)), kDate + 300);
    // 35 ms over 10 ms per column is 3.5, cut down to 3.
    EXPECT_EQ(event->GetIndexFromTime(35.0, 0), 3);
    // A regular axis stops at its last index, 63, while the irregular one above answers with its
    // length when the time is past the end.
    EXPECT_EQ(event->GetIndexFromTime(1e9, 0), 63);
    EXPECT_EQ(event->GetIndexFromTime(-5, 0), 0);
    delete event;
}

TEST_F(AnnEventTest, TheLineStandsOnTheFrameOfTheEventAndTheLabelReadsTheDifference)
{
    CAnnEvent* event = Event(1500); // 150 ms
    Draw();
    // Column 1 (100 ms), the frame before the event.
    CIndex index(0);
    // The event at 150 ms lies between column 1 (100 ms) and column 2 (200 ms); the line takes the
    // earlier one.
    index[2] = 1;
    POINT column{};
    port->IndexToPoint(column, index, 0.5);
    EXPECT_EQ(event->m_rect.left, column.x);
    // The label gives the frame's time minus the event's: 100 - 150 = -50 ms.
    EXPECT_STREQ(event->LabelText(true), " E: -50 ms ");

    // At the event's own frame only the text shows; an empty text shows 0 ms.
    event->m_time = kDate + 2000;
    Draw();
    EXPECT_STREQ(event->LabelText(true), " E ");
    event->m_strName = "";
    // With neither a text nor a difference the label would be blank, so the zero is written out.
    EXPECT_STREQ(event->LabelText(true), " 0 ms ");
    delete event;
}

TEST_F(AnnEventTest, WithoutTheTimeAxisShownTheLabelReadsFromTheCurrentFrame)
{
    // x and y shown, time on axis 4 at 0, 100, 200 ms; the view shows frame 2.
    lw::test::DocPtr timed = lw::test::MakeDoc(ptByte, {8, 1, 32, 24, 3});
    timed->m_strLabel[4] = "t";
    timed->m_strUnit[4] = "ms";
    timed->m_dScale[4] = 0;
    for (float v : {0.0f, 100.0f, 200.0f})
        timed->m_aPosition[4].Add(v);
    timed->m_date = kDate;
    lw::test::ViewWindow shown(timed.get(), 128, 96);
    // With time not on a shown axis, the current frame is the reference: 200 ms minus the event's
    // 150 ms gives +50 ms.
    shown.view->m_current[4] = 2;
    auto* event = new CAnnEvent(shown.view, CPoint(10, 10), 0, 0, UINT(-1));
    event->m_time = kDate + 1500;
    Picture picture(128, 96);
    shown.Draw(picture);
    EXPECT_STREQ(event->LabelText(true), " E: +50 ms ");
    // Without a time axis on screen there is no line to stand on, so the label sits at the point
    // given to the constructor.
    EXPECT_EQ(event->m_rect.TopLeft(), CPoint(10, 10));
    // A label dragged past the right edge is drawn flush with it; its place is kept.
    event->m_ptLabel = CPoint(400, 10);
    shown.Draw(picture);
    // 128 is the width of the picture. Only the drawn rectangle is pulled back to it, so m_ptLabel
    // still holds the x of 400.
    EXPECT_EQ(event->m_rect.right, 128);
    EXPECT_EQ(event->m_ptLabel, CPoint(400, 10));
    delete event;
}

TEST_F(AnnEventTest, ScriptTextsAreCutAndLoseTheirQuotes)
{
    CAnnEvent* event = Event(0);
    EXPECT_EQ(event->put_Text(std::string(300, 'e').c_str()), S_OK);
    // 300 characters go in and 250 are kept; the call still answers S_OK.
    EXPECT_EQ(event->m_strName.GetLength(), 250);
    event->put_Text("say \"now\"");
    // The text line encloses the name in double quotes, so a double quote inside the name would
    // end it early; they become single quotes.
    EXPECT_STREQ(event->m_strName, "say 'now'");
    BSTR b = ::SysAllocString(u"x");
    // The qualified name calls the base class's version directly and skips any override in
    // CAnnEvent; the base answers E_FAIL.
    EXPECT_EQ(event->CAnnotation::put_Text(b), E_FAIL);
    ::SysFreeString(b);
    delete event;
}

TEST_F(AnnEventTest, TheTextLineReadsBackAndAnEmptyTextSurvives)
{
    const AnnotationKind* kind = FindAnnotationKind("Event");
    ASSERT_NE(kind, nullptr);
    // The fields are time, label x, label y, colour, background and the quoted text. A line that
    // lacks fields or quotes, or has a label position out of range, still makes an event, but with
    // the default text E.
    struct Case {
        const char* fields;
        bool taken;
        const char* text;
    } cases[] = {
        {"17000000001500\t30\t40\t255\t65535\t\"stim\"", true, "stim"},
        {"17000000001500\t30\t40\t255\t65535\t\"\"", true, ""},
        {"17000000001500\t30\t40\t255\t65535\t\"no end", false, "E"},
        {"17000000001500\t30\t40\t255\t65535\tstim", false, "E"},
        {"17000000001500\t30\t40", false, "E"},
        {"17000000001500\t99999999\t40\t255\t65535\t\"far\"", false, "E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        // make takes the fields without the leading kind name; GetInfo puts that name and a tab in
        // front, which is why the comparison below adds them.
        auto* event = dynamic_cast<CAnnEvent*>(kind->make(view, c.fields));
        ASSERT_NE(event, nullptr);
        EXPECT_STREQ(event->m_strName, c.text);
        if (c.taken) {
            EXPECT_EQ(event->m_time, 17000000001500LL);
            EXPECT_EQ(event->m_ptLabel, CPoint(30, 40));
            EXPECT_EQ(event->m_crColor, COLORREF(255));
            EXPECT_EQ(event->m_crBackground, COLORREF(65535));
            const CString line = event->GetInfo();
            EXPECT_EQ(line, CString("Event\t") + c.fields);
            // Through the view's info text and a paste the same event comes back.
            CMultipleSelect select(view);
            // Unlike make, the paste reads the whole line and finds the kind from its first word.
            auto* pasted = dynamic_cast<CAnnEvent*>(select.CreateAnnotationFromString(line, false, false));
            ASSERT_NE(pasted, nullptr);
            EXPECT_EQ(pasted->GetInfo(), line);
            // The text line carries no identifier, so the pasted event must get one of its own;
            // two equal ones could not be told apart.
            EXPECT_NE(pasted->m_nID, event->m_nID);
            delete pasted;
        }
        delete event;
    }
}

TEST_F(AnnEventTest, MovingRecordsTheStatementWhileRecording)
{
    CAnnEvent* event = Event(0);
    event->m_ptLabel = CPoint(5, 6);
    // Recording starts when this object is made, so setting the label before it leaves no line.
    lw::test::Recorder recorder;
    event->Move(CSize(3, -2), true);
    event->Move(CSize(1, 1), false);
    // Both moves shift the label: 5 + 3 + 1 = 9 and 6 - 2 + 1 = 5. Only the move that passes true
    // is recorded.
    EXPECT_EQ(event->m_ptLabel, CPoint(9, 5));
    EXPECT_EQ(recorder.Lines(),
              std::vector<std::string>{"DataDocuments.ActiveView.Annotations.ActiveAnnotation.Move 3,-2\r"});
    delete event;
}

TEST_F(AnnEventTest, ThePageAndTheViewAsPictures)
{
    port->SetZoom(-1, 0);
    CAnnEvent* a = Event(1500, "stimulus");
    CAnnEvent* b = Event(3500, "drug");
    // Moves the second label down the view, since both events are made with their labels at (0,
    // 0).
    b->m_ptLabel = CPoint(0, 40);
    view->TrackSetFocus(a, false);
    CRect client;
    view->GetClientRect(&client);
    Picture picture(client.Width(), client.Height());
    SaveView("events", picture);
    // The line of the event in its background colour (yellow) below the label.
    CIndex index(0);
    index[2] = 1;
    index[3] = 30;
    POINT p{};
    port->IndexToPoint(p, index, 0.5);
    // The picture gives pixels as red, green, blue from the high byte down, so yellow is 0xFFFF00.
    EXPECT_EQ(picture.At(p.x, p.y), 0xFFFF00u);
    // The page edits its own copies of the colours. They are filled by hand here because the page
    // is shown without the view's usual way of opening it.
    a->m_crPageColor = a->m_crColor;
    a->m_crPageBackground = a->m_crBackground;
    SavePage(a, "Annotation Event Properties", "event-page");
    delete a;
    delete b;
}

// Twins need the image template, a spots manager and its average document with a view.
class AnnEventTwinTest : public ::testing::Test
{
  protected:
    CWinApp app{"QzEventTwins"};
    lw::test::TemplateWorkbench workbench;
    CLumwiseDoc* source = nullptr;
    CLumwiseDoc* average = nullptr;

    void SetUp() override
    {
        workbench.Open(app, RUNTIME_CLASS(CLumwiseView), 1200, 900);
        int sizes[6] = {8, 1, 24, 20, 5, 1};
        source = IdsDocCreateDocument("source", ptByte, 5, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
        ASSERT_NE(source, nullptr);
        source->m_strLabel[4] = "t";
        source->m_strUnit[4] = "s";
        // The extent of the whole axis: 5 s over 5 frames puts one second between frames.
        source->m_dScale[4] = 5;
    }
    void TearDown() override { workbench.Close(app); }
    // Null when the document has no view or its first view is of another class, so callers that go
    // on to use it need the document to have a window.
    static CLumwiseView* ViewOf(CLumwiseDoc* doc) { return dynamic_cast<CLumwiseView*>(doc->GetFirstView()); }
    // Makes the average document step by step: a spot in the source, then the spots manager's
    // settings, then the document. The ASSERT lines return only from this helper, so a test body
    // goes on after a failure with average possibly null.
    void MakeAverage()
    {
        auto* spot = new CAnnRect(ViewOf(source), CPoint(1, 1), 9);
        spot->AddToList(-1);
        CRois* rois = FindRois(source);
        ASSERT_NE(rois, nullptr);
        {
            // The manager's settings are changed together under its exclusive lock. The block ends
            // the lock before GetAverageDoc is called.
            CRoisStopDuringChange lock(rois, CSemLock::eLockExclusive);
            rois->SetDimOption(4, vkCreateGraph);
            rois->m_bManualAverage = TRUE;
            rois->m_btnEnableAverage.SetCheck(1);
        }
        average = rois->GetAverageDoc();
        ASSERT_NE(average, nullptr);
        ASSERT_NE(ViewOf(average), nullptr);
    }
    // Returns a snapshot taken under the shared tracker lock. The pointers are not owned, and they
    // go stale as soon as an event is deleted or its window closes.
    static std::vector<CAnnEvent*> Events(CLumwiseDoc* doc)
    {
        std::vector<CAnnEvent*> found;
        CLumwiseView* view = ViewOf(doc);
        CSemLock lock(view->m_lockTrackers, CSemLock::eLockShared);
        for (POSITION pos = view->m_trackers.GetHeadPosition(); pos;)
            if (auto* e = dynamic_cast<CAnnEvent*>(view->m_trackers.GetNext(pos)))
                found.push_back(e);
        return found;
    }
    // Pumps messages until the event has no request outstanding. The event must stay alive
    // meanwhile, because the condition calls into it.
    static void Settle(CAnnEvent* event)
    {
        ASSERT_TRUE(lw::uitest::PumpUntil([&] { return !event->HasPendingRequest(); }, 10000));
    }
};

TEST_F(AnnEventTwinTest, AnEventOfTheSourceGetsATwinInTheAverageDocumentLater)
{
    MakeAverage();
    auto* event = new CAnnEvent(ViewOf(source), CPoint(12, 8), 1, 1, UINT(-1));
    // Set while the request is still waiting, so the twin is made with this text.
    event->put_Text("puff");
    // Nothing inside the call that asked.
    EXPECT_EQ(event->m_pSpotDocEvent, nullptr);
    EXPECT_TRUE(Events(average).empty());
    // Twins are made from a posted request, so nothing appears until messages are pumped.
    Settle(event);
    ASSERT_EQ(Events(average).size(), 1u);
    CAnnEvent* twin = Events(average)[0];
    EXPECT_EQ(event->m_pSpotDocEvent, twin);
    // The links cross: the source's event points to its twin through m_pSpotDocEvent and the twin
    // points back through m_pSrcDocEvent.
    EXPECT_EQ(twin->m_pSrcDocEvent, event);
    EXPECT_EQ(twin->m_time, event->m_time);
    EXPECT_STREQ(twin->m_strName, "puff");
    EXPECT_EQ(twin->m_ptLabel, event->m_ptLabel);

    // Text, time and colours pass both ways; moving does not.
    twin->put_Text("air");
    EXPECT_STREQ(event->m_strName, "air");
    // 10000 counts move the event by one second; the twin follows in the same call, with no
    // messages pumped.
    event->put_Time(event->m_time + 10000);
    EXPECT_EQ(twin->m_time, event->m_time);
    twin->put_Color(RGB(1, 2, 3));
    EXPECT_EQ(event->m_crColor, RGB(1, 2, 3));
    twin->Move(CSize(5, 5), false);
    EXPECT_NE(twin->m_ptLabel, event->m_ptLabel);

    // Deleting either deletes both.
    delete twin;
    EXPECT_TRUE(Events(source).empty());
}

TEST_F(AnnEventTwinTest, AnEventWithAnEmptyTextGetsATwinWithItsTextAndTime)
{
    MakeAverage();
    auto* event = new CAnnEvent(ViewOf(source), CPoint(3, 3), 1, 1, UINT(-1));
    event->put_Text("");
    // 123456 counts are 12.3456 s after the date. It is set before the request is served, so the
    // twin must pick it up together with the empty text.
    event->put_Time(static_cast<long long>(source->m_date) + 123456);
    Settle(event);
    ASSERT_NE(event->m_pSpotDocEvent, nullptr);
    EXPECT_STREQ(event->m_pSpotDocEvent->m_strName, "");
    EXPECT_EQ(event->m_pSpotDocEvent->m_time, static_cast<long long>(source->m_date) + 123456);
    delete event;
    EXPECT_TRUE(Events(average).empty());
}

TEST_F(AnnEventTwinTest, AnEventMadeBeforeTheAverageGetsItsTwinWhenTheAverageIsMade)
{
    auto* event = new CAnnEvent(ViewOf(source), CPoint(3, 3), 1, 1, UINT(-1));
    // The request is served while there is no average document, so it ends without a twin.
    Settle(event);
    EXPECT_EQ(event->m_pSpotDocEvent, nullptr);
    MakeAverage();
    // Making the average brings the existing event its twin, once the messages have been pumped.
    Settle(event);
    ASSERT_EQ(Events(average).size(), 1u);
    EXPECT_EQ(event->m_pSpotDocEvent, Events(average)[0]);
}

TEST_F(AnnEventTwinTest, AnEventOfTheAverageGetsATwinInTheSource)
{
    MakeAverage();
    auto* event = new CAnnEvent(ViewOf(average), CPoint(3, 3), 1, 1, UINT(-1));
    Settle(event);
    ASSERT_EQ(Events(source).size(), 1u);
    CAnnEvent* twin = Events(source)[0];
    // The same pair seen from the other side: an event of the average keeps its partner in
    // m_pSrcDocEvent.
    EXPECT_EQ(event->m_pSrcDocEvent, twin);
    EXPECT_EQ(twin->m_pSpotDocEvent, event);
    // The twin is an event too and could ask for a partner of its own; its request has to be
    // finished before the count below means anything.
    Settle(twin);
    // The twin found the link: no third event.
    EXPECT_EQ(Events(average).size(), 1u);
    delete event;
    EXPECT_TRUE(Events(source).empty());
}

// Closing the average document's window takes its twin with it; the source's event stays, its
// link cut.
TEST_F(AnnEventTwinTest, ClosingTheTwinsWindowKeepsTheSourcesEvent)
{
    MakeAverage();
    auto* event = new CAnnEvent(ViewOf(source), CPoint(3, 3), 1, 1, UINT(-1));
    event->put_Text("kept");
    Settle(event);
    ASSERT_NE(event->m_pSpotDocEvent, nullptr);
    CFrameWnd* frame = ViewOf(average)->GetParentFrame();
    ASSERT_NE(frame, nullptr);
    lw::test::Boxes boxes;
    boxes.answer = IDNO; // its changes dropped
    // Not marked as changed, so closing has no reason to ask; the IDNO above answers should a box
    // come up all the same.
    average->SetModifiedFlag(FALSE);
    frame->SendMessage(WM_CLOSE);
    // Closing can leave posted messages behind; they are worked off before the lists are read.
    lw::uitest::PumpUntil(lw::uitest::Settled());
    ASSERT_EQ(Events(source).size(), 1u);
    EXPECT_EQ(Events(source)[0], event);
    // The twin is gone, so a pointer left here would dangle. Unlike deleting the twin, closing its
    // window spares the partner.
    EXPECT_EQ(event->m_pSpotDocEvent, nullptr);
    EXPECT_STREQ(event->m_strName, "kept");
}

TEST_F(AnnEventTwinTest, ARequestForAnEventThatWentDoesNothing)
{
    MakeAverage();
    auto* event = new CAnnEvent(ViewOf(source), CPoint(3, 3), 1, 1, UINT(-1));
    // The test needs a request still outstanding when the event is deleted; with none waiting it
    // would prove nothing.
    ASSERT_TRUE(event->HasPendingRequest());
    delete event;
    // Delivers what was posted for the deleted event. The handler must notice that the event has
    // gone and make no twin for it.
    lw::uitest::PumpUntil(lw::uitest::Settled());
    EXPECT_TRUE(Events(average).empty());
}

} // namespace

namespace
{

TEST_F(AnnEventTest, EventsOfAnOrthogonalViewStackTheirLabels)
{
    // Time on an axis of a 3-D orthogonal view: labels go one under the other, 4 pixels apart.
    lw::test::DocPtr stack = lw::test::MakeDoc(ptByte, {8, 1, 32, 24, 6});
    stack->m_strLabel[4] = "t";
    stack->m_strUnit[4] = "ms";
    stack->m_dScale[4] = 60;
    lw::test::ViewWindow shown(stack.get(), 200, 160);
    shown.view->SetViewPort(vpm3DOrthogonal);
    // Makes sure the view really took the orthogonal port, because the stacking below belongs to
    // that mode.
    ASSERT_EQ(shown.view->m_nPort, vpm3DOrthogonal);
    std::vector<CAnnEvent*> events;
    for (int i = 0; i < 3; ++i)
        events.push_back(CAnnEvent::CreateAnnEvent(shown.view, 0, 0, UINT(-1)));
    EXPECT_EQ(events[0]->m_ptLabel, CPoint(0, 0));
    // The next label starts at the previous one's top plus its height plus 4, so m_rect must
    // already be measured when the following event is made.
    for (int i = 1; i < 3; ++i)
        EXPECT_EQ(events[i]->m_ptLabel.y, events[i - 1]->m_ptLabel.y + events[i - 1]->m_rect.Height() + 4)
            << i;
    EXPECT_TRUE(events[2]->IsSelected());
    for (CAnnEvent* e : events)
        delete e;
}

TEST_F(AnnEventTest, InTheMultiLineModeTheLineCrossesEveryTile)
{
    // Time along x (0, 100, ... ms), four positions of axis 3 in four tiles.
    lw::test::DocPtr timed = lw::test::MakeDoc(ptByte, {8, 1, 20, 4});
    timed->m_strLabel[2] = "t";
    timed->m_strUnit[2] = "ms";
    timed->m_dScale[2] = 0;
    for (int i = 0; i < 20; ++i)
        timed->m_aPosition[2].Add(100.0f * i);
    timed->m_date = kDate;
    lw::test::ViewWindow shown(timed.get(), 400, 300);
    shown.view->m_nDimViewOption[1] = 0;
    shown.view->m_nDimViewOption[3] = 2;
    shown.view->SetViewPort(vpmMultiLines);
    auto* port = dynamic_cast<CViewMLPort*>(shown.view->m_pPort);
    ASSERT_NE(port, nullptr);
    // Works out the tiles now, so their number can be checked before anything is drawn.
    port->Layout(port->m_graph, nullptr);
    ASSERT_EQ(port->m_tiles.size(), 4u);
    auto* event = new CAnnEvent(shown.view, CPoint(10, 10), 0, 0, UINT(-1));
    event->m_time = kDate + 5500; // 550 ms: the frame of index 5
    Picture picture(400, 300);
    shown.Draw(picture);
    const COLORREF cr = event->m_crBackground;
    // A COLORREF has red in its low byte, while the picture has red in its high byte, so the two
    // outer bytes change places: 0x0000FFFF, yellow, becomes 0xFFFF00.
    const uint32_t line = ((cr & 0xFF) << 16) | (cr & 0xFF00) | ((cr >> 16) & 0xFF);
    CIndex at(0);
    at[2] = 5;
    for (const auto& tile : port->m_tiles) {
        POINT top{}, bottom{};
        // Values 1 and 0 on axis 0 give the upper and lower ends of the line within the tile. The
        // pixel halfway between them is tested, clear of both ends.
        at[0] = 1;
        port->IndexToGraphPoint(top, at, tile.rect, 0.5);
        at[0] = 0;
        port->IndexToGraphPoint(bottom, at, tile.rect, 0.5);
        EXPECT_EQ(picture.At(top.x, (top.y + bottom.y) / 2), line) << tile.rect.left << "," << tile.rect.top;
        // The loop variable is a reference, so comparing addresses picks out the first tile.
        if (&tile == &port->m_tiles.front()) {
            EXPECT_EQ(event->m_rect.left, top.x); // the label stands on the first tile's line
        }
    }
    // No time in the label of this mode.
    EXPECT_STREQ(event->LabelText(false), " E ");
    const std::string path = lw::test::PictureFile("event-multi-line");
    EXPECT_TRUE(picture.SavePng(path)) << path;
    std::printf("picture of the view: %s\n", path.c_str());
    delete event;
}

} // namespace
