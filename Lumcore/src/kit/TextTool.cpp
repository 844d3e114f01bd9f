// The text bar: a read-only edit in a 24-point font on a dialog bar of the main frame.

#include "TextTool.h"

#include "../../res/resource.h"
#include "LumcoreModule.h"

#include "mfc/CWinApp.h"
#include "mfc/afxdd_.h"
#include "win32/muldiv.h"

CTextTool::CTextTool() = default;

CTextTool::~CTextTool()
{
    m_font.DeleteObject();
}

int CTextTool::Create(const char* name, int docked)
{
    // The bar selects its module for the template; the caller's stays current afterwards.
    HINSTANCE module = AfxGetResourceHandle();
    const BOOL made = CLwDialogBar::Create(name, lw::LumcoreModule(), IDD_TEXT_TOOL, docked);
    AfxSetResourceHandle(module);
    if (made)
        ModifyStyle(WS_DLGFRAME, 0);
    return made;
}

void CTextTool::SetText(const char* text)
{
    if (!m_edit.m_hWnd)
        return;
    m_edit.SetWindowText(text ? text : "");
    m_edit.SetSel(0, 0); // a display: nothing selected
}

void CTextTool::DoDataExchange(CDataExchange* pDX)
{
    CLwDialogBar::DoDataExchange(pDX);
    const bool first = m_edit.m_hWnd == nullptr;
    DDX_Control(pDX, IDC_TEXT_TOOL_EDIT, m_edit);
    if (!first || !m_edit.m_hWnd)
        return;
    if (!m_font.GetSafeHandle()) {
        int dpi = 96;
        if (CWnd* main = AfxGetMainWnd())
            if (CDC* dc = main->GetDC()) {
                dpi = dc->GetDeviceCaps(LOGPIXELSY);
                main->ReleaseDC(dc);
            }
        m_font.CreateFont(-MulDiv(24, dpi, 72), 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE, 0, OUT_TT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, "MS Sans Serif");
    }
    m_edit.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_font.GetSafeHandle()), TRUE);
}
