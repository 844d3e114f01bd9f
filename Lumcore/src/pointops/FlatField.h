#pragma once
// CFlatField, the page "Flat Field Correction" (template 186): result = (source - background) /
// flat field, element by element, into "FlatField Corrected <title>", on a worker of its own once
// at the start and after every complete frame of the source. The two references are captured from
// the source ("Set Current"); the flat field is kept normalised to a mean of 1.
//
// THREAD-SAFETY: construction, handlers and document events on the GUI thread; the worker's pass
// and "Set Current" exclude each other through m_csReferences. A source whose layout no longer
// matches the references stops the pass with a message shown on the GUI thread.

#include "BufRefPropPage.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

class LUMCORE_API CFlatField : public CLwBufRefPropPage
{
  public:
    // On the active view's document; the result made and the first pass started.
    CFlatField();
    ~CFlatField() override;

    void StartThread();
    void StopThread();
    // The references follow the source's element count; new elements 0 (background), 1 (flat).
    void SizeReferences();
    void ResetReferences();
    // One pass from the source into the result (the worker's step); false when the layouts no
    // longer match (m_strFault then says why).
    bool CorrectPass();
    // Waits until the worker has no pass due (tests).
    bool WaitPassesDone(DWORD milliseconds);

    afx_msg void OnSetBackground();
    afx_msg void OnSetFlatField();
    afx_msg void OnCancelOperation();

    void OnInvalidateView(void* item, CLumwiseDoc* doc, CIndexRange& range) override;
    void OnActivateView(void* item, CLumwiseDoc* doc, int activate, int first) override;
    void OnDestroyBuf(void* item, CLumwiseDoc* doc) override;
    void OnResizeBuf(void* item, CLumwiseDoc* doc) override;

    CBufRefItem m_Source;
    std::mutex m_csReferences;
    std::vector<double> m_Background;
    std::vector<double> m_FlatField;

  protected:
    BOOL OnInitDialog() override;
    afx_msg LRESULT OnPassFault(WPARAM, LPARAM);
    afx_msg LRESULT OnPassProgress(WPARAM position, LPARAM);
    DECLARE_MESSAGE_MAP()

  private:
    void ThreadProc();
    // The source's elements now, and whether they fit the references and the result.
    int64_t Elements(CLumwiseDoc* doc) const;
    bool Capture(bool flat);
    // The pass's progress to the page's bar, when the page has a window (any thread).
    void PostProgress(int position);

    std::thread m_thread;
    HANDLE m_evWork;
    std::atomic<int> m_bStop{0};
    std::atomic<bool> m_bBusy{false};
    std::atomic<HWND> m_hPage{nullptr};
    std::mutex m_faultLock;
    CString m_strFault;
};

// Opens the flat-field page on the active view's document; nothing without one.
LUMCORE_API void OpenFlatField();
