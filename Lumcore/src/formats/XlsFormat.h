#pragma once
// Worksheets: the pixel values of a document's first plane as an Excel 2.1 worksheet (BIFF2
// records) with the axis titles and values around the numbers. Write-only. Files go through the
// platform's safe save.
//
// THREAD-SAFETY: GUI thread; the pixels are read under the document's shared buffer lock.

#include "LumcoreExport.h"
#include "SaveFormat.h"
#include "VkPropPage.h"

#include "mfc/afxctrls.h"

#include <string>
#include <vector>

// The page "Excel Options" (dialog 207): "store data rows in columns" ("Xls"/"Vertical").
class LUMCORE_API CXlsOptions : public CLwPropPage, public CSaveOptions
{
  public:
    // layout -1 reads the profile.
    CXlsOptions(CSaveFormat* format, CLumwiseDoc* doc, int layout = -1);
    BOOL OnSave(const char* path) override;
    CSaveOptions* Clone(CLumwiseDoc* doc) override;
    // "vertical layout" or "horizontal layout".
    CString GetInfo() override;

    BOOL OnApply() override;
    void OnReset() override;
    BOOL GetVertical() const;
    void SetVertical(BOOL vertical);

    CButton m_btnVertical;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnVertical();
    DECLARE_MESSAGE_MAP()

  private:
    BOOL m_bVertical = FALSE;
    BOOL m_bAppliedVertical = FALSE;
};

class LUMCORE_API CSaveXlsFormat : public CSaveFormat
{
  public:
    CSaveXlsFormat();
    CSaveOptions* CreateOptions(CLumwiseDoc* doc) override;
    // The format cannot be opened: FALSE, without a message.
    BOOL ReadDocument(CLumwiseDoc* doc, const char* path) override;
};

namespace lw
{

// The worksheet's bytes for the document's first plane in the layout; empty with the message when
// the document does not fit (the caller asks about switching the layout first).
LUMCORE_API std::vector<BYTE> BuildWorksheet(CLumwiseDoc* doc, bool vertical, std::string& error);

} // namespace lw
