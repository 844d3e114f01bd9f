#pragma once
// CHistDlg, the page "Histogram" (template 167): per channel, the counts of a source's samples in
// equal bins between a lowest and a highest value, kept in a doubleword document "<title>
// Histogram <n>" and counted frame by frame along the source's axis 4 on a worker of its own, live
// while the source is acquired.
//
// THREAD-SAFETY: construction, handlers, document events and every resize of the histogram on the
// GUI thread (the worker never resizes, so no GUI-thread wait needs it); the worker reads the
// settings as atomics, counts under the shared buffer locks of both documents and tells the page
// through the histogram's hidden window when the views' scale is to follow.

#include "BufRefPropPage.h"
#include "LogScrollEdit.h"
#include "LwButton.h"
#include "mfc/afxctrls.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

class LUMCORE_API CHistDlg : public CLwBufRefPropPage
{
  public:
    explicit CHistDlg(CLumwiseDoc* source);
    ~CHistDlg() override;

    void StartThread();
    // FALSE when no worker ran.
    BOOL StopThread();
    void SetBins(int n);
    void SetLow(double x);
    void SetHigh(double x);
    void SetIncludeLowest(BOOL on);
    void SetIncludeHighest(BOOL on);
    void SetScale(int n);
    void UpdateBinAxis();
    // Waits until the frames signalled so far are counted (tests); FALSE on time-out.
    BOOL WaitCounted(DWORD milliseconds);

    CLumwiseDoc* Source() const { return m_refSource; }
    CLumwiseDoc* Histogram() const { return m_bufRef; }

    void OnInvalidateView(void* item, CLumwiseDoc* doc, CIndexRange& range) override;
    void OnResizeBuf(void* item, CLumwiseDoc* doc) override;
    void OnDestroyBuf(void* item, CLumwiseDoc* doc) override;
    void OnActivateView(void* item, CLumwiseDoc* doc, int activate, int first) override;
    void OnLabelsChanged(void* item, CLumwiseDoc* doc) override;
    UINT OnMessage(void* item, UINT code, UINT_PTR wParam, LONG_PTR lParam) override;

    afx_msg void OnEnable();
    afx_msg void OnOnce();
    afx_msg void OnCancelPage();

    CLwButton m_btnEnable;
    CLogScrollEdit m_editBins;
    CLogScrollEdit m_editHighest;
    CLogScrollEdit m_editLowest;
    CComboBox m_comboScale;
    CBufRefItem m_refSource;
    std::atomic<int> m_nBins{256};
    std::atomic<double> m_dLow{0.0};
    std::atomic<double> m_dHigh{255.0};
    std::atomic<int> m_bIncludeLowest{0};
    std::atomic<int> m_bIncludeHighest{0};
    int m_nScale = 0;
    // The largest count the scale uses, of the last frame.
    std::atomic<uint32_t> m_nLargest{0};

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnBinsChanged();
    afx_msg void OnLowestChanged();
    afx_msg void OnHighestChanged();
    afx_msg void OnIncludeLowest();
    afx_msg void OnIncludeHighest();
    afx_msg void OnScaleChanged();
    BOOL OnInitDialog() override;
    afx_msg void OnDestroy();
    afx_msg LRESULT OnScaleViews(WPARAM, LPARAM);
    // The name edit: a line end applies the name; so does leaving the edit.
    afx_msg void OnNameChange();
    afx_msg void ApplyName();
    DECLARE_MESSAGE_MAP()

  private:
    void ThreadProc();
    // A new pass: the histogram takes the bins and the source's channels (GUI thread).
    void Reconfigure();
    bool NextFrame();
    void CountFrame();
    void UpdateScale();
    void ConnectSource(CLumwiseDoc* source);
    // The range the page starts from: the shown channel's, or the red, green and blue channels' in
    // true colour (sources other than bytes).
    void StartingRange(CLumwiseDoc* source);
    void SetName();
    void SetCountBits();

    std::thread m_thread;
    HANDLE m_evGo;
    std::atomic<int> m_bStop{0};
    std::atomic<int> m_bOnce{0};
    std::atomic<bool> m_bBusy{false};
    // Set by the worker as it returns; cleared by StartThread.
    std::atomic<bool> m_bEnded{true};
    // The page's progress bar while the page has a window.
    std::atomic<HWND> m_hProgress{nullptr};
    // Frames on axis 4: the one being counted and where the pass ends (the worker's and the
    // invalidating thread's, under m_frameLock).
    std::mutex m_frameLock;
    int m_nFrame = -1;
    int m_nStop = 0;
    int m_nFrames = 1;
    int m_bRescale = 1;
    std::vector<uint32_t> m_aCounts;
};

// Opens the histogram page on the active view's document; "No image available" without one.
LUMCORE_API void OpenHistogram();
