#pragma once
// What an image view needs of the objects drawn over it (annotations, regions, spots): a type
// name and number, hit tests, drawing and the view's events. The view keeps them in insertion
// order and does not own them; a tracker leaves the view through CLumwiseView::TrackRemove.

#include "LumcoreExport.h"

#include "gdi/CDC.h"
#include "win32/types.h"

class CLumwiseView;
class CPrintInfo;
class CWnd;

class LUMCORE_API LwTracker
{
  public:
    virtual ~LwTracker();

    // "CrossHair", "Ruler", "Text", "ColorScale", "Region" or a spot type.
    virtual const char* GetTypeName() const = 0;
    // -1 when the point misses the tracker, else a hit code.
    virtual int OnHitTest(POINT point);
    virtual int OnSelTest(POINT point);
    virtual BOOL OnTrack(CLumwiseView* view, POINT point, int flags, CWnd* wnd);
    virtual void OnStartDraw(CDC* dc);
    virtual void OnDraw(CDC* dc);
    virtual void OnViewPrint(CDC* dc, CPrintInfo* info);
    virtual void OnViewInvalidate();
    virtual void OnViewSize(UINT type, int cx, int cy);
    virtual void OnNewViewPort();
    virtual void OnLabelsChanged();
    // The view closes: the tracker removes itself (TrackRemove) and may delete itself.
    virtual void OnCloseView();
    // TRUE when the tracker took the key.
    virtual BOOL OnViewKeyDown(UINT key, UINT repeat, UINT flags);
    virtual void OnViewLButtonDlbClk(UINT flags, POINT point);
    // 45 asks for the selected annotations to be deleted.
    virtual int OnViewRButtonDown(UINT flags, POINT point);
    virtual BOOL SetCursor(CLumwiseView* view, UINT hitTest);

    BOOL m_bSelected = FALSE;
    unsigned long m_nNumber = 0;
    CLumwiseView* m_pView = nullptr;
};
