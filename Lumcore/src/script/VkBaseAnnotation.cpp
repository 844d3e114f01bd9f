// CVkBaseAnnotation: one tracker of a view as scripts see it.

#include "VkBaseAnnotation.h"

#include "AnnCustom.h"
#include "AnnEvent.h"
#include "AnnRoi.h"
#include "Annotation.h"
#include "LumwiseView.h"
#include "LwTracker.h"
#include "ScriptGeometry.h"
#include "VkEventAnnotation.h"
#include "VkSpots.h"

#include "gdi/uidraw.h"
#include "win32/hookowners.h"

#include <cstdlib>

namespace
{

// Cuts the link to the tracker before dropping the reference, because a script may still hold the
// object. Its later calls then meet a null tracker in the attachment check instead of a deleted
// one.
void ReleaseTrackerObject(IUnknown* unknown)
{
    // An event annotation's object or a tracker's Annotation object: each unbinds its own way.
    CComPtr<IEventAnnotation> event;
    if (SUCCEEDED(unknown->QueryInterface(IID_IEventAnnotation, reinterpret_cast<void**>(&event)))) {
        static_cast<CVkEventAnnotationObject*>(event.p)->Attach(nullptr);
    } else {
        // The cast back relies on TrackerObjectOf having stored the pointer as IAnnotation. The
        // class has several COM bases, so a pointer stored through another base would give a wrong
        // address here.
        auto* object = static_cast<CVkBaseAnnotationObject*>(static_cast<IAnnotation*>(unknown));
        // This one call also detaches annotations and spots, since AttachTracker clears the two
        // narrower pointers too.
        object->AttachTracker(nullptr);
    }
    unknown->Release();
}

// The variable exists so that the lambda runs during static initialisation. The current hooks are
// read first and written back whole, so changing release leaves the other entries as they were.
const bool g_trackerHooksInstalled = [] {
    lw::TrackerObjectHooks hooks = lw::GetTrackerObjectHooks();
    if (lw::ClaimHook("TrackerObjectHooks::release", "Lumcore/src/script/VkBaseAnnotation.cpp"))
        hooks.release = &ReleaseTrackerObject;
    lw::SetTrackerObjectHooks(hooks);
    return true;
}();

} // namespace

namespace lw
{

// The object is cached in the tracker, so repeated requests return the same one. Two references
// are involved: AddRef after creation takes the tracker's own, which ReleaseTrackerObject gives
// back, and the final QueryInterface adds the one the caller must release.
IDispatch* TrackerObjectOf(LwTracker* tracker)
{
    if (!tracker)
        return nullptr;
    // A custom annotation is the script's own object.
    if (auto* custom = dynamic_cast<CAnnCustom*>(tracker)) {
        IDispatch* out = nullptr;
        custom->GetDispObject(&out);
        return out;
    }
    if (!tracker->m_pDispObject) {
        // Events need their own object class, so they are handled before the general case below,
        // which is then skipped because the pointer is set.
        if (auto* event = dynamic_cast<CAnnEvent*>(tracker)) {
            CVkEventAnnotationObject* object = CVkEventAnnotationObject::CreateInstance();
            if (!object)
                return nullptr;
            object->AddRef();
            object->Attach(event);
            tracker->m_pDispObject = static_cast<IEventAnnotation*>(object);
        }
    }
    if (!tracker->m_pDispObject) {
        CVkBaseAnnotationObject* object = CVkBaseAnnotationObject::CreateInstance();
        if (!object)
            return nullptr;
        object->AddRef();
        // The most derived kind must be tested first. A spot is also a CAnnotation, so with the
        // tests swapped it would be attached as a plain annotation, and Object would return null
        // for it.
        if (auto* spot = dynamic_cast<CAnnRoi*>(tracker))
            object->AttachSpot(spot);
        else if (auto* annotation = dynamic_cast<CAnnotation*>(tracker))
            object->AttachAnnotation(annotation);
        else
            object->AttachTracker(tracker);
        tracker->m_pDispObject = static_cast<IAnnotation*>(object);
    }
    IDispatch* out = nullptr;
    tracker->m_pDispObject->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&out));
    return out;
}

} // namespace lw

// The pointers are plain and hold nothing alive; whoever destroys the tracker has to detach this
// object. All three attach methods set every pointer, so none is left over from an earlier
// binding.
HRESULT CVkBaseAnnotation::AttachTracker(LwTracker* tracker)
{
    m_nType = vkBaseTracker;
    m_pTracker = tracker;
    m_pAnnotation = nullptr;
    m_pSpot = nullptr;
    return S_OK;
}

HRESULT CVkBaseAnnotation::AttachAnnotation(CAnnotation* annotation)
{
    m_nType = vkBaseAnnotation;
    m_pAnnotation = annotation;
    m_pTracker = annotation;
    m_pSpot = nullptr;
    return S_OK;
}

// The same spot is stored under three types: m_pTracker serves the shared properties, while
// m_pSpot is what get_Object needs.
HRESULT CVkBaseAnnotation::AttachSpot(CAnnRoi* spot)
{
    m_nType = vkSpotAnnotation;
    m_pAnnotation = spot;
    m_pTracker = spot;
    m_pSpot = spot;
    return S_OK;
}

// The callback runs only after the attachment check, so the lambdas passed in may use m_pTracker
// directly. DISP_E_OVERFLOW goes through unchanged; any other failure code is replaced by E_FAIL
// with the given message as error text.
template <class Put> HRESULT CVkBaseAnnotation::Set(Put put, const char* message)
{
    VK_CHECK_ATTACHED(m_pTracker);
    VK_TRY
    {
        // A value beyond the geometry is refused as such; any other failure is the member's.
        const HRESULT hr = put();
        if (hr == DISP_E_OVERFLOW)
            return hr;
        if (FAILED(hr))
            return Error(message, IID_IAnnotation, E_FAIL);
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

// The local value starts at 0, so a getter that fails without writing gives the script 0 along
// with the failure code. The default mask has all bits set and changes nothing.
template <class Value, class Out>
HRESULT CVkBaseAnnotation::Get(HRESULT (LwTracker::*get)(Value*), Out* pVal, Value mask)
{
    VK_CHECK_ATTACHED(m_pTracker);
    VK_CHECK_POINTER(pVal);
    Value value = 0;
    const HRESULT hr = (m_pTracker->*get)(&value);
    *pVal = static_cast<Out>(value & mask);
    return hr;
}

STDMETHODIMP CVkBaseAnnotation::get_Type(VkAnnotationType* pVal)
{
    VK_CHECK_ATTACHED(m_pTracker);
    VK_CHECK_POINTER(pVal);
    *pVal = m_nType;
    return S_OK;
}

STDMETHODIMP CVkBaseAnnotation::get_Name(BSTR* pVal)
{
    VK_CHECK_ATTACHED(m_pTracker);
    VK_CHECK_POINTER(pVal);
    VK_TRY
    {
        return m_pTracker->get_Name(pVal);
    }
    VK_CATCH_EXCEPTION_BOX()
}

STDMETHODIMP CVkBaseAnnotation::put_Name(BSTR newVal)
{
    return Set([&] { return m_pTracker->put_Name(newVal); }, "Name of this Annotation cannot be modified.");
}

STDMETHODIMP CVkBaseAnnotation::get_Top(LONG* pVal)
{
    return Get(&LwTracker::get_Top, pVal);
}

// The range test sits inside the lambda, so a detached object is reported before a bad value, and
// a value out of range never reaches the tracker.
STDMETHODIMP CVkBaseAnnotation::put_Top(LONG newVal)
{
    return Set(
        [&] { return lw::WithinScriptGeometry(newVal) ? m_pTracker->put_Top(newVal) : DISP_E_OVERFLOW; },
        "Top of this Annotation cannot be modified.");
}

STDMETHODIMP CVkBaseAnnotation::get_Left(LONG* pVal)
{
    return Get(&LwTracker::get_Left, pVal);
}

STDMETHODIMP CVkBaseAnnotation::put_Left(LONG newVal)
{
    return Set(
        [&] { return lw::WithinScriptGeometry(newVal) ? m_pTracker->put_Left(newVal) : DISP_E_OVERFLOW; },
        "Left of this Annotation cannot be modified.");
}

STDMETHODIMP CVkBaseAnnotation::get_Width(LONG* pVal)
{
    return Get(&LwTracker::get_Width, pVal);
}

// The sign is dropped, so -40 sets a width of 40.
STDMETHODIMP CVkBaseAnnotation::put_Width(LONG newVal)
{
    return Set([&] { return m_pTracker->put_Width(std::labs(newVal)); },
               "Width of this Annotation cannot be modified.");
}

STDMETHODIMP CVkBaseAnnotation::get_Height(LONG* pVal)
{
    return Get(&LwTracker::get_Height, pVal);
}

STDMETHODIMP CVkBaseAnnotation::put_Height(LONG newVal)
{
    return Set([&] { return m_pTracker->put_Height(std::labs(newVal)); },
               "Height of this Annotation cannot be modified.");
}

STDMETHODIMP CVkBaseAnnotation::get_Text(BSTR* pVal)
{
    VK_CHECK_ATTACHED(m_pTracker);
    VK_CHECK_POINTER(pVal);
    VK_TRY
    {
        return m_pTracker->get_Text(pVal);
    }
    VK_CATCH_EXCEPTION_BOX()
}

STDMETHODIMP CVkBaseAnnotation::put_Text(BSTR newVal)
{
    return Set([&] { return m_pTracker->put_Text(newVal); },
               "The text of this Annotation cannot be modified.");
}

// Takes offsets, not a target position. Both the offsets and the resulting corner must lie within
// the geometry, and the sum is formed in double because adding two LONG values could overflow
// before the test.
STDMETHODIMP CVkBaseAnnotation::Move(LONG x, LONG y)
{
    VK_CHECK_ATTACHED(m_pTracker);
    VK_TRY
    {
        long left = 0, top = 0;
        m_pTracker->get_Left(&left);
        m_pTracker->get_Top(&top);
        if (!lw::WithinScriptGeometry(x) || !lw::WithinScriptGeometry(y) ||
            !lw::WithinScriptGeometry(double(left) + x) || !lw::WithinScriptGeometry(double(top) + y))
            return DISP_E_OVERFLOW;
        m_pTracker->Move(CSize(x, y), false);
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

// Deleting the tracker can release its reference to this object, perhaps the last one. The local
// reference keeps the object alive until the method has finished with it.
STDMETHODIMP CVkBaseAnnotation::Delete()
{
    VK_CHECK_ATTACHED(m_pTracker);
    VK_TRY
    {
        CComPtr<IUnknown> keep(GetUnknown());
        delete m_pTracker;
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

// The mask keeps the three colour bytes and drops the top one: 0xFF123456 is returned as 0x123456.
STDMETHODIMP CVkBaseAnnotation::get_Color(OLE_COLOR* pVal)
{
    return Get(&LwTracker::get_Color, pVal, COLORREF(0xFFFFFF));
}

// A script may pass a system colour such as 0x80000005, so the value is translated before the
// tracker stores it. OLE_COLOR is signed here, hence the cast to DWORD.
STDMETHODIMP CVkBaseAnnotation::put_Color(OLE_COLOR newVal)
{
    return Set([&] { return m_pTracker->put_Color(::TranslateOleColor(static_cast<DWORD>(newVal))); },
               "Color of this Annotation cannot be modified.");
}

STDMETHODIMP CVkBaseAnnotation::get_BackgroundColor(OLE_COLOR* pVal)
{
    return Get(&LwTracker::get_BackgroundColor, pVal, COLORREF(0xFFFFFF));
}

STDMETHODIMP CVkBaseAnnotation::put_BackgroundColor(OLE_COLOR newVal)
{
    return Set(
        [&] { return m_pTracker->put_BackgroundColor(::TranslateOleColor(static_cast<DWORD>(newVal))); },
        "BackgroundColor of this Annotation cannot be modified.");
}

// A tracker without a view cannot take the focus; the call then does nothing and still returns
// S_OK.
STDMETHODIMP CVkBaseAnnotation::Activate()
{
    VK_CHECK_ATTACHED(m_pTracker);
    VK_TRY
    {
        if (m_pTracker->m_pView)
            m_pTracker->m_pView->TrackSetFocus(m_pTracker, false);
    }
    VK_CATCH_EXCEPTION_REPORT()
    return S_OK;
}

// There is no attachment check, so a detached object answers like one that is not a spot: null
// with S_OK.
STDMETHODIMP CVkBaseAnnotation::get_Object(IDispatch** pVal)
{
    VK_CHECK_POINTER(pVal);
    *pVal = m_nType == vkSpotAnnotation && m_pSpot ? lw::SpotObjectOf(m_pSpot) : nullptr;
    return S_OK;
}
