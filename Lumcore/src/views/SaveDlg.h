#pragma once
// The Save operation page: saves one document to a file chosen in advance, once on request or,
// in continuous mode, every time the document's data are filled to the end of its last axis,
// numbering the files. It lives in the view-properties sheet beside the other tool pages of the
// document's views, or for a moment in its own "Save Operation" sheet while the file is chosen.
// It writes through the document's current save options (CSaveOptions::DoSave).
//
// THREAD-SAFETY: the controls and every save run on the GUI thread. A trigger that arrives on an
// acquisition or processing thread is sent to the document's window and runs there while that
// thread waits, so the frame saved is the one completed.

#include "BufRef.h"
#include "LumcoreExport.h"
#include "SaveFormat.h"
#include "VkPropPage.h"

#include "mfc/afxctrls.h"

#include <atomic>
#include <mutex>

class LUMCORE_API CSaveDlg : public CLwPropPage, public CCompilation, public lw::ISaveTarget
{
  public:
    // Attached to the active image document, its format selected from it.
    CSaveDlg();
    ~CSaveDlg() override;

    // Attaches the page to the document (none: detaches) and selects its format.
    void AttachDocument(CLumwiseDoc* doc);
    CLumwiseDoc* GetDocument() const { return m_link.m_pDoc; }
    // The format (none: from the document's path or title) becomes the document's save format
    // and gives the extension.
    void SelectFormat(CSaveFormat* format);
    // The save file dialog; IDOK or IDCANCEL.
    int ChooseFile();
    // One save run: 1 written; otherwise continuous mode is off and the last file choice's
    // answer (0 without one) is returned.
    int RunSave();
    // Continuous mode off; the earlier state.
    BOOL SwitchOff();
    // Continuous mode on (as the "Enable" box does in the view-properties sheet).
    void SetContinuous(BOOL on);

    // --- lw::ISaveTarget ---
    CString TargetFolder() const override { return m_strFolder; }
    CString TargetName() const override { return m_strName; }
    CString TargetExt() const override { return m_strExt; }
    bool AutoIncrement() const override { return m_bAutoIncrement != 0; }
    void SetTargetPath(const CString& path) override { m_strPath = path; }
    int CheckOverwrite() override;
    void IncrementName() override;
    void RefreshControls() override;

    // --- CCompilation ---
    UINT OnMessage(void* item, UINT code, UINT_PTR wParam, LONG_PTR lParam) override;
    void OnDestroyBuf(void* item, CLumwiseDoc* doc) override;
    void OnInvalidateView(void* item, CLumwiseDoc* doc, CIndexRange& range) override;
    void OnActivateView(void* item, CLumwiseDoc* doc, int activate, int deactivate) override;

    CComboBox m_cbFormat;
    CComboBox m_cbDocument;
    CBufRefItem m_link{this};
    std::recursive_mutex m_mutex;
    // 0 in the view-properties sheet, 1 in its own sheet, 2 in its own sheet saving once at once.
    int m_nSheetMode = 1;
    int m_bDeleteSelf = 0;
    std::atomic<int> m_bContinuous{0};
    int m_bOverwriteAll = 0;
    CString m_strPath, m_strName, m_strFolder, m_strExt;
    int m_bAutoIncrement = 1;
    // The saves of the page (for the "Enable" trigger and the tests): files written.
    int m_nSaved = 0;
    // Completed frames whose save the document's thread took, and those it could not take in time
    // (told the user in a box).
    std::atomic<unsigned> m_nTaken{0};
    std::atomic<int> m_nSkipped{0};

    // While an overwrite question of any page is open, invalidations start no save.
    static std::atomic<bool> s_questionOpen;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    void PostNcDestroy() override;
    afx_msg void OnEnable();
    afx_msg void OnOnce();
    afx_msg void OnCancelPage();
    afx_msg void OnBrowse();
    afx_msg void OnRegion();
    afx_msg void OnAutoIncrement();
    afx_msg void On3DSeparate();
    afx_msg void OnPixelMode();
    afx_msg void OnFormatDrop();
    afx_msg void OnFormatChosen();
    afx_msg void OnDocumentDrop();
    afx_msg void OnDocumentChosen();
    afx_msg void OnNameChanged();
    afx_msg void OnRefresh();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

  private:
    // A completed frame that could not be saved: counted, and told in a box on the GUI thread.
    void NoteSkipped();
    void PostSkippedReport();
    void ReportSkipped();
    CPropertySheet* Sheet() const;
    bool m_bReporting = false;
    void ShowFormat();
    void ShowValueNote();
};

// Opens the page for the active document (the data tool bar's Save command, mode 0); only makes it
// the active page when the view-properties sheet holds one already.
LUMCORE_API void SaveCompilation(int mode);
