// CVkSelectedSpots: the selected spots of a view as scripts see them.

#include "VkSelectedSpots.h"

#include "AnnRoi.h"
#include "LumwiseView.h"
#include "MultipleSelect.h"
#include "Rois.h"
#include "ScriptGeometry.h"
#include "VkSpots.h"

#include "LockSemaphore.h"

#include <vector>

// Turns the int result of a group operation into an HRESULT, where nonzero is success. On failure
// the selection's m_strError becomes the script's message, but only if withMessage is set and the
// text is not empty; otherwise the script gets a bare E_FAIL. A caller that wants the message must
// empty m_strError before its operation, or a text left by an earlier one would be reported.
HRESULT CVkSelectedSpots::Answer(int ok, bool withMessage)
{
    if (ok)
        return S_OK;
    const CString& text = m_pView->m_multiSelect.m_strError;
    if (withMessage && !text.IsEmpty())
        return Error(static_cast<const char*>(text), CLSID_SelectedSpots, E_FAIL);
    return E_FAIL;
}

// Takes a snapshot: the spot objects are collected under the shared tracker lock, and the
// enumerator is made after the lock is released. A script may therefore change the selection
// inside its loop without altering the list it walks.
STDMETHODIMP CVkSelectedSpots::get__NewEnum(IUnknown** pVal)
{
    VK_CHECK_ATTACHED(m_pView);
    VK_CHECK_POINTER(pVal);
    VK_TRY
    {
        std::vector<CComVariant> items;
        {
            CSemLock lock(m_pView->m_lockTrackers, CSemLock::eLockShared);
            for (POSITION pos = m_pView->m_trackers.GetHeadPosition(); pos;) {
                // The tracker list can hold annotations that are not spots; the cast yields null
                // for them and they are passed over.
                auto* spot = dynamic_cast<CAnnRoi*>(m_pView->m_trackers.GetNext(pos));
                if (!spot || !spot->IsSelected())
                    continue;
                CComVariant item;
                item.vt = VT_DISPATCH;
                // The variant takes over the reference that SpotObjectOf returns. The copy in the
                // list adds its own, and item releases this one at the end of the pass.
                item.pdispVal = lw::SpotObjectOf(spot);
                items.push_back(item);
            }
        }
        if (FAILED(lw::VkNewEnum(items, pVal)))
            return E_FAIL;
    }
    VK_CATCH_ERROR_ID(CVkSelectedSpots, get__NewEnum)
    return S_OK;
}

// Scripts count from 1, so index 1 asks for GetSelectedSpot(0). Anything that converts to a long
// is accepted, such as the string "2". An empty selection is reported before the index is looked
// at.
STDMETHODIMP CVkSelectedSpots::get_Item(VARIANT vIndex, IDispatch** pVal)
{
    VK_CHECK_ATTACHED(m_pView);
    VK_CHECK_POINTER(pVal);
    VK_TRY
    {
        CMultipleSelect& selection = m_pView->m_multiSelect;
        if (selection.GetSelectedSpotsCount() == 0)
            return Error("This view has no spots", CLSID_SelectedSpots, E_FAIL);
        CComVariant number;
        if (FAILED(VariantChangeType(&number, &vIndex, 0, VT_I4)))
            return Error("Selected spot not found", CLSID_SelectedSpots, E_FAIL);
        CAnnRoi* spot = selection.GetSelectedSpot(number.lVal - 1);
        if (!spot) {
            *pVal = nullptr;
            return Error("Spot index out of range.", CLSID_SelectedSpots, E_INVALIDARG);
        }
        *pVal = lw::SpotObjectOf(spot);
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

STDMETHODIMP CVkSelectedSpots::get_Count(LONG* pVal)
{
    VK_CHECK_ATTACHED(m_pView);
    VK_CHECK_POINTER(pVal);
    VK_TRY
    {
        *pVal = m_pView->m_multiSelect.GetSelectedSpotsCount();
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

// A failure is a bare E_FAIL here, as in Move and Copy: m_strError is not consulted, so it need
// not be emptied first.
STDMETHODIMP CVkSelectedSpots::Delete()
{
    VK_CHECK_ATTACHED(m_pView);
    VK_TRY
    {
        return Answer(m_pView->m_multiSelect.DeleteSelectedSpots(false), false);
    }
    VK_CATCH_EXCEPTION_BOX()
}

// Works in two passes. The first asks each selected spot for its centre and tests the target in
// double, where the sum cannot overflow as a LONG could. A spot whose object or centre cannot be
// read is left out of the test. Only then is the hold taken and the group moved.
STDMETHODIMP CVkSelectedSpots::Move(LONG lX, LONG lY)
{
    VK_CHECK_ATTACHED(m_pView);
    VK_TRY
    {
        if (!m_pView->GetDocument())
            return E_UNEXPECTED;
        // No spot may leave the geometry the spots hold: then none moves.
        CMultipleSelect& selection = m_pView->m_multiSelect;
        for (int i = 0, n = selection.GetSelectedSpotsCount(); i < n; ++i) {
            CComPtr<IDispatch> object;
            // Attach takes over the returned reference without adding one, so the object is
            // released at the end of each pass.
            object.Attach(lw::SpotObjectOf(selection.GetSelectedSpot(i)));
            CComPtr<ISpot1> spot;
            LONG x = 0, y = 0;
            if (object && SUCCEEDED(object->QueryInterface(IID_ISpot1, reinterpret_cast<void**>(&spot))) &&
                SUCCEEDED(spot->get_CenterX(&x)) && SUCCEEDED(spot->get_CenterY(&y)) &&
                (!lw::WithinScriptGeometry(double(x) + lX) || !lw::WithinScriptGeometry(double(y) + lY)))
                return DISP_E_OVERFLOW;
        }
        // Exclusive: each spot's move takes the lock exclusively inside.
        CRoisStopDuringChange hold(m_pView, CSemLock::eLockExclusive);
        return Answer(m_pView->m_multiSelect.MoveSelectedSpots(CSize(lX, lY), false), false);
    }
    VK_CATCH_EXCEPTION_BOX()
}

STDMETHODIMP CVkSelectedSpots::Copy()
{
    VK_CHECK_ATTACHED(m_pView);
    VK_TRY
    {
        return Answer(m_pView->m_multiSelect.CopySelectedSpots(false), false);
    }
    VK_CATCH_EXCEPTION_BOX()
}

// m_strError is emptied first so that Answer can only report a text set by this paste. Clone does
// the same.
STDMETHODIMP CVkSelectedSpots::Paste()
{
    VK_CHECK_ATTACHED(m_pView);
    VK_TRY
    {
        m_pView->m_multiSelect.m_strError.Empty();
        return Answer(m_pView->m_multiSelect.PasteSelectedSpots(false, false), true);
    }
    VK_CATCH_EXCEPTION_BOX()
}

STDMETHODIMP CVkSelectedSpots::Clone()
{
    VK_CHECK_ATTACHED(m_pView);
    VK_TRY
    {
        m_pView->m_multiSelect.m_strError.Empty();
        return Answer(m_pView->m_multiSelect.CloneSelectedSpots(false, false), true);
    }
    VK_CATCH_EXCEPTION_BOX()
}
