#pragma once
// CBufRefCombo, a combo box in which a tool page picks one of the open image documents, or types a
// number in place of one. A change goes to the parent as WM_COMMAND (control id, code 0).

#include "LumcoreExport.h"
#include "mfc/afxctrls.h"

class CDataExchange;
class CLumwiseDoc;

class LUMCORE_API CBufRefCombo : public CComboBox
{
  public:
    CBufRefCombo();

    // Sets the document and shows it when the control exists.
    void SetDoc(CLumwiseDoc* doc);
    CLumwiseDoc* GetDoc() const { return m_pDoc; }
    // The number shown when no document is chosen, and whether it was typed with a ".".
    double GetNumber() const { return m_dNumber; }
    BOOL HasDecimalPoint() const { return m_bDecimalPoint; }
    // Empties the list and shows the document (added when missing) or the number.
    void Refresh();

    double m_dNumber;
    BOOL m_bDecimalPoint;
    CLumwiseDoc* m_pDoc;
    HWND m_hEdit;

  protected:
    // Fills the list with the titles of the open image documents and selects the current one.
    afx_msg void OnDropDown();
    afx_msg void OnKillFocus();
    afx_msg void OnSelEndOk();
    afx_msg void OnEditUpdate();
    void Commit();

    DECLARE_MESSAGE_MAP()
};

// Binds the control; at the first binding its edit accepts Enter (which then commits); loading the
// dialog shows the current document or number.
LUMCORE_API void DDX_BufRefCombo(CDataExchange* pDX, int nIDC, CBufRefCombo& combo);
