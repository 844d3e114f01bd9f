// The document's pieces that need the window layer: the splash while a data file is released,
// the combo box of documents and the services on the views' frames.

#include "DocTestUtil.h"

#include "TempDir.h"
#include "mfc/qt_bridge.h"
#include <QWidget>

#include "BufRefCombo.h"
#include "VkSplash.h"

#include "mfc/CDocTemplate.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CWinApp.h"
#include "mfc/afxdd_.h"
#include "mfc/winuser.h"

#include <algorithm>
#include <clocale>
#include <cstdio>

using lw::test::Boxes;
using lw::test::CQuietView;
using lw::test::DocPtr;
using lw::test::MakeDoc;

namespace
{

// Records the calls it gets in order, so that a test can tell whether the kept settings came
// before the initial update. The template creates it from its runtime class, hence the
// dynamic-creation macros.
class CFrameProbeView : public CQuietView
{
    DECLARE_DYNCREATE(CFrameProbeView)
  public:
    std::vector<std::string> log;
    void CheckColorMode() override { log.push_back("check"); }
    void SetInfo(const char* info, const char* prefix) override
    {
        log.push_back(std::string("info ") + prefix + "|" + info);
    }
    void OnInitialUpdate() override
    {
        log.push_back("update");
        // Names CView directly, so an override in CQuietView would not run.
        CView::OnInitialUpdate();
    }
};
IMPLEMENT_DYNCREATE(CFrameProbeView, CQuietView)

// A top-level page that keeps the WM_COMMAND notifications with code 0 of its controls.
class CPageWnd : public CWnd
{
  public:
    // Control ids in order of arrival, one entry per notification; a repeated id means a repeated
    // notification.
    std::vector<UINT> changes;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // A menu command also has code 0 but no window in lParam. The combo box's own codes, such
        // as CBN_DROPDOWN, are not 0 and so are not recorded.
        if (message == WM_COMMAND && HIWORD(wParam) == 0 && lParam)
            changes.push_back(LOWORD(wParam));
        // Every message still goes on to the base class, recorded or not, so the combo box gets
        // its notifications reflected as usual.
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Replaces the whole text as a user would: everything is selected first, so the first character
// overwrites the old content. A "\r" in the text acts as the Enter key.
void TypeInto(HWND edit, const char* text)
{
    ::SendMessageA(edit, EM_SETSEL, 0, -1);
    // The cast keeps a byte above 127 from being sign-extended into a huge character code.
    for (const char* c = text; *c; ++c)
        ::SendMessageA(edit, WM_CHAR, static_cast<unsigned char>(*c), 0);
}

CString TextOf(HWND hwnd)
{
    char text[256] = {};
    ::GetWindowTextA(hwnd, text, sizeof text);
    return text;
}

// The window's rectangle in the client coordinates of parent. A null source window means screen
// coordinates, and the 2 stands for the two corners, since a RECT is laid out as two points.
CRect RectIn(CWnd* wnd, HWND parent)
{
    CRect rect;
    wnd->GetWindowRect(&rect);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<LPPOINT>(&rect), 2);
    return rect;
}

TEST(LumwiseDocSplash, ReleasingADataFileSaysSoOnTheSplash)
{
    lw::test::TempDir dir;
    ASSERT_EQ(CLumwiseDoc::put_TmpDir(dir.path().c_str()), S_OK);
    const std::string logPath = dir.file("splash.log");
    FILE* log = std::fopen(logPath.c_str(), "w");
    ASSERT_NE(log, nullptr);
    // The splash's file is a static member shared by the whole process, so the old value is kept
    // and put back.
    FILE* before = CSplash::m_pFile;
    CSplash::m_pFile = log;
    CString name;
    {
        DocPtr doc = MakeDoc(ptByte, {8, 1, 8, 8});
        ASSERT_TRUE(doc);
        ASSERT_FALSE(doc->m_strDataFile.IsEmpty());
        // Taken while the document exists. The name starts after the last slash; without one,
        // ReverseFind gives -1 and Mid(0) keeps the whole string.
        name = doc->m_strDataFile.Mid(doc->m_strDataFile.ReverseFind('/') + 1);
    }
    {
        // A document without a store says nothing.
        CLumwiseDoc empty;
        // A document on the stack must not delete itself.
        empty.m_bAutoDelete = FALSE;
    }
    // Put back before the file is closed, so the splash does not keep a closed file. Closing then
    // flushes the text that is read below.
    CSplash::m_pFile = before;
    std::fclose(log);
    // The comparison is with the whole file, which also proves that the document without a store
    // wrote nothing.
    EXPECT_EQ(lw::test::ReadFile(logPath),
              std::string("Deleting file ") + static_cast<LPCTSTR>(name) + "\n\n");
}

TEST(BufRefCombo, PicksADocumentOrANumberAndTellsTheParent)
{
    CWinApp app("QzDocCombo");
    // Not deleted here: in MFC the application owns a template once it has been added.
    auto* tmpl = new CMultiDocTemplate(0, RUNTIME_CLASS(CLumwiseDoc), RUNTIME_CLASS(CMDIChildWnd),
                                       RUNTIME_CLASS(CFrameProbeView));
    app.AddDocTemplate(tmpl);
    DocPtr a = MakeDoc(ptByte, {8, 1, 4, 4});
    DocPtr b = MakeDoc(ptByte, {8, 1, 4, 4});
    ASSERT_TRUE(a && b);
    a->SetTitle("cells");
    b->SetTitle("nuclei");
    // The order matters: the list follows it, so the second document is entry 1 below.
    tmpl->AddDocument(a.get());
    tmpl->AddDocument(b.get());

    CPageWnd page;
    ASSERT_TRUE(page.CreateEx(0, AfxRegisterWndClass(0), "page", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                              nullptr, nullptr));
    // A bare window with id 40; the combo object is attached to it only by the data exchange
    // below.
    HWND hwnd =
        ::CreateWindowExA(0, "ComboBox", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN | CBS_AUTOHSCROLL, 10, 10,
                          200, 150, page.m_hWnd, reinterpret_cast<HMENU>(40), nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    CBufRefCombo combo;
    // Set before there is a window. The title shows up once the exchange has attached the control.
    combo.SetDoc(a.get());
    // FALSE is the direction from the variables to the controls.
    CDataExchange load(&page, FALSE);
    DDX_BufRefCombo(&load, 40, combo);
    ASSERT_EQ(combo.m_hWnd, hwnd);
    ASSERT_NE(combo.m_hEdit, nullptr);
    EXPECT_EQ(TextOf(hwnd), "cells");
    // Only the current document is listed at first; the full list is built when the box drops
    // down.
    EXPECT_EQ(combo.GetCount(), 1);

    // The list holds every open image document, the current one selected.
    page.SendMessage(WM_COMMAND, MAKEWPARAM(40, CBN_DROPDOWN), reinterpret_cast<LPARAM>(hwnd));
    ASSERT_EQ(combo.GetCount(), 2);
    EXPECT_EQ(combo.GetItemDataPtr(combo.GetCurSel()), a.get());
    // Setting the selection from code sends no notification, so the test sends CBN_SELENDOK
    // itself.
    combo.SetCurSel(1);
    page.SendMessage(WM_COMMAND, MAKEWPARAM(40, CBN_SELENDOK), reinterpret_cast<LPARAM>(hwnd));
    EXPECT_EQ(combo.GetDoc(), b.get());
    // One entry: the combo box tells its parent of the new choice with a notification of code 0.
    EXPECT_EQ(page.changes, std::vector<UINT>{40});

    // A typed number and Enter drop the document; the same number again changes nothing.
    page.changes.clear();
    TypeInto(combo.m_hEdit, "2.5\r");
    EXPECT_EQ(combo.GetDoc(), nullptr);
    EXPECT_EQ(combo.GetNumber(), 2.5);
    // Whether the number was typed with a decimal point is kept beside its value.
    EXPECT_TRUE(combo.HasDecimalPoint());
    EXPECT_EQ(TextOf(hwnd), "2.5");
    EXPECT_EQ(page.changes, std::vector<UINT>{40});
    // Enter is pressed again, but the value is equal, so no second notification is added.
    TypeInto(combo.m_hEdit, "2.5\r");
    EXPECT_EQ(page.changes, std::vector<UINT>{40});

    // Text that is no number changes nothing; leaving the field commits a whole number.
    ::SetFocus(combo.m_hEdit);
    TypeInto(combo.m_hEdit, "abc");
    ::SetFocus(page.m_hWnd);
    // Losing the focus tries to commit "abc"; it does not parse, and 2.5 stays.
    EXPECT_EQ(combo.GetNumber(), 2.5);
    ::SetFocus(combo.m_hEdit);
    TypeInto(combo.m_hEdit, "3");
    ::SetFocus(page.m_hWnd);
    EXPECT_EQ(combo.GetNumber(), 3.0);
    EXPECT_FALSE(combo.HasDecimalPoint());
    // The second 40 comes from the change to 3; the failed "abc" added none.
    EXPECT_EQ(page.changes, (std::vector<UINT>{40, 40}));
    // Nor does a number that is not finite: no operand of an operation.
    for (const char* text : {"nan", "inf", "-INF", "1e999"}) {
        SCOPED_TRACE(text);
        ::SetFocus(combo.m_hEdit);
        // "1e999" looks like a plain number but is too large for a double and becomes infinite.
        TypeInto(combo.m_hEdit, text);
        ::SetFocus(page.m_hWnd);
        EXPECT_EQ(combo.GetNumber(), 3.0);
        EXPECT_EQ(page.changes, (std::vector<UINT>{40, 40}));
    }

    // Numbers keep "." whatever the locale says.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        ::SetFocus(combo.m_hEdit);
        // The German decimal sign is a comma, so a parser that followed the locale would stop at
        // the point and read 2. The block is skipped where that locale is not installed.
        TypeInto(combo.m_hEdit, "2.75");
        ::SetFocus(page.m_hWnd);
        // The locale holds for the whole process, so it is reset before the checks.
        std::setlocale(LC_NUMERIC, "C");
        EXPECT_EQ(combo.GetNumber(), 2.75);
    }

    combo.SetDoc(b.get());
    EXPECT_EQ(TextOf(hwnd), "nuclei");
    page.DestroyWindow();
    // The template has to let go of the documents first, because their DocPtrs end before the
    // application does.
    tmpl->RemoveDocument(a.get());
    tmpl->RemoveDocument(b.get());
}

TEST(LumwiseDocFrames, ShowHideAndPlaceTheFramesOfTheViews)
{
    CWinApp app("QzDocFrames");
    // Not deleted here: an MFC frame window deletes itself once its window is destroyed.
    auto* main = new CMDIFrameWnd;
    ASSERT_TRUE(main->Create(nullptr, "Workbench", WS_OVERLAPPEDWINDOW | WS_VISIBLE));
    main->SetWindowPos(nullptr, 0, 0, 900, 700, SWP_NOZORDER);
    app.m_pMainWnd = main;
    auto* tmpl = new CMultiDocTemplate(0, RUNTIME_CLASS(CLumwiseDoc), RUNTIME_CLASS(CMDIChildWnd),
                                       RUNTIME_CLASS(CFrameProbeView));
    app.AddDocTemplate(tmpl);
    DocPtr a = MakeDoc(ptByte, {8, 1, 4, 4});
    DocPtr b = MakeDoc(ptByte, {8, 1, 4, 4});
    ASSERT_TRUE(a && b);
    tmpl->AddDocument(a.get());
    tmpl->AddDocument(b.get());
    // Settings kept from a view that was hidden; the next view gets them as they stand.
    a->m_strHiddenViewInfo = "view\tzoom\t2\n";

    // The new view has the kept settings before its initial update.
    a->ShowDoc();
    b->ShowDoc();
    ASSERT_EQ(a->GetViewCount(), 1);
    auto* view = dynamic_cast<CFrameProbeView*>(a->GetFirstView());
    ASSERT_NE(view, nullptr);
    ASSERT_GE(view->log.size(), 2u);
    // Nothing stands before the bar because the prefix is empty.
    EXPECT_EQ(view->log[0], "info |view\tzoom\t2\n");
    EXPECT_EQ(view->log[1], "update");
    CFrameWnd* frameA = view->GetParentFrame();
    CFrameWnd* frameB = b->GetFirstView()->GetParentFrame();
    ASSERT_TRUE(frameA && frameB);
    EXPECT_TRUE(frameA->IsKindOf(RUNTIME_CLASS(CMDIChildWnd)));
    EXPECT_TRUE(frameA->IsWindowVisible());
    // A child frame sits in the client window of the main frame, not in the main frame itself.
    EXPECT_EQ(::GetParent(frameA->m_hWnd), main->m_hWndMDIClient);

    a->CheckColorMode();
    EXPECT_EQ(view->log.back(), "check");
    // Close greyed in the frame's window menu: its caption no longer closes it.
    a->EnableClose(MF_GRAYED);
    EXPECT_EQ(::GetMenuState(::GetSystemMenu(frameA->m_hWnd, FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED,
              MF_GRAYED);
    // Closing the widget is what a click on the caption's button does; the frame has to survive
    // it.
    lw::WidgetOfWindow(frameA->m_hWnd)->close();
    EXPECT_TRUE(::IsWindow(frameA->m_hWnd));
    a->EnableClose(MF_ENABLED);
    EXPECT_EQ(::GetMenuState(::GetSystemMenu(frameA->m_hWnd, FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED, 0u);

    // Right of it, else below it, else 20 pixels down and right.
    const HWND mdi = main->m_hWndMDIClient;
    CRect area;
    ::GetClientRect(mdi, &area);
    // The size is set once; placing the frame may change its position but not these 120 by 90
    // pixels.
    frameB->SetWindowPos(nullptr, 5, 5, 120, 90, SWP_NOZORDER);
    struct Case {
        int x, y;
        CPoint expected;
    };
    // Frame A is 200 by 150. In the first case its right edge, 200, becomes B's left. In the
    // second only 60 pixels remain beside it, yet B still goes there. In the third A touches the
    // right edge, so B goes below, at 10 + 150 = 160. In the fourth A touches both edges, and B
    // lands at A's corner plus 20 each way.
    const Case cases[] = {
        {0, 0, CPoint(200, 0)},
        {area.right - 260, 10, CPoint(area.right - 60, 10)},
        {area.right - 200, 10, CPoint(area.right - 200, 160)},
        {area.right - 200, area.bottom - 150, CPoint(area.right - 180, area.bottom - 130)},
    };
    for (const Case& c : cases) {
        frameA->SetWindowPos(nullptr, c.x, c.y, 200, 150, SWP_NOZORDER);
        a->PositionSideBySide(b.get());
        const CRect placed = RectIn(frameB, mdi);
        EXPECT_EQ(placed.TopLeft(), c.expected) << "frame at " << c.x << "," << c.y;
        EXPECT_EQ(placed.Size(), CSize(120, 90));
    }
    static_cast<CMDIChildWnd*>(frameA)->MDIMaximize();
    ASSERT_TRUE(frameA->IsZoomed());
    a->PositionSideBySide(b.get());
    // A maximised frame leaves no room beside it, so placing the other one restores it first.
    EXPECT_FALSE(frameA->IsZoomed());
    EXPECT_TRUE(frameB->IsWindowVisible());

    // Hiding keeps the document, also one that deletes itself with its last view.
    b->m_bAutoDelete = TRUE;
    b->HideDoc();
    a->HideDoc();
    EXPECT_EQ(a->GetViewCount(), 0);
    EXPECT_EQ(b->GetViewCount(), 0);
    // Hiding closes the last view, which would normally delete such a document; the flag has to
    // come out as it went in.
    EXPECT_TRUE(b->m_bAutoDelete);
    EXPECT_FALSE(a->m_bAutoDelete);
    // From here the DocPtr alone decides when the document ends.
    b->m_bAutoDelete = FALSE;
    EXPECT_EQ(main->MDIGetActive(), nullptr);

    // A document without a template cannot be shown.
    {
        Boxes boxes;
        DocPtr lone = MakeDoc(ptByte, {8, 1, 4, 4});
        ASSERT_TRUE(lone);
        lone->ShowDoc();
        EXPECT_TRUE(boxes.Saw("Failed to create view for document"));
        EXPECT_EQ(lone->GetViewCount(), 0);
    }
    tmpl->RemoveDocument(a.get());
    tmpl->RemoveDocument(b.get());
    // Cleared first, so the application is not left pointing at a frame that deletes itself.
    app.m_pMainWnd = nullptr;
    main->DestroyWindow();
}

} // namespace
