#pragma once
// CStats, the page "Statistics" (template 203): the element count, mean, standard deviation and
// the standard deviation of the change since the previous measurement of one document's data,
// measured on a worker of its own once, and again after every complete pass the document reports.
//
// THREAD-SAFETY: construction, handlers and document events on the GUI thread; the worker walks
// the document under its shared buffer lock, stores the figures under m_csResults and posts
// WM_APP to the page, which shows them.

#include "BufRefPropPage.h"
#include "LwButton.h"
#include "ToolKernels.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

class LUMCORE_API CStats : public CLwBufRefPropPage
{
  public:
    // On the active view's document; started.
    CStats();
    ~CStats() override;

    void StartThread();
    void StopThread();
    // Whether a worker exists and is not being stopped.
    bool IsRunning() const { return m_thread.joinable() && !m_bStop; }

    // The text of figures: "Pixels: ...", with "n/a" where they are not defined.
    static CString ResultText(const lw::StatSums& sums);

    void OnInvalidateView(void* item, CLumwiseDoc* doc, CIndexRange& range) override;
    void OnDestroyBuf(void* item, CLumwiseDoc* doc) override;

    afx_msg void OnEnable();
    afx_msg void OnOnce();
    afx_msg void OnCancel();

    CLwButton m_btnEnable;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg LRESULT OnStatsReady(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

  private:
    void ThreadFunc();
    void Measure(CLumwiseDoc* doc);

    std::thread m_thread;
    HANDLE m_evTrigger;
    std::atomic<int> m_bStop{0};
    std::atomic<int> m_bOnce{0};
    std::atomic<bool> m_bEnded{true};
    // The page's window, for the worker's posts (stale handles are refused).
    std::atomic<HWND> m_hPage{nullptr};
    std::mutex m_csResults;
    lw::StatSums m_results;
    bool m_bMeasured = false;
    // The worker's: the data of the previous measurement.
    std::vector<BYTE> m_aPrevious;
};

// Opens the statistics page on the active view's document; nothing without one.
LUMCORE_API void OpenStatistics();
