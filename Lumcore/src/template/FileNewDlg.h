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

class CLumwiseDoc;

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

    // While it lives, the dialogs propose from this document instead of the active one: a tool
    // that makes a new document for its source (the point operation's "New") names the source,
    // since the document being made is active by then. Nests; null changes nothing.
    class LUMCORE_API ProposeFrom
    {
      public:
        explicit ProposeFrom(CLumwiseDoc* doc);
        ~ProposeFrom();
        ProposeFrom(const ProposeFrom&) = delete;
        ProposeFrom& operator=(const ProposeFrom&) = delete;

      private:
        CLumwiseDoc* m_pOld;
    };
    // The document the dialog proposes from: the one named by ProposeFrom, else the image of the
    // main window's active frame, else the active document, each when it has data (the document
    // being made has none yet), else none.
    static CLumwiseDoc* ProposalDocument();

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
