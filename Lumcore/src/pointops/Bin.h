#pragma once
// CBin, the page "Binning" (template 214): sums of blocks of neighbouring samples along x, y, z
// and t into "Binned <title> <n>", one block per output pixel, plane by plane on a worker of its
// own, following the source while it is filled.
//
// THREAD-SAFETY: construction, handlers and document events on the GUI thread, which alone makes,
// replaces and resizes the result (with the worker stopped); the worker bins planes under the
// shared buffer locks of both documents; the invalidating thread moves the plane limit under
// m_planeLock.

#include "BufRefPropPage.h"
#include "LogScrollEdit.h"
#include "LwButton.h"

#include <atomic>
#include <mutex>
#include <thread>

class LUMCORE_API CBin : public CLwBufRefPropPage
{
  public:
    // On the active document; the result made and binning started.
    CBin();
    ~CBin() override;

    // The factor of axis a (2..5) within 1 .. the source's size; output and used sizes.
    void UpdateAxis(int a);
    // The result's type and layout for the current factors; 0 without a source or on failure.
    int PrepareDestination();
    void StartBinning();
    void StartThread();
    void StopThread();
    // Waits until every plane up to the limit is binned (tests); FALSE on time-out.
    BOOL WaitBinned(DWORD milliseconds);
    // The result's PixelType for the factors and the float option.
    int ResultType();

    CLumwiseDoc* Source() const { return m_refSource; }
    CLumwiseDoc* Destination() const { return m_bufRef; }

    afx_msg void OnFactorChanged(UINT id);
    afx_msg void OnSizeChanged(UINT id);
    afx_msg void OnAutoBestFit();
    afx_msg void OnFloat();

    UINT OnMessage(void* item, UINT code, UINT_PTR wParam, LONG_PTR lParam) override;
    void OnDestroyBuf(void* item, CLumwiseDoc* doc) override;
    void OnResizeBuf(void* item, CLumwiseDoc* doc) override;
    void OnInvalidateView(void* item, CLumwiseDoc* doc, CIndexRange& range) override;
    void OnActivateView(void* item, CLumwiseDoc* doc, int activate, int first) override;
    void OnLabelsChanged(void* item, CLumwiseDoc* doc) override;

    CLogScrollEdit m_editFactor[6];
    CLogScrollEdit m_editSize[6];
    CLwButton m_btnAutoBestFit;
    CLwButton m_btnFloat;
    int m_aFactor[6] = {1, 1, 2, 2, 2, 2};
    int m_aOutSize[6] = {};
    int m_aUsedSize[6] = {};
    CBufRefItem m_refSource;
    int m_nCapacity = 16;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    DECLARE_MESSAGE_MAP()

  private:
    void ThreadProc();
    // One output plane (oz, ot) from its factor[4] x factor[5] source planes.
    void BinPlane(int oz, int ot);
    // The next output plane whose source planes are all complete, the walk moved past it; false
    // at the end of the walk. Under m_planeLock.
    bool NextPlane(int& oz, int& ot);
    // Restarts after a change: stop, prepare, bin everything again.
    void Rebuild();

    std::thread m_thread;
    HANDLE m_evWork;
    std::atomic<int> m_bStop{0};
    std::atomic<bool> m_bBusy{false};
    int m_bDetaching = 0;
    // The next source plane (z, t) and the limit: every source plane before (m_posLimit[4],
    // m_posLimit[5]) in filling order (z within t) is complete.
    std::mutex m_planeLock;
    int m_posNext[6] = {};
    int m_posLimit[6] = {};
};

// Opens the binning page on the active document; nothing without one.
LUMCORE_API void OpenBinning();
