// Document templates: new documents in MDI children with their views, titles, routing of commands
// to the view and the document, closing everything.

#include "FrameTestUtil.h"
#include "UiTestUtil.h"

#include "mfc/CDocTemplate.h"
#include "mfc/CDocument.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CView.h"
#include "mfc/afxwin.h"
#include "mfc/qt_bridge.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

using namespace lw::test::frames;

namespace
{

// Drives a CWinApp, an MDI main window and a CMultiDocTemplate together through the commands a
// user would give: new, new window, close. The template creates CImageDoc and CImageView from
// their runtime classes, and each class counts in a global the menu command its message map
// handles. The tests set m_pMainWnd before the first document is made, and at the end close the
// documents, clear that pointer and destroy the main window, in that order.
int g_viewCommands = 0;
// Like the view's counter it is not reset between tests, so a further test that sends these
// commands has to compare with the value it found.
int g_docCommands = 0;

class CImageDoc : public CDocument
{
    // The template is given only the runtime class, so the class must be creatable by name without
    // arguments.
    DECLARE_DYNCREATE(CImageDoc)
  public:
    afx_msg void OnZoom() { ++g_docCommands; }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CImageDoc, CDocument)
BEGIN_MESSAGE_MAP(CImageDoc, CDocument)
ON_COMMAND(ID_VIEW_ZOOM_IN, &CImageDoc::OnZoom)
END_MESSAGE_MAP()

class CImageView : public CView
{
    DECLARE_DYNCREATE(CImageView)
  public:
    // CView leaves OnDraw pure virtual; without this override the template could not create the
    // view.
    void OnDraw(CDC*) override {}
    afx_msg void OnGrid() { ++g_viewCommands; }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CImageView, CView)
BEGIN_MESSAGE_MAP(CImageView, CView)
ON_COMMAND(ID_VIEW_GRID, &CImageView::OnGrid)
END_MESSAGE_MAP()

} // namespace

namespace
{

// A visible MDI main window with the image template added to the application.
CMultiDocTemplate* ImageWorkbench(CWinApp& app, CMDIFrameWnd*& main)
{
    TestResources();
    // On the heap because a frame window deletes itself once its window is destroyed; callers end
    // with DestroyWindow, not delete.
    main = new CMDIFrameWnd;
    EXPECT_TRUE(main->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE | WS_VISIBLE));
    app.m_pMainWnd = main;
    auto* tmpl = new CMultiDocTemplate(IDR_CHILD, RUNTIME_CLASS(CImageDoc), RUNTIME_CLASS(CMDIChildWnd),
                                       RUNTIME_CLASS(CImageView));
    // The application owns the template from here on, so no test deletes it.
    app.AddDocTemplate(tmpl);
    return tmpl;
}

} // namespace

TEST(FrameDocuments, AnMdiTemplateMakesDocumentsWithFramesAndViews)
{
    CWinApp app("QzFrameDocs");
    CMDIFrameWnd* main = nullptr;
    CMultiDocTemplate* tmpl = ImageWorkbench(app, main);
    CString name;
    EXPECT_TRUE(tmpl->GetDocString(name, CDocTemplate::docName));
    EXPECT_EQ(name, "Image");
    ASSERT_NE(tmpl->m_hMenuShared, nullptr);

    // With a single template registered, OnFileNew has no choice to offer and creates the document
    // directly.
    app.OnFileNew();
    app.OnFileNew();
    POSITION pos = tmpl->GetFirstDocPosition();
    ASSERT_NE(pos, nullptr);
    CDocument* first = tmpl->GetNextDoc(pos);
    ASSERT_NE(pos, nullptr);
    // GetNextDoc returns the document at pos and then advances it: after Image1 pos still points
    // to Image2, after Image2 it is null.
    CDocument* second = tmpl->GetNextDoc(pos);
    EXPECT_EQ(pos, nullptr);
    EXPECT_EQ(first->GetTitle(), "Image1");
    EXPECT_EQ(second->GetTitle(), "Image2");
    EXPECT_EQ(first->GetDocTemplate(), tmpl);

    CMDIChildWnd* active = main->MDIGetActive();
    ASSERT_NE(active, nullptr);
    CView* view = active->GetActiveView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetDocument(), second);
    EXPECT_EQ(main->GetActiveDocument(), second);
    CString title;
    active->GetWindowText(title);
    EXPECT_EQ(title, "Image2");
    main->GetWindowText(title);
    EXPECT_EQ(title, "Image2 - Workbench");
    // The frame shows the document's menu while the child is active.
    EXPECT_EQ(GetMenu(main->m_hWnd), tmpl->m_hMenuShared);

    // A menu command goes to the active child's view, then its document.
    main->SendMessage(WM_COMMAND, ID_VIEW_GRID);
    // The view's map has no entry for this command, so it passes on to the document; each counter
    // therefore ends at 1.
    main->SendMessage(WM_COMMAND, ID_VIEW_ZOOM_IN);
    EXPECT_EQ(g_viewCommands, 1);
    EXPECT_EQ(g_docCommands, 1);

    // Closing the child of an unmodified document closes the document.
    active->SendMessage(WM_CLOSE);
    // The walk above left pos null, so it has to start afresh; now one document remains and a
    // single step ends it.
    pos = tmpl->GetFirstDocPosition();
    ASSERT_NE(pos, nullptr);
    EXPECT_EQ(tmpl->GetNextDoc(pos), first);
    EXPECT_EQ(pos, nullptr);
    EXPECT_EQ(main->MDIGetActive()->GetActiveDocument(), first);

    EXPECT_TRUE(app.SaveAllModified());
    app.CloseAllDocuments(FALSE);
    EXPECT_EQ(tmpl->GetFirstDocPosition(), nullptr);
    EXPECT_EQ(main->MDIGetActive(), nullptr);
    EXPECT_EQ(GetMenu(main->m_hWnd), main->m_hMenuDefault);
    // Cleared first, since destroying a window that is still the application's main window posts a
    // quit message, and the frame's deletion would leave the pointer dangling.
    app.m_pMainWnd = nullptr;
    main->DestroyWindow();
}

TEST(FrameDocuments, NewWindowOpensAnotherViewOfTheActiveDocument)
{
    // Sets up by hand instead of calling ImageWorkbench, because the first command must arrive
    // before any template or document exists.
    TestResources();
    CWinApp app("QzFrameNewWindow");
    auto* main = new CMDIFrameWnd;
    ASSERT_TRUE(main->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE | WS_VISIBLE));
    app.m_pMainWnd = main;
    // Without an active document nothing opens.
    main->SendMessage(WM_COMMAND, ID_WINDOW_NEW);
    EXPECT_EQ(main->MDIGetActive(), nullptr);

    auto* tmpl = new CMultiDocTemplate(IDR_CHILD, RUNTIME_CLASS(CImageDoc), RUNTIME_CLASS(CMDIChildWnd),
                                       RUNTIME_CLASS(CImageView));
    app.AddDocTemplate(tmpl);
    app.OnFileNew();
    CMDIChildWnd* first = main->MDIGetActive();
    ASSERT_NE(first, nullptr);
    CDocument* doc = first->GetActiveDocument();
    main->SendMessage(WM_COMMAND, ID_WINDOW_NEW);
    CMDIChildWnd* second = main->MDIGetActive();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->GetActiveDocument(), doc);
    int views = 0;
    for (POSITION pos = doc->GetFirstViewPosition(); pos;) {
        doc->GetNextView(pos);
        ++views;
    }
    EXPECT_EQ(views, 2);
    POSITION pos = tmpl->GetFirstDocPosition();
    // One step reaches the end: the second window shares the document and did not create another.
    tmpl->GetNextDoc(pos);
    EXPECT_EQ(pos, nullptr);

    app.CloseAllDocuments(FALSE);
    EXPECT_EQ(main->MDIGetActive(), nullptr);
    app.m_pMainWnd = nullptr;
    main->DestroyWindow();
}

// A press in a view takes the keyboard focus to it, also in the active window and from a control
// elsewhere in it.
TEST(FrameDocuments, APressInAViewGivesItTheFocus)
{
    CWinApp app("QzFrameDocs");
    CMDIFrameWnd* main = nullptr;
    ImageWorkbench(app, main);
    main->MoveWindow(0, 0, 640, 480);
    app.OnFileNew();
    CView* view = main->MDIGetActive()->GetActiveView();
    ASSERT_NE(view, nullptr);
    CWnd other;
    ASSERT_TRUE(
        other.Create("Button", "other", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(0, 0, 60, 20), main, 9));
    ::SetActiveWindow(main->m_hWnd);
    other.SetFocus();
    // Makes sure the focus really is elsewhere, so that the check after the press can only pass if
    // the press moved it.
    ASSERT_EQ(::GetFocus(), other.m_hWnd);
    QWidget* widget = lw::WidgetOfWindow(view->m_hWnd);
    ASSERT_NE(widget, nullptr);
    const QPoint at(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers the press before it returns, so the focus can be checked without pumping
    // messages.
    QCoreApplication::sendEvent(widget, &press);
    EXPECT_EQ(::GetFocus(), view->m_hWnd);
    app.CloseAllDocuments(FALSE);
    other.DestroyWindow();
    app.m_pMainWnd = nullptr;
    main->DestroyWindow();
}
