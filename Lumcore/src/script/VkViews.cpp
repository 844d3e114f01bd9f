// CVkViews: the views of a document as scripts see them.

#include "VkViews.h"

#include "IdsDocTemplate.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"

#include "com/variant.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CWinApp.h"
#include "mfc/winuser.h"
#include "win32/format.h"

#include <vector>

namespace
{

// The document's image views in view-list order.
std::vector<CLumwiseView*> ImageViews(CLumwiseDoc* doc)
{
    std::vector<CLumwiseView*> views;
    // GetNextView moves pos on to the next view and makes it null after the last, which ends the
    // loop. The cast drops views of other classes, so they are neither counted nor given a
    // position.
    for (POSITION pos = doc->GetFirstViewPosition(); pos;)
        if (auto* view = dynamic_cast<CLumwiseView*>(doc->GetNextView(pos)))
            views.push_back(view);
    return views;
}

// The view's View object as IView, with a reference (null when it has none).
IView* ViewObjectOf(CLumwiseView* view)
{
    IView* object = nullptr;
    // QueryInterface adds the reference, and the caller has to release it or hand it on.
    if (view && view->m_pViewObject)
        view->m_pViewObject->QueryInterface(IID_IView, reinterpret_cast<void**>(&object));
    return object;
}

CString FrameCaption(CLumwiseView* view)
{
    // A view whose window does not exist yields an empty caption, because a parent frame is looked
    // up only through a live window.
    CString caption;
    if (CFrameWnd* frame = view->m_hWnd ? view->GetParentFrame() : nullptr)
        frame->GetWindowText(caption);
    return caption;
}

} // namespace

STDMETHODIMP CVkViews::get__NewEnum(IUnknown** pVal)
{
    VK_CHECK_ATTACHED(m_pDoc);
    VK_CHECK_POINTER(pVal);
    VK_TRY
    {
        std::vector<CComVariant> items;
        for (CLumwiseView* view : ImageViews(m_pDoc)) {
            // The variant takes over the reference from ViewObjectOf, so pdispVal is set directly;
            // assigning the pointer would add a second reference that nobody releases. A view
            // without an object still gives a null item, which keeps the enumeration as long as
            // Count.
            CComVariant item;
            item.vt = VT_DISPATCH;
            item.pdispVal = ViewObjectOf(view);
            items.push_back(item);
        }
        const HRESULT hr = lw::VkNewEnum(items, pVal);
        if (FAILED(hr))
            return E_FAIL;
    }
    VK_CATCH_ERROR_ID(CVkViews, get__NewEnum)
    return S_OK;
}

STDMETHODIMP CVkViews::get_Count(LONG* pVal)
{
    VK_CHECK_POINTER(pVal);
    VK_CHECK_ATTACHED(m_pDoc);
    VK_TRY
    {
        *pVal = static_cast<LONG>(ImageViews(m_pDoc).size());
    }
    VK_CATCH_ERROR_ID(CVkViews, get_Count)
    return S_OK;
}

// A caption first (exact, case-sensitive), then a position from 1.
STDMETHODIMP CVkViews::get_Item(VARIANT vIndex, IView** pVal)
{
    VK_CHECK_POINTER(pVal);
    *pVal = nullptr;
    VK_CHECK_ATTACHED(m_pDoc);
    const std::vector<CLumwiseView*> views = ImageViews(m_pDoc);
    if (vIndex.vt == VT_BSTR) {
        if (!vIndex.bstrVal || SysStringLen(vIndex.bstrVal) == 0)
            return E_INVALIDARG;
        const std::string name = lw::Utf16ToUtf8(vIndex.bstrVal, SysStringLen(vIndex.bstrVal));
        // When two frames share a caption, the first in view-list order wins.
        for (CLumwiseView* view : views) {
            if (name == static_cast<const char*>(FrameCaption(view))) {
                *pVal = ViewObjectOf(view);
                return S_OK;
            }
        }
    }
    // Text that matched no caption arrives here too, so "2" finds the second view unless a frame
    // is captioned "2". Text that is no number ends as "View not found".
    CComVariant number;
    if (FAILED(VariantChangeType(&number, &vIndex, 0, VT_I4)))
        return Error("View not found", CLSID_Views, E_FAIL);
    // Zero must be refused before the size check, which it would pass, to then read views[-1].
    // With three views, 3 gives views[2] and 4 is too large.
    if (number.lVal <= 0)
        return Error("View index must be positive", CLSID_Views, E_FAIL);
    if (static_cast<size_t>(number.lVal) > views.size())
        return Error("View index is too large", CLSID_Views, E_FAIL);
    *pVal = ViewObjectOf(views[number.lVal - 1]);
    return S_OK;
}

STDMETHODIMP CVkViews::New(IView** pVal)
{
    VK_CHECK_ATTACHED(m_pDoc);
    VK_CHECK_POINTER(pVal);
    *pVal = nullptr;
    // A minimised main window is restored before the new frame is created. SW_RESTORE also shows a
    // hidden window, so visibility is read first and a hidden one is hidden again.
    // InitialUpdateFrame comes before the active view is asked for its object.
    VK_TRY
    {
        CWinApp* app = AfxGetApp();
        HWND main = app && app->m_pMainWnd ? app->m_pMainWnd->m_hWnd : nullptr;
        if (main && ::IsIconic(main)) {
            const BOOL visible = ::IsWindowVisible(main);
            ::ShowWindow(main, SW_RESTORE);
            if (!visible)
                ::ShowWindow(main, SW_HIDE);
        }
        CDocTemplate* tmpl = m_pDoc->GetDocTemplate();
        CFrameWnd* frame = tmpl ? tmpl->CreateNewFrame(m_pDoc, nullptr) : nullptr;
        if (!frame)
            return E_FAIL;
        tmpl->InitialUpdateFrame(frame, m_pDoc, TRUE);
        auto* view = dynamic_cast<CLumwiseView*>(frame->GetActiveView());
        if (!view || !view->m_pViewObject)
            return E_UNEXPECTED;
        return view->m_pViewObject->QueryInterface(IID_IView, reinterpret_cast<void**>(pVal));
    }
    VK_CATCH_EXCEPTION_BOX()
}

VK_OBJECT_ENTRY_AUTO(CLSID_Views, CVkViews, "LumCore.Views.1", "LumCore.Views");
