#pragma once
// LwTracker: the base of every object drawn over an image view and handled with the mouse and the
// keys (annotations, spots, cropping areas, cross-hair lines). It is a rectangle tracker (style
// bits, rectangle in client pixels, handles, hit codes, the drag of a handle) bound to one view,
// with a type name and a number under which the view and scripts find it, a selection flag and
// an optional owner that receives every event as a message.
//
// Dragging: Track captures the mouse and reads the view's mouse messages from the queue
// (lw::GetMessageGui) until the button goes up; Escape and the right button cancel, a loss of
// capture ends the drag. While it drags, the rectangle is kept as state (IsTracking) and the view
// repaints, so the feedback goes through the view's own painting.
//
// THREAD-SAFETY: GUI thread only. The view's tracker list is guarded by its tracker lock.

#include "LumcoreExport.h"

#include "com/bstr.h"
#include "gdi/CDC.h"
#include "mfc/CRect.h"
#include "mfc/CString.h"
#include "win32/types.h"

struct IUnknown;
class CCompilation;
class CLumwiseView;
class CPrintInfo;
class CWnd;

// What a tracker tells its owner (the wParam of CCompilation::OnMessage; the code is the owner id).
enum TrackerMessage : UINT {
    tmAdjustRect = 0,   // lParam: RECT* being adjusted
    tmChangedRect = 1,  // lParam: the old RECT*
    tmTrackStart = 2,   // lParam: hit code
    tmDraw = 3,         // lParam: CDC*; an answer of 0 draws nothing more
    tmCloseView = 4,    // lParam: the view that closes
    tmTrackEnd = 5,     // lParam: 0
    tmHit = 6,          // lParam: hit code
    tmStartDraw = 7,    // lParam: CDC*
    tmFocusGained = 8,  // lParam: the tracker that lost the focus
    tmFocusLost = 9,    // lParam: the tracker that gained it
    tmDoubleClick = 10, // lParam: POINT*
    tmRightButton = 11, // lParam: POINT*
    tmKeyDown = 12,     // lParam: virtual key; the answer is the key handler's
};

class LUMCORE_API LwTracker
{
  public:
    // Rectangle-tracker style bits, and two of the system's own.
    enum StyleFlags : UINT {
        solidLine = 1,
        dottedLine = 2,
        hatchedBorder = 4,
        resizeInside = 8,
        resizeOutside = 16,
        hatchInside = 32,
        whiteLine = 0x08000000,
        centerCross = 0x40000000,
    };
    // Hit codes: corners from the top left clockwise, then the sides top, right, bottom, left.
    enum TrackerHit : int {
        hitNothing = -1,
        hitTopLeft = 0,
        hitTopRight = 1,
        hitBottomRight = 2,
        hitBottomLeft = 3,
        hitTop = 4,
        hitRight = 5,
        hitBottom = 6,
        hitLeft = 7,
        hitMiddle = 8,
    };

    LwTracker(const RECT* rect, UINT style);
    explicit LwTracker(CCompilation* owner = nullptr, UINT ownerId = 0, UINT style = 0x8000009);
    LwTracker(const LwTracker&) = delete;
    LwTracker& operator=(const LwTracker&) = delete;

    // --- The rectangle tracker ---
    CRect m_rect;
    UINT m_nStyle = 0;
    CSize m_sizeMin{0, 0};
    int m_nHandleSize = 8;
    BOOL m_bAllowInvert = FALSE;

    // Drags from the point when it hits (OnHitTest); TRUE when the rectangle changed.
    BOOL Track(CWnd* wnd, CPoint point, BOOL allowInvert = FALSE, CWnd* clip = nullptr);
    // The handle rectangle of hit code 0..7 (on the normalised rectangle).
    void GetHandleRect(int hit, CRect* rect) const;
    // The rectangle with its outside handles.
    void GetTrueRect(LPRECT rect) const;
    // The framework's hit test: a handle of the mask, else 8 inside, else -1.
    int HitTest(CPoint point) const;
    // The framework's drawing: border and handles by style.
    void Draw(CDC* dc) const;
    // While Track drags: the rectangle the drag stands at.
    bool IsTracking() const { return m_bTracking; }
    // The drag's outline (DrawTrackerRect of the rectangle), while dragging.
    void DrawTrackFeedback(CDC* dc);

    virtual void DrawTrackerRect(LPCRECT rect, CWnd* clip, CDC* dc, CWnd* wnd);
    virtual void AdjustRect(int hit, LPRECT rect);
    virtual void OnChangedRect(const CRect& old);
    virtual UINT GetHandleMask() const;
    virtual ~LwTracker();
    virtual int GetHandleSize(LPCRECT rect = nullptr) const;

    // --- What the view calls ---
    virtual void OnDraw(CDC* dc);
    virtual BOOL OnTrack(CWnd* wnd, POINT point, BOOL allowInvert, CWnd* clip);
    virtual int OnHitTest(POINT point) const;
    virtual BOOL SetCursor(CWnd* wnd, UINT hitTest) const;
    virtual void Attach(CLumwiseView* view);
    virtual void Detach();
    virtual void SetRect(const RECT& rect);
    virtual void OnCloseView();
    virtual void OnViewSize(UINT type, int cx, int cy);
    virtual void OnNewViewPort();
    virtual void OnActivateView(CLumwiseView* view, BOOL activate);
    virtual void OnLabelsChanged();
    virtual int OnSelTest(POINT point) const;
    virtual void OnViewLButtonDlbClk(UINT flags, POINT point);
    // 45 asks the view to delete the selection.
    virtual long OnViewRButtonDown(UINT flags, POINT point);
    virtual BOOL OnViewKeyDown(UINT key, UINT repeat, UINT flags);
    virtual void OnViewPrint(CDC* dc, CPrintInfo* info);
    virtual void OnViewInvalidate();
    virtual void OnSetFocus(LwTracker* gained, LwTracker* lost);
    virtual CString GetInfo();
    virtual void OnStartDraw(CDC* dc);
    virtual void SetInfo(const char* text);
    virtual void RecordActivation();
    virtual void Move(CSize delta, bool record);
    virtual HRESULT get_Left(long* value);
    virtual HRESULT put_Left(long value);
    virtual HRESULT get_Top(long* value);
    virtual HRESULT put_Top(long value);
    virtual HRESULT get_Width(long* value);
    virtual HRESULT put_Width(long value);
    virtual HRESULT get_Height(long* value);
    virtual HRESULT put_Height(long value);
    // The type name (a new BSTR the caller frees).
    virtual HRESULT get_Name(BSTR* value);
    virtual HRESULT put_Name(BSTR value);
    virtual HRESULT get_Text(BSTR* value);
    virtual HRESULT put_Text(BSTR value);
    virtual HRESULT get_Color(COLORREF* value);
    virtual HRESULT put_Color(COLORREF value);
    virtual HRESULT get_BackgroundColor(COLORREF* value);
    virtual HRESULT put_BackgroundColor(COLORREF value);

    BOOL IsSelected() const { return m_bSelected; }
    const char* GetTypeName() const { return m_strType; }

    int m_bVisible = 1;
    // The tracker's scriptable Annotation object, made by the scripts on the first request (one
    // reference kept); unbound and released through the tracker-object hooks when the tracker goes.
    IUnknown* m_pDispObject = nullptr;
    CCompilation* m_pOwner = nullptr;
    UINT m_nOwnerId = 0;
    CLumwiseView* m_pView = nullptr;
    CString m_strType = "Tracker";
    int m_nNumber = 1;
    BOOL m_bSelected = FALSE;

  protected:
    void init();
    // The owner's answer to the message (1 without an owner).
    UINT SendOwner(UINT message, LONG_PTR lParam) const;
    // The framework's cursor for the hit code (0..8), when the view cursors are loaded.
    static BOOL SetHitCursor(int hit);

  private:
    // The drag loop of one hit code; TRUE when the rectangle changed.
    BOOL TrackHandle(int hit, CWnd* wnd, CPoint point);
    bool m_bTracking = false;
};

namespace lw
{
// What the scripts bring to the trackers: the release of a tracker's Annotation object. A tracker
// with an object that goes without it reports it ("TrackerObjectHooks::release").
struct TrackerObjectHooks {
    void (*release)(IUnknown* object) = nullptr;
};
LUMCORE_API TrackerObjectHooks SetTrackerObjectHooks(const TrackerObjectHooks& hooks);
LUMCORE_API const TrackerObjectHooks& GetTrackerObjectHooks();
} // namespace lw
