// The spot, annotation, view and window objects as macros reach them in the running program: the
// macro host's engine runs the statements, handlers are a module's WithEvents Subs, and clicks and
// boxes go through the program's own windows.

#include "Program.h"

// Before any Qt header: Qt defines "slots".
#include "LumwiseApp.h"

#include "AnnEvent.h"
#include "AnnRoi.h"
#include "AnnotateTool.h"
#include "IdsDoc.h"
#include "LumwiseView.h"
#include "MainFrm.h"
#include "Rois.h"
#include "SaveNaming.h"
#include "VbaHost.h"
#include "View2DPort.h"
#include "View4DPort.h"

#include "com/errorinfo.h"
#include "mfc/CFrameWnd.h"
#include "mfc/qt_bridge.h"
#include "win32/appprofile.h"

#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

constexpr UINT k2DView = 32922, kOrthogonalView = 32923, kTiledView = 32924;
constexpr UINT kSelect = 32803, kPointSpot = 32810, kDeleteSelected = 32817;

CLumwiseView* ViewOf(CLumwiseDoc* doc)
{
    POSITION pos = doc ? doc->GetFirstViewPosition() : nullptr;
    while (pos)
        if (auto* view = dynamic_cast<CLumwiseView*>(doc->GetNextView(pos)))
            return view;
    return nullptr;
}

CVkVbaHost* Host()
{
    auto* app = static_cast<CLumwiseApp*>(AfxGetApp());
    return app ? app->VbaHost() : nullptr;
}

// A press of the left button on the view as the mouse gives it (Qt's event through the window
// layer's gate), with the modifiers held.
void PressAt(CLumwiseView* view, POINT at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* widget = lw::WidgetOfWindow(view->m_hWnd);
    ASSERT_NE(widget, nullptr);
    const QPointF where(at.x, at.y);
    QMouseEvent press(QEvent::MouseButtonPress, where, widget->mapToGlobal(where), Qt::LeftButton,
                      Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(widget, &press);
}

// The release that follows, waiting in the queue for whoever tracks the press.
void PostReleaseAt(CLumwiseView* view, POINT at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* widget = lw::WidgetOfWindow(view->m_hWnd);
    ASSERT_NE(widget, nullptr);
    const QPointF where(at.x, at.y);
    QCoreApplication::postEvent(widget,
                                new QMouseEvent(QEvent::MouseButtonRelease, where, widget->mapToGlobal(where),
                                                Qt::LeftButton, Qt::NoButton, modifiers));
}

// Each message box the program shows from now is a real box (also without a display), answered as
// a person does: the button goes up over the box (the release the view never sees), then OK.
class AnswerBoxesByMouse
{
  public:
    AnswerBoxesByMouse() : m_old(lw::SetMessageBoxHandler(&Show, this))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            const QPointF where(box->width() / 2.0, box->height() / 2.0);
            QMouseEvent release(QEvent::MouseButtonRelease, where, box->mapToGlobal(where), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(box, &release);
            box->accept();
        });
        m_timer.start(20);
    }
    ~AnswerBoxesByMouse() { lw::SetMessageBoxHandler(m_old, nullptr); }
    std::vector<std::string> texts;

  private:
    static int Show(HWND owner, const char* text, const char* caption, UINT type, void* self)
    {
        static_cast<AnswerBoxesByMouse*>(self)->texts.push_back(text ? text : "");
        return lw::MessageBoxQt(owner, text, caption, type);
    }
    lw::MessageBoxHandler m_old;
    QTimer m_timer;
};

// A time series of 64 x 48 pixels in its 2-D display, the active image; macros run on it through
// the program's macro host.
class ScriptObjects : public ::testing::Test
{
  public:
    void SetUp() override
    {
        host = Host();
        ASSERT_NE(host, nullptr);
        int sizes[6] = {8, 1, 64, 48, 1, 3};
        doc = IdsDocCreateDocument("script objects", ptByte, 6, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
        ASSERT_NE(doc, nullptr);
        ASSERT_TRUE(qz::prog::Activate(doc));
        qz::prog::Choose(k2DView);
        view = ViewOf(doc);
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(view->m_nPort, vpm2DImage);
        // Room for the annotations, at a zoom above 1.
        qz::prog::Frame()->MDIMaximize(view->GetParentFrame());
        qz::prog::Settle();
        CAnnotateTool::SetCurrentTool(kSelect);
        host->Engine().SetDebugPrintHook([this](const std::string& line) { printed.push_back(line); });
    }
    void TearDown() override
    {
        host->Engine().SetDebugPrintHook([](const std::string&) {});
        for (const std::string& name : modules)
            host->Engine().DefaultProject().RemoveModule(name);
        CAnnotateTool::SetCurrentTool(kSelect);
        if (::GetCapture())
            ::ReleaseCapture();
        if (doc) {
            if (CFrameWnd* child = view ? view->GetParentFrame() : nullptr)
                qz::prog::Frame()->MDIRestore(child);
            doc->SetModifiedFlag(FALSE);
            doc->OnCloseDocument();
        }
        if (CLumwiseView* sample = ViewOf(qz::prog::SampleDocument()))
            sample->SendMessage(WM_COMMAND, kOrthogonalView, 0);
    }
    // Runs the statements as a macro's body: "" or the error's number and text.
    std::string Run(const std::string& text)
    {
        lw::vba::Error error;
        if (SUCCEEDED(host->Engine().Execute(text, &error)))
            return "";
        return std::to_string(error.number) + " " + error.text + " (line " + std::to_string(error.line) + ")";
    }
    // A module of the default project for this test; its Sub is run by name.
    void AddModule(const std::string& name, const std::string& text)
    {
        host->Engine().DefaultProject().AddModule(name, text);
        modules.push_back(name);
    }
    std::string RunMacro(const std::string& name)
    {
        lw::vba::Error error;
        if (SUCCEEDED(host->Engine().Run(name, &error)))
            return "";
        return std::to_string(error.number) + " " + error.text + " (line " + std::to_string(error.line) + ")";
    }
    // Where the data pixel (x, y) lies in the view.
    POINT PointOf(int x, int y) const
    {
        CIndex index(0);
        index[2] = x;
        index[3] = y;
        POINT p{};
        view->m_pPort->IndexToPoint(p, index, 0.5);
        return p;
    }
    double Zoom() const { return static_cast<const CView2DPort*>(view->m_pPort)->m_dZoom; }

    CVkVbaHost* host = nullptr;
    CLumwiseDoc* doc = nullptr;
    CLumwiseView* view = nullptr;
    std::vector<std::string> printed;
    std::vector<std::string> modules;
};

// The by-reference parameters of the spots, the view and the dark room from a macro: typed
// variables, array elements and a With block's object all come back with what the member gives.
TEST_F(ScriptObjects, OutParametersComeBackToTheMacrosVariables)
{
    ASSERT_EQ(Run("Dim v, s, a As Long, b As Long, c As Long, d As Long, e(1 To 4)\n"
                  "Set v = DataDocuments.ActiveView\n"
                  "v.NewSpot vkRectangle, 20, 15\n"
                  "Set s = DataDocuments.ActiveDataDocument.Spots\n"
                  "s.SpotArea a, b, c, d\n"
                  "Debug.Print a & \" \" & b & \" \" & c & \" \" & d\n"
                  "s.ActiveSpot.Bleach = True\n"
                  "s.BleachArea e(1), e(2), e(3), e(4)\n"
                  "Debug.Print e(1) & \" \" & e(2) & \" \" & e(3) & \" \" & e(4)\n"
                  "With s\n .SpotArea a, b, c, d\nEnd With\n"
                  "Debug.Print c & \" \" & d\n"
                  "Dim i, l, t, r, bt, p As ViewPaneInfo\n"
                  "i = Application.DarkRoomMode.AddBrightRect(72, 36, 144, 108)\n"
                  "Application.DarkRoomMode.GetBrightRect i, l, t, r, bt\n"
                  "Application.DarkRoomMode.RemoveBrightRect i\n"
                  "Debug.Print l & \" \" & t & \" \" & r & \" \" & bt\n"
                  "v.GetViewPaneInfo 0, p\n"
                  "Debug.Print p.iHorizontalSize & \" \" & p.iVerticalSize\n"),
              "");
    ASSERT_EQ(printed.size(), 5u);
    // A 10 x 10 rectangle centred on pixel (20, 15).
    EXPECT_EQ(printed[0], "20 15 10 10");
    EXPECT_EQ(printed[1], "20 15 10 10");
    EXPECT_EQ(printed[2], "10 10");
    EXPECT_EQ(printed[3], "72 36 144 108");
    EXPECT_EQ(printed[4], "64 48");

    // Module variables and a procedure's by-reference parameters are variables too.
    AddModule("Areas", "Dim mx As Long, my As Long, sx, sy\r\n"
                       "Sub Area()\r\n DataDocuments.ActiveDataDocument.Spots.SpotArea mx, my, sx, sy\r\n"
                       " Debug.Print mx & \" \" & my & \" \" & sx & \" \" & sy\r\nEnd Sub\r\n"
                       "Sub AreaOf(a, b, ByRef c, d As Variant)\r\n"
                       " DataDocuments.ActiveDataDocument.Spots.SpotArea a, b, c, d\r\nEnd Sub\r\n"
                       "Sub Outer()\r\n Dim w, x, y, z\r\n AreaOf w, x, y, z\r\n"
                       " Debug.Print w & \" \" & x & \" \" & y & \" \" & z\r\nEnd Sub\r\n");
    printed.clear();
    ASSERT_EQ(RunMacro("Areas.Area"), "");
    ASSERT_EQ(RunMacro("Areas.Outer"), "");
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(printed[0], "20 15 10 10");
    EXPECT_EQ(printed[1], "20 15 10 10");
}

// The View object's hidden mapping members work from a macro as through the interface: a data
// position mapped to the view and back is the same data pixel.
TEST_F(ScriptObjects, TheViewsPointAndDataIndexMembersAreCallableFromAMacro)
{
    ASSERT_EQ(Run("Dim v, pos, x As Long, y As Long, pane, back\n"
                  "Set v = DataDocuments.ActiveView\n"
                  "pos = Array(0, 0, 12, 7)\n"
                  "v.DataIndexToPoint 0, pos, x, y\n"
                  "Debug.Print x & \" \" & y\n"
                  "pane = -5\n"
                  "v.PointToDataIndex x, y, pane, back\n"
                  "Debug.Print pane & \" \" & back(2) & \" \" & back(3)\n"
                  "v.Invalidate\n"),
              "");
    ASSERT_EQ(printed.size(), 2u);
    const POINT p = PointOf(12, 7);
    EXPECT_EQ(printed[0], std::to_string(p.x) + " " + std::to_string(p.y));
    EXPECT_EQ(printed[1], "0 12 7");
}

// A WithEvents Spots handler hears the number of the deleted spot, the second of three, on every
// road a spot is deleted by.
TEST_F(ScriptObjects, DeleteEventsTellAMacroTheSpotsNumberOnEveryRoad)
{
    AddModule("SpotEvents",
              "Dim WithEvents Watched As Spots\r\n"
              "Public Heard As String\r\n"
              "Sub Watch()\r\n Set Watched = DataDocuments.ActiveDataDocument.Spots\r\n"
              " Heard = \"\"\r\nEnd Sub\r\n"
              "Sub Unwatch()\r\n Set Watched = Nothing\r\nEnd Sub\r\n"
              "Sub Watched_OnDeleteSpot(index, spot)\r\n Heard = Heard & \"delete \" & index & \" "
              "\"\r\nEnd Sub\r\n"
              "Sub Watched_SpotsChange(index)\r\n Heard = Heard & \"change \" & index & \" \"\r\n"
              "End Sub\r\n"
              "Sub Tell()\r\n Debug.Print Heard\r\nEnd Sub\r\n");
    struct Road {
        const char* name;
        std::function<void(ScriptObjects&)> remove;
    };
    const Road roads[] = {
        {"Spot.Delete",
         [](ScriptObjects& t) {
             EXPECT_EQ(t.Run("DataDocuments.ActiveDataDocument.Spots.Item(2).Delete"), "");
         }},
        {"Annotation.Delete",
         [](ScriptObjects& t) {
             EXPECT_EQ(t.Run("DataDocuments.ActiveView.Annotations.Item(\"2\").Delete"), "");
         }},
        {"Annotations.Remove",
         [](ScriptObjects& t) {
             EXPECT_EQ(t.Run("Dim a\nSet a = DataDocuments.ActiveView.Annotations\n"
                             "a.Remove a.Item(\"2\")"),
                       "");
         }},
        {"SelectedSpots.Delete",
         [](ScriptObjects& t) {
             EXPECT_EQ(t.Run("DataDocuments.ActiveDataDocument.Spots.Item(2).Activate\n"
                             "DataDocuments.ActiveView.SelectedSpots.Delete"),
                       "");
         }},
        {"the Delete key",
         [](ScriptObjects& t) {
             EXPECT_EQ(t.Run("DataDocuments.ActiveDataDocument.Spots.Item(2).Activate"), "");
             t.view->SetFocus();
             ::SendMessageA(t.view->m_hWnd, WM_KEYDOWN, VK_DELETE, 1);
             qz::prog::Settle();
         }},
        {"the Delete command",
         [](ScriptObjects& t) {
             EXPECT_EQ(t.Run("DataDocuments.ActiveDataDocument.Spots.Item(2).Activate"), "");
             qz::prog::Choose(kDeleteSelected);
         }},
        {"the spots page's Delete",
         [](ScriptObjects& t) {
             EXPECT_EQ(t.Run("DataDocuments.ActiveDataDocument.Spots.Item(2).Activate"), "");
             CRois* rois = FindRois(t.doc);
             ASSERT_NE(rois, nullptr);
             rois->OnButtonDelete();
             qz::prog::Settle();
         }},
    };
    for (const Road& road : roads) {
        ASSERT_EQ(Run("Dim v\nSet v = DataDocuments.ActiveView\n"
                      "v.NewSpot vkRectangle, 10, 10\nv.NewSpot vkRectangle, 25, 10\nv.NewSpot vkRectangle, "
                      "40, 10"),
                  "")
            << road.name;
        ASSERT_EQ(RunMacro("SpotEvents.Watch"), "") << road.name;
        printed.clear();
        road.remove(*this);
        ASSERT_EQ(RunMacro("SpotEvents.Tell"), "") << road.name;
        ASSERT_EQ(printed.size(), 1u) << road.name;
        EXPECT_EQ(printed[0], "delete 2 change 2 ") << road.name;
        ASSERT_EQ(RunMacro("SpotEvents.Unwatch"), "") << road.name;
        EXPECT_EQ(FindRois(doc)->GetCount(), 2) << road.name;
        view->m_multiSelect.DeleteAllAnnotations(false);
    }
}

// An event annotation reads back the Left and Top put, and the same put again moves nothing; the
// marker stays there when the view is drawn.
TEST_F(ScriptObjects, AnEventAnnotationReadsBackTheLeftAndTopPut)
{
    ASSERT_EQ(Run("Dim e, i\n"
                  "Set e = DataDocuments.ActiveView.Annotations.New(vkEventAnnotation, 30, 20)\n"
                  "For i = 1 To 3\n e.Left = 100\n e.Top = 40\n Debug.Print e.Left & \" \" & e.Top\nNext\n"
                  "e.Left = e.Left + 5\n"
                  "Debug.Print e.Left\n"),
              "");
    ASSERT_EQ(printed.size(), 4u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(printed[static_cast<size_t>(i)], "100 40") << i;
    EXPECT_EQ(printed[3], " 105 ");
    ::RedrawWindow(view->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    qz::prog::Settle();
    printed.clear();
    ASSERT_EQ(Run("Dim e\nSet e = DataDocuments.ActiveView.Annotations.ActiveAnnotation\n"
                  "Debug.Print e.Left & \" \" & e.Top\n"),
              "");
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0], "105 40");
}

// Left and Top of a spot's Annotation are view pixels for every shape, read at once after the
// spot moved: Left = Left + 10 moves the spot ten view pixels, a tenth of that in data pixels at a
// zoom of ten.
TEST_F(ScriptObjects, ASpotsAnnotationKeepsOneUnitAndReadsFresh)
{
    const double zoom = Zoom();
    ASSERT_GE(zoom, 2.0) << "the maximized image is zoomed";
    const char* shapes[] = {"vkRectangle", "vkPoint", "vkEllipse", "vkPolygon", "vkPolyLine"};
    for (const char* shape : shapes) {
        printed.clear();
        ASSERT_EQ(Run(std::string("Dim v, s, a, p(1 To 2, 1 To 3), l, t\n"
                                  "Set v = DataDocuments.ActiveView\n"
                                  "Set s = v.NewSpot(") +
                      shape +
                      ", 20, 15)\n"
                      "If s.Type = vkPolygon Or s.Type = vkPolyLine Then\n"
                      " p(1, 1) = 10: p(2, 1) = 10: p(1, 2) = 30: p(2, 2) = 10: p(1, 3) = 20: p(2, 3) = 25\n"
                      " s.Polygon = p\n"
                      "End If\n"
                      "Set a = v.Annotations.ActiveAnnotation\n"
                      "l = a.Left: t = a.Top\n"
                      "s.Move 3, 2\n"
                      "Debug.Print a.Left - l & \" \" & a.Top - t\n"
                      "l = a.Left: t = s.CenterX\n"
                      "a.Left = a.Left + 10\n"
                      "Debug.Print a.Left - l & \" \" & s.CenterX - t\n"
                      "s.Delete\n"),
                  "")
            << shape;
        ASSERT_EQ(printed.size(), 2u) << shape;
        long dx = 0, dy = 0;
        ASSERT_EQ(std::sscanf(printed[0].c_str(), "%ld %ld", &dx, &dy), 2) << printed[0];
        // At a zoom that is no whole number an edge is rounded to a view pixel before and after the
        // move; an ellipse's edge is its centre less its radius, each rounded: less than 2 off.
        EXPECT_NEAR(dx, 3 * zoom, 1.99) << shape;
        EXPECT_NEAR(dy, 2 * zoom, 1.99) << shape;
        long moved = 0, data = 0;
        ASSERT_EQ(std::sscanf(printed[1].c_str(), "%ld %ld", &moved, &data), 2) << printed[1];
        EXPECT_NEAR(moved, 10, zoom / 2 + 1) << shape;
        EXPECT_EQ(data, std::lround(10 / zoom)) << shape;
    }
}

// Width and Height of a spot's Annotation are view pixels read at once too, after a resize that no
// paint followed.
TEST_F(ScriptObjects, ASpotsAnnotationSizeIsReadFresh)
{
    const double zoom = Zoom();
    for (const char* shape : {"vkRectangle", "vkEllipse", "vkPolygon"}) {
        printed.clear();
        ASSERT_EQ(Run(std::string("Dim v, s, a\nSet v = DataDocuments.ActiveView\nSet s = v.NewSpot(") +
                      shape +
                      ", 20, 15)\nSet a = v.Annotations.ActiveAnnotation\n"
                      "If s.Type = vkPolygon Then\n"
                      " Dim p(1 To 2, 1 To 3)\n"
                      " p(1, 1) = 10: p(2, 1) = 10: p(1, 2) = 30: p(2, 2) = 10: p(1, 3) = 20: p(2, 3) = 25\n"
                      " s.Polygon = p\n"
                      "End If\n"
                      "s.SizeX = 20: s.SizeY = 6\n"
                      "Debug.Print CStr(a.Width) & \" \" & CStr(a.Height)\ns.Delete\n"),
                  "")
            << shape;
        ASSERT_EQ(printed.size(), 1u) << shape;
        long width = 0, height = 0;
        ASSERT_EQ(std::sscanf(printed[0].c_str(), "%ld %ld", &width, &height), 2) << printed[0];
        EXPECT_NEAR(width, 20 * zoom, zoom + 1) << shape;
        EXPECT_NEAR(height, 6 * zoom, zoom + 1) << shape;
    }
}

// Each event annotation a script makes gets the next number of the document's events.
TEST_F(ScriptObjects, EventAnnotationsMadeByAScriptGetNumbersOfTheirOwn)
{
    ASSERT_EQ(Run("Dim a\nSet a = DataDocuments.ActiveView.Annotations\n"
                  "a.New vkEventAnnotation, 10, 10\na.New vkEventAnnotation, 30, 10\n"
                  "a.New vkEventAnnotation, 50, 10\n"),
              "");
    std::vector<UINT> ids;
    for (POSITION pos = view->m_trackers.GetHeadPosition(); pos;)
        if (auto* event = dynamic_cast<CAnnEvent*>(view->m_trackers.GetNext(pos)))
            ids.push_back(event->m_nID);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[1], ids[0] + 1);
    EXPECT_EQ(ids[2], ids[1] + 1);
}

// A Click handler that fails shows one box per click; with Ctrl held a press on an empty place
// fires nothing; a handler that shows a box, which takes the release, leaves the mouse free.
TEST_F(ScriptObjects, ClickHandlersInTheProgramsFrame)
{
    AddModule("ClickEvents",
              "Dim WithEvents Shown As View\r\n"
              "Public Clicks As Long\r\nPublic Mode As Long\r\n"
              "Sub Connect()\r\n Set Shown = DataDocuments.ActiveView\r\n Clicks = 0\r\nEnd Sub\r\n"
              "Sub Disconnect()\r\n Set Shown = Nothing\r\nEnd Sub\r\n"
              "Sub SetMode(m)\r\n Mode = m\r\nEnd Sub\r\n"
              "Sub Tell()\r\n Debug.Print CStr(Clicks)\r\nEnd Sub\r\n"
              "Sub Shown_Click(handled, ScreenX, ScreenY, DataPosition)\r\n"
              " Clicks = Clicks + 1\r\n"
              " If Mode = 1 Then Err.Raise 1000, , \"the handler failed\"\r\n"
              " If Mode = 2 Then MsgBox \"clicked at \" & DataPosition(2)\r\n"
              " If Mode = 3 Then handled = True\r\n"
              "End Sub\r\n");
    ASSERT_EQ(RunMacro("ClickEvents.Connect"), "");
    auto clicks = [&] {
        printed.clear();
        EXPECT_EQ(RunMacro("ClickEvents.Tell"), "");
        return printed.empty() ? std::string() : printed[0];
    };
    auto mode = [&](int m) { EXPECT_EQ(Run("ClickEvents.SetMode " + std::to_string(m)), ""); };
    const POINT empty = PointOf(40, 30);
    auto click = [&](Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        PostReleaseAt(view, empty, modifiers);
        PressAt(view, empty, modifiers);
        qz::prog::Settle();
    };

    // A failing handler: one box per click, with the handler's text.
    mode(1);
    {
        AnswerBoxesByMouse boxes;
        click();
        click();
        ASSERT_EQ(boxes.texts.size(), 2u);
        for (const std::string& text : boxes.texts)
            EXPECT_NE(text.find("the handler failed"), std::string::npos) << text;
    }
    EXPECT_EQ(clicks(), "2");

    // With Ctrl held nothing fires and the point tool makes nothing.
    mode(0);
    CAnnotateTool::SetCurrentTool(kPointSpot);
    click(Qt::ControlModifier);
    EXPECT_EQ(clicks(), "2");
    EXPECT_EQ(FindRois(doc) ? FindRois(doc)->GetCount() : 0, 0);
    // A handler that handles the click keeps it from the tool.
    mode(3);
    click();
    EXPECT_EQ(clicks(), "3");
    EXPECT_EQ(FindRois(doc) ? FindRois(doc)->GetCount() : 0, 0);
    CAnnotateTool::SetCurrentTool(kSelect);

    // A handler's box takes the release: the press is over and nothing holds the mouse.
    mode(2);
    {
        AnswerBoxesByMouse boxes;
        PressAt(view, empty);
        qz::prog::Settle();
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0], "clicked at 40");
    }
    EXPECT_EQ(clicks(), "4");
    EXPECT_EQ(::GetCapture(), nullptr);
    EXPECT_EQ(::GetKeyState(VK_LBUTTON) & 0x8000, 0);
    ASSERT_EQ(RunMacro("ClickEvents.Disconnect"), "");
}

// Geometry beyond what the objects hold is refused with the macro language's overflow (6) or
// invalid-argument (5) error, and nothing changes.
TEST_F(ScriptObjects, ValuesBeyondRangeAreRefusedAndChangeNothing)
{
    struct Case {
        const char* shape; // the spot made first, or "" for the window and annotation cases
        const char* statement;
    };
    const Case cases[] = {
        {"vkRectangle", "s.Rescale 1E+30"},
        {"vkRectangle", "s.Move 2000000000, 2000000000"},
        {"vkEllipse", "s.SizeX = 2147483647"},
        {"vkRectangle", "s.SizeY = -2147483647"},
        {"vkPoint", "s.CenterX = 2147483647"},
        {"vkRectangle", "s.Resize 2147483647, 10"},
        {"vkRectangle", "an.Left = 1000000000"},
        {"vkEllipse", "an.Top = -1000000000"},
        {"vkRectangle", "an.Move 1000000000, 0"},
        {"vkRectangle", "s.Activate: v.SelectedSpots.Move 1000000000, 0"},
        {"vkPoint", "Dim q(1 To 2, 1 To 1): q(1, 1) = 2000000000: q(2, 1) = 5: s.Points = q"},
        {"vkRectangle", "Dim r(1 To 2, 1 To 2): r(1, 1) = 1: r(2, 1) = 1: r(1, 2) = 2000000000: "
                        "r(2, 2) = 5: s.Points = r"},
        {"vkRectangle", "v.NewSpot vkRectangle, 2000000000, 10"},
        {"", "v.Window.Width = 1E+12"},
        {"", "v.Window.Left = -1E+12"},
        {"", "v.Window.Move 1E+12, 10"},
        {"", "a.New vkEventAnnotation, 2000000000, 10"},
        {"", "Set e = a.New(vkEventAnnotation, 10, 10): e.Left = 2000000000"},
        {"", "Set e = a.New(vkEventAnnotation, 10, 10): e.Move 0, -2000000000"},
    };
    for (const Case& c : cases) {
        printed.clear();
        const std::string make = *c.shape ? std::string("Set s = v.NewSpot(") + c.shape +
                                                ", 20, 15)\nSet an = v.Annotations.ActiveAnnotation\n"
                                          : "";
        const std::string state = "Debug.Print DataDocuments.ActiveDataDocument.Spots.ToString & \"|\" & "
                                  "a.Count & \"|\" & v.Window.Left & \" \" & v.Window.Width\n";
        ASSERT_EQ(Run("Dim v, s, a, an, e\nSet v = DataDocuments.ActiveView\nSet a = v.Annotations\n" + make +
                      state + "On Error Resume Next\n" + c.statement +
                      "\nDebug.Print CStr(Err.Number)\nOn Error GoTo 0\n" + state),
                  "")
            << c.statement;
        ASSERT_EQ(printed.size(), 3u) << c.statement;
        EXPECT_TRUE(printed[1] == "6" || printed[1] == "5") << c.statement << ": error " << printed[1];
        // Event annotations made before the refused put stay as made.
        if (std::string(c.statement).find("Set e =") == std::string::npos) {
            EXPECT_EQ(printed[2], printed[0]) << c.statement;
        }
        view->m_multiSelect.DeleteAllAnnotations(false);
    }
}

// The Application's and the dark room's points far beyond any screen: the conversion answers the
// pixels as the number they are, a bright rectangle no screen can hold is refused with the overflow
// error and the rectangle set before stays; the dark room is one object, kept by the Application.
TEST_F(ScriptObjects, PointsBeyondEveryScreenAreConvertedWholeOrRefused)
{
    const size_t taken = std::max<size_t>(qz::prog::Frame()->m_brightRects.Rects().size(), 1);
    ASSERT_EQ(Run("Dim d, i, j, l, t, r, b\n"
                  "Debug.Print Application.PointsToPixels(1E+300, True) > 1E+299\n"
                  "Debug.Print Application.PointsToPixels(-3E+12, False) < -3E+12\n"
                  "Set d = Application.DarkRoomMode\n"
                  "Debug.Print d Is Application.DarkRoomMode\n"
                  "i = d.AddBrightRect(72, 36, 144, 108)\n"
                  "On Error Resume Next\n"
                  "j = d.AddBrightRect(0, 0, 1E+300, 72)\n"
                  "Debug.Print CStr(Err.Number)\n"
                  "Err.Clear\n"
                  "d.SetBrightRect i, 0, -1E+12, 72, 72\n"
                  "Debug.Print CStr(Err.Number)\n"
                  "Err.Clear\n"
                  "d.SetBrightRect i + 1, 0, 0, 1E+300, 72\n"
                  "Debug.Print CStr(Err.Number)\n"
                  "On Error GoTo 0\n"
                  "d.GetBrightRect i, l, t, r, b\n"
                  "Debug.Print l & \" \" & t & \" \" & r & \" \" & b\n"
                  "d.RemoveBrightRect i\n"),
              "");
    ASSERT_EQ(printed.size(), 7u);
    EXPECT_EQ(printed[0], "True");
    EXPECT_EQ(printed[1], "True");
    EXPECT_EQ(printed[2], "True") << "one DarkRoomMode object";
    EXPECT_EQ(printed[3], "6") << "a rectangle beyond the screens";
    EXPECT_EQ(printed[4], "6");
    EXPECT_EQ(printed[5], "5") << "an index with no rectangle";
    EXPECT_EQ(printed[6], "72 36 144 108");
    EXPECT_EQ(qz::prog::Frame()->m_brightRects.Rects().size(), taken) << "the refused one took no slot";
}

// A failed Spots.Export tells the macro the export's own error, also when the program's periodic
// work ran while its box was open.
TEST_F(ScriptObjects, AFailedExportTellsTheMacroItsOwnError)
{
    struct Box {
        std::vector<std::string> texts;
        static int Handle(HWND, const char* text, const char*, UINT, void* self)
        {
            static_cast<Box*>(self)->texts.push_back(text);
            // The box stays open for a while: the main frame's timers run meanwhile.
            ::SendMessageA(qz::prog::Frame()->m_hWnd, WM_TIMER, 0x4C56, 0);
            return IDOK;
        }
    } box;
    const lw::MessageBoxHandler old = lw::SetMessageBoxHandler(&Box::Handle, &box);
    const std::string path = "/nonexistent-folder/spots.csv";
    const std::string result = Run("Dim v\nSet v = DataDocuments.ActiveView\nv.NewSpot vkRectangle, 20, 15\n"
                                   "On Error Resume Next\nDataDocuments.ActiveDataDocument.Spots.Export \"" +
                                   path + "\"\nDebug.Print Err.Number <> 0\nDebug.Print Err.Description\n");
    lw::SetMessageBoxHandler(old, nullptr);
    ASSERT_EQ(result, "");
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(printed[0], "True");
    EXPECT_EQ(printed[1], "Could not save to file " + path);
    ASSERT_EQ(box.texts.size(), 1u);
}

// The main frame's periodic check of the acquisition leaves the thread's error information as it
// found it: a member that fails while a box is open keeps its own error.
TEST_F(ScriptObjects, TheLiveCheckLeavesTheThreadsErrorInformation)
{
    lw::ReportError(E_FAIL, "Mine", "my own failure");
    ::SendMessageA(qz::prog::Frame()->m_hWnd, WM_TIMER, 0x4C56, 0);
    CComPtr<IErrorInfo> info;
    ASSERT_EQ(::GetErrorInfo(0, &info), S_OK);
    ASSERT_TRUE(info);
    BSTR text = nullptr;
    info->GetDescription(&text);
    EXPECT_EQ(text ? lw::Utf16ToUtf8(text, ::SysStringLen(text)) : std::string(), "my own failure");
    ::SysFreeString(text);
}

} // namespace

// A macro's own arrays go into the document: an array declared with a numeric type reaches the
// pixel accessor as an array of that type, and its values are the pixels read back; an array of
// Variants is still refused, as the accessor takes none.
TEST_F(ScriptObjects, AMacrosTypedArrayIsWrittenIntoTheDocument)
{
    struct Case {
        const char* type;
        const char* values[3];
        const char* expected;
    };
    const Case cases[] = {
        {"Integer", {"5", "6", "7"}, "5 6 7"},      {"Long", {"8", "9", "10"}, "8 9 10"},
        {"Single", {"1.5", "2.5", "3.5"}, "1 2 3"}, {"Double", {"300", "-4", "12.9"}, "255 0 12"},
        {"Byte", {"20", "21", "22"}, "20 21 22"},
    };
    for (const Case& c : cases) {
        printed.clear();
        const std::string t = c.type;
        ASSERT_EQ(
            Run("Dim d, b(1 To 1, 1 To 3) As " + t +
                "\n"
                "Set d = DataDocuments.ActiveDataDocument\n"
                "b(1, 1) = " +
                c.values[0] + ": b(1, 2) = " + c.values[1] + ": b(1, 3) = " + c.values[2] +
                "\n"
                "d.Data(Array(0, -11, 4)).Value = b\n"
                "Debug.Print d.Data(Array(1, 10, 4)).Value & \" \" & d.Data(Array(1, 11, 4)).Value & \" \" & "
                "d.Data(Array(1, 12, 4)).Value\n"),
            "")
            << t;
        ASSERT_EQ(printed.size(), 1u) << t;
        EXPECT_EQ(printed[0], c.expected) << t;
    }
    // Module arrays too.
    AddModule("Rows", "Dim row(1 To 1, 1 To 2) As Long\r\n"
                      "Sub PutRow()\r\n row(1, 1) = 40: row(1, 2) = 41\r\n"
                      " DataDocuments.ActiveDataDocument.Data(Array(0, -3, 2)).Value = row\r\nEnd Sub\r\n");
    ASSERT_EQ(RunMacro("Rows.PutRow"), "");
    printed.clear();
    ASSERT_EQ(Run("Dim d: Set d = DataDocuments.ActiveDataDocument\n"
                  "Debug.Print d.Data(Array(1, 2, 2)).Value & \" \" & d.Data(Array(1, 3, 2)).Value\n"
                  "Dim v(1 To 1, 1 To 2)\nv(1, 1) = 1: v(1, 2) = 2\n"
                  "On Error Resume Next\nd.Data(Array(0, -3, 2)).Value = v\n"
                  "Debug.Print Hex(Err.Number) & \" \" & d.Data(Array(1, 2, 2)).Value\n"),
              "");
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(printed[0], "40 41");
    EXPECT_EQ(printed[1], "8000FFFF 40");
}

// A macro's arrays keep their own lower bounds and are written from them, repeated along a longer
// axis; values are limited to the document's significant bits and rounded into a float document.
TEST_F(ScriptObjects, AMacrosArraysAreWrittenFromTheirLowerBoundsWithinTheDocumentsRange)
{
    ASSERT_EQ(Run("Dim k, w, f, a(0 To 0, 0 To 1) As Integer, b(5 To 5, 1 To 2) As Long, c(1 To 1) As Long\n"
                  "Set k = New DataInfo\n"
                  "k.Size(0) = 12: k.DataType = 1: k.Size(1) = 1: k.Size(2) = 5: k.Size(3) = 2\n"
                  "k.Title = \"twelve bits\": k.ViewCount = 0\n"
                  "Set w = DataDocuments.New(k)\n"
                  "a(0, 0) = 7: a(0, 1) = 8\n"
                  "w.Data(Array(0, 0, 1)).Value = a\n"
                  "b(5, 1) = 5000: b(5, 2) = -1\n"
                  "w.Data(Array(0, 0, 2)).Value = b\n"
                  "Dim x, s\n"
                  "For x = 1 To 5: s = s & w.Data(Array(1, x, 1)).Value & \" \": Next\n"
                  "For x = 1 To 5: s = s & w.Data(Array(1, x, 2)).Value & \" \": Next\n"
                  "k.Size(0) = 32: k.DataType = 2: k.Size(2) = 1: k.Size(3) = 1: k.Title = \"float\"\n"
                  "Set f = DataDocuments.New(k)\n"
                  "c(1) = 16777217\n"
                  "f.Data(Array(0, 0, 0)).Value = c\n"
                  "Debug.Print s & \"| \" & CDbl(f.Data(Array(1, 1, 1)).Value)\n"
                  "w.IsModified = False: w.Close: f.IsModified = False: f.Close\n"),
              "");
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0], "7 8 7 8 7 4095 0 4095 0 4095 | 16777216");
}

// The named file-option commands as a macro runs them: the preset path and file type, TIFF options
// and Save with 0 write the active image without a file dialog (only the save's notice shows); an
// option command of another format fails and changes nothing.
TEST_F(ScriptObjects, AMacrosFileCommandsSaveTheActiveImageWithoutADialog)
{
    const std::string path = qz::prog::WorkFolder() + "/named commands.tif";
    // A time series goes to TIFF files listed in a series file.
    const std::string list = qz::prog::WorkFolder() + "/named commands.tsr";
    std::remove(list.c_str());
    const int before = static_cast<int>(lw::TheAppProfile().GetProfileInt("Ids", "SepCol", -7));
    // What the commands change, given back afterwards.
    CSaveNaming* naming = lw::SaveNaming();
    ASSERT_NE(naming, nullptr);
    const int presetType = naming->GetSettingFilterIdx();
    const CString presetPath = naming->GetSettingPath();
    const int conversion = static_cast<int>(lw::TheAppProfile().GetProfileInt("Tiff", "Conversion", 1));
    const int showDialog = static_cast<int>(lw::TheAppProfile().GetProfileInt("Tiff", "ShowDialog", 0));
    // The save's notice, a show-again box.
    std::string notice;
    qz::prog::WhenModal("Save", [&](HWND box) {
        char text[512] = {};
        ::GetWindowTextA(::GetWindow(box, GW_CHILD), text, sizeof text);
        notice = text;
        ::PostMessageA(box, WM_COMMAND, IDOK, 0);
    });
    qz::prog::AnswerEverything answers;
    ASSERT_EQ(Run("Run \"Command.Path.SetValue(\"\"" + path +
                  "\"\")\"\n"
                  "Run \"Command.FileType.SetValue(\"\"*.tif\"\")\"\n"
                  "Run \"Command.Tiff_Format.SetValue(\"\"Raw format\"\")\"\n"
                  "Run \"Command.Tiff_ShowDialog.SetValue(0)\"\n"
                  "Run \"Command.Save(0)\"\n"
                  "On Error Resume Next\n"
                  "Run \"Command.Separate.SetValue(\"\"0\"\")\"\n"
                  "Debug.Print Hex(Err.Number)\n"),
              "");
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0], "80004005") << "the IDS command fails while the preset type is TIFF";
    qz::prog::Settle();
    // Without a display the show-again notice is a message box, and the wait for its window goes.
    if (notice.empty() && answers.boxes.size() == 1 && !lw::HasDisplay()) {
        qz::prog::ForgetWhenModal("Save");
        notice = answers.boxes.front();
    } else
        EXPECT_TRUE(answers.boxes.empty()) << answers.boxes.front();
    // The notice may be ended twice over (its OK is posted), never another window.
    for (const std::string& ended : answers.windows)
        EXPECT_EQ(ended, "Save");
    EXPECT_TRUE(std::filesystem::exists(list)) << "no file at " << list;
    EXPECT_EQ(notice, "Image " + list + " saved successfully");
    EXPECT_EQ(static_cast<int>(lw::TheAppProfile().GetProfileInt("Ids", "SepCol", -7)), before)
        << "an IDS option changed while the preset type is TIFF";
    std::vector<std::filesystem::path> written;
    for (const auto& entry : std::filesystem::directory_iterator(qz::prog::WorkFolder()))
        if (entry.path().filename().string().rfind("named commands", 0) == 0)
            written.push_back(entry.path());
    for (const auto& file : written)
        std::filesystem::remove(file);
    naming->SetSettingFilterIdx(presetType);
    naming->SetSettingPath(presetPath);
    lw::TheAppProfile().WriteProfileInt("Tiff", "Conversion", conversion);
    lw::TheAppProfile().WriteProfileInt("Tiff", "ShowDialog", showDialog);
}

// One accessor given to another's Value reaches the accessor itself, which copies the overlap of
// the two selections only: the rest of the larger destination keeps its values (the source's
// value, an array, would be repeated over it).
TEST_F(ScriptObjects, AnAccessorGivenToAnotherCopiesTheOverlapOnly)
{
    ASSERT_EQ(
        Run("Dim d, k, f, a(1 To 1, 1 To 4) As Single\n"
            "Set d = DataDocuments.ActiveDataDocument\n"
            "d.Data(Array(0, 0, 0)).Value = 50\n"
            "Set k = New DataInfo\n"
            "k.Size(0) = 32: k.DataType = 2: k.Size(1) = 1: k.Size(2) = 4: k.Size(3) = 2\n"
            "k.Title = \"float source\": k.ViewCount = 0\n"
            "Set f = DataDocuments.New(k)\n"
            "a(1, 1) = 3.99: a(1, 2) = -0.5: a(1, 3) = 255.9: a(1, 4) = 1E+30\n"
            "f.Data(Array(0, 0, 1)).Value = a\n"
            "d.Data(Array(0, 0, 0)).Value = f.Data(Array(0, 0, 0))\n"
            "Dim x, s\n"
            "For x = 1 To 6: s = s & d.Data(Array(1, x, 1)).Value & \" \": Next\n"
            "Debug.Print s & \"| \" & d.Data(Array(1, 1, 2)).Value & \" \" & d.Data(Array(1, 1, 3)).Value\n"
            "f.IsModified = False: f.Close\n"),
        "");
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0], "3 0 255 255 50 50 | 0 50");
}

// The tiles to skip a macro sets stay the view's: the tiled display shown again after another
// display mode skips as many planes, as after a choice in the panel's "slices to skip" list.
TEST_F(ScriptObjects, TheTilesToSkipAMacroSetsOutlastAChangeOfDisplayMode)
{
    int sizes[6] = {8, 1, 16, 12, 7, 1};
    CLumwiseDoc* planes =
        IdsDocCreateDocument("planes", ptByte, 6, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
    ASSERT_NE(planes, nullptr);
    ASSERT_TRUE(qz::prog::Activate(planes));
    CLumwiseView* tiled = ViewOf(planes);
    ASSERT_NE(tiled, nullptr);
    qz::prog::Choose(kTiledView);
    ASSERT_EQ(tiled->m_nPort, vpm3DTiled);
    ASSERT_EQ(Run("DataDocuments.ActiveView.TilesToSkip = 2"), "");
    qz::prog::Choose(k2DView);
    qz::prog::Choose(kTiledView);
    ASSERT_EQ(tiled->m_nPort, vpm3DTiled);
    ASSERT_EQ(Run("Debug.Print DataDocuments.ActiveView.TilesToSkip"), "");
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0], " 2 ");
    auto* port = dynamic_cast<CView4DPort*>(tiled->m_pPort);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->m_nSkip, 2);
    planes->SetModifiedFlag(FALSE);
    planes->OnCloseDocument();
}

// DataDocuments.Open of a spreadsheet fails with the words File Open shows for it.
TEST_F(ScriptObjects, OpeningAnXlsFileFailsWithTheWordsOfFileOpen)
{
    const std::string path = qz::prog::WorkFolder() + "/table.xls";
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("a\tb\n", file);
        std::fclose(file);
    }
    qz::prog::AnswerEverything answers;
    const std::string answer = Run("DataDocuments.Open \"" + path + "\"");
    EXPECT_NE(answer.find("Reading of the xls format is not supported !"), std::string::npos) << answer;
    EXPECT_TRUE(answers.boxes.empty()) << answers.boxes.front();
    std::remove(path.c_str());
}

// Spots.WaitForCompletion waits with its modal dialog while the spots are measured: Cancel clicked
// on it ends the wait with the words that say so, and the dialog ends by itself once the worker is
// done.
TEST_F(ScriptObjects, WaitForCompletionWaitsWithItsDialogWhichTheUserMayCancel)
{
    ASSERT_EQ(Run("Dim v\nSet v = DataDocuments.ActiveView\nv.NewSpot vkRectangle, 10, 10\n"
                  "DataDocuments.ActiveDataDocument.Spots.EnableAverage = True\n"
                  "DataDocuments.ActiveDataDocument.Spots.WaitForCompletion"),
              "");
    CRois* rois = FindRois(doc);
    ASSERT_NE(rois, nullptr);
    // The worker held back with the results invalid: the wait lasts until someone ends it.
    rois->StopThread();
    rois->SetInvalid();
    ASSERT_FALSE(rois->WaitForDone(0));
    const char* const caption = "Waiting for the spot thread to process the new data";
    int shown = 0;
    qz::prog::WhenModal(caption, [&](HWND dialog) {
        ++shown;
        const HWND cancel = ::GetDlgItem(dialog, IDCANCEL);
        ASSERT_NE(cancel, nullptr);
        RECT r{};
        ::GetClientRect(cancel, &r);
        qz::prog::Click(cancel, POINT{r.right / 2, r.bottom / 2});
    });
    const std::string cancelled = Run("DataDocuments.ActiveDataDocument.Spots.WaitForCompletion");
    EXPECT_NE(cancelled.find("The WaitForCompletion method was cancelled by the user"), std::string::npos)
        << cancelled;
    EXPECT_EQ(shown, 1);
    qz::prog::WhenModal(caption, [&](HWND) {
        ++shown;
        rois->StartThread();
    });
    EXPECT_EQ(Run("DataDocuments.ActiveDataDocument.Spots.WaitForCompletion"), "");
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(rois->WaitForDone(0));
    view->m_multiSelect.DeleteAllAnnotations(false);
}

// A macro writes pixels into an image it opened from a file: the pixels read back as written, the
// document is modified, and the file keeps its bytes until the document is saved.
TEST_F(ScriptObjects, AMacroWritesPixelsIntoAnImageOpenedFromItsFile)
{
    namespace fs = std::filesystem;
    // The sample's header and data, copied.
    fs::path header(qz::prog::SamplePath()), data(qz::prog::SamplePath());
    header.replace_extension(".ics");
    data.replace_extension(".ids");
    const fs::path copy = fs::path(qz::prog::WorkFolder()) / "written into.ics";
    fs::path copyData = copy;
    copyData.replace_extension(".ids");
    fs::copy_file(header, copy, fs::copy_options::overwrite_existing);
    fs::copy_file(data, copyData, fs::copy_options::overwrite_existing);
    const auto bytes = [](const fs::path& path) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        std::string text;
        if (!file)
            return text;
        char buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            text.append(buffer, n);
        std::fclose(file);
        return text;
    };
    const std::string before = bytes(copyData);
    qz::prog::AnswerEverything answers;
    ASSERT_EQ(Run("DataDocuments.Open \"" + copy.string() + "\""), "");
    CLumwiseDoc* opened = nullptr;
    for (CDocument* open : qz::prog::OpenDocuments())
        if (open->GetPathName() == copy.string().c_str())
            opened = dynamic_cast<CLumwiseDoc*>(open);
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->IsReadOnly()) << "the file's data are the store, mapped";
    ASSERT_EQ(Run("Dim d\nSet d = DataDocuments.Open(\"" + copy.string() +
                  "\")\n"
                  "d.Data(Array(1, 1, 1)).Value = 7\n"
                  "d.Data(Array(0, 2, 1)).Value = 9\n"
                  "Debug.Print d.Data(Array(1, 1, 1)).Value & \" \" & d.Data(Array(1, 2, 1)).Value & \" \" & "
                  "d.Data(Array(2, 2, 1)).Value & \" \" & d.IsModified\n"
                  "d.IsModified = False: d.Close\n"),
              "");
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0], "7 9 9 True");
    EXPECT_TRUE(answers.boxes.empty()) << answers.boxes.front();
    EXPECT_EQ(bytes(copyData), before) << "the file was written without a save";
    fs::remove(copy);
    fs::remove(copyData);
}
