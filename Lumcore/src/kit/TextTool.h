#pragma once
// CTextTool: a dialog bar on the main frame that shows a read-only text in a large font (one
// multi-line edit filling the bar, template 211). The owner creates it once, writes the text into
// its edit and shows or hides it; the window then lives as long as the main frame.
//
// THREAD-SAFETY: GUI thread only.

#include "LumcoreExport.h"

#include "LwControlBar.h"

#include "gdi/CGdiObject.h"
#include "mfc/afxctrls.h"

class LUMCORE_API CTextTool : public CLwDialogBar
{
  public:
    CTextTool();
    ~CTextTool() override;

    // The bar named `name` on the main frame, docked (else floating), hidden; FALSE without a
    // main frame.
    int Create(const char* name, int docked);
    using CLwDialogBar::Create;

    CEdit& Edit() { return m_edit; }
    // The text shown, as the owner writes it.
    void SetText(const char* text);

  protected:
    void DoDataExchange(CDataExchange* pDX) override;

    CEdit m_edit;
    CFont m_font;
};
