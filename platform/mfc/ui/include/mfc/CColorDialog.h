#pragma once
// CColorDialog, the framework's colour dialog over ChooseColorA (mfc/commdlg.h): DoModal answers
// IDOK with the chosen colour in GetColor, else IDCANCEL. The 16 custom colours are shared by every
// colour dialog of the process (m_cc.lpCustColors points to them unless the caller changes it).
//
// THREAD-SAFETY: GUI thread only.

#include "mfc/commdlg.h"
#include "mfc/ui_export.h"

class CWnd;

class QZMFCUI_API CColorDialog
{
  public:
    explicit CColorDialog(COLORREF clrInit = 0, DWORD dwFlags = 0, CWnd* pParentWnd = nullptr);
    virtual ~CColorDialog() = default;

    virtual INT_PTR DoModal();
    COLORREF GetColor() const { return m_cc.rgbResult; }
    static COLORREF* GetSavedCustomColors();

    CHOOSECOLORA m_cc;
};
