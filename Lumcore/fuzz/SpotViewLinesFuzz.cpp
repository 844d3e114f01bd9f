// Fuzz target of the spots' and the views' text lines: the input is the text of info lines, read
// by one document with a new view as annotations, as the view's own lines, as the document's list
// form (the views' lines with their prefix) and as the spots' lines; what the view and the
// document then write of themselves is read once more.

#include "AnnotateTool.h"
#include "InfoLine.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "PixelTypes.h"
#include "Rois.h"

#include "mfc/CFrameWnd.h"
#include "mfc/CWinApp.h"

#include "FuzzApplication.h"

#include <QApplication>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{

// Longer texts only make the runs slower; every line is read alone.
constexpr size_t kMaxInput = 1 << 16;

std::string g_folder;
CLumwiseDoc* g_doc = nullptr;
CMDIFrameWnd* g_main = nullptr;
CLumwiseView* g_view = nullptr;

// A frame and a view of the document for each input, ended with it: what one input's lines left
// in a view (its annotations) is not read again with the next, and no window outlives the run
// (a window ended at exit would meet the thread's state already gone).
void OpenView()
{
    g_main = new CMDIFrameWnd;
    g_main->Create(nullptr, "Workbench", WS_OVERLAPPEDWINDOW, CRect(0, 0, 800, 600));
    CCreateContext context;
    context.m_pNewViewClass = RUNTIME_CLASS(CLumwiseView);
    context.m_pCurrentDoc = g_doc;
    auto* child = new CMDIChildWnd;
    child->Create(nullptr, "image", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300),
                  g_main, &context);
    g_view = dynamic_cast<CLumwiseView*>(child->GetDlgItem(AFX_IDW_PANE_FIRST));
    if (!g_view)
        std::abort();
    child->InitialUpdateFrame(g_doc, TRUE);
}

void CloseView()
{
    if (g_main && ::IsWindow(g_main->m_hWnd))
        g_main->DestroyWindow();
    g_main = nullptr;
    g_view = nullptr;
    QCoreApplication::processEvents();
}

void Open()
{
    static CWinApp app("SpotViewFuzz");
    g_doc = new CLumwiseDoc;
    g_doc->m_bAutoDelete = FALSE;
    int sizes[6] = {8, 2, 40, 30, 3, 2};
    if (!g_doc->Resize(ptWord, 6, sizes, nullptr, 0, nullptr, 0))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    g_folder = lw::test::StartDocumentRun(*argv, "linesfuzz");
    Open();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    // The lines come as C strings: the text ends at its first NUL.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const CString lines(text.c_str());
    // Each run starts without spots and with a view of its own.
    if (CRois* rois = FindRois(g_doc))
        rois->SyncRois(nullptr, "");
    OpenView();
    CAnnotateTool::SetAnnotationsInfo(g_view, "", lines);
    g_view->SetInfo(lines, "", nullptr);
    g_doc->SetInfo(lines, "", CLongTime(lw::kInfoReadList), 1);
    if (CRois* rois = FindRois(g_doc))
        rois->SyncRois(nullptr, lines);

    CString viewLines, docLines;
    g_view->GetInfo(viewLines, "", -1, 0);
    g_doc->GetInfo(docLines, "", lw::kInfoMetaData | lw::kInfoViews | lw::kInfoSpots);
    g_view->SetInfo(viewLines, "", nullptr);
    g_doc->SetInfo(docLines, "", CLongTime(lw::kInfoReadList), 1);
    CloseView();
    return 0;
}
