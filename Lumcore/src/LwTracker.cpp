// The trackers' defaults: nothing is hit and no event is taken.

#include "LwTracker.h"

#include "LumwiseView.h"

// Supplies do-nothing bodies for the virtual methods a concrete tracker may leave alone, so that a
// derived class must write just GetTypeName. Closing the view is the default that has an effect:
// it takes the tracker off its view.
LwTracker::~LwTracker() = default;

int LwTracker::OnHitTest(POINT)
{
    return -1;
}
int LwTracker::OnSelTest(POINT)
{
    return -1;
}
BOOL LwTracker::OnTrack(CLumwiseView*, POINT, int, CWnd*)
{
    return FALSE;
}
void LwTracker::OnStartDraw(CDC*)
{
}
void LwTracker::OnDraw(CDC*)
{
}
void LwTracker::OnViewPrint(CDC*, CPrintInfo*)
{
}
void LwTracker::OnViewInvalidate()
{
}
void LwTracker::OnViewSize(UINT, int, int)
{
}
void LwTracker::OnNewViewPort()
{
}
void LwTracker::OnLabelsChanged()
{
}
void LwTracker::OnCloseView()
{
    // A tracker never given a view has a null pointer and nothing to leave.
    if (m_pView)
        m_pView->TrackRemove(this);
}
BOOL LwTracker::OnViewKeyDown(UINT, UINT, UINT)
{
    return FALSE;
}
void LwTracker::OnViewLButtonDlbClk(UINT, POINT)
{
}
int LwTracker::OnViewRButtonDown(UINT, POINT)
{
    return 0;
}
BOOL LwTracker::SetCursor(CLumwiseView*, UINT)
{
    return FALSE;
}
