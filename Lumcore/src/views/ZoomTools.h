#pragma once
// The zoom area tools offered to outside callers: CZoomIn, a modal dialog (185 "Mouse Zoom
// Dialog") that is at the same time a tracker on a 2-D view and keeps its rectangle on whole
// pixels, at least 16 and a multiple of 16 in each direction; ZoomMouse, a tracker with a small
// dialog (147) whose rules and physical values its caller supplies. And three helpers that put
// doubles into dialog controls and read them back.
//
// THREAD-SAFETY: GUI thread only; the conversions take the document's buffer lock (shared) and
// then the view's drawing lock.

#include "CIndex.h"
#include "LumcoreExport.h"
#include "LwTracker.h"

#include "mfc/CDialog.h"

class CLumwiseDoc;
class CLumwiseView;

LUMCORE_API void SetDlgItemDouble(HWND dialog, int control, double value, int digits);
LUMCORE_API void SetDlgItemDoubleUnit(HWND dialog, int control, double value, int digits, const char* unit);
// The control's text read as a number; the fallback when it reads as none.
LUMCORE_API double GetDlgItemDouble(HWND dialog, int control, double fallback);

namespace lw
{
// The zoom area rule on one axis of size positions: start and end of the dragged rectangle in,
// the snapped edges out. With the start edge dragged the end edge stays; otherwise the start
// edge stays and the end edge snaps to the 16-pixel grid counted from it.
LUMCORE_API void SnapZoomAxis(int start, int end, int size, bool startDragged, int& lo, int& hi);
} // namespace lw

class LUMCORE_API CZoomIn : public CDialog, public LwTracker
{
  public:
    explicit CZoomIn(CLumwiseView* view);
    ~CZoomIn() override;

    // 4 for "Zoom", 3 for "Region of Interest", IDCANCEL for "Cancel".
    INT_PTR DoModal() override;

    CLumwiseDoc* m_pDoc = nullptr;
    int m_area[4] = {0, 0, 0, 0}; // x0, y0, x1, y1 in image pixels
    CIndex m_start, m_end;
    int m_nXAxis = 2;
    int m_nYAxis = 3;
    int m_bFirstRun = 0;
    UINT m_nCloseState = 0;
    int m_bZoomButton = 1;

    // The view rectangle as an image rectangle under the area rules; out gets it back in view
    // positions.
    void ViewToLogi(CRect& rect, int handle, RECT* out);
    void GetOffsetField(CRect& rect, double& x, double& y, double& width, double& height);
    void AreaToRect();
    void SetText(const RECT* rect);

    void DrawTrackerRect(LPCRECT rect, CWnd* clip, CDC* dc, CWnd* wnd) override;
    void AdjustRect(int hit, LPRECT rect) override;

  protected:
    BOOL OnInitDialog() override;
    // Its first call in the modal run leaves input to the view, its frames and the dialog.
    BOOL ContinueModal() override;
    afx_msg void OnZoom();
    afx_msg void OnRoi();
    DECLARE_MESSAGE_MAP()

  private:
    CLumwiseView* m_pTheView = nullptr;
    HWND m_hMain = nullptr;
};

class LUMCORE_API ZoomMouse : public LwTracker
{
  public:
    using Conversion = void (*)(CRect& rect, double& x, double& y, double& width, double& height);
    using Adjustment = void (*)(int handle, CRect& rect);

    ZoomMouse(const RECT* rect, UINT style, Conversion conversion, Adjustment adjustment);
    ~ZoomMouse() override;

    // Runs dialog 147 with the parent's window as owner, which stays enabled: 6 for OK and
    // "Zoom", 7 for "Region of Interest", 2 for "Cancel", 0 when the dialog ends otherwise.
    int DoModeless(CWnd* parent);

    void OnDraw(CDC* dc) override;
    void DrawTrackerRect(LPCRECT rect, CWnd* clip, CDC* dc, CWnd* wnd) override;
    void AdjustRect(int hit, LPRECT rect) override;
    void OnChangedRect(const CRect& old) override;
    void OnCloseView() override;
    void OnActivateView(CLumwiseView* view, BOOL activate) override;

    // The dialog's texts for the rectangle.
    void ShowTexts(HWND dialog, const RECT& rect) const;

    Conversion m_pfnConversion = nullptr;
    Adjustment m_pfnAdjustment = nullptr;
    HWND m_hDialog = nullptr;

  private:
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
};
