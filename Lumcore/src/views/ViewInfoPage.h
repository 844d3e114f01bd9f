#pragma once
// The document's "Info" page (CViewInfo), first page of the shared sheet while a view of the
// document is active, and the "Layout" page (CViewOptions) of the program's options: font sizes
// and the size of the tool-bar buttons, kept in the profile section "View".
//
// THREAD-SAFETY: GUI thread only.

#include "LumcoreExport.h"

#include "LogScrollEdit.h"
#include "VkPropPage.h"
#include "mfc/afxcmn.h"
#include "mfc/afxctrls.h"

class CLumwiseDoc;

// The name the Info page shows for a pixel type 0 to 10; "custom" for any other value.
LUMCORE_API const char* DataTypeName(int pixelType);

class LUMCORE_API CViewInfo : public CLwPropPage
{
    DECLARE_DYNCREATE(CViewInfo)
  public:
    CViewInfo();
    explicit CViewInfo(CLumwiseDoc* document);

    // Refreshes the fields from the document; a hidden page only when forced.
    void Update(BOOL force);

    CListCtrl m_axes;
    CLumwiseDoc* m_pDoc = nullptr;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnDescriptions();
    DECLARE_MESSAGE_MAP()
};

class LUMCORE_API CViewOptions : public CLwPropPage
{
    DECLARE_DYNCREATE(CViewOptions)
  public:
    CViewOptions();

    CButton m_iconOnly;
    CButton m_iconText;
    CLogScrollEdit m_buttonWidth;
    CLogScrollEdit m_infoFont;
    CLogScrollEdit m_dialogFont;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnIconText();
    afx_msg void OnIconOnly();
    DECLARE_MESSAGE_MAP()
};
