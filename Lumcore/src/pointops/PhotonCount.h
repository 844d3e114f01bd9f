#pragma once
// CPPhC, the page "Single Photon Counting" (template 197): every complete frame of the source is
// searched for bright spots (events above a threshold, traced within one channel and one line to
// their peak), and each event adds 1 to its peak's element of a word document "<title> Single
// Photon Count <n>". Counting runs on a worker of its own while "Enable" is on.
//
// THREAD-SAFETY: construction, handlers and document events on the GUI thread; the worker reads
// the settings as atomics, counts under the shared buffer locks of result and source and shows its
// figures by posted messages. The GUI thread's waits for the worker dispatch the result's hidden
// window's messages (a resize the worker asked for) and poll every 10 ms.

#include "BufRefPropPage.h"
#include "LogScrollEdit.h"
#include "LwButton.h"

#include <atomic>
#include <mutex>
#include <thread>

class LUMCORE_API CPPhC : public CLwBufRefPropPage
{
  public:
    // On the active view's document: the result made, the worker started, counting on.
    CPPhC();
    ~CPPhC() override;

    afx_msg void OnEnable();
    afx_msg void OnReset();
    afx_msg void OnCancelOperation();

    void StartCounting();
    void StopCounting();
    void StartThread();
    void StopThread();
    void ClearCount();
    // Makes the result when there is none and keeps its layout the source's; 0 when there is
    // nothing to count into.
    int PrepareDestination();
    void CountFrame();
    void UpdateViews();
    // Waits until the worker has counted every frame signalled so far (tests); FALSE on time-out.
    BOOL WaitCounted(DWORD milliseconds);

    UINT OnMessage(void* item, UINT code, UINT_PTR wParam, LONG_PTR lParam) override;
    void OnInvalidateView(void* item, CLumwiseDoc* doc, CIndexRange& range) override;
    void OnDestroyBuf(void* item, CLumwiseDoc* doc) override;

    CLogScrollEdit m_Period;
    CLwButton m_btnColorFit;
    CLogScrollEdit m_Update;
    CLogScrollEdit m_Threshold;
    CLogScrollEdit m_CountLimit;
    CLogScrollEdit m_Count;
    CLwButton m_btnEnable;
    CLwButton m_btnCountStop;
    CBufRefItem m_Source;
    std::atomic<DWORD> m_dwStartTick{0};
    // The settings and figures the worker reads and writes.
    std::atomic<double> m_dThreshold{0};
    std::atomic<int> m_nUpdate{25};
    std::atomic<int> m_bCountStop{0};
    std::atomic<int> m_nCountLimit{255};
    std::atomic<int> m_bColorFit{1};
    std::atomic<int> m_nFrames{0};
    std::atomic<DWORD> m_nPeriodMs{0};

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnSettingChanged();
    afx_msg LRESULT OnShowCount(WPARAM, LPARAM);
    afx_msg LRESULT OnCountFault(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

  private:
    void ThreadProc();
    void TakeSettings();
    // Waits for the event, dispatching the result's hidden window's messages every 10 ms.
    void WaitDispatching(HANDLE event);
    void Post(UINT message);

    std::thread m_thread;
    std::atomic<int> m_bStop{0};
    HANDLE m_evRun;
    HANDLE m_evIdle;
    HANDLE m_evFrame;
    std::atomic<bool> m_bBusy{false};
    std::atomic<HWND> m_hPage{nullptr};
    std::mutex m_faultLock;
    CString m_strFault;
};

// Opens the photon-counting page on the active view's document; nothing without one.
LUMCORE_API void OpenPhotonCounting();
