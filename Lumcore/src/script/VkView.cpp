// CVkView: the display settings of an image view as scripts see them, and the view's scriptable
// objects on the view.

#include "VkView.h"

#include "AnnCustom.h"
#include "AnnEllipse.h"
#include "AnnPoint.h"
#include "AnnPolyLine.h"
#include "AnnPolygon.h"
#include "AnnRect.h"
#include "IdsDoc.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "MultipleSelect.h"
#include "Rois.h"
#include "RoisFwd.h"
#include "ScriptGeometry.h"
#include "View2DPort.h"
#include "View4DPort.h"
#include "ViewFrame.h"
#include "ViewPort.h"
#include "VkAnnotations.h"
#include "VkColorSettings.h"
#include "VkPicture.h"
#include "VkSelectedSpots.h"
#include "VkSpot.h"
#include "VkSpots.h"
#include "VkWindow.h"

#include "SafeArrayHelpers.h"
#include "com/combstr.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CWinApp.h"
#include "mfc/winuser.h"
#include "win32/appprofile.h"
#include "win32/hookowners.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <strings.h>
#include <vector>

namespace
{

// Any nonzero value reads as VARIANT_TRUE, so a setting that is negative because it is locked
// reads as true when it is passed here unchanged.
constexpr VARIANT_BOOL Bool(int value)
{
    return value ? VARIANT_TRUE : VARIANT_FALSE;
}

// The names of the display modes 1 to 5 in the properties page's statements.
const char* const kModeNames[] = {"vk1DGraph", "vk2DImage", "vk3DOrthogonal", "vk3DTiled",
                                  "vk2DChannelTiled"};

// Number of axis entries of the view's document, capped at 6 because the callers index six-element
// order arrays with it. The first two entries are not selectable axes: the order methods below
// work from index 2 on. Without a document the result is 0, which makes put_ViewMode refuse every
// mode.
int AxisEntries(CLumwiseView* view)
{
    CLumwiseDoc* doc = view->GetDocument();
    return doc ? std::min(doc->m_nDims, 6) : 0;
}

} // namespace

namespace lw
{

// Fills only the empty slots of the view, so it can be called again without replacing objects that
// scripts already hold; get_SelectedSpots relies on this. The annotations object is not made here
// but on the first get_Annotations.
void AttachViewObjects(CLumwiseView* view)
{
    if (!view)
        return;
    if (!view->m_pViewObject) {
        if (CVkViewObject* object = CVkViewObject::CreateInstance()) {
            // This reference belongs to the view's slot and is the one DetachViewObjects releases.
            object->AddRef();
            object->Attach(view);
            // The slot holds the object as the IView pointer, not as the class pointer. Whoever
            // casts it back must go through IView as well (DetachViewObjects, the click hook),
            // since another base of the class can lie at a different address.
            view->m_pViewObject = static_cast<IView*>(object);
        }
    }
    if (!view->m_pColorSettingsObject) {
        if (CVkColorSettingsObject* object = CVkColorSettingsObject::CreateInstance()) {
            object->AddRef();
            object->Attach(view);
            view->m_pColorSettingsObject = static_cast<IColorSettings*>(object);
        }
    }
    if (!view->m_pSelectedSpotsObject) {
        if (CVkSelectedSpotsObject* object = CVkSelectedSpotsObject::CreateInstance()) {
            object->AddRef();
            object->Attach(view);
            view->m_pSelectedSpotsObject = static_cast<ISelectedSpots*>(object);
        }
    }
}

// Cuts the script objects loose from a view. Scripts may hold references of their own, so an
// object can outlive the release here; Attach(nullptr) makes its later calls fail at the check of
// the view instead of reaching a view that is gone.
void DetachViewObjects(CLumwiseView* view)
{
    if (!view)
        return;
    // The slot is emptied before the object is touched, so code reached from Attach or Release
    // already finds no object there.
    if (IUnknown* unknown = std::exchange(view->m_pViewObject, nullptr)) {
        static_cast<CVkViewObject*>(static_cast<IView*>(unknown))->Attach(nullptr);
        unknown->Release();
    }
    if (IUnknown* unknown = std::exchange(view->m_pColorSettingsObject, nullptr)) {
        static_cast<CVkColorSettingsObject*>(static_cast<IColorSettings*>(unknown))->Attach(nullptr);
        unknown->Release();
    }
    // The fourth slot is filled by get_Annotations only, and is null here when no script asked for
    // the annotations.
    if (IUnknown* unknown = std::exchange(view->m_pAnnotationsObject, nullptr)) {
        static_cast<CVkAnnotationsObject*>(static_cast<IAnnotations*>(unknown))->Attach(nullptr);
        unknown->Release();
    }
    if (IUnknown* unknown = std::exchange(view->m_pSelectedSpotsObject, nullptr)) {
        static_cast<CVkSelectedSpotsObject*>(static_cast<ISelectedSpots*>(unknown))->Attach(nullptr);
        unknown->Release();
    }
}

} // namespace lw

// Binds the object to a view, or detaches it with null. Binding also gives the view's properties
// page the statement and the value names it needs for the display mode; the names must stay in the
// order of modes 1 to 5.
HRESULT CVkView::Attach(CLumwiseView* view)
{
    m_pView = view;
    if (view) {
        view->m_viewPage.m_strModeStatement = "DataDocuments.ActiveView.ViewMode = <value> ";
        // Emptied first, so attaching to the same view twice does not list the names twice.
        view->m_viewPage.m_astrModeValues.RemoveAll();
        for (const char* name : kModeNames)
            view->m_viewPage.m_astrModeValues.Add(name);
    }
    return S_OK;
}

// Runs the body of a method inside the VK_TRY block, so an exception thrown in it goes to the
// catch macro with this id and not straight to the COM caller. An HRESULT the body returns is
// passed on as it is. The bodies capture by reference, which is fine because they run before this
// returns.
template <class Body> HRESULT CVkView::Guarded(const char* id, Body body)
{
    VK_TRY
    {
        return body();
    }
    VK_CATCH_ERROR_ID_TEXT(id)
}

// True when the view's current port mode is one of those listed. It reads m_pView without a test,
// so callers check the view first.
bool CVkView::InMode(std::initializer_list<int> modes) const
{
    return std::find(modes.begin(), modes.end(), static_cast<int>(m_pView->m_nPort)) != modes.end();
}

// Common getter of the switches that exist in some display modes only. In another mode the script
// gets the message as an error and *pVal is left as it was.
HRESULT CVkView::GetModeSwitch(VARIANT_BOOL* pVal, int CLumwiseView::*field, std::initializer_list<int> modes,
                               const char* message, const char* id)
{
    if (!pVal || !m_pView)
        return E_FAIL;
    return Guarded(id, [&]() -> HRESULT {
        if (!InMode(modes))
            return Error(message, GUID_NULL, E_FAIL);
        *pVal = Bool(m_pView->*field);
        return S_OK;
    });
}

// Common setter of the switches that affect the zoom or the scales. The field is written before
// the port and the window are told, so the zoom, the repaint, the resize and the panel update all
// run with the new value.
HRESULT CVkView::PutZoomSwitch(VARIANT_BOOL newVal, int CLumwiseView::*field,
                               std::initializer_list<int> modes, const char* message, const char* id)
{
    if (!m_pView || !m_pView->m_pPort)
        return E_FAIL;
    return Guarded(id, [&]() -> HRESULT {
        if (!InMode(modes))
            return Error(message, GUID_NULL, E_FAIL);
        // Stored as 1 and not as the -1 of VARIANT_TRUE: other view settings use negative values
        // for a locked state.
        m_pView->*field = newVal ? 1 : 0;
        m_pView->m_pPort->SetZoom(-1, 0);
        m_pView->Invalidate(FALSE);
        m_pView->SendOnResize();
        m_pView->m_pPort->UpdatePanel();
        return S_OK;
    });
}

// --- Name and child objects ---

STDMETHODIMP CVkView::get_Name(BSTR* pVal)
{
    VK_CHECK_POINTER(pVal);
    VK_CHECK_ATTACHED(m_pView);
    return Guarded("CVkView::get_Name", [&]() -> HRESULT {
        CString caption;
        // A view without a window or a parent frame has an empty name; that is no error.
        if (CFrameWnd* frame = m_pView->m_hWnd ? m_pView->GetParentFrame() : nullptr)
            frame->GetWindowText(caption);
        *pVal = CComBSTR(static_cast<const char*>(caption)).Detach();
        return S_OK;
    });
}

STDMETHODIMP CVkView::get_ColorSettings(IDispatch** pVal)
{
    VK_CHECK_POINTER(pVal);
    *pVal = nullptr;
    VK_CHECK_ATTACHED(m_pView);
    return Guarded("CVkView::get_VkColorSettings", [&]() -> HRESULT {
        // Without a color settings object the call still succeeds and hands out null.
        if (m_pView->m_pColorSettingsObject)
            m_pView->m_pColorSettingsObject->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pVal));
        return S_OK;
    });
}

// --- Display mode ---

STDMETHODIMP CVkView::get_ViewMode(VkViewMode* pVal)
{
    VK_CHECK_POINTER(pVal);
    // Scripts count the modes from 0 and the ports from 1: port mode 2 reads as 1 here, and
    // put_ViewMode adds the 1 again.
    VK_CHECK_ATTACHED(m_pView);
    *pVal = static_cast<VkViewMode>(static_cast<int>(m_pView->m_nPort) - 1);
    return S_OK;
}

// Switches the display port after checking the mode against the document's axes and the view's
// mode lock. All checks come before SetViewPort, so a refused mode leaves the current port in
// place.
STDMETHODIMP CVkView::put_ViewMode(VkViewMode newVal)
{
    if (!m_pView || !m_pView->m_pPort)
        return E_FAIL;
    return Guarded("CVkView::put_ViewSettingsType.", [&]() -> HRESULT {
        const int n = AxisEntries(m_pView);
        const int v = newVal;
        // Below 0 the view would be left without a display port.
        if (v < 0)
            return Error("The view mode must be 0 or more.", GUID_NULL, E_INVALIDARG);
        // Channel tiling is tested apart from the others because it needs at least 4 axis entries,
        // whatever the limit computed below would allow.
        if (v == vk2DChannelTiled) {
            if (n < 4)
                return Error("The 2D Channel Tiled view mode can only be set for documents of dimension at "
                             "least 2.",
                             GUID_NULL, E_FAIL);
        } else {
            // The first mode that is not allowed. With 3 entries the limit is 1 and only mode 0
            // passes; with 4 it is 2, so modes 0 and 1 pass; with 5 it is 4, so modes 0 to 3 pass.
            const int limit = n < 5 ? n - 2 : n - 1;
            if (v >= limit) {
                CString text;
                text.Format("Maximal dimension for document is: %i", limit);
                return Error(static_cast<const char*>(text), GUID_NULL, E_FAIL);
            }
        }
        // While the lock count is not zero the mode may not change, and the script gets an error.
        if (m_pView->m_nViewModeLock)
            return lw::VkReportErrorId(GetObjectCLSID(), "CVkView::put_ViewSettingsType.");
        m_pView->SetViewPort(static_cast<ViewPortMode>(v + 1));
        return S_OK;
    });
}

// --- Axis order ---

STDMETHODIMP CVkView::get_AxisOrder(BSTR* pVal)
{
    VK_CHECK_POINTER(pVal);
    if (!m_pView || !m_pView->GetDocument())
        return E_FAIL;
    return Guarded("CVkView::get_AxisOrder", [&]() -> HRESULT {
        CLumwiseDoc* doc = m_pView->GetDocument();
        const int n = AxisEntries(m_pView);
        // The array always has six places, however few axes the document has; only the places from
        // 2 on are put into the text.
        int order[6];
        m_pView->GetAxisOrder(order);
        CString text;
        for (int i = 2; i < 6; ++i) {
            const int axis = order[i];
            // The first place that names no axis of this document ends the list; later places are
            // not looked at.
            if (axis < 0 || axis >= n)
                break;
            if (i > 2)
                text += ",";
            // An axis without a label is given by its number counted from 1: index 2 becomes "3".
            // put_AxisOrder takes labels as well as such numbers, so the text can be set again.
            if (doc->m_strLabel[axis].IsEmpty()) {
                CString number;
                number.Format("%d", axis + 1);
                text += number;
            } else {
                text += doc->m_strLabel[axis];
            }
        }
        *pVal = CComBSTR(static_cast<const char*>(text)).Detach();
        return S_OK;
    });
}

// Takes a comma-separated list of axis labels or numbers counted from 1. The whole list is
// resolved in a local copy and handed over at the end, so an invalid item leaves the view's order
// unchanged.
STDMETHODIMP CVkView::put_AxisOrder(BSTR newVal)
{
    if (!m_pView || !m_pView->GetDocument())
        return E_FAIL;
    return Guarded("CVkView::put_ActiveAxis", [&]() -> HRESULT {
        CLumwiseDoc* doc = m_pView->GetDocument();
        const int n = AxisEntries(m_pView);
        int order[6];
        // Starting from the current order means that places the list does not reach keep their
        // axis. An empty or null text therefore sets the current order again.
        m_pView->GetAxisOrder(order);
        const std::string text = newVal ? lw::Utf16ToUtf8(newVal, SysStringLen(newVal)) : std::string();
        std::vector<std::string> items;
        size_t start = 0;
        // The "<=" lets a text that ends in a comma, or an empty one, run one more round with an
        // empty item. Empty items are dropped: "Z,,T," gives "Z" and "T". The loop ends at the
        // item that no comma follows.
        while (start <= text.size()) {
            const size_t comma = text.find(',', start);
            const std::string item =
                text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            if (!item.empty())
                items.push_back(item);
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        // Only places 2 to 5 can be set, so items after the fourth are ignored.
        for (size_t k = 0; k < items.size() && k < 4; ++k) {
            int axis = -1;
            for (int j = 2; j < n; ++j) {
                // Labels are compared without regard to case and come before numbers, so a label
                // that looks like a number wins over the axis of that number.
                if (strcasecmp(doc->m_strLabel[j], items[k].c_str()) == 0) {
                    axis = j;
                    break;
                }
            }
            if (axis < 0) {
                // Text that is no number reads as 0 and becomes -1, which the range test refuses.
                // "3" becomes 2, the lowest index accepted; "1" and "2" are refused because the
                // first two entries cannot be ordered.
                axis = static_cast<int>(std::strtol(items[k].c_str(), nullptr, 10)) - 1;
                if (axis < 2 || axis >= n)
                    return Error("Axis not valid for this dimention.", CLSID_View, E_FAIL);
            }
            // Item k goes to place 2 + k: the first item to place 2, the fourth to place 5.
            order[2 + k] = axis;
        }
        m_pView->SetAxisOrder(order);
        return S_OK;
    });
}

// --- Cursor position ---

STDMETHODIMP CVkView::get_CursorPosition(VkDimension axis, LONG* pVal)
{
    if (!m_pView || !m_pView->m_pPort)
        return E_FAIL;
    VK_CHECK_POINTER(pVal);
    return Guarded("CVkView::get_tPosition", [&]() -> HRESULT {
        double position = 0.0;
        // The port's position counts from 0 and may have a fraction. It is cut to a whole number
        // before 1 is added, so 4.7 is reported as 5. On failure the port's code is returned and
        // *pVal is not written.
        const HRESULT hr = m_pView->m_pPort->GetCursorPosition(axis, &position);
        if (FAILED(hr))
            return hr;
        *pVal = static_cast<LONG>(position) + 1;
        return hr;
    });
}

// Moves the cursor to a position counted from 1; the port gets it less 1. A text in the message
// means the value was out of range, while a failure without text is passed on as the port's own
// code.
STDMETHODIMP CVkView::put_CursorPosition(VkDimension axis, LONG newVal)
{
    if (!m_pView || !m_pView->m_pPort)
        return E_FAIL;
    return Guarded("CVkView::put_tPosition", [&]() -> HRESULT {
        CString message;
        const HRESULT hr =
            m_pView->m_pPort->SetCursorPosition(axis, static_cast<double>(newVal) - 1.0, &message);
        // The port's range counts from 0; the caller counts from 1.
        if (!message.IsEmpty()) {
            // The port's text is replaced, not extended: for an axis of 512 points the script
            // reads that valid values lie between 1 and 512 with an increment of 1.
            const int size = m_pView->GetDocument()->m_aSize[axis];
            message.Format("Invalid value. Valid values are between %g and %g with an increment of %g ", 1.0,
                           double(size), 1.0);
            return Error(static_cast<const char*>(message), CLSID_View, E_FAIL);
        }
        // An axis the port does not show is refused as such.
        if (FAILED(hr))
            return hr;
        return S_OK;
    });
}

// --- Switches without a mode condition ---

STDMETHODIMP CVkView::get_UpdatePosition(VARIANT_BOOL* pVal)
{
    if (!m_pView)
        return E_FAIL;
    VK_CHECK_POINTER(pVal);
    *pVal = Bool(m_pView->m_nLive);
    return S_OK;
}

// The switch is kept in two places: the view's field, which the getter reads, and the port, which
// is told separately. Both have to be set together.
STDMETHODIMP CVkView::put_UpdatePosition(VARIANT_BOOL newVal)
{
    if (!m_pView || !m_pView->m_pPort)
        return E_FAIL;
    return Guarded("CVkView::put_UpdatePosition", [&]() -> HRESULT {
        m_pView->m_nLive = newVal ? 1 : 0;
        m_pView->m_pPort->SetUpdatePosition(m_pView->m_nLive);
        return S_OK;
    });
}

STDMETHODIMP CVkView::get_ShowCursor(VARIANT_BOOL* pVal)
{
    if (!m_pView)
        return E_FAIL;
    VK_CHECK_POINTER(pVal);
    *pVal = Bool(m_pView->m_nShowCursor);
    return S_OK;
}

STDMETHODIMP CVkView::put_ShowCursor(VARIANT_BOOL newVal)
{
    if (!m_pView || !m_pView->m_pPort)
        return E_FAIL;
    return Guarded("CVkView::put_ShowCursor", [&]() -> HRESULT {
        // The view's field is set first because the port is then given that normalised 0 or 1; the
        // repaint comes last and shows the result.
        m_pView->m_nShowCursor = newVal ? 1 : 0;
        m_pView->m_pPort->SetShowCursor(m_pView->m_nShowCursor);
        m_pView->Invalidate(FALSE);
        return S_OK;
    });
}

// A view whose aspect option is locked by a negative value reads as true here.
STDMETHODIMP CVkView::get_IgnoreAspectRatio(VARIANT_BOOL* pVal)
{
    if (!m_pView)
        return E_FAIL;
    VK_CHECK_POINTER(pVal);
    *pVal = Bool(m_pView->m_nIgnoreAspect);
    return S_OK;
}

STDMETHODIMP CVkView::put_IgnoreAspectRatio(VARIANT_BOOL newVal)
{
    if (!m_pView || !m_pView->m_pPort)
        return E_FAIL;
    return Guarded("CVkView::put_IgnoreAspectRatio", [&]() -> HRESULT {
        // A negative value marks the option as fixed for this view. Writing 0 or 1 over it would
        // remove the lock, so the test comes before the assignment.
        if (m_pView->m_nIgnoreAspect < 0)
            return Error("The Ignore Aspect option of this view can not be changed", CLSID_View, E_FAIL);
        m_pView->m_nIgnoreAspect = newVal ? 1 : 0;
        m_pView->OnResizeDoc();
        // The port is tested again because OnResizeDoc has run since the check at the top.
        if (m_pView->m_pPort)
            m_pView->m_pPort->UpdatePanel();
        return S_OK;
    });
}

// The percent the properties page shows; before the port reported a zoom, the view's own factor.
STDMETHODIMP CVkView::get_Zoom(LONG* pVal)
{
    if (!m_pView)
        return E_FAIL;
    VK_CHECK_POINTER(pVal);
    // The fallback rounds to the nearest percent: a factor of 0.337 gives 33.7 + 0.5, cut down to
    // 34.
    const int percent = m_pView->m_viewPage.m_nZoomPercent;
    *pVal = percent > 0 ? percent : static_cast<LONG>(std::floor(m_pView->m_dZoom * 100 + 0.5));
    return S_OK;
}

STDMETHODIMP CVkView::get_SynchronizePosition(VARIANT_BOOL* pVal)
{
    VK_CHECK_POINTER(pVal);
    if (!m_pView)
        return E_FAIL;
    *pVal = Bool(m_pView->m_nSynchronize);
    return S_OK;
}

// Besides the view's field, the choice is written to the application profile. The setter changes
// no other view itself.
STDMETHODIMP CVkView::put_SynchronizePosition(VARIANT_BOOL newVal)
{
    if (!m_pView || !m_pView->m_pPort)
        return E_FAIL;
    return Guarded("CVkView::put_SynchronizePosition", [&]() -> HRESULT {
        m_pView->m_nSynchronize = newVal ? 1 : 0;
        lw::TheAppProfile().WriteProfileInt("View", "Synchronize", m_pView->m_nSynchronize);
        m_pView->m_pPort->UpdatePanel();
        return S_OK;
    });
}

STDMETHODIMP CVkView::get_UseUnits(VARIANT_BOOL* pVal)
{
    if (!pVal || !m_pView)
        return E_FAIL;
    *pVal = Bool(m_pView->m_nUseUnits);
    return S_OK;
}

// The whole view is repainted in every mode, but the panel is updated only for the 1D graph and
// the 2D image.
STDMETHODIMP CVkView::put_UseUnits(VARIANT_BOOL newVal)
{
    if (!m_pView || !m_pView->m_pPort)
        return E_FAIL;
    return Guarded("CVk1DViewSettings::put_UseUnits", [&]() -> HRESULT {
        m_pView->m_nUseUnits = newVal ? 1 : 0;
        m_pView->Invalidate(TRUE);
        if (m_pView->m_nPort == vpm1DGraph || m_pView->m_nPort == vpm2DImage)
            m_pView->m_pPort->UpdatePanel();
        return S_OK;
    });
}

// The window-height setting: 0 forced, 1 not forced, negative locked.
STDMETHODIMP CVkView::get_ForceWindowHeightToImageHeight(VARIANT_BOOL* pVal)
{
    if (!m_pView)
        return E_FAIL;
    // Only the value 0 counts as forced, so a locked negative setting reads as false here, unlike
    // a locked aspect option, which reads as true.
    VK_CHECK_POINTER(pVal);
    *pVal = Bool(m_pView->m_nWindowSizeFixed == 0);
    return S_OK;
}

// Does not require a port: without one, or in another mode than the 2D image, the setting is just
// stored and nothing is laid out again.
STDMETHODIMP CVkView::put_ForceWindowHeightToImageHeight(VARIANT_BOOL newVal)
{
    if (!m_pView)
        return E_FAIL;
    return Guarded("CVkView::put_ForceWindowHeightToImageHeight", [&]() -> HRESULT {
        if (m_pView->m_nWindowSizeFixed < 0)
            return Error("The Force Window Height To Image Height option can not be changed", CLSID_View,
                         E_FAIL);
        // The field and the profile entry have opposite senses: forcing stores 0 in the field and
        // 1 under AutoResize. Turning one of them round without the other would make them
        // disagree.
        m_pView->m_nWindowSizeFixed = newVal ? 0 : 1;
        lw::TheAppProfile().WriteProfileInt("View", "AutoResize", newVal ? 1 : 0);
        if (m_pView->m_nPort == vpm2DImage) {
            // The cast gives null for a missing port as well as for one of another class, so it
            // also stands in for the port check the other setters make at the start.
            if (auto* port = dynamic_cast<CView2DPort*>(m_pView->m_pPort)) {
                port->SetZoom(-1, 0);
                port->UpdatePanel();
                m_pView->SendOnResize();
            }
        }
        return S_OK;
    });
}

// --- Switches bound to display modes ---

STDMETHODIMP CVkView::get_ForceIntegralZoomFactor(VARIANT_BOOL* pVal)
{
    // This getter answers in every display mode, whereas the setter below accepts the 2D image
    // only.
    if (!pVal || !m_pView)
        return E_FAIL;
    *pVal = Bool(m_pView->m_nIntZoom);
    return S_OK;
}

// Differs from the scale switches in its mode list alone: the 2D image is allowed, the orthogonal
// display is not.
STDMETHODIMP CVkView::put_ForceIntegralZoomFactor(VARIANT_BOOL newVal)
{
    return PutZoomSwitch(newVal, &CLumwiseView::m_nIntZoom, {vpm2DImage},
                         "ForceIntegralZoomFactor is only supported by 2D view",
                         "CVkView::put_ForceIntegralZoomFactor");
}

// The two scale switches share one rule: they can be read and set in the 2D image and the
// orthogonal display only.
STDMETHODIMP CVkView::get_ShowHorizontalScale(VARIANT_BOOL* pVal)
{
    return GetModeSwitch(pVal, &CLumwiseView::m_nHorAxis, {vpm2DImage, vpm3DOrthogonal},
                         "ShowHorizontalScale is only supported by  2D or 3D  view",
                         "CVkView::get_ScaleHorizontal");
}

STDMETHODIMP CVkView::put_ShowHorizontalScale(VARIANT_BOOL newVal)
{
    return PutZoomSwitch(newVal, &CLumwiseView::m_nHorAxis, {vpm2DImage, vpm3DOrthogonal},
                         "ShowHorizontalScale is only supported by 2D or 3D view",
                         "CVkView::put_ScaleHorizontal");
}

STDMETHODIMP CVkView::get_ShowVerticalScale(VARIANT_BOOL* pVal)
{
    return GetModeSwitch(pVal, &CLumwiseView::m_nVerAxis, {vpm2DImage, vpm3DOrthogonal},
                         "ShowVerticalScale is only supported by 2D or 3D view",
                         "CVkView::get_ScaleVertical");
}

STDMETHODIMP CVkView::put_ShowVerticalScale(VARIANT_BOOL newVal)
{
    return PutZoomSwitch(newVal, &CLumwiseView::m_nVerAxis, {vpm2DImage, vpm3DOrthogonal},
                         "ShowVerticalScale is only supported by 2D or 3D view",
                         "CVkView::put_ScaleVertical");
}

STDMETHODIMP CVkView::get_TilesToSkip(LONG* pVal)
{
    if (!pVal || !m_pView)
        return E_FAIL;
    return Guarded("CVkView::get_SliceToScip", [&]() -> HRESULT {
        // Outside the tiled display the value is not handed out, even though the view keeps it.
        if (m_pView->m_nPort != vpm3DTiled)
            return Error("TilesToSkip is only supported by 4D view", GUID_NULL, E_FAIL);
        *pVal = m_pView->m_nTilesToSkip;
        return S_OK;
    });
}

// The tiled display divides by the value plus one: below 0 is refused, above the planes there are
// the port bounds it.
STDMETHODIMP CVkView::put_TilesToSkip(LONG newVal)
{
    if (!m_pView || !m_pView->m_pPort)
        return E_FAIL;
    return Guarded("CVkView::put_SliceToScip", [&]() -> HRESULT {
        if (m_pView->m_nPort != vpm3DTiled)
            return Error("TilesToSkip is only supported by 4D view", GUID_NULL, E_FAIL);
        // A value of -1 would make the divisor 0, so negative values are stopped here, before the
        // port sees them. 0 is the smallest value and divides by 1.
        if (newVal < 0)
            return Error("TilesToSkip must be 0 or more.", GUID_NULL, E_INVALIDARG);
        // As the panel's list sets it, so that the next tiled display keeps it.
        if (auto* tiled = dynamic_cast<CView4DPort*>(m_pView->m_pPort))
            tiled->SetSkip(newVal);
        m_pView->Invalidate(FALSE);
        return S_OK;
    });
}

STDMETHODIMP CVkView::get_ShowIndexPosition(VARIANT_BOOL* pVal)
{
    return GetModeSwitch(pVal, &CLumwiseView::m_nShowIndex, {vpm3DTiled},
                         "ShowIndexPosition is only supported by 3D view", "CVkView::get_ShowIndexPosition");
}

// Not done through PutZoomSwitch, because showing the index leaves zoom and window size alone. It
// also writes the choice to the profile, which that helper does not do.
STDMETHODIMP CVkView::put_ShowIndexPosition(VARIANT_BOOL newVal)
{
    if (!m_pView || !m_pView->m_pPort)
        return E_FAIL;
    return Guarded("CVkView::put_ShowIndexPosition", [&]() -> HRESULT {
        if (m_pView->m_nPort != vpm3DTiled)
            return Error("ShowIndexPosition is only supported by 3D view", GUID_NULL, E_FAIL);
        m_pView->m_nShowIndex = newVal ? 1 : 0;
        lw::TheAppProfile().WriteProfileInt("View", "ShowIndex", m_pView->m_nShowIndex);
        m_pView->Invalidate(FALSE);
        m_pView->m_pPort->UpdatePanel();
        return S_OK;
    });
}

// --- Commands, geometry and panes ---

// The view's drawing as a picture object that owns its bitmap (a 32-bit bitmap has no palette).
STDMETHODIMP CVkView::get_Picture(IUnknown** pVal)
{
    VK_CHECK_POINTER(pVal);
    *pVal = nullptr;
    VK_CHECK_ATTACHED(m_pView);
    CBitmap bitmap;
    if (!BmpFromView(bitmap, m_pView))
        return E_FAIL;
    PICTDESC desc;
    // Detach takes the handle out of the CBitmap, whose destructor would otherwise delete the
    // bitmap while the picture still uses it. From here on the handle belongs to the picture, made
    // with TRUE for ownership, or to this method if making it fails.
    desc.hbitmap = static_cast<HBITMAP>(bitmap.Detach());
    const HRESULT hr =
        lw::CreatePictureIndirect(&desc, IID_IPictureDisp, TRUE, reinterpret_cast<void**>(pVal));
    // No picture took the bitmap over, so it is deleted here.
    if (FAILED(hr))
        ::DeleteObject(desc.hbitmap);
    return hr;
}

// Brings up the main window first and then the view's MDI child in it. A step whose window does
// not exist is left out, and the call still succeeds.
STDMETHODIMP CVkView::Activate()
{
    VK_CHECK_ATTACHED(m_pView);
    return Guarded("CVkView::Activate", [&]() -> HRESULT {
        CWinApp* app = AfxGetApp();
        if (app && app->m_pMainWnd && app->m_pMainWnd->m_hWnd)
            ::SetActiveWindow(app->m_pMainWnd->m_hWnd);
        if (auto* child = dynamic_cast<CMDIChildWnd*>(m_pView->m_hWnd ? m_pView->GetParentFrame() : nullptr))
            child->MDIActivate();
        return S_OK;
    });
}

// The view's print commands; the view records them as the user's.
STDMETHODIMP CVkView::PrintView()
{
    VK_CHECK_ATTACHED(m_pView);
    return Guarded("CVkView::Print", [&]() -> HRESULT {
        m_pView->OnFilePrint();
        return S_OK;
    });
}

STDMETHODIMP CVkView::PrintPreview()
{
    VK_CHECK_ATTACHED(m_pView);
    return Guarded("CVkView::OnFilePrintPreview", [&]() -> HRESULT {
        m_pView->OnFilePrintPreview();
        return S_OK;
    });
}

// Makes a spot of the given shape at a position counted from 1, adds it to the list, gives it the
// focus and returns its Spot object. The count limit and the coordinate range are checked before
// anything is created, so those refusals leave nothing to clean up.
STDMETHODIMP CVkView::NewSpot(VkSpot Type, LONG x, LONG y, IDispatch** newVal)
{
    VK_CHECK_POINTER(newVal);
    *newVal = nullptr;
    VK_CHECK_ATTACHED(m_pView);
    return Guarded("CVkView::NewSpot", [&]() -> HRESULT {
        if (!CheckSpotCountLimit(m_pView, false)) {
            CString text;
            text.Format("The maximum number %d of spots is reached.", g_iSpotCountLimit);
            return Error(static_cast<const char*>(text), CLSID_View, E_FAIL);
        }
        // Tested before the subtractions and offsets below are applied to the two values.
        if (!lw::WithinScriptGeometry(x) || !lw::WithinScriptGeometry(y))
            return DISP_E_OVERFLOW;
        constexpr UINT style = LwTracker::solidLine | LwTracker::resizeInside;
        // The shapes take positions counted from 0, while the Spot object's properties further
        // down are given the caller's x and y unchanged.
        const CPoint at(x - 1, y - 1);
        CAnnRoi* spot = nullptr;
        switch (Type) {
        case vkEllipse: {
            auto* ellipse = new CAnnEllipse(m_pView, at, style);
            // An ellipse is set by three points: the given one, one 5 to the right and one 5 up.
            // For x = 10 and y = 20 these are (9, 19), (14, 19) and (9, 14). Places 2 and 3 of
            // each position take x and y.
            const int px[3] = {x - 1, x + 4, x - 1}, py[3] = {y - 1, y - 1, y - 6};
            for (int i = 0; i < 3; ++i) {
                ellipse->m_aPosition[i][2] = px[i];
                ellipse->m_aPosition[i][3] = py[i];
            }
            // The points were written straight into the array, so the ellipse has to be told of
            // the change afterwards.
            ellipse->NotifyChange(false);
            spot = ellipse;
            break;
        }
        case vkPoint:
            spot = new CAnnPoint(m_pView, at, style);
            break;
        case vkPolygon:
            spot = new CAnnPolygon(m_pView, at.x, at.y, style);
            break;
        case vkRectangle:
            spot = new CAnnRect(m_pView, at, style);
            break;
        case vkPolyLine:
            spot = new CAnnPolyLine(m_pView, at.x, at.y, style);
            spot->m_nBorderWidth = CAnnPolyLine::g_nPolyLineWidth;
            break;
        default:
            // Nothing is made for a type that is no spot shape, and the script hears of it.
            if (m_pView->m_hWnd)
                m_pView->SetFocus();
            return Error("Unknown spot type.", CLSID_View, E_INVALIDARG);
        }
        CComPtr<ISpot> object;
        // A spot without a Spot object is still added to the list; the sizing is then skipped and
        // the script gets null.
        if (spot->m_pSpotObject)
            spot->m_pSpotObject->QueryInterface(IID_ISpot, reinterpret_cast<void**>(&object));
        // Points and rectangles get their centre through the Spot object, and a rectangle also a
        // size of 10 by 10. The ellipse has its points already, and polygon and polyline start at
        // the point given to their constructors. This comes before AddToList, so the list receives
        // the spot in its final place.
        if (object && (Type == vkPoint || Type == vkRectangle)) {
            object->put_CenterX(x);
            object->put_CenterY(y);
            if (Type == vkRectangle) {
                object->put_SizeX(10);
                object->put_SizeY(10);
            }
        }
        {
            // The braces end the hold as soon as the spot is in the list, before the focus and
            // window changes that follow.
            CRoisChangeHold hold(m_pView->GetDocument());
            spot->AddToList(-1);
        }
        m_pView->TrackSetFocus(spot, false);
        // The script receives a reference of its own from QueryInterface; the local pointer gives
        // up its reference on return.
        if (object)
            object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(newVal));
        // A result window the new spot opened does not take the view's place as the active one.
        if (auto* child = dynamic_cast<CMDIChildWnd*>(m_pView->m_hWnd ? m_pView->GetParentFrame() : nullptr))
            child->MDIActivate();
        if (m_pView->m_hWnd)
            m_pView->SetFocus();
        return S_OK;
    });
}

STDMETHODIMP CVkView::DeleteAllSpots()
{
    VK_CHECK_ATTACHED(m_pView);
    // A refusal by the selection object comes back as a plain E_FAIL without an error text.
    return m_pView->m_multiSelect.DeleteAllSpots(false) ? S_OK : E_FAIL;
}

// Sent to the frame and handled as the user's close would be.
STDMETHODIMP CVkView::Close()
{
    VK_CHECK_ATTACHED(m_pView);
    // SendMessage returns only after the close was handled, and by then the view may be destroyed.
    // Nothing after this line may use m_pView.
    if (CWnd* parent = m_pView->m_hWnd ? m_pView->GetParent() : nullptr)
        ::SendMessage(parent->m_hWnd, WM_CLOSE, 0, 0);
    return S_OK;
}

// Made on the first call, one reference held by the view.
STDMETHODIMP CVkView::get_Annotations(IDispatch** pVal)
{
    VK_CHECK_POINTER(pVal);
    *pVal = nullptr;
    VK_CHECK_ATTACHED(m_pView);
    if (!m_pView->m_pAnnotationsObject) {
        if (CVkAnnotationsObject* object = CVkAnnotationsObject::CreateInstance()) {
            object->AddRef();
            object->Attach(m_pView);
            m_pView->m_pAnnotationsObject = static_cast<IAnnotations*>(object);
        }
    }
    if (!m_pView->m_pAnnotationsObject)
        return E_FAIL;
    // The caller gets a reference of its own; the view's reference stays until DetachViewObjects.
    return m_pView->m_pAnnotationsObject->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pVal));
}

// Gives one edge or extent of the view's window in points, 72 to the inch: 0 is the top, 1 the
// left, 2 the width and any other number the height. Top and left are relative to the client area
// of the parent frame. A view without a window fails.
HRESULT CVkView::GetGeometry(int edge, LONG* pVal)
{
    VK_CHECK_POINTER(pVal);
    if (!m_pView || !m_pView->m_hWnd)
        return E_FAIL;
    CRect window;
    m_pView->GetWindowRect(&window);
    if (CWnd* frame = m_pView->GetParentFrame()) {
        POINT corner{window.left, window.top};
        frame->ScreenToClient(&corner);
        // Shifts the rectangle from screen to frame coordinates and keeps its size. With a left
        // edge of 300 on the screen and a client area starting at 280, corner.x is 20, the offset
        // is -280 and the new left edge is 20.
        window.OffsetRect(corner.x - window.left, corner.y - window.top);
    }
    // The two directions have their own resolution. At 96 pixels per inch a width of 200 pixels
    // gives 200 * 72 / 96 = 150 points; fractions are cut off when the value is stored.
    const double across = lw::ScreenPerInch(LOGPIXELSX), down = lw::ScreenPerInch(LOGPIXELSY);
    double value = 0;
    switch (edge) {
    case 0:
        value = window.top * 72.0 / down;
        break;
    case 1:
        value = window.left * 72.0 / across;
        break;
    case 2:
        value = window.Width() * 72.0 / across;
        break;
    default:
        value = window.Height() * 72.0 / down;
        break;
    }
    *pVal = static_cast<LONG>(value);
    return S_OK;
}

STDMETHODIMP CVkView::get_Top(LONG* pVal)
{
    return GetGeometry(0, pVal);
}

STDMETHODIMP CVkView::get_Left(LONG* pVal)
{
    return GetGeometry(1, pVal);
}

STDMETHODIMP CVkView::get_Width(LONG* pVal)
{
    return GetGeometry(2, pVal);
}

STDMETHODIMP CVkView::get_Height(LONG* pVal)
{
    return GetGeometry(3, pVal);
}

// The cleared *pVal doubles as the test of success: a parent frame of another class, no frame at
// all, or a frame that gives no object all end in the same reported error.
STDMETHODIMP CVkView::get_Window(IDispatch** pVal)
{
    VK_CHECK_POINTER(pVal);
    *pVal = nullptr;
    if (!m_pView)
        return E_FAIL;
    VK_TRY
    {
        auto* frame = dynamic_cast<CLwMDIChildWnd*>(m_pView->m_hWnd ? m_pView->GetParentFrame() : nullptr);
        if (frame)
            frame->GetDispObject(pVal);
        if (!*pVal)
            return lw::VkReportErrorId(GetObjectCLSID(), "No dispatch object available.");
    }
    VK_CATCH_ERROR_ID(CVkView, get_Window)
    return S_OK;
}

STDMETHODIMP CVkView::Invalidate()
{
    VK_CHECK_ATTACHED(m_pView);
    return Guarded("CVkView::Activate", [&]() -> HRESULT {
        // TRUE has the background erased too, unlike the repaints after most switch changes.
        m_pView->Invalidate(TRUE);
        return S_OK;
    });
}

// The pane under the point (0 when none holds it) and the data position of the point on the six
// axes, counted from 0; an axis the point does not determine reads -1.
STDMETHODIMP CVkView::PointToDataIndex(LONG ScreenX, LONG ScreenY, LONG* Pane, SAFEARRAY** DataPosition)
{
    VK_CHECK_POINTER(Pane);
    VK_CHECK_POINTER(DataPosition);
    if (!m_pView || !m_pView->m_pPort)
        return E_FAIL;
    CViewPort* port = m_pView->m_pPort;
    LONG pane = 0;
    // Panes are asked for by number until the port refuses one, 64 at most. Left and top belong to
    // a pane, right and bottom do not, so a point on the border of two adjoining panes falls into
    // one of them only.
    for (LONG p = 0; p < 64; ++p) {
        ViewPaneInfo info{};
        int count = 0;
        if (FAILED(port->GetViewPaneInfo(p, &info, &count)))
            break;
        if (ScreenX >= info.iPaneLeft && ScreenX < info.iPaneRight && ScreenY >= info.iPaneTop &&
            ScreenY < info.iPaneBottom) {
            pane = p;
            break;
        }
    }
    // Preset to -1, so an axis that PointToIndex does not write keeps the value that means
    // undetermined.
    CIndex index(-1);
    port->PointToIndex(index, POINT{ScreenX, ScreenY}, 0.5);
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, 6);
    if (!array)
        return E_OUTOFMEMORY;
    for (LONG a = 0; a < 6; ++a) {
        CComVariant value(static_cast<LONG>(index[a]));
        // SafeArrayPutElement stores a copy, so the local variant can go at the end of each round.
        SafeArrayPutElement(array, &a, &value);
    }
    // An array the caller passed in is destroyed and replaced, so the variable must hold null or a
    // valid array on entry. Both results are written only after the new array was made; when
    // memory runs out they stay as they were.
    if (*DataPosition)
        SafeArrayDestroy(*DataPosition);
    *DataPosition = array;
    *Pane = pane;
    return S_OK;
}

STDMETHODIMP CVkView::DataIndexToPoint(LONG, SAFEARRAY** DataPosition, LONG* ScreenX, LONG* ScreenY)
{
    VK_CHECK_POINTER(ScreenX);
    VK_CHECK_POINTER(ScreenY);
    if (!m_pView || !m_pView->m_pPort)
        return E_FAIL;
    // Axes for which no number is supplied stand at 0; without an array the point of the all-zero
    // index is returned.
    CIndex index(0);
    if (DataPosition && *DataPosition && SafeArrayGetDim(*DataPosition) == 1) {
        SAFEARRAY* array = *DataPosition;
        // These bounds describe an empty array, so the loop below does nothing if the real bounds
        // cannot be read.
        LONG lower = 0, upper = -1;
        SafeArrayGetLBound(array, 1, &lower);
        SafeArrayGetUBound(array, 1, &upper);
        // Elements are counted from the array's own lower bound: in an array from 1 to 6 element 1
        // goes to axis 0. Elements after the sixth are ignored.
        for (LONG i = lower; i <= upper && i - lower < 6; ++i) {
            // An element that is no number stands at 0.
            LONG number = 0;
            if (SUCCEEDED(GetSafeArrayLong(array, &i, &number)))
                index[i - lower] = number;
        }
    }
    POINT point{0, 0};
    m_pView->m_pPort->IndexToPoint(point, index, 0.5);
    *ScreenX = point.x;
    *ScreenY = point.y;
    return S_OK;
}

STDMETHODIMP CVkView::GetViewPaneInfo(LONG Pane, ViewPaneInfo* pVal)
{
    VK_CHECK_POINTER(pVal);
    if (!m_pView || !m_pView->m_pPort)
        return E_FAIL;
    // The port wants a place for its count, which the script interface does not pass on.
    int count = 0;
    return m_pView->m_pPort->GetViewPaneInfo(Pane, pVal, &count);
}

STDMETHODIMP CVkView::GetViewPaneInfo2(LONG Pane, ViewPaneInfo2* pVal)
{
    VK_CHECK_POINTER(pVal);
    if (!m_pView || !m_pView->m_pPort)
        return E_FAIL;
    int count = 0;
    return m_pView->m_pPort->GetViewPaneInfo2(Pane, pVal, &count);
}

STDMETHODIMP CVkView::get_SelectedSpots(IDispatch** pVal)
{
    VK_CHECK_POINTER(pVal);
    *pVal = nullptr;
    VK_CHECK_ATTACHED(m_pView);
    // AttachViewObjects makes whatever is missing, so a view that was not given its objects before
    // gets them here.
    if (!m_pView->m_pSelectedSpotsObject)
        lw::AttachViewObjects(m_pView);
    if (!m_pView->m_pSelectedSpotsObject)
        return E_FAIL;
    return m_pView->m_pSelectedSpotsObject->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pVal));
}

STDMETHODIMP CVkView::DeleteAllAnnotations()
{
    VK_CHECK_ATTACHED(m_pView);
    return m_pView->m_multiSelect.DeleteAllAnnotations(false) ? S_OK : E_FAIL;
}

// Pastes through the selection object, which leaves its reason for a failure in m_strError. With a
// text the script gets it as an error, otherwise just E_FAIL.
STDMETHODIMP CVkView::Paste()
{
    VK_CHECK_ATTACHED(m_pView);
    CMultipleSelect& selection = m_pView->m_multiSelect;
    // Emptied first, so that a text left by an earlier paste is not reported for this one.
    selection.m_strError.Empty();
    if (selection.PasteSelectedAnnotations(false, false))
        return S_OK;
    if (!selection.m_strError.IsEmpty())
        return Error(static_cast<const char*>(selection.m_strError), CLSID_SelectedSpots, E_FAIL);
    return E_FAIL;
}

// Sends Click to the connected sinks, one after another, until one sets the handled flag. The
// index is six axis positions or null. The result is TRUE when a sink handled the click, and the
// click hook below passes it back to the view.
BOOL CVkView::FireClick(POINT point, const int* index)
{
    SAFEARRAY* position = SafeArrayCreateVector(VT_VARIANT, 0, 6);
    if (!position)
        return FALSE;
    for (LONG a = 0; a < 6; ++a) {
        // With a null index all six places read -1.
        CComVariant value(LONG(index ? index[a] : -1));
        SafeArrayPutElement(position, &a, &value);
    }
    // A handler may drop the last outside reference to this object; this one keeps it alive until
    // the loop is done.
    CComPtr<IUnknown> keep(GetUnknown());
    VARIANT_BOOL handled = VARIANT_FALSE;
    // The size is read anew in each round, so a handler may connect or disconnect sinks during the
    // event.
    for (int i = 0; i < m_vec.GetSize() && !handled; ++i) {
        // Holds the sink during its own call, even if it disconnects itself there.
        CComPtr<IUnknown> unknown(m_vec.GetAt(i));
        CComPtr<IDispatch> sink;
        if (!unknown || FAILED(unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&sink))))
            continue;
        // Invoke takes the arguments in reverse order: args[3] is the handled flag and the
        // handler's first parameter, followed by x, y and the data position.
        VARIANT args[4];
        args[0].vt = VT_ARRAY | VT_VARIANT | VT_BYREF;
        // Passed by reference and shared by all sinks, so the array is destroyed once, after the
        // loop, and a change by one handler is seen by the next.
        args[0].pparray = &position;
        args[1].vt = VT_I4;
        args[1].lVal = point.y;
        args[2].vt = VT_I4;
        args[2].lVal = point.x;
        args[3].vt = VT_BOOL | VT_BYREF;
        args[3].pboolVal = &handled;
        DISPPARAMS params{args, nullptr, 4, 0};
        // Cleared for every sink, so the strings freed below are null unless this call filled
        // them.
        EXCEPINFO info{};
        const HRESULT hr = sink->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, &info, nullptr);
        if (FAILED(hr)) {
            // A failing sink is told of and the click goes on.
            CString text;
            if (info.bstrDescription)
                text = lw::Utf16ToUtf8(info.bstrDescription, SysStringLen(info.bstrDescription)).c_str();
            // Used when the sink failed without a description: the message then shows the HRESULT
            // in hexadecimal.
            if (text.IsEmpty())
                text.Format("unknown error 0x%0x", static_cast<unsigned>(hr));
            AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        }
        // The caller of Invoke owns these strings. SysFreeString accepts null, so this also runs
        // after a successful call.
        SysFreeString(info.bstrDescription);
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrHelpFile);
    }
    SafeArrayDestroy(position);
    return handled ? TRUE : FALSE;
}

namespace
{

// The views' Click goes to the View object of the view, and custom annotations are told their
// view's object; installed when the library loads.
const bool g_clickHookInstalled = [] {
    CustomAnnotationHooks custom;
    custom.viewObject = [](CLumwiseView* view, IDispatch** out) -> HRESULT {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // A view before AttachViewObjects or after DetachViewObjects has no object to give; *out
        // is already null then.
        if (!view || !view->m_pViewObject)
            return E_FAIL;
        return view->m_pViewObject->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
    };
    SetCustomAnnotationHooks(custom);
    // Starts from the hooks in force and changes only fireClick, so entries set by others survive
    // the write back. If the claim is refused, the same set is written back unchanged.
    LumwiseViewHooks hooks = GetLumwiseViewHooks();
    if (lw::ClaimHook("LumwiseViewHooks::fireClick", "Lumcore/src/script/VkView.cpp"))
        hooks.fireClick = [](CLumwiseView* view, POINT point, const int* index) -> BOOL {
            if (!view || !view->m_pViewObject)
                return FALSE;
            // Goes back through IView, the interface under which AttachViewObjects stored the
            // object.
            auto* object = static_cast<CVkViewObject*>(static_cast<IView*>(view->m_pViewObject));
            return object->FireClick(point, index);
        };
    SetLumwiseViewHooks(hooks);
    return true;
}();

} // namespace

VK_OBJECT_ENTRY_AUTO(CLSID_View, CVkView, "LumCore.View.1", "LumCore.View");
