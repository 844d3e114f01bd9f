#pragma once
// CRatioPage, the page "Ratio" (template 184) of the ratio operation: the quotient of two channels
// of the active document into a float document "Ratio <n>", line by line and live while data
// arrive, with dark pixels masked and the denominator as a second channel on request. The page is
// the operation's run (CPpOpCompilation); CPpRatio::go reads its settings.
//
// THREAD-SAFETY: construction, handlers and document events on the GUI thread; the run's worker
// reads the settings (atomics) in every line.

#include "LogScrollEdit.h"
#include "LwButton.h"
#include "PpOpCompilation.h"
#include "VkPropPage.h"
#include "mfc/afxctrls.h"

#include <atomic>

class CPpOp;

class LUMCORE_API CRatioPage : public CLwPropPage, public CPpOpCompilation
{
    DECLARE_DYNCREATE(CRatioPage)
  public:
    // Dynamic creation: no operation, no document.
    CRatioPage();
    CRatioPage(CPpOp* op, UINT templateId, CLumwiseDoc* doc);
    ~CRatioPage() override;

    // Makes and binds the destination "Ratio <n>".
    void NewDstDoc();

    UINT OnMessage(void* item, UINT code, UINT_PTR wParam, LONG_PTR lParam) override;
    void OnDestroyBuf(void* item, CLumwiseDoc* doc) override;
    void OnResizeBuf(void* item, CLumwiseDoc* doc) override;

    // "Enable": starts the run continuously (making the destination), or stops it.
    afx_msg void OnCheckGo();
    afx_msg void OnButtonOnce();
    afx_msg void OnButtonCancel();

    CLwButton m_btnAddIntensity;
    CLwButton m_btnAutoBestFit;
    CLogScrollEdit m_editMaskValue;
    CLwButton m_btnMask;
    CComboBox m_cbDenominator;
    CComboBox m_cbNumerator;
    // What the step reads: 0-based channels, the mask value and the two options.
    std::atomic<int> m_nDenominator{0};
    std::atomic<int> m_nNumerator{1};
    std::atomic<double> m_dMaskValue{4};
    std::atomic<int> m_bMask{1};
    std::atomic<int> m_bAddIntensity{0};
    int m_bDeleteOnDestroy = 0;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void PostNcDestroy() override;

    afx_msg void OnCheckMask();
    afx_msg void OnMaskValue();
    afx_msg void OnCheckAutoBestFit();
    afx_msg void OnDropNumerator();
    afx_msg void OnDropDenominator();
    afx_msg void OnSelectNumerator();
    afx_msg void OnSelectDenominator();
    afx_msg LRESULT OnReload(WPARAM direction, LPARAM);
    afx_msg void OnNameChange();
    afx_msg void OnNameKillFocus();
    afx_msg void OnCheckAddIntensity();
    DECLARE_MESSAGE_MAP()

  private:
    CPpOp* m_pOperation = nullptr;
    // The channels kept within the source's count; true when one changed.
    bool LimitChannels();
    void FillChannels(CComboBox& box, int selected);
    void SelectChannel(CComboBox& box, std::atomic<int>& channel, const char* key);
    void Rename();
    // The result's channel axis: with the intensity beside the quotient, two quantities, each at a
    // position of its own (so each keeps its own colour range); else the source's, scaled.
    static void DescribeChannels(CLumwiseDoc* src, CLumwiseDoc* dst);
};
