// CVkAnnotations: the trackers of a view as scripts see them.

#include "VkAnnotations.h"

#include "AnnCustom.h"
#include "AnnEvent.h"
#include "LumwiseView.h"
#include "LwTracker.h"
#include "MultipleSelect.h"
#include "ScriptGeometry.h"
#include "VkBaseAnnotation.h"

#include "LockSemaphore.h"
#include "com/combstr.h"

// Works in two passes: tracker pointers are copied under the lock, then objects are fetched or
// made from the copy. A tracker without an object is left out, so positions count only the pairs
// returned: with trackers A, B, C and no object for B, position 2 is C.
std::vector<std::pair<CComPtr<IDispatch>, LwTracker*>> CVkAnnotations::Items() const
{
    std::vector<LwTracker*> trackers;
    {
        // The shared lock covers only the walk through the list and ends with this block, so it is
        // not held while script objects are created or queried.
        CSemLock lock(m_pView->m_lockTrackers, CSemLock::eLockShared);
        for (POSITION pos = m_pView->m_trackers.GetHeadPosition(); pos;)
            trackers.push_back(m_pView->m_trackers.GetNext(pos));
    }
    std::vector<std::pair<CComPtr<IDispatch>, LwTracker*>> items;
    for (LwTracker* tracker : trackers) {
        CComPtr<IDispatch> object;
        // TrackerObjectOf already returns a counted reference. Attach takes it over, where an
        // assignment would add a second one that nobody releases.
        object.Attach(lw::TrackerObjectOf(tracker));
        if (object)
            items.emplace_back(object, tracker);
    }
    return items;
}

// The order of the two lookups matters because a number also converts to a string: index 3 first
// looks for an annotation named "3" and only then takes the third item. The lower bound is tested
// before the cast to size_t, so a negative index cannot turn into a huge one. The returned pointer
// gets its own AddRef, since the list drops its references on return.
STDMETHODIMP CVkAnnotations::get_Item(VARIANT index, IDispatch** pVal)
{
    VK_CHECK_ATTACHED(m_pView);
    VK_CHECK_POINTER(pVal);
    *pVal = nullptr;
    VK_TRY
    {
        const auto items = Items();
        // A name first (exact), then a position from 1.
        CComVariant name;
        if (SUCCEEDED(VariantChangeType(&name, &index, 0, VT_BSTR))) {
            for (const auto& [object, tracker] : items) {
                DISPPARAMS none{nullptr, nullptr, 0, 0};
                CComVariant answer;
                // The name is read by dispatch number instead of through IAnnotation, because a
                // custom annotation is the script's own object and need not implement that
                // interface. An object that fails the call is passed over.
                if (FAILED(object->Invoke(2, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &answer, nullptr,
                                          nullptr)))
                    continue;
                // Equal lengths are required before the characters are compared, so a prefix does
                // not match and embedded null characters count. A null BSTR is treated as empty
                // text.
                if (answer.vt == VT_BSTR && SysStringLen(answer.bstrVal) == SysStringLen(name.bstrVal) &&
                    std::char_traits<char16_t>::compare(answer.bstrVal ? answer.bstrVal : u"",
                                                        name.bstrVal ? name.bstrVal : u"",
                                                        SysStringLen(name.bstrVal)) == 0) {
                    *pVal = object;
                    (*pVal)->AddRef();
                    return S_OK;
                }
            }
        }
        CComVariant number;
        if (SUCCEEDED(VariantChangeType(&number, &index, 0, VT_I4)) && number.lVal >= 1 &&
            static_cast<size_t>(number.lVal) <= items.size()) {
            *pVal = items[static_cast<size_t>(number.lVal - 1)].first;
            (*pVal)->AddRef();
            return S_OK;
        }
        return Error("Item not in collection", CLSID_Annotations, E_FAIL);
    }
    VK_CATCH_EXCEPTION_BOX()
}

// The list is gathered at the call, so trackers added afterwards do not appear in it. Its variants
// hold references to the objects.
STDMETHODIMP CVkAnnotations::get__NewEnum(IUnknown** pVal)
{
    VK_CHECK_ATTACHED(m_pView);
    VK_CHECK_POINTER(pVal);
    VK_TRY
    {
        std::vector<CComVariant> list;
        for (const auto& [object, tracker] : Items())
            list.emplace_back(object.p);
        if (FAILED(lw::VkNewEnum(list, pVal)))
            return E_FAIL;
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

// Counts the same pairs get_Item indexes, so the result is the highest valid position. As a side
// effect, trackers that had no script object yet get one.
STDMETHODIMP CVkAnnotations::get_Count(LONG* pVal)
{
    VK_CHECK_ATTACHED(m_pView);
    VK_CHECK_POINTER(pVal);
    VK_TRY
    {
        *pVal = static_cast<LONG>(Items().size());
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

// Type and coordinates are checked before the event is created, so a refused call leaves nothing
// in the view. The event takes the focus before its object is fetched for the caller.
STDMETHODIMP CVkAnnotations::New(VkAnnotationType Type, LONG x, LONG y, IDispatch** pVal)
{
    VK_CHECK_ATTACHED(m_pView);
    VK_CHECK_POINTER(pVal);
    *pVal = nullptr;
    VK_TRY
    {
        if (Type != vkEventAnnotation)
            return Error("Annotation type should be 'vkEventAnnotation'", CLSID_Annotations, E_FAIL);
        if (!lw::WithinScriptGeometry(x) || !lw::WithinScriptGeometry(y))
            return DISP_E_OVERFLOW;
        // In the source document too, synchronised into the other views, with no fixed number.
        auto* event = new CAnnEvent(m_pView, CPoint(x, y), 1, 1, UINT(-1));
        m_pView->TrackSetFocus(event, false);
        *pVal = lw::TrackerObjectOf(event);
        if (!*pVal)
            return Error("Unexpected error creating annotation", CLSID_Annotations, E_FAIL);
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

// Without a selected tracker, TrackerObjectOf passes the null on, so the caller gets a null object
// together with S_OK.
STDMETHODIMP CVkAnnotations::get__ActiveAnnotation(IDispatch** pVal)
{
    VK_CHECK_ATTACHED(m_pView);
    VK_CHECK_POINTER(pVal);
    VK_TRY
    {
        *pVal = lw::TrackerObjectOf(m_pView->GetLastSelectedTracker());
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

STDMETHODIMP CVkAnnotations::get_ActiveAnnotation(IDispatch** pVal)
{
    return get__ActiveAnnotation(pVal);
}

// The tracker wraps the script's object, and Items() later hands out that same object rather than
// a wrapper.
STDMETHODIMP CVkAnnotations::Add(IDispatch* Annotation)
{
    VK_CHECK_ATTACHED(m_pView);
    VK_CHECK_POINTER(Annotation);
    VK_TRY
    {
        auto* custom = new CAnnCustom(m_pView, Annotation);
        m_pView->TrackSetFocus(custom, false);
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

STDMETHODIMP CVkAnnotations::Remove(IDispatch* Annotation)
{
    VK_CHECK_ATTACHED(m_pView);
    VK_TRY
    {
        if (!Annotation)
            return E_FAIL;
        CComPtr<IUnknown> identity;
        Annotation->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
        for (const auto& [object, tracker] : Items()) {
            CComPtr<IUnknown> other;
            // COM guarantees one pointer per object only for IUnknown, so both sides are reduced
            // to it before the comparison. This finds the object whichever of its interfaces the
            // script passed.
            object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&other));
            if (other == identity) {
                // The pairs from Items() live until the loop is left, so the script object
                // outlasts its tracker here. Returning at once keeps the deleted pointer from
                // being used again.
                delete tracker;
                return S_OK;
            }
        }
        return E_FAIL;
    }
    VK_CATCH_EXCEPTION_BOX()
}

STDMETHODIMP CVkAnnotations::put__ActiveAnnotation(IDispatch* newVal)
{
    VK_CHECK_ATTACHED(m_pView);
    VK_TRY
    {
        if (!newVal) {
            // A null object is a valid value here and clears the focus instead of failing.
            m_pView->TrackSetFocus(nullptr, false);
            return S_OK;
        }
        for (const auto& [object, tracker] : Items()) {
            if (object.p == newVal) {
                m_pView->TrackSetFocus(tracker, false);
                return S_OK;
            }
        }
        return Error("Annotation not found");
    }
    VK_CATCH_EXCEPTION_BOX()
}

STDMETHODIMP CVkAnnotations::put_ActiveAnnotation(IDispatch* newVal)
{
    return put__ActiveAnnotation(newVal);
}

// Acts on the view's current selection, not on the items of this collection, and fails when the
// selection reports that nothing was copied.
STDMETHODIMP CVkAnnotations::Copy()
{
    VK_CHECK_ATTACHED(m_pView);
    VK_TRY
    {
        return m_pView->m_multiSelect.CopySelectedAnnotations(false) ? S_OK : E_FAIL;
    }
    VK_CATCH_EXCEPTION_BOX()
}
