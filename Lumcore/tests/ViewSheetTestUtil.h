#pragma once
// The view tests' main frame with the shared bars and sheet, into which image views open.

#include "ViewTestUtil.h"

#include "ViewProps.h"

#include "mfc/CWinApp.h"
#include "mfc/afxext.h"
#include "win32/appprofile.h"

#include <memory>

namespace lw::test
{

struct ProfileName {
    ProfileName()
    {
        if (lw::TheAppProfile().AppName().empty())
            lw::TheAppProfile().SetAppName("ViewTests");
    }
};
inline ProfileName g_profileName;

// A main frame with the shared bars and any number of image views.
struct Workbench {
    std::unique_ptr<CWinApp> app;
    CMDIFrameWnd* main = nullptr;
    HWND window = nullptr;

    Workbench()
    {
        if (!AfxGetApp())
            app = std::make_unique<CWinApp>("QzViewSheet");
        main = new CMDIFrameWnd;
        main->Create(nullptr, "Workbench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 1400, 1000));
        main->EnableDocking(CBRS_ALIGN_ANY);
        AfxGetApp()->m_pMainWnd = main;
        window = main->m_hWnd;
        CLumwiseView::Init();
    }
    ~Workbench()
    {
        AfxGetApp()->m_pMainWnd = nullptr;
        // A test may have destroyed the frame (which deletes itself) already.
        if (::IsWindow(window))
            main->DestroyWindow();
    }
    CLumwiseView* Open(CLumwiseDoc* doc, CMDIChildWnd** frameOut = nullptr)
    {
        CCreateContext context;
        context.m_pNewViewClass = RUNTIME_CLASS(CLumwiseView);
        context.m_pCurrentDoc = doc;
        auto* child = new CMDIChildWnd;
        child->Create(nullptr, "image", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 250),
                      main, &context);
        auto* view = dynamic_cast<CLumwiseView*>(child->GetDlgItem(AFX_IDW_PANE_FIRST));
        if (view)
            child->InitialUpdateFrame(doc, TRUE);
        if (frameOut)
            *frameOut = child;
        return view;
    }
    CViewProps* Sheet() const { return CLumwiseView::m_pSheet; }
};

} // namespace lw::test
