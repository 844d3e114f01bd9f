#pragma once
// CAnnCustom: the tracker that stands in a view for an annotation a script made: every drawing,
// hit test, mouse, key, focus and view event is passed to the script's ICustomAnnotation object
// as a dispatch call, and the object's answers decide hits, tracking and keys. The painter and the
// window go to the object as 64-bit handle values. A call that fails (the object raised an error
// or threw) removes the annotation: the removal is posted to the GUI thread's message loop, never
// done inside the view's walk over its trackers.
//
// THREAD-SAFETY: GUI thread only.

#include "Annotation.h"

#include "com/dispatch.h"

// The dispatch identifiers of ICustomAnnotation.
enum CustomAnnotationDispid : DISPID {
    dispidCustomMove = 11,
    dispidCustomOnSetView = 100,
    dispidCustomOnDraw = 101,
    dispidCustomOnPrint = 102,
    dispidCustomOnHitTest = 103,
    dispidCustomOnSetCursor = 105,
    dispidCustomOnCloseView = 106,
    dispidCustomOnSizeView = 107,
    dispidCustomOnNewViewPort = 108,
    dispidCustomOnActivateView = 109,
    dispidCustomOnLabelsChanged = 110,
    dispidCustomOnSelTest = 111,
    dispidCustomOnLButtonDown = 112,
    dispidCustomOnLButtonDblClk = 113,
    dispidCustomOnRButtonDown = 114,
    dispidCustomOnKeyDown = 115,
    dispidCustomOnSetFocus = 116,
};

// What the scriptable objects bring: the view's automation object (with a reference).
struct CustomAnnotationHooks {
    HRESULT (*viewObject)(CLumwiseView* view, IDispatch** out) = nullptr;
};
LUMCORE_API CustomAnnotationHooks SetCustomAnnotationHooks(const CustomAnnotationHooks& hooks);

class LUMCORE_API CAnnCustom : public CAnnotation
{
  public:
    static constexpr const char* g_szRoiType = "Custom";
    static constexpr int vkIsActiveAnnotation = 1;

    // The object gets one reference and is told its view.
    CAnnCustom(CLumwiseView* view, IDispatch* custom);
    ~CAnnCustom() override;

    // The script's object itself, with one more reference.
    HRESULT GetDispObject(IDispatch** out);
    void OnSetView();
    // True once a failed call asked for the annotation's removal.
    bool RemovalPosted() const { return m_bRemovalPosted; }

    void OnDraw(CDC* dc) override;
    BOOL OnTrack(CWnd* wnd, POINT point, BOOL allowInvert, CWnd* clip) override;
    int OnHitTest(POINT point) const override;
    BOOL SetCursor(CWnd* wnd, UINT hitTest) const override;
    void OnCloseView() override;
    void OnViewSize(UINT type, int cx, int cy) override;
    void OnNewViewPort() override;
    void OnActivateView(CLumwiseView* view, BOOL activate) override;
    void OnLabelsChanged() override;
    int OnSelTest(POINT point) const override;
    void OnViewLButtonDlbClk(UINT flags, POINT point) override;
    long OnViewRButtonDown(UINT flags, POINT point) override;
    BOOL OnViewKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnViewPrint(CDC* dc, CPrintInfo* info) override;
    void OnViewInvalidate() override {}
    void OnSetFocus(LwTracker* gained, LwTracker* lost) override;
    CString GetInfo() override { return CString(); }
    void OnStartDraw(CDC*) override {}
    void SetInfo(const char*) override {}
    void RecordActivation() override {}
    void Move(CSize delta, bool record) override;

    IDispatch* m_pCustom = nullptr;

  private:
    // The call with its arguments (first argument first); false when the object failed.
    bool Call(DISPID id, std::initializer_list<VARIANT> args, VARIANT* result) const;
    // A failed call: the annotation goes once the current message is done.
    void PostRemoval() const;
    mutable bool m_bRemovalPosted = false;
};
