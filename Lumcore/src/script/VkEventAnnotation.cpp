// CVkEventAnnotation: an event annotation as scripts see it.

#include "VkEventAnnotation.h"

#include "AnnEvent.h"
#include "LumwiseView.h"
#include "ScriptGeometry.h"

#include "VkTime.h"
#include "com/combstr.h"
#include "gdi/uidraw.h"
#include "win32/format.h"

namespace
{

// The box is copied from the event's m_rect. The position and size getters all read it through
// here, and the setters measure their move distances from it. Its coordinates go to scripts as
// stored, without the offset of one that CVkSpot adds.
CRect Box(const CAnnEvent* event)
{
    return event->m_rect;
}

} // namespace

STDMETHODIMP CVkEventAnnotation::get_Type(VkAnnotationType* pVal)
{
    VK_CHECK_ATTACHED(m_pEvent);
    VK_CHECK_POINTER(pVal);
    *pVal = vkEventAnnotation;
    return S_OK;
}

// Detach gives the string up from the temporary CComBSTR, so the caller owns the BSTR and must
// free it.
STDMETHODIMP CVkEventAnnotation::get_Text(BSTR* pVal)
{
    VK_CHECK_POINTER(pVal);
    VK_CHECK_ATTACHED(m_pEvent);
    VK_TRY
    {
        *pVal = CComBSTR(static_cast<const char*>(m_pEvent->m_strName)).Detach();
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

// A null BSTR counts as an empty string and is caught before the conversion. The answer is that of
// the event's own put_Text, so a refusal there reaches the script.
STDMETHODIMP CVkEventAnnotation::put_Text(BSTR newVal)
{
    VK_CHECK_ATTACHED(m_pEvent);
    VK_TRY
    {
        const std::string text = newVal ? lw::Utf16ToUtf8(newVal, SysStringLen(newVal)) : std::string();
        return m_pEvent->put_Text(text.c_str());
    }
    VK_CATCH_EXCEPTION_BOX()
}

STDMETHODIMP CVkEventAnnotation::get_Name(BSTR* pVal)
{
    return get_Text(pVal);
}

STDMETHODIMP CVkEventAnnotation::put_Name(BSTR newVal)
{
    return put_Text(newVal);
}

STDMETHODIMP CVkEventAnnotation::get_Top(LONG* pVal)
{
    VK_CHECK_ATTACHED(m_pEvent);
    VK_CHECK_POINTER(pVal);
    *pVal = Box(m_pEvent).top;
    return S_OK;
}

// Turns an absolute top into a relative move: with the box at top 40, a newVal of 100 moves the
// event by 60 and leaves its left side alone. The range test comes first, so a refused value
// changes nothing.
STDMETHODIMP CVkEventAnnotation::put_Top(LONG newVal)
{
    VK_CHECK_ATTACHED(m_pEvent);
    VK_TRY
    {
        if (!lw::WithinScriptGeometry(newVal))
            return DISP_E_OVERFLOW;
        m_pEvent->Move(CSize(0, newVal - Box(m_pEvent).top), false);
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

STDMETHODIMP CVkEventAnnotation::get_Left(LONG* pVal)
{
    VK_CHECK_ATTACHED(m_pEvent);
    VK_CHECK_POINTER(pVal);
    *pVal = Box(m_pEvent).left;
    return S_OK;
}

// Works as put_Top does, on the other axis: with the box at left 40, a newVal of 10 is a shift of
// -30.
STDMETHODIMP CVkEventAnnotation::put_Left(LONG newVal)
{
    VK_CHECK_ATTACHED(m_pEvent);
    VK_TRY
    {
        if (!lw::WithinScriptGeometry(newVal))
            return DISP_E_OVERFLOW;
        m_pEvent->Move(CSize(newVal - Box(m_pEvent).left, 0), false);
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

STDMETHODIMP CVkEventAnnotation::get_Width(LONG* pVal)
{
    VK_CHECK_ATTACHED(m_pEvent);
    VK_CHECK_POINTER(pVal);
    *pVal = Box(m_pEvent).Width();
    return S_OK;
}

// Fails for any value, even the present width. The attachment is still tested first, so a detached
// object gives that answer instead.
STDMETHODIMP CVkEventAnnotation::put_Width(LONG)
{
    VK_CHECK_ATTACHED(m_pEvent);
    return Error("Width of an 'EventAnnotation' cannot be modified.", IID_IEventAnnotation, E_FAIL);
}

STDMETHODIMP CVkEventAnnotation::get_Height(LONG* pVal)
{
    VK_CHECK_ATTACHED(m_pEvent);
    VK_CHECK_POINTER(pVal);
    *pVal = Box(m_pEvent).Height();
    return S_OK;
}

STDMETHODIMP CVkEventAnnotation::put_Height(LONG)
{
    VK_CHECK_ATTACHED(m_pEvent);
    return Error("Height of an 'EventAnnotation' cannot be modified.", IID_IEventAnnotation, E_FAIL);
}

// x and y are distances, not a position. The sums are formed in double because a LONG could
// overflow before the test, as with left 100 and x 2147483647. Both axes are tested before the
// event moves, so one refused axis stops the whole move.
STDMETHODIMP CVkEventAnnotation::Move(LONG x, LONG y)
{
    VK_CHECK_ATTACHED(m_pEvent);
    VK_TRY
    {
        const CRect box = Box(m_pEvent);
        if (!lw::WithinScriptGeometry(double(box.left) + x) || !lw::WithinScriptGeometry(double(box.top) + y))
            return DISP_E_OVERFLOW;
        m_pEvent->Move(CSize(x, y), false);
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

// The local reference keeps this object in existence until the method is done, even if destroying
// the event drops other references to it.
STDMETHODIMP CVkEventAnnotation::Delete()
{
    VK_CHECK_ATTACHED(m_pEvent);
    VK_TRY
    {
        CComPtr<IUnknown> keep(GetUnknown());
        delete m_pEvent;
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

// The mask keeps the low 24 bits, the red, green and blue of a COLORREF. A set top byte could
// otherwise make the script read the value as a system colour or a palette entry.
STDMETHODIMP CVkEventAnnotation::get_Color(OLE_COLOR* pVal)
{
    VK_CHECK_ATTACHED(m_pEvent);
    VK_CHECK_POINTER(pVal);
    *pVal = static_cast<OLE_COLOR>(m_pEvent->m_crColor & 0xFFFFFF);
    return S_OK;
}

// TranslateOleColor resolves a system colour to the RGB it has now, so the event is handed a plain
// colour.
STDMETHODIMP CVkEventAnnotation::put_Color(OLE_COLOR newVal)
{
    VK_CHECK_ATTACHED(m_pEvent);
    VK_TRY
    {
        return m_pEvent->put_Color(::TranslateOleColor(static_cast<DWORD>(newVal)));
    }
    VK_CATCH_EXCEPTION_BOX()
}

STDMETHODIMP CVkEventAnnotation::get_BackgroundColor(OLE_COLOR* pVal)
{
    VK_CHECK_ATTACHED(m_pEvent);
    VK_CHECK_POINTER(pVal);
    *pVal = static_cast<OLE_COLOR>(m_pEvent->m_crBackground & 0xFFFFFF);
    return S_OK;
}

STDMETHODIMP CVkEventAnnotation::put_BackgroundColor(OLE_COLOR newVal)
{
    VK_CHECK_ATTACHED(m_pEvent);
    VK_TRY
    {
        return m_pEvent->put_BackgroundColor(::TranslateOleColor(static_cast<DWORD>(newVal)));
    }
    VK_CATCH_EXCEPTION_BOX()
}

// An event without a view is no error: nothing takes the focus and the answer is still S_OK.
STDMETHODIMP CVkEventAnnotation::Activate()
{
    VK_CHECK_ATTACHED(m_pEvent);
    VK_TRY
    {
        if (m_pEvent->m_pView)
            m_pEvent->m_pView->TrackSetFocus(m_pEvent, false);
    }
    VK_CATCH_EXCEPTION_REPORT()
    return S_OK;
}

// Answers an empty object in every case. It needs no attached event and accepts a null pVal.
STDMETHODIMP CVkEventAnnotation::get_Object(IDispatch** pVal)
{
    if (pVal)
        *pVal = nullptr;
    return S_OK;
}

// Converts through CLongTime, as put_AbsoluteDateTime does in the other direction, so a time read
// and written back takes the same route.
STDMETHODIMP CVkEventAnnotation::get_AbsoluteDateTime(DATE* pVal)
{
    VK_CHECK_POINTER(pVal);
    VK_CHECK_ATTACHED(m_pEvent);
    VK_TRY
    {
        *pVal = static_cast<double>(CLongTime(m_pEvent->m_time));
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

// The event's answer is the member's: a time it refuses is said, not passed over.
STDMETHODIMP CVkEventAnnotation::put_AbsoluteDateTime(DATE newVal)
{
    VK_CHECK_ATTACHED(m_pEvent);
    VK_TRY
    {
        const CLongTime time(static_cast<double>(newVal));
        return m_pEvent->put_Time(static_cast<long long>(time));
    }
    VK_CATCH_EXCEPTION_BOX()
}
