#pragma once
// The cross-hair tool: one data position of a document marked by a pair of lines (the main cross)
// in the document's views, optionally with a reference cross, and measured: the physical position
// of the main cross or its distance from the reference, per axis or as one straight-line distance
// per group of axes of one unit, shown on its page ("Distance"), drawn into the views and
// appended to a text report named after the image. CCrossHair holds the positions and settings;
// CCrossHairTrack draws and drags the lines in one view.
//
// THREAD-SAFETY: GUI thread only. m_lockTracks guards the track list (exclusive for changes,
// shared for walks); a document's view-list lock is taken before it.

#include "Annotation.h"
#include "BufRefPropPage.h"
#include "CIndex.h"
#include "LockSemaphore.h"
#include "LogScrollEdit.h"
#include "TextTool.h"

#include "com/hresult.h"

#include <vector>

class CCrossHair;
class CDocument;

class LUMCORE_API CCrossHairTrack : public LwTracker
{
  public:
    CCrossHairTrack(CLumwiseView* view, CCrossHair* tool);
    ~CCrossHairTrack() override;

    // The sections of the view's display mode as (first axis, second axis); their count.
    int Sections(int axes[3][2]) const;
    // The segment of a cross's line that marks axis a, spanning axis b.
    void GetLineSegment(bool reference, int a, int b, RECT& segment) const;
    BOOL HitLine(CPoint point, int section, int kind, bool vertical);
    // 9 both lines, 5 the vertical one, 4 the horizontal one, 0 none.
    int HitTestLines(CPoint point, int& section, int& kind);

    void OnDraw(CDC* dc) override;
    BOOL OnTrack(CWnd* wnd, POINT point, BOOL allowInvert, CWnd* clip) override;
    BOOL SetCursor(CWnd* wnd, UINT hitTest) const override;
    void OnCloseView() override;
    int OnSelTest(POINT point) const override;
    int OnHitTest(POINT point) const override;
    BOOL OnViewKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnViewPrint(CDC* dc, CPrintInfo* info) override;
    // Focused in the active view: the tool's page comes to the front of the shared sheet, and the
    // keyboard stays where it was.
    void OnSetFocus(LwTracker* gained, LwTracker* lost) override;
    // The line-properties sheet of the tool's lines.
    void OnViewLButtonDlbClk(UINT flags, POINT point) override;
    CString GetInfo() override;
    HRESULT get_Left(long* value) override;
    HRESULT put_Left(long) override { return E_FAIL; }
    HRESULT get_Top(long* value) override;
    HRESULT put_Top(long) override { return E_FAIL; }
    HRESULT get_Width(long* value) override;
    HRESULT put_Width(long) override { return E_FAIL; }
    HRESULT get_Height(long* value) override;
    HRESULT put_Height(long) override { return E_FAIL; }
    HRESULT get_Name(BSTR* value) override;
    HRESULT put_Name(BSTR) override { return E_FAIL; }
    HRESULT get_Text(BSTR* value) override;
    HRESULT put_Text(BSTR) override { return E_FAIL; }
    HRESULT get_Color(COLORREF* value) override;
    HRESULT put_Color(COLORREF value) override;
    HRESULT get_BackgroundColor(COLORREF* value) override;
    HRESULT put_BackgroundColor(COLORREF value) override;

    RECT m_rcSeg[3][4];
    CCrossHair* m_pCrossHair;

  private:
    // The axis a line of a section marks.
    int MarkedAxis(int section, bool vertical) const;
    void DrawLines(CDC* dc);
};

class LUMCORE_API CCrossHair : public CLwBufRefPropPage, public CAnnotation
{
  public:
    enum Flags { fUseUnits = 1, fTwo = 2, fAll = 4, fSetCurrent = 8, fDiagonal = 16, fShowResults = 32 };

    CCrossHair(CLumwiseView* view, CPoint point);
    // From the fields of a "CrossHair" line.
    CCrossHair(CLumwiseView* view, const char* text);
    ~CCrossHair() override;

    CLumwiseDoc* Document() const { return m_bufRef.m_pDoc; }
    CCrossHairTrack* FirstTrack() const { return m_aTracks.empty() ? nullptr : m_aTracks.front(); }

    int FindTrack(CLumwiseView* view) const;
    void AddTrack(CLumwiseView* view);
    void RemoveTrack(CCrossHairTrack* track, BOOL deleteIt, BOOL destroyWhenEmpty);
    void RemoveAllTracks(BOOL destroyWhenEmpty);
    void RedrawTracks();
    void ResultsChanged();
    void UpdatePositionOfViews(int axis);
    BOOL ClampPositions();
    void SetLineStyles(COLORREF fg, int fgStyle, int fgWidth, COLORREF bg, int bgStyle, int bgWidth);
    // The main position of the axis from a 1-based value, limited to the axis.
    void OnPosition(int axis, double value);
    void OnSwap(int axis);
    void OnAll();
    void SetOption(int flag, bool on);
    bool Option(int flag) const { return (m_nFlags & flag) != 0; }

    // --- Results and report ---
    double AxisValue(int axis, int index) const;
    void CalcResults();
    // The line drawn into views: the image's name and the results on one line.
    CString ViewResultsLine();
    // The report line: the image's base name, the results and the extra text, tab separated.
    CString ReportLine();
    // Appends the report line to the report of the image (".txt" beside it).
    void OnLastReport();
    void OnNewReport();
    // The results bar shown or hidden by option ShowResults (made on first use, then kept).
    void OnShowResults();
    // The line-properties sheet of the first track.
    void OnColorsSetup();

    // --- Annotation part ---
    CString GetInfo() override;
    void Move(CSize offset, bool record) override;
    BOOL AnnotationTypeAndPositionSameAs(CAnnotation* other) override;
    // The lines page's colours, styles and widths become the line settings.
    BOOL OnApply(CAnnProps* page) override;
    using CLwBufRefPropPage::OnApply;

    // --- Observer ---
    UINT OnMessage(void* item, UINT code, UINT_PTR wParam, LONG_PTR lParam) override;
    void OnResizeBuf(void* item, CLumwiseDoc* doc) override;
    void OnLabelsChanged(void* item, CLumwiseDoc* doc) override;
    void OnDestroyBuf(void* item, CLumwiseDoc* doc) override;
    using CAnnotation::OnLabelsChanged;

    int m_nFlags = fUseUnits | fTwo | fAll | fSetCurrent | fDiagonal;
    std::vector<CCrossHairTrack*> m_aTracks;
    CLockSemaphore m_lockTracks;
    CIndex m_idxRef;
    CIndex m_idxMain;
    COLORREF m_crFg = 0x00FF00, m_crBg = 0xFF00FF;
    int m_nFgStyle = 0, m_nBgStyle = 0, m_nFgWidth = 0, m_nBgWidth = 0;
    int m_nAxisMask = 63;
    CString m_strAcqInfo;
    CString m_strResults;
    int m_bResultsDirty = 1;
    // The position edits of axes 2 to 5, shown from 1.
    CLogScrollEdit m_editPos[4];

    // The results bar "Distance" of every tool of the process.
    static CTextTool m_barResults;
    // The main window hears when the bar is made and hidden (lw::mainwnd::kResultsBarMade,
    // kResultsBarHidden).

    // The last report: a document of a text template, or the window of our own.
    static CDocument* m_pReportDoc;
    static HWND m_hReportWnd;
    static CString m_strReportName;

    // The private message that brings the results to the page.
    static constexpr UINT kUpdateResults = WM_APP + 10;
    // Computes the results and shows them on the page; answers 1.
    LRESULT OnUpdateResults();

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    void Init(CLumwiseView* view, const char* text);
    int Axes() const;
};

// The information text of a document's acquisition controller; false when it has none. The
// acquisition side installs it when the library loads.
using CrossHairAcqInfoHook = bool (*)(CLumwiseDoc* doc, CString& info);
LUMCORE_API CrossHairAcqInfoHook SetCrossHairAcqInfoHook(CrossHairAcqInfoHook hook);

// The Data menu's "&Distance": a cross-hair on the active view, its first track focused.
LUMCORE_API void AddDistanceCrossHairs();
