// The custom annotation: a script's object drawn and handled through its dispatch calls.

#include "AnnCustom.h"

#include "LumwiseView.h"

#include "mfc/CPrintInfo.h"
#include "win32/debug.h"
#include "win32/hooks.h"

#include <set>
#include <vector>

namespace
{

// Passes the events of a view to a script's COM object as numbered dispatch calls and turns the
// answers back into what the view expects. The handlers pack their arguments into variants and go
// through Call, which reports a missing object or a raised error as false. Most handlers then ask
// for the annotation's removal, which runs later on the GUI thread and first looks in a set of
// living annotations. Closing the view deletes the annotation directly.
CustomAnnotationHooks g_hooks;

VARIANT Long(long v)
{
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_I4;
    x.lVal = v;
    return x;
}

// A handle as its full 64-bit value.
VARIANT Handle(const void* h)
{
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_I8;
    x.llVal = static_cast<long long>(reinterpret_cast<intptr_t>(h));
    return x;
}

// A COM true is -1 and not 1, so the value is mapped and not simply cast.
VARIANT Bool(bool v)
{
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_BOOL;
    x.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
    return x;
}

// The annotations alive, so that a removal that runs after its annotation went does nothing.
std::set<const CAnnCustom*>& Alive()
{
    // Made at first use, so it exists before the first annotation enters itself. The pointers are
    // compared and never followed through the set.
    static std::set<const CAnnCustom*> alive;
    return alive;
}

} // namespace

CustomAnnotationHooks SetCustomAnnotationHooks(const CustomAnnotationHooks& hooks)
{
    // The former hooks are returned so that a caller can put them back later.
    const CustomAnnotationHooks old = g_hooks;
    g_hooks = hooks;
    return old;
}

// Takes its own reference on the object, given back in the destructor, and tells it about the view
// at once. The annotation enters the living set first, so a removal posted later can find it.
CAnnCustom::CAnnCustom(CLumwiseView* view, IDispatch* custom)
    : CAnnotation(view, g_szRoiType, CPoint(0, 0), solidLine | resizeOutside)
{
    Alive().insert(this);
    try {
        if (custom)
            custom->AddRef();
        m_pCustom = custom;
        OnSetView();
    } catch (...) {
        // A failing object at construction is kept; its next call decides.
    }
}

CAnnCustom::~CAnnCustom()
{
    // Leaving the set comes first: a removal still waiting then finds nothing to delete.
    // Exceptions from Release are held back, because one that leaves a destructor ends the
    // program.
    Alive().erase(this);
    try {
        if (m_pCustom)
            m_pCustom->Release();
    } catch (...) {
    }
    m_pCustom = nullptr;
}

// False means that there is no object, that the call threw or that the script raised an error.
// Other failures count as success, so an object that lacks a method (DISP_E_MEMBERNOTFOUND) is
// kept and result stays as the caller set it up.
bool CAnnCustom::Call(DISPID id, std::initializer_list<VARIANT> args, VARIANT* result) const
{
    if (!m_pCustom)
        return false;
    // Dispatch parameters come last argument first.
    std::vector<VARIANT> reversed(args.begin(), args.end());
    // A hit test with x = 3 and y = 7 is sent as 7, 3.
    std::reverse(reversed.begin(), reversed.end());
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, UINT(reversed.size()), 0};
    HRESULT hr = S_OK;
    try {
        hr = m_pCustom->Invoke(id, IID_NULL, 0x400, DISPATCH_METHOD, &params, result, nullptr, nullptr);
    } catch (...) {
        return false;
    }
    // A script object that raised an error answers with an exception.
    return hr != DISP_E_EXCEPTION;
}

void CAnnCustom::PostRemoval() const
{
    // Several calls may fail before the removal runs; the flag lets just the first of them post
    // it.
    if (m_bRemovalPosted)
        return;
    m_bRemovalPosted = true;
    const CAnnCustom* self = this;
    // The delete waits because the callers are members of this very object and still run after
    // this returns. The view may close meanwhile and delete the annotation, hence the look in the
    // set.
    lw::PostToGuiThread([self] {
        if (Alive().count(self))
            delete self;
    });
}

HRESULT CAnnCustom::GetDispObject(IDispatch** out)
{
    if (!out)
        return E_POINTER;
    *out = m_pCustom;
    // The caller gets a reference of its own and has to release it. Without an object the answer
    // is S_OK with a null pointer.
    if (m_pCustom)
        m_pCustom->AddRef();
    return S_OK;
}

void CAnnCustom::OnSetView()
{
    IDispatch* viewObject = nullptr;
    if (auto f = lw::CheckedHook(g_hooks.viewObject, "CustomAnnotationHooks::viewObject"))
        f(m_pView, &viewObject);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_DISPATCH;
    v.pdispVal = viewObject;
    // The result is ignored, so an object that fails here stays. The variant merely borrows
    // viewObject, which is released once, after the call.
    Call(dispidCustomOnSetView, {v, Handle(m_pView ? m_pView->m_hWnd : nullptr)}, nullptr);
    if (viewObject)
        viewObject->Release();
}

void CAnnCustom::OnDraw(CDC* dc)
{
    // A null dc leads to the removal just as a failed call does.
    if (!dc || !Call(dispidCustomOnDraw,
                     {Handle(dc->GetSafeHdc()), Long(IsSelected() ? vkIsActiveAnnotation : 0)}, nullptr))
        PostRemoval();
}

BOOL CAnnCustom::OnTrack(CWnd*, POINT point, BOOL, CWnd*)
{
    VARIANT r;
    VariantInit(&r);
    if (!Call(dispidCustomOnLButtonDown, {Long(point.x), Long(point.y)}, &r)) {
        PostRemoval();
        return FALSE;
    }
    // Just a VT_BOOL answer can be true; an object without this method leaves r empty and gives
    // FALSE. The value is read before VariantClear, which frees a string or object the script may
    // have returned.
    const BOOL answer = r.vt == VT_BOOL && r.boolVal != VARIANT_FALSE;
    VariantClear(&r);
    return answer;
}

int CAnnCustom::OnHitTest(POINT point) const
{
    VARIANT r;
    VariantInit(&r);
    if (!Call(dispidCustomOnHitTest, {Long(point.x), Long(point.y)}, &r)) {
        PostRemoval();
        return -1;
    }
    // The answer must be a VT_I4; another type, a VT_I2 included, counts as no hit.
    const int answer = r.vt == VT_I4 ? int(r.lVal) : -1;
    VariantClear(&r);
    return answer;
}

int CAnnCustom::OnSelTest(POINT point) const
{
    VARIANT r;
    VariantInit(&r);
    if (!Call(dispidCustomOnSelTest, {Long(point.x), Long(point.y)}, &r)) {
        PostRemoval();
        return -1;
    }
    // Read by the same rule as the hit test: -1 stands for a miss, a failed call or an answer of
    // another type.
    const int answer = r.vt == VT_I4 ? int(r.lVal) : -1;
    VariantClear(&r);
    return answer;
}

BOOL CAnnCustom::SetCursor(CWnd*, UINT hitTest) const
{
    if (!Call(dispidCustomOnSetCursor, {Long(long(hitTest))}, nullptr))
        PostRemoval();
    // TRUE even after a failed call, so the caller is told the cursor has been dealt with.
    return TRUE;
}

// The annotation deletes itself, so it must have been made with new, and nobody may use it after
// this call. A failed call needs no PostRemoval here, and the base class gets its turn while the
// object still exists.
void CAnnCustom::OnCloseView()
{
    Call(dispidCustomOnCloseView, {}, nullptr);
    LwTracker::OnCloseView();
    delete this;
}

void CAnnCustom::OnViewSize(UINT type, int cx, int cy)
{
    if (!Call(dispidCustomOnSizeView, {Long(long(type)), Long(cx), Long(cy)}, nullptr))
        PostRemoval();
}

void CAnnCustom::OnNewViewPort()
{
    // A failure is ignored here and does not remove the annotation, unlike in OnViewSize.
    Call(dispidCustomOnNewViewPort, {}, nullptr);
}

void CAnnCustom::OnActivateView(CLumwiseView*, BOOL activate)
{
    if (!Call(dispidCustomOnActivateView, {Bool(activate != 0)}, nullptr))
        PostRemoval();
}

void CAnnCustom::OnLabelsChanged()
{
    Call(dispidCustomOnLabelsChanged, {}, nullptr);
}

void CAnnCustom::OnViewLButtonDlbClk(UINT, POINT point)
{
    if (!Call(dispidCustomOnLButtonDblClk, {Long(point.x), Long(point.y)}, nullptr))
        PostRemoval();
}

long CAnnCustom::OnViewRButtonDown(UINT, POINT point)
{
    VARIANT r;
    VariantInit(&r);
    if (!Call(dispidCustomOnRButtonDown, {Long(point.x), Long(point.y)}, &r)) {
        PostRemoval();
        return 0;
    }
    // The script's yes or no becomes 1 or 0; an answer that is no VT_BOOL counts as no.
    const long answer = r.vt == VT_BOOL && r.boolVal != VARIANT_FALSE ? 1 : 0;
    VariantClear(&r);
    return answer;
}

BOOL CAnnCustom::OnViewKeyDown(UINT key, UINT, UINT)
{
    VARIANT r;
    VariantInit(&r);
    if (!Call(dispidCustomOnKeyDown, {Long(long(key))}, &r)) {
        PostRemoval();
        return FALSE;
    }
    // TRUE needs a VT_BOOL that is not false, so a script that returns nothing has not taken the
    // key.
    const BOOL answer = r.vt == VT_BOOL && r.boolVal != VARIANT_FALSE;
    VariantClear(&r);
    return answer;
}

void CAnnCustom::OnViewPrint(CDC* dc, CPrintInfo*)
{
    if (!dc || !Call(dispidCustomOnPrint, {Handle(dc->GetSafeHdc())}, nullptr))
        PostRemoval();
}

void CAnnCustom::OnSetFocus(LwTracker* gained, LwTracker*)
{
    // Called for a gain and a loss alike; the object learns which by whether the tracker that
    // gained the focus is this one.
    if (!Call(dispidCustomOnSetFocus, {Bool(gained == this)}, nullptr))
        PostRemoval();
}

void CAnnCustom::Move(CSize delta, bool)
{
    // No position is kept here: the object gets the offset and has to move itself. The record flag
    // is not used, so no script line is written.
    if (!Call(dispidCustomMove, {Long(delta.cx), Long(delta.cy)}, nullptr))
        PostRemoval();
}
