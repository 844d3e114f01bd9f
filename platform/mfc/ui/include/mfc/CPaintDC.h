#pragma once
// The window DCs: CPaintDC (BeginPaint/EndPaint inside WM_PAINT), CClientDC (GetDC) and CWindowDC
// (GetWindowDC). Each throws CResourceException when the window gives no DC.

#include "gdi/CDC.h"
#include "mfc/CWnd.h"
#include "mfc/ui_export.h"

class QZMFCUI_API CPaintDC : public CDC
{
    DECLARE_DYNAMIC(CPaintDC)
  public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;

    PAINTSTRUCT m_ps;

  protected:
    HWND m_hWnd;
};

class QZMFCUI_API CClientDC : public CDC
{
    DECLARE_DYNAMIC(CClientDC)
  public:
    // A null window is the screen.
    explicit CClientDC(CWnd* pWnd);
    ~CClientDC() override;

  protected:
    HWND m_hWnd;
};

class QZMFCUI_API CWindowDC : public CDC
{
    DECLARE_DYNAMIC(CWindowDC)
  public:
    explicit CWindowDC(CWnd* pWnd);
    ~CWindowDC() override;

  protected:
    HWND m_hWnd;
};
