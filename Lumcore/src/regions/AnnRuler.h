#pragma once
// CAnnRuler: a measuring bar dragged between two points of a view, drawn with a weight and
// optional arrow heads and labelled with its length in the document's units (and the time between
// its ends when the document has a time axis). Its length may be left as dragged, rounded to 1, 2
// or 5 times a power of ten, or fixed; the drawn bar is then stretched along its direction. It is
// its own property page ("Ruler") and an observer of the view's document (position changes).
//
// THREAD-SAFETY: GUI thread only. Measuring takes the document's buffer lock (shared) and then
// the view's drawing lock, the order painting uses.

#include "Annotation.h"
#include "BufRef.h"
#include "VkPropPage.h"

#include "gdi/CGdiObject.h"

#include <array>

class LUMCORE_API CAnnRuler : public CLwPropPage, public CAnnotation, public CCompilation
{
    DECLARE_DYNCREATE(CAnnRuler)
  public:
    static constexpr const char* g_szRoiType = "Ruler";

    CAnnRuler();
    CAnnRuler(CLumwiseView* view, int x, int y);
    // From the fields of a "Ruler" line.
    CAnnRuler(CLumwiseView* view, const char* fields);
    ~CAnnRuler() override;

    // m_strDistance and m_dSizeFactor for the rectangle (start top-left, end bottom-right).
    void UpdateDistance(const CRect* rect = nullptr);
    // The bar corners and the drawn end for the start, end and half-width.
    void CalculateGeometry(CPoint start, CPoint end, int halfWidth);
    // The arrow triangles (base, tip, base); false when the drawn ends coincide.
    bool CalculateArrowRegionsPoints(std::array<CPoint, 3>& first, std::array<CPoint, 3>& second) const;
    // 8 move, 0 start end, 2 end end, -1 nothing.
    int HitTest(CPoint point);
    void DrawRuler(CDC* dc, const CRect& rect, int halfWidth, bool feedback);
    CString GetLabelText() const;
    void DrawLabel(CDC* dc, CPoint at);
    double GetSizeFactor(double length);
    bool CanMeasure(const CRect& rect, double fraction);
    bool CanFixSize(const CRect& rect);
    bool GetCommonUnit(CString& unit, const CRect& rect);

    // Bar half-width, arrow half-width and arrow length for the drawn length.
    static int HalfWidth(int weight);
    int ArrowLength(double drawnLength) const;

    // --- Tracker and annotation ---
    void DrawTrackerRect(LPCRECT rect, CWnd* clip, CDC* dc, CWnd* wnd) override;
    void AdjustRect(int hit, LPRECT rect) override;
    void OnChangedRect(const CRect& old) override;
    UINT GetHandleMask() const override { return 5; }
    int GetHandleSize(LPCRECT rect = nullptr) const override { return 8; }
    void OnDraw(CDC* dc) override;
    BOOL OnTrack(CWnd* wnd, POINT point, BOOL allowInvert, CWnd* clip) override;
    int OnHitTest(POINT point) const override;
    BOOL SetCursor(CWnd* wnd, UINT hitTest) const override;
    void OnCloseView() override;
    void OnViewSize(UINT type, int cx, int cy) override;
    void OnNewViewPort() override;
    void OnLabelsChanged() override;
    void OnViewLButtonDlbClk(UINT flags, POINT point) override;
    long OnViewRButtonDown(UINT flags, POINT point) override;
    void OnViewPrint(CDC* dc, CPrintInfo* info) override;
    CString GetInfo() override;
    HRESULT get_Color(COLORREF* value) override;
    HRESULT put_Color(COLORREF value) override;
    HRESULT put_Name(BSTR value) override;
    HRESULT put_Text(BSTR value) override;

    // --- The document's observer ---
    UINT OnMessage(void* item, UINT code, UINT_PTR wParam, LONG_PTR lParam) override;
    void OnLabelsChanged(void* item, CLumwiseDoc* doc) override {}

    int m_nSizeMode = 0; // 0 as dragged, 1 rounded, 2 fixed
    CString m_strFixedSize = "50";
    int m_nReservedIndex = 0;
    double m_dReservedA = 10, m_dReservedB = 10;
    CBufRefItem m_docLink;
    CPoint m_ptLabel{0, 0};
    CString m_strDistance;
    double m_dSizeFactor = 1.0;
    COLORREF m_crRuler = 0xFFFFFF;
    COLORREF m_crPageColor = 0xFFFFFF;
    BYTE m_bFlipped = 0;
    int m_nWeight = 2;
    int m_nArrowStyle = 0; // 0 at the start, 1 at the end, 2 both
    int m_bUseUnits = 1;
    int m_bArrows = 0, m_bShowDistance = 1, m_bShowText = 0;
    // c0..c3, drawn start, drawn end.
    std::array<CPoint, 6> m_geometry{};

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnChangeEdit();
    afx_msg void OnColorButton();
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
    DECLARE_MESSAGE_MAP()

  private:
    void InitCommon(CLumwiseView* view);
    CRect m_lastFeedback{0, 0, 0, 0};
    bool m_bHasFeedback = false;
};
