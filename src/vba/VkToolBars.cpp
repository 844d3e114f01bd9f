// CVkToolBars: the tool bars of the main frame as scripts see them.

#include "VkToolBars.h"

#include "MainFrameObjects.h"

#include "MainFrm.h"

#include "LwControlBar.h"
#include "ScriptText.h"

#include "com/combstr.h"
#include "com/safearray.h"
#include "mfc/afxext.h"
#include "win32/appprofile.h"

namespace
{

// Presents the main frame's bars to scripts as a collection counted from 1 and passes layout
// commands on to the frame. ScriptableBars gathers the bars anew for each request; enumeration,
// lookup and count all use it, and ObjectOf turns a bar into the object a script receives. The
// layout and hiding members need the main frame and report an error without it, whereas the freeze
// switch lives in a static of CLwControlBar and works without a frame.
CMainFrame* Frame()
{
    return qz::MainFrameAs<CMainFrame>();
}

// Null stands for a missing bar as well as for one that fails to give its object, and the pointer
// is reset in case the failed call wrote to it. No reference is added here.
IDispatch* ObjectOf(CLwControlBar* bar)
{
    IDispatch* object = nullptr;
    if (bar && FAILED(bar->GetDispObject(&object)))
        object = nullptr;
    return object;
}

// A bar that reports no text is treated as nameless, whatever the failed call may have left in the
// string.
CString BarName(CLwControlBar* bar)
{
    CString name;
    if (!bar->GetMasterText(name))
        name.Empty();
    return name;
}

// The frame is needed; without one the member fails with its error ID.
#define VK_NEED_FRAME(frame, text)                                                                           \
    CMainFrame* frame = Frame();                                                                             \
    if (!frame)                                                                                              \
    return lw::VkReportErrorId(CLSID_ToolBars, text, IID_IToolBars)

} // namespace

// The result is a snapshot of plain pointers, good only while the bars exist, so it is not kept
// between calls. Without a frame it is empty.
std::vector<CLwControlBar*> qz::ScriptableBars()
{
    std::vector<CLwControlBar*> bars;
    CFrameWnd* frame = Frame();
    if (!frame)
        return bars;
    // GetNext returns the current entry and moves pos on, which is why the loop has no step of its
    // own.
    for (POSITION pos = frame->m_listControlBars.GetHeadPosition(); pos;) {
        auto* bar = static_cast<CControlBar*>(frame->m_listControlBars.GetNext(pos));
        // Two filters apply: the bar must be a CLwControlBar, and its window must exist. Numbers
        // seen by scripts therefore count only the bars that pass, not the frame's whole list.
        if (auto* scriptable = dynamic_cast<CLwControlBar*>(bar); scriptable && bar->m_hWnd)
            bars.push_back(scriptable);
    }
    return bars;
}

// The bars are collected at the time of the call, and ObjectOf is handed over to turn them into
// script objects.
STDMETHODIMP CVkToolBarsImpl::get__NewEnum(IUnknown** enumerator)
{
    VK_CHECK_POINTER(enumerator);
    *enumerator = nullptr;
    VK_TRY
    {
        return qz::NewEnumOfObjects(qz::ScriptableBars(), ObjectOf, enumerator);
    }
    VK_CATCH_ERROR_ID(CVkToolBars, get__NewEnum)
}

// Nested by-reference variants are unwrapped first, since script variables may arrive that way. A
// string is a name, even "2"; a numeric type is a position from 1. Fractions are rounded by the
// conversion, so 2.7 asks for bar 3.
STDMETHODIMP CVkToolBarsImpl::get_Item(VARIANT index, IDispatch** bar)
{
    VK_CHECK_POINTER(bar);
    *bar = nullptr;
    VK_TRY
    {
        const VARIANT* value = &index;
        while (value->vt == (VT_BYREF | VT_VARIANT) && value->pvarVal)
            value = value->pvarVal;
        const std::vector<CLwControlBar*> bars = qz::ScriptableBars();
        const VARTYPE type = value->vt & ~VT_BYREF;
        if (type == VT_BSTR) {
            // The conversion yields an owned plain string even if the index holds a reference to
            // one, so bstrVal can be read directly below.
            CComVariant text;
            ::VariantChangeType(&text, const_cast<VARIANT*>(value), 0, VT_BSTR);
            const CString name = lw::FromBstr(text.bstrVal);
            // The comparison is case-sensitive, and with duplicate names the first bar in frame
            // order wins.
            for (CLwControlBar* candidate : bars)
                if (BarName(candidate) == name) {
                    *bar = ObjectOf(candidate);
                    break;
                }
            // An unknown name is no error: the script gets success and a null object, unlike a
            // number out of range.
            return S_OK;
        }
        CComVariant number;
        const bool numeric = type == VT_I1 || type == VT_UI1 || type == VT_I2 || type == VT_UI2 ||
                             type == VT_I4 || type == VT_UI4 || type == VT_I8 || type == VT_UI8 ||
                             type == VT_INT || type == VT_UINT || type == VT_R4 || type == VT_R8 ||
                             type == VT_DECIMAL || type == VT_CY;
        if (!numeric || FAILED(::VariantChangeType(&number, const_cast<VARIANT*>(value), 0, VT_I4)))
            return Error("Index unknown format.", IID_IToolBars, E_FAIL);
        const LONG count = static_cast<LONG>(bars.size());
        if (number.lVal < 1 || number.lVal > count) {
            // With five bars the text ends in "from 1 to 5"; with none, every number is refused
            // and the upper limit reads 0.
            CString text;
            text.Format("Error ID:  Wrong index. Index range from 1 to %i ", static_cast<int>(count));
            return Error(static_cast<LPCSTR>(text), IID_IToolBars, E_FAIL);
        }
        *bar = ObjectOf(bars[static_cast<size_t>(number.lVal - 1)]);
    }
    VK_CATCH_ERROR_ID(CVkToolBars, get_Item)
    return S_OK;
}

// Counts the same filtered list that get_Item indexes, so 1 to Count are valid as long as no bar
// comes or goes in between.
STDMETHODIMP CVkToolBarsImpl::get_Count(LONG* count)
{
    VK_CHECK_POINTER(count);
    VK_TRY
    {
        *count = static_cast<LONG>(qz::ScriptableBars().size());
    }
    VK_CATCH_ERROR_ID(CVkToolBars, get_Count)
    return S_OK;
}

STDMETHODIMP CVkToolBarsImpl::get_FreezeLayout(VARIANT_BOOL* frozen)
{
    VK_CHECK_POINTER(frozen);
    *frozen = CLwControlBar::g_bFrozenTools ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// Any nonzero value freezes. The switch is normalized to 0 or 1 before it is written, so the
// profile holds just these two values.
STDMETHODIMP CVkToolBarsImpl::put_FreezeLayout(VARIANT_BOOL frozen)
{
    VK_TRY
    {
        CLwControlBar::g_bFrozenTools = frozen != 0 ? 1 : 0;
        lw::TheAppProfile().WriteProfileInt("Tools", "Freeze", CLwControlBar::g_bFrozenTools);
    }
    VK_CATCH_ERROR_ID(CVkToolBars, put_FreezeLayout)
    return S_OK;
}

// Returns the layout names as an array of variants with lower bound 1, so the first name is
// element 1. The out value is set only after the array is filled.
STDMETHODIMP CVkToolBarsImpl::get_ToolBarStates(VARIANT* names)
{
    VK_CHECK_POINTER(names);
    VK_TRY
    {
        CStringArray layouts;
        ReadToolBarStates(layouts);
        SAFEARRAYBOUND bound{static_cast<ULONG>(layouts.GetSize()), 1};
        SAFEARRAY* array = ::SafeArrayCreate(VT_VARIANT, 1, &bound);
        if (!array)
            return E_OUTOFMEMORY;
        for (INT_PTR i = 0; i < layouts.GetSize(); ++i) {
            CComVariant name(static_cast<LPCSTR>(layouts[i]));
            // SafeArrayPutElement stores a copy, so the local name may be freed at the end of each
            // round.
            LONG at = static_cast<LONG>(i + 1);
            ::SafeArrayPutElement(array, &at, &name);
        }
        ::VariantInit(names);
        names->vt = VT_ARRAY | VT_VARIANT;
        names->parray = array;
    }
    VK_CATCH_ERROR_ID(CVkToolBars, get_ToolBarStates)
    return S_OK;
}

// The caller receives its own copy of the frame's layout name and must free it.
STDMETHODIMP CVkToolBarsImpl::get_ToolBarState(BSTR* name)
{
    VK_CHECK_POINTER(name);
    VK_TRY
    {
        VK_NEED_FRAME(frame, "CVkToolBars::get_ToolBarState");
        *name = CComBSTR(static_cast<LPCSTR>(frame->m_strBarState)).Detach();
    }
    VK_CATCH_ERROR_ID(CVkToolBars, get_ToolBarState)
    return S_OK;
}

// The frame's own result is returned as it is, so a refusal by SelectToolBarState reaches the
// script.
STDMETHODIMP CVkToolBarsImpl::put_ToolBarState(BSTR name){
    VK_TRY{VK_NEED_FRAME(frame, "CVkToolBars::put_ToolBarState");
return frame->SelectToolBarState(lw::FromBstr(name));
}
VK_CATCH_ERROR_ID(CVkToolBars, put_ToolBarState)
}

STDMETHODIMP CVkToolBarsImpl::DeleteToolBarState(BSTR name){
    VK_TRY{VK_NEED_FRAME(frame, "CVkToolBars::DeleteToolBarState");
return frame->DeleteToolBarState(lw::FromBstr(name));
}
VK_CATCH_ERROR_ID(CVkToolBars, DeleteToolBarState)
}

STDMETHODIMP CVkToolBarsImpl::get_HideAll(VARIANT_BOOL* hidden)
{
    VK_CHECK_POINTER(hidden);
    VK_TRY
    {
        VK_NEED_FRAME(frame, "CVkToolBars::get_HideAll");
        *hidden = frame->m_bHideBars ? VARIANT_TRUE : VARIANT_FALSE;
    }
    VK_CATCH_ERROR_ID(CVkToolBars, get_HideAll)
    return S_OK;
}

// Goes through the frame's SetBarsHidden instead of writing m_bHideBars, the flag that get_HideAll
// reads.
STDMETHODIMP CVkToolBarsImpl::put_HideAll(VARIANT_BOOL hidden)
{
    VK_TRY
    {
        VK_NEED_FRAME(frame, "CVkToolBars::put_HideAll");
        frame->SetBarsHidden(hidden != 0);
    }
    VK_CATCH_ERROR_ID(CVkToolBars, put_HideAll)
    return S_OK;
}
