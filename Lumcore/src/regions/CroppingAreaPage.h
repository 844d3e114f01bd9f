#pragma once
// CRoiPage, the "Cropping Area" page of one cropping area: the names of the source and the cropped
// document, the box as start and size per axis 1 to 5 in whole indices (shown from 1), and the
// switches of the trackers and of the cropped document's views.
//
// THREAD-SAFETY: GUI thread only.

#include "LumcoreExport.h"
#include "VkPropPage.h"

class CRoi;

class LUMCORE_API CRoiPage : public CLwPropPage
{
    DECLARE_DYNCREATE(CRoiPage)
  public:
    CRoiPage();
    explicit CRoiPage(CRoi* roi);
    ~CRoiPage() override;

    // The controls from the cropping area.
    void UpdateControls();
    void ShowInputName();
    // The typed start or size of axis i (1 to 5).
    void ApplyStart(int axis, const char* text);
    void ApplySize(int axis, const char* text);
    void ApplyOutputName(const char* text);
    // One click on the x or y size arrows: the size steps by 16, rounded down to a multiple of 16.
    void StepSize(int axis, int steps);
    void OnBoundingBoxVisible();
    void OnDocumentViewVisible();

    static const int kStartIds[5];
    static const int kSizeIds[5];

    CRoi* m_pRoi = nullptr;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void PostNcDestroy() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    afx_msg void OnVScroll(UINT code, UINT position, CScrollBar* bar);
    DECLARE_MESSAGE_MAP()

  private:
    bool HasBothDocuments() const;
};
