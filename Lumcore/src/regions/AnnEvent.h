#pragma once
// CAnnEvent: one moment of an acquisition marked on the time axis of an image document: a label
// with a short text (default "E") and a line across the picture at the frame of that moment. The
// moment is an absolute time, so the mark follows axis orders and zooms, and the label shows how
// far the shown frame lies from it. An event of a source document has a twin in the average
// result document of the document's spots manager, and the reverse; twins are made later on the
// GUI thread's message loop, never inside the call that asks for them, and pass their text, time
// and colours on to each other. It is its own property page ("Event") and an observer of its
// document.
//
// THREAD-SAFETY: GUI thread only.

#include "Annotation.h"
#include "BufRef.h"
#include "VkPropPage.h"
#include "VkTime.h"

class LUMCORE_API CAnnEvent : public CLwPropPage, public CAnnotation, public CCompilation
{
    DECLARE_DYNCREATE(CAnnEvent)
  public:
    static constexpr const char* g_szRoiType = "Event";
    static constexpr int kMaxText = 250;
    static UINT g_uNextID;

    CAnnEvent();
    // At a view point; the twins are asked for (the source document's only with srcTwin).
    CAnnEvent(CLumwiseView* view, CPoint point, int srcTwin, int synchronise, UINT id);
    // A twin from the fields of an "Event" line; with spotTwin it asks for its own spot-document twin.
    CAnnEvent(CLumwiseView* view, const char* fields, int spotTwin);
    ~CAnnEvent() override;

    // At the view's stack position, focused; null without a view or document.
    static CAnnEvent* CreateAnnEvent(CLumwiseView* view, int srcTwin, int synchronise, UINT id);
    // The label position under the last event label of the view (but except), by display mode.
    static CPoint NewLabelPosition(CLumwiseView* view, CPoint click, const CAnnEvent* except = nullptr);
    // Below the lowest event label of the view, 4 pixels apart; (0, 0) without one.
    static CPoint StackPosition(CLumwiseView* view, const CAnnEvent* except);

    void SetID(UINT id);
    HRESULT put_Text(const char* text);
    HRESULT put_Time(long long time);
    HRESULT put_Color(COLORREF value) override;
    HRESULT put_BackgroundColor(COLORREF value) override;
    // The first axis labelled "t" (0 when none), its unit text.
    int GetTimeDim() const;
    CString GetUnit() const;
    long long GetTimeFromPoint(const CPoint& point) const;
    // The event's time after the acquisition date in the unit of the axis (0: the time axis).
    double GetRelativeTime(int axis) const;
    int GetIndexFromTime(double t, int axis) const;
    void MeasureText();
    void CopyFrom(CAnnEvent* other);
    void SynchronizeEventView(CLumwiseView* from, CLumwiseView* to, int deleteIt);
    // The label text as drawn: the text, the time from the frame at the label, framing blanks.
    CString LabelText(bool showTime) const;
    // "+1:230 ms" and the like for a difference in 100-microsecond counts.
    static CString RelativeTimeText(long long counts);

    // --- Twins ---
    void PostCreateSpotDocEvent();
    void PostCreateSrcDocEvent();
    void CreateSpotDocEvent();
    void CreateSrcDocEvent();
    // True while a twin request for this event waits in the message loop.
    bool HasPendingRequest() const { return m_nPending != 0; }

    // --- Tracker and annotation ---
    UINT GetHandleMask() const override { return 0; }
    void OnDraw(CDC* dc) override;
    BOOL OnTrack(CWnd* wnd, POINT point, BOOL allowInvert, CWnd* clip) override;
    void OnCloseView() override;
    void OnViewLButtonDlbClk(UINT flags, POINT point) override;
    long OnViewRButtonDown(UINT flags, POINT point) override;
    void OnViewPrint(CDC* dc, CPrintInfo* info) override;
    CString GetInfo() override;
    void SetInfo(const char* fields) override;
    void Move(CSize delta, bool record) override;
    // The text is set through put_Text (const char*) only.
    HRESULT put_Name(BSTR value) override;
    HRESULT put_Text(BSTR value) override;

    // --- The document's observer ---
    UINT OnMessage(void* item, UINT code, UINT_PTR wParam, LONG_PTR lParam) override;

    long long m_time = 0;
    CPoint m_ptLabel{0, 0};
    UINT m_nID = 0;
    COLORREF m_crPageColor = 0, m_crPageBackground = 0;
    CBufRefItem m_docLink;
    CBufRefItem m_spotDocLink;
    CAnnEvent* m_pSpotDocEvent = nullptr;
    CAnnEvent* m_pSrcDocEvent = nullptr;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnChangeText();
    afx_msg void OnTextColor();
    afx_msg void OnBackground();
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
    DECLARE_MESSAGE_MAP()

  private:
    HRESULT SetTwinColor(COLORREF CAnnotation::*member, HRESULT (CAnnEvent::*setter)(COLORREF),
                         COLORREF value);
    void InitCommon(CLumwiseView* view);
    void AttachSpotDoc();
    // The source document whose spots manager's average document is this event's document.
    CLumwiseDoc* FindSourceDoc() const;
    void Post(int request);
    int m_nPending = 0;

    friend struct EventRequests;
};
