#pragma once
// CDlgFileNew, "New DataDocument": the File New dialog. It proposes a free name ("DataDocument 1",
// "DataDocument 2" ...) and the active document's type, sizes, labels and units (or built-in
// defaults), lets the user change them, and refuses a name an open document already has. After
// IDOK the members hold what the document makes its storage from.
//
// THREAD-SAFETY: GUI thread only.

#include "LumcoreExport.h"

#include "SizedDialog.h"
#include "mfc/afxwin.h"

class LUMCORE_API CDlgFileNew : public CSizedDialog
{
  public:
    explicit CDlgFileNew(CWnd* parent = nullptr);

    // The list text of a pixel type code 1..10 (its position plus one), else null.
    static const char* TypeText(int code);
    // The bits the dialog proposes for a code, and whether the user may change them.
    static int ProposedBits(int code);
    static bool BitsEditable(int code);
    // "<document-type name> n" with the smallest n that no open document has.
    static CString ProposeName();

    CComboBox m_typeList;
    // Per dimension entry: 0 bits, 1 channels, 2 to 5 the axes.
    CString m_strLabel[6];
    int m_aSize[6] = {};
    CString m_strUnit[6];
    CString m_strName;
    int m_nPixelType = 2;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnSelEndOkDataType();
    // The bits field, its spin range and whether it may be edited, for the current type.
    void ApplyBitsRule(bool showProposal);
    DECLARE_MESSAGE_MAP()
};
