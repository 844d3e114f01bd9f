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

#include "LogScrollEdit.h"
#include "LwButton.h"
#include "PpOpCompilation.h"
#include "PpQuality.h"
#include "VkPropPage.h"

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
    void OnButtonCancel();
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

  private:
    void WriteProfile(const char* key, int value);
    // Accumulate and average: zeroes the channels source 1 shows, the count and the quality, between
    // two lines of the run.
    void ClearShownChannels(CLumwiseDoc* dst);
    // The stops of m_quality from the controls' kept states.
    void TakeStops();
};

class LUMCORE_API CAccumulatePage : public CRunningResultPage
{
    DECLARE_DYNCREATE(CAccumulatePage)
  public:
    // templateId 176 for "Accumulate", 180 for "Average".
    CAccumulatePage(CPpOp* op = nullptr, UINT templateId = 176);
};

class LUMCORE_API CKalmanPage : public CRunningResultPage
{
    DECLARE_DYNCREATE(CKalmanPage)
  public:
    explicit CKalmanPage(CPpOp* op = nullptr);
};

namespace lw
{

// A result document takes over the look of its source: the channel map and colour mode of the
// source's view (active, else first) go to the result's; a source view showing all channels makes
// the result's do so too, in the multi-line mode, in a frame of 256 x 256 pixels.
LUMCORE_API void TakeOverViewLook(CLumwiseDoc* source, CLumwiseDoc* result);

} // namespace lw
