// CVkSpots: the spots of one document as scripts see them.

#include "VkSpots.h"

#include "AnnRoi.h"
#include "AnnotateTool.h"
#include "IdsDoc.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "MultipleSelect.h"
#include "RecentColors.h"
#include "RoiIterator.h"
#include "Rois.h"
#include "VkSpot.h"

#include "VkRecording.h"
#include "com/combstr.h"
#include "mfc/CWinApp.h"
#include "mfc/winuser.h"
#include "win32/format.h"
#include "win32/kernel.h"
#include "win32/message.h"
#include "win32/tick.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace lw
{

// Returns the spot's automation object with a reference that the caller owns and must release or
// hand on. A null spot, or one without an object, gives null, so callers that pass the result to
// scripts can deliver a null object with S_OK.
IDispatch* SpotObjectOf(CAnnRoi* spot)
{
    IDispatch* object = nullptr;
    if (spot && spot->m_pSpotObject)
        spot->m_pSpotObject->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object));
    return object;
}

} // namespace lw

namespace
{

// The worker's results are waited for at most this long; the GUI thread serves sent messages.
constexpr DWORD kWorkerWaitMs = 120000;

// Both tables are indexed directly by the enumeration value, so their order must follow the
// enumerations: entry 4 is vkDimThird and entry 5 is vkDimFourth, the two dimensions that
// DimensionOption accepts.
const char* const kDimensionNames[] = {"vkDimBits",  "vkDimChannels", "vkDimFirst", "vkDimSecond",
                                       "vkDimThird", "vkDimFourth",   "vkDimFifth"};
const char* const kOptionNames[] = {"vkCurrentSlice", "vkCreateGraph", "vkIntegrateAll"};

// Sets the output to null before any test, so a failure never leaves the caller with a stale
// pointer. On success the caller owns the reference that QueryInterface added.
HRESULT DocumentObjectOf(CLumwiseDoc* doc, IDispatch** out)
{
    *out = nullptr;
    if (!doc || !doc->m_pDataDocument)
        return E_FAIL;
    return doc->m_pDataDocument->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
}

} // namespace

CVkSpots::~CVkSpots() = default;

// Looks for a non-null entry instead of trusting the size, because the sink array can contain
// empty slots.
bool CVkSpots::HasSinks() const
{
    for (int i = 0; i < m_vec.GetSize(); ++i)
        if (m_vec.GetAt(i))
            return true;
    return false;
}

// The list is looked up again on each call and not cached here. It can be null, which callers must
// test before use.
CRois* CVkSpots::Rois() const
{
    return FindRois(m_pDoc);
}

// Polls for the worker's end and returns false once kWorkerWaitMs has passed. A worker that is
// already done returns true without any waiting. Callers treat false as failure and hand out no
// result document.
bool CVkSpots::WaitForWorker(CRois* rois)
{
    const DWORD start = ::GetTickCount();
    while (!rois->WaitForDone(0)) {
        // The unsigned difference stays right when the tick counter wraps: a start of 0xFFFFFFF0
        // and a present count of 0x10 give 32 ms.
        const DWORD waited = ::GetTickCount() - start;
        // Each round sleeps at most 50 ms, and the last only for the time left: after 119,980 ms
        // the wait is 20 ms. Because of this test the subtraction below cannot go under zero.
        if (waited >= kWorkerWaitMs)
            return false;
        ::MsgWaitForMultipleObjects(1, &rois->m_evDone, FALSE, std::min<DWORD>(50, kWorkerWaitMs - waited),
                                    QS_ALLINPUT);
    }
    return true;
}

// Writes the script statement for a changed option while recording, and does nothing otherwise.
// Dimension 5 with option 1 gives DimensionOption(vkDimFourth) = vkCreateGraph. A value outside
// its table is written as an empty name instead of reading past the array, and the result is S_OK
// in either case.
HRESULT CVkSpots::RecordDimensionOption(long dimension, long option)
{
    if (lw::IsRecording()) {
        const char* d = dimension >= 0 && dimension < 7 ? kDimensionNames[dimension] : "";
        const char* o = option >= 0 && option < 3 ? kOptionNames[option] : "";
        CString line;
        line.Format("\tDataDocuments.ActiveDataDocument.Spots.DimensionOption(%s) = %s\r", d, o);
        lw::RecordStatement(static_cast<const char*>(line));
    }
    return S_OK;
}

// --- Events ---

void CVkSpots::FireSpotEvent(long dispid, long number, IDispatch* spot)
{
    // Holds the spot until every sink has been served, since a handler may drop other references
    // to it.
    CComPtr<IDispatch> keep(spot);
    CComVariant object;
    // The variant is filled by hand, so the AddRef below supplies the reference that its
    // destructor releases. A null spot travels as VT_DISPATCH with a null pointer.
    object.vt = VT_DISPATCH;
    object.pdispVal = spot;
    if (spot)
        spot->AddRef();
    // Each sink hears the event and then SpotsChange before the next sink is served.
    FireEach<IDispatch>([&](IDispatch* sink) {
        // Automation passes arguments in reverse order, so a handler receives the number first and
        // the Spot second. These are plain VARIANTs: args[0] borrows the reference held by object,
        // which outlives the calls, and must not be cleared here.
        VARIANT args[2];
        args[0] = object;                    // the Spot
        args[1] = CComVariant(LONG(number)); // the number
        DISPPARAMS params{args, nullptr, 2, 0};
        // The result of Invoke is ignored, so a sink that fails the event still gets SpotsChange
        // afterwards.
        sink->Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
        VARIANT index = CComVariant(LONG(number));
        DISPPARAMS change{&index, nullptr, 1, 0};
        sink->Invoke(vkSpotsChangeEvent, IID_NULL, 0, DISPATCH_METHOD, &change, nullptr, nullptr, nullptr);
    });
}

// Stores the event for FirePendingSpotEvents, with a counted reference that keeps the spot object
// alive until then. With no sink connected nothing is stored, so a sink that connects later does
// not hear of earlier changes.
void CVkSpots::QueueSpotEvent(long dispid, long number, IDispatch* spot)
{
    if (!HasSinks())
        return;
    m_pending.push_back(Pending{dispid, number, CComPtr<IDispatch>(spot)});
}

void CVkSpots::FirePendingSpotEvents()
{
    // The queue is emptied before the first event goes out. A handler that changes spots then
    // queues into the fresh m_pending, leaving the vector being walked untouched; those events
    // wait for the next call. Events queued before the last sink left are dropped by the test
    // below.
    std::vector<Pending> pending = std::exchange(m_pending, {});
    if (!HasSinks())
        return;
    // A handler may release the last outside reference to this collection, so it holds itself
    // until the loop ends.
    CComPtr<IUnknown> keep(GetUnknown());
    for (Pending& p : pending) {
        CComPtr<ISpot3> spot;
        if (p.spot)
            p.spot->QueryInterface(IID_ISpot3, reinterpret_cast<void**>(&spot));
        // A spot no longer in the list (deleted, its object not yet detached) answers 0: it is
        // gone and keeps the queued number.
        LONG index = 0;
        // Numbers can shift between queueing and firing. If spot 3 was queued and spot 1 has since
        // been removed, get_Index answers 2 and the event carries 2.
        if (spot && SUCCEEDED(spot->get_Index(&index)) && index > 0)
            p.number = index;
        FireSpotEvent(p.dispid, p.number, p.spot);
    }
}

// --- The spot list ---

STDMETHODIMP CVkSpots::get__NewEnum(IUnknown** pVal)
{
    VK_CHECK_ATTACHED(m_pDoc);
    VK_CHECK_POINTER(pVal);
    VK_TRY
    {
        std::vector<CComVariant> items;
        if (CRois* rois = Rois()) {
            // The enumerator is built from a list collected now, so spots added or removed later
            // do not change a running For Each. A document without a spot list gives an empty
            // enumeration, not an error.
            for (int i = 0; i < rois->GetCount(); ++i) {
                CComVariant item;
                item.vt = VT_DISPATCH;
                // The item takes over the reference that SpotObjectOf added, so no further AddRef
                // belongs here. The copy in the vector holds its own reference, and item releases
                // this one at the end of the round.
                item.pdispVal = lw::SpotObjectOf(rois->GetRoi(i));
                items.push_back(item);
            }
        }
        if (FAILED(lw::VkNewEnum(items, pVal)))
            return E_FAIL;
    }
    VK_CATCH_ERROR_ID(CVkSpots, get__NewEnum)
    return S_OK;
}

// Scripts count from 1, the list from 0. Anything VariantChangeType can turn into a long is
// accepted, so the text "2" finds position 1. A value that cannot be converted leaves the position
// at -1 and ends in the same error as an index of 0 or one past the count.
STDMETHODIMP CVkSpots::get_Item(VARIANT vIndex, IDispatch** pVal)
{
    VK_CHECK_ATTACHED(m_pDoc);
    VK_CHECK_POINTER(pVal);
    *pVal = nullptr;
    VK_TRY
    {
        CRois* rois = Rois();
        if (!rois)
            return Error("This view has no spots", CLSID_Spots, E_FAIL);
        CComVariant number;
        LONG position = -1;
        if (SUCCEEDED(VariantChangeType(&number, &vIndex, 0, VT_I4)))
            position = number.lVal - 1;
        if (position < 0 || position >= rois->GetCount())
            return Error("Wrong spot index.", CLSID_Spots, E_FAIL);
        *pVal = lw::SpotObjectOf(rois->GetRoi(position));
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

STDMETHODIMP CVkSpots::get_Count(LONG* pVal)
{
    VK_CHECK_ATTACHED(m_pDoc);
    VK_CHECK_POINTER(pVal);
    CRois* rois = Rois();
    *pVal = rois ? rois->GetCount() : 0;
    return S_OK;
}

// Having no active spot is not an error: the caller gets S_OK and a null object. Only a missing
// spot list fails.
STDMETHODIMP CVkSpots::get_ActiveSpot(IDispatch** pVal)
{
    VK_CHECK_ATTACHED(m_pDoc);
    VK_CHECK_POINTER(pVal);
    *pVal = nullptr;
    VK_TRY
    {
        CRois* rois = Rois();
        if (!rois)
            return E_FAIL;
        const int i = rois->FindActiveRoi();
        if (i >= 0)
            *pVal = lw::SpotObjectOf(rois->GetRoi(i));
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

// What is copied is the selection of the active image view, which is not looked up through m_pDoc.
// Without such a view the call succeeds and copies nothing. CopySelectedSpots is told whether a
// recording runs, and afterwards the view's frame gets the focus.
STDMETHODIMP CVkSpots::Copy()
{
    VK_CHECK_ATTACHED(m_pDoc);
    VK_TRY
    {
        if (!Rois())
            return E_FAIL;
        auto* view = dynamic_cast<CLumwiseView*>(lw::ActiveImageView());
        if (!view)
            return S_OK;
        view->m_multiSelect.CopySelectedSpots(lw::IsRecording());
        if (CFrameWnd* frame = view->m_hWnd ? view->GetParentFrame() : nullptr)
            frame->SetFocus();
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

STDMETHODIMP CVkSpots::DeleteAllSpots()
{
    VK_CHECK_ATTACHED(m_pDoc);
    // The views are collected first, so the walk over the document's view positions is finished
    // before any deletion runs.
    std::vector<CLumwiseView*> views;
    for (POSITION pos = m_pDoc->GetFirstViewPosition(); pos;)
        if (auto* view = dynamic_cast<CLumwiseView*>(m_pDoc->GetNextView(pos)))
            views.push_back(view);
    for (CLumwiseView* view : views)
        CAnnotateTool::DeleteAllSpotsInView(view);
    return S_OK;
}

// --- Result documents and switches ---

STDMETHODIMP CVkSpots::get_Results(IDispatch** pVal)
{
    VK_CHECK_POINTER(pVal);
    *pVal = nullptr;
    VK_CHECK_ATTACHED(m_pDoc);
    // Averaging is switched on only when there is no average document yet. The document is fetched
    // after the wait, so the caller receives it once the worker is done, and a wait that times out
    // returns E_FAIL with a null result.
    VK_TRY
    {
        CRois* rois = Rois();
        if (!rois)
            return E_FAIL;
        if (rois->GetCount() == 0)
            return Error("There are no spots", CLSID_Spots, E_FAIL);
        if (!rois->GetAverageDoc())
            rois->AutoEnableAverage();
        if (!WaitForWorker(rois))
            return E_FAIL;
        return DocumentObjectOf(rois->GetAverageDoc(), pVal);
    }
    VK_CATCH_EXCEPTION_BOX()
}

STDMETHODIMP CVkSpots::get_AverageResults(IDispatch** pVal)
{
    return get_Results(pVal);
}

STDMETHODIMP CVkSpots::get_LineProfileResults(IDispatch** pVal)
{
    VK_CHECK_POINTER(pVal);
    *pVal = nullptr;
    VK_CHECK_ATTACHED(m_pDoc);
    // Needs at least one poly-line. Unlike get_Results, this calls AutoEnableProfile every time
    // and fetches the document before waiting, so a wait that times out has to release that
    // reference and reset the output to null.
    VK_TRY
    {
        CRois* rois = Rois();
        if (!rois)
            return E_UNEXPECTED;
        if (rois->m_PolyLines.GetSize() == 0)
            return Error("There are no poly lines", CLSID_Spots, E_FAIL);
        rois->AutoEnableProfile();
        const HRESULT hr = DocumentObjectOf(rois->GetProfileDoc(), pVal);
        if (FAILED(hr))
            return hr;
        if (!WaitForWorker(rois)) {
            (*pVal)->Release();
            *pVal = nullptr;
            return E_FAIL;
        }
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

// The member pointer selects the flag, so one body serves both the average and the profile switch.
// It reports the manual setting, not m_bAverageOn or m_bProfileOn, which WaitForCompletion tests.
HRESULT CVkSpots::GetSwitch(VARIANT_BOOL* pVal, BOOL CRois::*manual)
{
    VK_CHECK_POINTER(pVal);
    VK_CHECK_ATTACHED(m_pDoc);
    VK_TRY
    {
        CRois* rois = Rois();
        if (!rois)
            return Error("This document has no spots", CLSID_Spots, E_FAIL);
        *pVal = rois->*manual ? VARIANT_TRUE : VARIANT_FALSE;
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

// The comparison with 0 turns VARIANT_TRUE, which is -1, into the BOOL value 1 before it reaches
// the chosen member function.
HRESULT CVkSpots::PutSwitch(VARIANT_BOOL newVal, void (CRois::*enable)(BOOL))
{
    VK_CHECK_ATTACHED(m_pDoc);
    VK_TRY
    {
        CRois* rois = Rois();
        if (!rois)
            return Error("This document has no spots", CLSID_Spots, E_FAIL);
        (rois->*enable)(newVal != 0);
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

STDMETHODIMP CVkSpots::get_Enable(VARIANT_BOOL* pVal)
{
    return GetSwitch(pVal, &CRois::m_bManualAverage);
}

STDMETHODIMP CVkSpots::put_Enable(VARIANT_BOOL newVal)
{
    return PutSwitch(newVal, &CRois::OnManualEnableAverage_);
}

STDMETHODIMP CVkSpots::get_EnableAverage(VARIANT_BOOL* pVal)
{
    return get_Enable(pVal);
}

STDMETHODIMP CVkSpots::put_EnableAverage(VARIANT_BOOL newVal)
{
    return put_Enable(newVal);
}

// Reads the same flag as get_EnableProfile, but a missing spot list gives a bare E_UNEXPECTED here
// instead of an error with text.
STDMETHODIMP CVkSpots::get_CalculateLineProfiles(VARIANT_BOOL* pVal)
{
    VK_CHECK_POINTER(pVal);
    VK_CHECK_ATTACHED(m_pDoc);
    CRois* rois = Rois();
    if (!rois)
        return E_UNEXPECTED;
    *pVal = rois->m_bManualProfile ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CVkSpots::put_CalculateLineProfiles(VARIANT_BOOL newVal)
{
    VK_CHECK_ATTACHED(m_pDoc);
    CRois* rois = Rois();
    if (!rois)
        return E_FAIL;
    rois->OnManualEnableProfile_(newVal != 0);
    return S_OK;
}

STDMETHODIMP CVkSpots::get_EnableProfile(VARIANT_BOOL* pVal)
{
    return GetSwitch(pVal, &CRois::m_bManualProfile);
}

STDMETHODIMP CVkSpots::put_EnableProfile(VARIANT_BOOL newVal)
{
    return PutSwitch(newVal, &CRois::OnManualEnableProfile_);
}

// Only dimensions 4 and 5 have an option. If the list answers outside 0 to 2, the caller gets -1
// in the output together with E_UNEXPECTED.
STDMETHODIMP CVkSpots::get_DimensionOption(VkDimension Dimension, VkSpotDimensionOption* pVal)
{
    VK_CHECK_POINTER(pVal);
    VK_CHECK_ATTACHED(m_pDoc);
    VK_TRY
    {
        CRois* rois = Rois();
        if (!rois)
            return Error("This document has no spots", CLSID_Spots, E_FAIL);
        if (Dimension != 4 && Dimension != 5)
            return Error("Dimension must be between vkDimThird and vkDimFourth", CLSID_Spots, E_FAIL);
        const int option = rois->GetDimOption(Dimension);
        if (option < 0 || option > 2) {
            *pVal = static_cast<VkSpotDimensionOption>(-1);
            return E_UNEXPECTED;
        }
        *pVal = static_cast<VkSpotDimensionOption>(option);
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

// The source image must really have the dimension, counted from 0: dimension 4 needs m_nDims of at
// least 5, dimension 5 at least 6. All checks come before SetDimOption, so a refused call changes
// nothing.
STDMETHODIMP CVkSpots::put_DimensionOption(VkDimension Dimension, VkSpotDimensionOption newVal)
{
    VK_CHECK_ATTACHED(m_pDoc);
    VK_TRY
    {
        CRois* rois = Rois();
        if (!rois)
            return Error("This document has no spots", CLSID_Spots, E_FAIL);
        if (Dimension != 4 && Dimension != 5)
            return Error("Dimension must be between vkDimThird and vkDimFourth", CLSID_Spots, E_FAIL);
        CLumwiseDoc* source = rois->GetSourceDoc();
        if (!source || source->m_nDims <= static_cast<int>(Dimension))
            return Error("The Dimension argument exceeds the dimension of the source image", CLSID_Spots,
                         E_FAIL);
        if (newVal < 0 || newVal > 2)
            return Error("Invalid value", CLSID_Spots, E_FAIL);
        rois->SetDimOption(Dimension, newVal);
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

// Waits for a pass of the spots worker, which requires at least one spot and averaging or
// profiling switched on. m_bWaiting turns away a second call that arrives on this object during
// the wait. The object holds a reference to itself meanwhile, because m_bWaiting is written again
// afterwards. WaitForPass reports a nested wait as E_ABORT and a cancel as E_FAIL, and each gets
// its own text.
STDMETHODIMP CVkSpots::WaitForCompletion()
{
    VK_CHECK_ATTACHED(m_pDoc);
    VK_TRY
    {
        CRois* rois = Rois();
        if (!rois || rois->GetCount() == 0)
            return Error("This document has no spots", CLSID_Spots, E_FAIL);
        if (!rois->m_bAverageOn && !rois->m_bProfileOn)
            return Error("The spots thread is not enabled", CLSID_Spots, E_FAIL);
        if (m_bWaiting)
            return Error("The WaitForCompletion method can not be called recursively", CLSID_Spots, E_FAIL);
        m_bWaiting = true;
        CComPtr<IUnknown> keep(GetUnknown());
        const long waited = rois->WaitForPass();
        m_bWaiting = false;
        if (waited == E_ABORT)
            return Error("The WaitForCompletion method can not be called recursively", CLSID_Spots, E_FAIL);
        if (waited == E_FAIL)
            return Error("The WaitForCompletion method was cancelled by the user", CLSID_Spots, E_FAIL);
        if (waited != 0)
            return Error("Unknown error in WaitForCompletion", CLSID_Spots, E_FAIL);
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

// --- Areas ---

HRESULT CVkSpots::CalculateArea(bool allSpots, LONG* CenterX, LONG* CenterY, LONG* SizeX, LONG* SizeY)
{
    if (!CenterX || !CenterY || !SizeX || !SizeY)
        return E_POINTER;
    VK_CHECK_ATTACHED(m_pDoc);
    CRois* rois = Rois();
    if (!rois || rois->GetCount() == 0)
        return Error("This spot collection is empty", CLSID_Spots, E_FAIL);
    CLumwiseDoc* doc = rois->GetSourceDoc() ? rois->GetSourceDoc() : m_pDoc;
    const int w = doc->m_aSize[2], h = doc->m_aSize[3];
    // The spots' pixels of the x-y plane: the same runs the worker measures.
    int left = w, right = 0, top = h, bottom = 0;
    // Separates "no pixel found" from a real rectangle, because the starting bounds are
    // deliberately inverted: left begins at the width and right at 0, so the first run sets both.
    bool any = false;
    CIndexRange range;
    range.m_begin = CIndex(0);
    range.m_end = CIndex(0);
    range.m_end[2] = w;
    range.m_end[3] = h;
    for (int i = 0; i < rois->GetCount(); ++i) {
        CAnnRoi* spot = rois->GetRoi(i);
        if (!spot || (!allSpots && !spot->m_bBleach))
            continue;
        std::unique_ptr<CRoiIterator> it(spot->GetIterator(range));
        if (!it)
            continue;
        // A continue inside this loop jumps to the Next() condition, so an empty or outlying run
        // is skipped and the iterator still advances.
        do {
            if (it->m_nCount <= 0)
                continue;
            // Runs are clipped to the image, and right and bottom are exclusive. Columns 10 to 19
            // give left 10 and right 20, hence a size of 10 and a centre of 30 / 2 + 1 = 16,
            // counted from 1.
            const int x0 = std::max(it->m_index[2], 0), x1 = std::min(it->m_index[2] + it->m_nCount, w);
            const int y = it->m_index[3];
            if (x0 >= x1 || y < 0 || y >= h)
                continue;
            any = true;
            left = std::min(left, x0);
            right = std::max(right, x1);
            top = std::min(top, y);
            bottom = std::max(bottom, y + 1);
        } while (it->Next());
    }
    if (!any)
        left = right = top = bottom = 0;
    *CenterX = (left + right) / 2 + 1;
    *CenterY = (top + bottom) / 2 + 1;
    *SizeX = right - left;
    *SizeY = bottom - top;
    return S_OK;
}

STDMETHODIMP CVkSpots::SpotArea(LONG* CenterX, LONG* CenterY, LONG* SizeX, LONG* SizeY){
    VK_TRY{return CalculateArea(true, CenterX, CenterY, SizeX, SizeY);
}
VK_CATCH_EXCEPTION_BOX()
}

STDMETHODIMP CVkSpots::BleachArea(LONG* CenterX, LONG* CenterY, LONG* SizeX, LONG* SizeY){
    VK_TRY{return CalculateArea(false, CenterX, CenterY, SizeX, SizeY);
}
VK_CATCH_EXCEPTION_BOX()
}

// --- Text form, colour, export ---

STDMETHODIMP CVkSpots::ToString(BSTR* pVal)
{
    VK_CHECK_POINTER(pVal);
    VK_CHECK_ATTACHED(m_pDoc);
    // Each spot gives one line: the word Annotation, a tab, its GetInfo text and a line feed.
    // Without a spot list the result is an empty string.
    VK_TRY
    {
        CString text;
        if (CRois* rois = Rois())
            for (int i = 0; i < rois->GetCount(); ++i)
                if (CAnnRoi* spot = rois->GetRoi(i))
                    text += "Annotation\t" + spot->GetInfo() + "\n";
        *pVal = CComBSTR(static_cast<const char*>(text)).Detach();
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

STDMETHODIMP CVkSpots::AddFromString(BSTR Text, LONG View)
{
    VK_CHECK_ATTACHED(m_pDoc);
    // View counts from 1 over all views of the document, whatever their kind. An index that lands
    // on a view other than a CLumwiseView is therefore in range but returns E_UNEXPECTED. A null
    // Text is treated as empty text.
    VK_TRY
    {
        std::vector<CView*> views;
        for (POSITION pos = m_pDoc->GetFirstViewPosition(); pos;)
            views.push_back(m_pDoc->GetNextView(pos));
        if (View < 1 || static_cast<size_t>(View) > views.size())
            return Error("Invalid view index");
        auto* view = dynamic_cast<CLumwiseView*>(views[static_cast<size_t>(View - 1)]);
        if (!view)
            return E_UNEXPECTED;
        const std::string text = Text ? lw::Utf16ToUtf8(Text, SysStringLen(Text)) : std::string();
        CAnnotateTool::SetAnnotationsInfo(view, "", text.c_str());
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

STDMETHODIMP CVkSpots::get_UniqueColor(OLE_COLOR* pVal)
{
    VK_CHECK_ATTACHED(m_pDoc);
    VK_CHECK_POINTER(pVal);
    // Gathers the colours of all present spots and lets the recently used colours choose one
    // against that set. Nothing is reserved: until a spot takes the colour, it does not count as
    // used in the next call.
    VK_TRY
    {
        CRecentUsedColors used;
        if (CRois* rois = Rois())
            for (int i = 0; i < rois->GetCount(); ++i)
                used.Add(rois->GetColor(i));
        *pVal = static_cast<OLE_COLOR>(g_RecentUsedColors.FindUniqueColor(used, static_cast<COLORREF>(-1)));
    }
    VK_CATCH_EXCEPTION_BOX()
    return S_OK;
}

STDMETHODIMP CVkSpots::Export(BSTR bstrFileName)
{
    VK_CHECK_ATTACHED(m_pDoc);
    CRois* rois = Rois();
    if (!rois)
        return E_FAIL;
    const std::string path = bstrFileName ? lw::Utf16ToUtf8(bstrFileName, SysStringLen(bstrFileName)) : "";
    CString failure;
    // A success code is passed on unchanged. On failure the export's code is kept, and its own
    // text is preferred over the general message with the path.
    const HRESULT hr = rois->Export(path.c_str(), &failure);
    if (FAILED(hr)) {
        // The export's own text: whatever the thread's error information gathered while its box
        // was open belongs to others.
        if (failure.IsEmpty())
            failure.Format("Could not export the spots to %s", path.c_str());
        return Error(static_cast<const char*>(failure), CLSID_Spots, hr);
    }
    return hr;
}

VK_OBJECT_ENTRY_AUTO(CLSID_Spots, CVkSpots, "Varnok.Spots.1", "Varnok.Spots");
