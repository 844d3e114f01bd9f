#pragma once
// The pages of the running results: CAccumulatePage ("Accumulate", template 176; "Average", 180)
// and CKalmanPage ("Kalman", 177). Each embeds its run (CPpOpCompilation) with source 1 the document
// active when the page was made and a destination the page makes; it shows the frame count and the
// quality in dB, stops at a count, a quality or (accumulate and average) a falling quality, and
// writes both figures into the destination's history.
//
// THREAD-SAFETY: construction, handlers and document events on the GUI thread; the run's worker
// reads the stops from m_quality (atomics) and posts the count, on which the page shows the
// quality.

#include "AcqCtrl.h"
#include "LogScrollEdit.h"
#include "LwButton.h"
#include "PpOpCompilation.h"
#include "PpQuality.h"
#include "VkPropPage.h"
#include "mfc/winuser.h"

class CPpOp;

class LUMCORE_API CRunningResultPage : public CLwPropPage, public CPpOpCompilation
{
  public:
    ~CRunningResultPage() override;

    // "Enable": starts the run continuously, or stops it when the box was cleared.
    void OnCheckGo();
    // "Reset": the destination, the count and the quality start over; a running worker finishes
    // its line first and goes on after it.
    void OnButtonSetzero();
    // "Cancel": out of the sheet, deleted once its window is gone.
    virtual void OnButtonCancel();
    // Makes and binds the destination "<operation> <n>".
    virtual void NewDstDoc();

    UINT OnMessage(void* item, UINT code, UINT_PTR wParam, LONG_PTR lParam) override;
    void OnDestroyBuf(void* item, CLumwiseDoc* doc) override;

    CLwButton m_btnEnable;
    CLogScrollEdit m_editQuality;
    CLwButton m_btnCountEnable;
    CLogScrollEdit m_editQualityStop;
    CLogScrollEdit m_editCount;
    CLwButton m_btnQualityEnable;
    CLogScrollEdit m_editCountStop;
    CLwButton m_btnQualityDrop;
    CLwButton m_btnReset;
    CPpOp* m_pOperation;
    BOOL m_bSelfDelete = FALSE;
    // The stops and the figure; the run's m_pQuality.
    CPpQuality m_quality;

  protected:
    struct Settings {
        const char* section;
        const char* historyStem; // "Accumulate" or "Kalman"
        int enableQualityDefault;
        double countLow, qualityLow;
        bool dropStop;
        bool floatDestination;
    };
    CRunningResultPage(UINT templateId, CPpOp* op, const Settings& settings);

    void DoDataExchange(CDataExchange* pDX) override;
    void PostNcDestroy() override;
    BOOL OnInitDialog() override;

    afx_msg void OnCheckAutobestfit();
    afx_msg void OnCheckCountenable();
    afx_msg void OnCheckQualityenable();
    afx_msg void OnCountStop();
    afx_msg void OnQualityStop();
    afx_msg void OnStopOnQualityDrop();
    afx_msg LRESULT OnSetDlgItemInt(WPARAM control, LPARAM value);
    DECLARE_MESSAGE_MAP()

    Settings m_settings;

    // The stops of m_quality from the controls' kept states.
    void TakeStops();
    // f on the thread of the page's window (at once without a window).
    template <class F> void OnPageThread(F&& f)
    {
        if (m_hWnd && !lw::CallOnWindowThread(m_hWnd, f))
            return;
        if (!m_hWnd)
            f();
    }

  private:
    void WriteProfile(const char* key, int value);
    // Accumulate and average: zeroes the channels source 1 shows, the count and the quality, between
    // two lines of the run.
    void ClearShownChannels(CLumwiseDoc* dst);
};

// Also the acquisition control of its destination, when its source has one: whoever drives the
// destination as an acquisition (a single frame, a series) gets one whole accumulation of the
// source's frames per frame, up to the count stop. Its acquisition operations run on the thread of
// whoever drives the acquisition; AcqSingle blocks it (dispatching sent messages) until the run ends.
class LUMCORE_API CAccumulatePage : public CRunningResultPage, public CAcqCtrl
{
    DECLARE_DYNCREATE(CAccumulatePage)
  public:
    // templateId 176 for "Accumulate", 180 for "Average".
    CAccumulatePage(CPpOp* op = nullptr, UINT templateId = 176);
    ~CAccumulatePage() override;

    void NewDstDoc() override;
    void OnButtonCancel() override;
    void OnDestroyBuf(void* item, CLumwiseDoc* doc) override;
    void OnPassEnd() override;

    // The callback on source 1's control: the reason goes on to this control's proxies (their
    // answer); reason 0 (the source's control goes away) also detaches from it.
    int OnAcqCallBack(CAcqCtrl* source, ACQCBREASON reason);

    DWORD AcqGetStatus() override { return 0; }
    // 1 and 2 start the accumulation over (Reset, then continuously); other modes do nothing.
    void AcqResume(DWORD mode) override;
    // One whole accumulation up to the count stop, the source's control asked to run; 1 when it
    // ran, 0 without a source control or destination.
    int AcqSingle() override;
    int AcqStop() override;
    CLumwiseDoc* AcqGetDoc() override { return m_dst; }
    CWnd* AcqGetSettingsWnd() override;
    // The source's frame time times the count stop (0 without a source control).
    double AcqGetFrameTime() override;
    int64_t AcqGetFrameSize() override;
    // The destination takes source 1's significant sizes (its type and axis count kept).
    int AcqCheckDoc(int) override;
    int AcqShutter(int open) override;
    DWORD AcqGetShutterDelay() override;

    // The link to source 1's acquisition control.
    CPAcqCtrl m_acqSource;
    // The destination's series target while a single acquisition runs, given back for its last pass.
    CLumwiseDoc* m_pSavedSeriesDoc = nullptr;

  private:
    // AcqSingle and AcqResume: the count stop on, a destination, the controls read, Reset, started.
    bool StartOver();
    CAcqCtrl* SourceCtrl() const { return m_acqSource.m_pCtrl; }
};

class LUMCORE_API CKalmanPage : public CRunningResultPage
{
    DECLARE_DYNCREATE(CKalmanPage)
  public:
    explicit CKalmanPage(CPpOp* op = nullptr);
};

namespace lw
{

struct DataMenuHooks;

// A result document takes over the look of its source: the channel map and colour mode of the
// source's view (active, else first) go to the result's; a source view showing all channels makes
// the result's do so too, in the multi-line mode, in a frame of 256 x 256 pixels.
LUMCORE_API void TakeOverViewLook(CLumwiseDoc* source, CLumwiseDoc* result);
// The title format (a "%s" and a "%d") gives with text and n = 1, 2, ...: the first that no open
// document of the template has.
LUMCORE_API CString FreeDocumentTitle(const char* format, const char* text);
// The result's name typed into the page's edit: without line ends, taken as the result's title
// when no open document has it; the edit then shows the result's title (a refused name goes).
LUMCORE_API void ApplyResultName(CWnd* page, int editId, CLumwiseDoc* result);

} // namespace lw
