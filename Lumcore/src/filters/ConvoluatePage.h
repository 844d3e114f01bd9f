#pragma once
// CConvoluatePage, the "Filter" page (dialog 178): made from the Data menu's Filter submenu for the
// active image, it makes the destination "filtered <source>", holds one filter of the registry
// with its pane, and runs the filter worker over the source into the destination once or
// continuously while the source changes. It follows both documents as an observer: it copies the
// source's calibration and information to the destination and closes itself when either goes.
// It lives in the views' shared properties sheet while a view of its destination is active.
//
// THREAD-SAFETY: construction, handlers and the sheet calls run on the GUI thread; the observer
// calls run on the thread that raised the document's event (OnInvalidateView may come from a thread
// writing the source); the worker reads the settings through CFilterHost (atomics).

#include "BufRef.h"
#include "FilterWorker.h"
#include "LogScrollEdit.h"
#include "VkPropPage.h"

#include "mfc/afxctrls.h"

class CCmdUI;

class LUMCORE_API CConvoluatePage : public CLwPropPage, public CCompilation, public CFilterWorker
{
  public:
    // The filter's menu command and the source (null: the active document).
    explicit CConvoluatePage(UINT filterId, CLumwiseDoc* source = nullptr);
    ~CConvoluatePage() override;

    // Makes the filter of the registry row current (the worker is left stopped).
    void SelectFilter(UINT filterId);
    // The height's range and the enabling of the size controls, from the source.
    void UpdateSizeControls();
    // Makes the destination "filtered <source title>".
    void CreateDestination();
    // "Enable" and "Once" (the Once wait lets the progress bar and Cancel work).
    void OnEnable();
    void OnOnce();
    // "Cancel": stops the worker and takes the page out of the sheet, which deletes it.
    void OnCancelOperation();

    CLumwiseDoc* Source() const { return m_srcRef.m_pDoc; }
    CLumwiseDoc* Destination() const { return m_dstRef.m_pDoc; }
    UINT FilterId() const { return m_nFilterId; }
    BOOL IsSquare() const { return m_bSquare; }

    // CFilterHost: the settings are the size controls' values.
    double GetSizeX() override { return m_editSizeX.GetValue(); }
    double GetSizeY() override { return m_editSizeY.GetValue(); }
    void SetSizeX(double value) override { m_editSizeX.SetValue(value, TRUE); }

    // CCompilation
    UINT OnMessage(void* item, UINT code, UINT_PTR wParam, LONG_PTR lParam) override;
    void OnDestroyBuf(void* item, CLumwiseDoc* doc) override;
    void OnResizeBuf(void* item, CLumwiseDoc* doc) override;
    void OnInvalidateView(void* item, CLumwiseDoc* doc, CIndexRange& range) override;
    void OnActivateView(void* item, CLumwiseDoc* doc, int activate, int first) override;
    void OnUnlockedMessage(void* item, UINT code, UINT_PTR wParam, LONG_PTR lParam) override;

    CLogScrollEdit m_editSizeY;
    CLogScrollEdit m_editSizeX;
    CComboBox m_comboFilter;
    CEdit m_editSource;
    BOOL m_bSquare = TRUE;
    UINT m_nFilterId;
    BOOL m_bDeleteOnDestroy = FALSE;
    CBufRefItem m_srcRef;
    CBufRefItem m_dstRef;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void PostNcDestroy() override;
    BOOL OnInitDialog() override;
    // The Once wait: messages flow, only the progress bar and Cancel take input.
    void WaitForOnce() override;
    void OnFailed(const CString& text) override;

    afx_msg void OnDestroy();
    afx_msg void OnEnableClicked();
    afx_msg void OnOnceClicked();
    afx_msg void OnUpdateDuring();
    afx_msg void OnAutoBestFit();
    afx_msg void OnSquare();
    afx_msg void OnSizeXChanged();
    afx_msg void OnSizeYChanged();
    afx_msg void OnFilterSelEndOk();
    afx_msg void OnFilterDropDown();
    DECLARE_MESSAGE_MAP()

  private:
    // The source allows a kernel of more than one line.
    bool AllowsSquare() const;
    // The calibration copy (code 4 on the source link).
    void CopyCalibration();
    void RemoveFromSheet();
    void SetDocumentsFromLinks();

    bool m_bInOnce = false;
    bool m_bCancelPending = false;
};

// The Data menu's filter commands: with update the command's state (enabled while a view is
// active), else a new filter page on the active document. 1 for a command of the registry.
LUMCORE_API int LwFilterMenuFunc(UINT id, CCmdUI* update);
