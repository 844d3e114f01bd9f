// The flat-field page: references, result, worker pass and the document events.

#include "FlatField.h"
#include "BufferHold.h"

#include "IdsDoc.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "ResultPages.h"
#include "ToolKernels.h"

#include "../../res/resource.h"

#include "DocBlock.h"
#include "PixelTypes.h"
#include "PixelWalk.h"
#include "ViewCommands.h"

#include "mfc/CWinApp.h"
#include "mfc/commctrl.h"
#include "mfc/winuser.h"
#include "win32/hooks.h"
#include "win32/kernel.h"
#include "win32/thread.h"
#include "win32/tick.h"

#include <algorithm>

namespace
{

// Posted by the worker and handled on the GUI thread. Both go out with PostMessage, so the worker
// never waits for a GUI thread that may itself be waiting in StopThread.
constexpr UINT kPassFault = WM_APP + 1;
constexpr UINT kPassProgress = WM_APP + 2;
constexpr const char* kSizeChanged = "Image changed size: cancel and select FlatField again";

// Fills the axis sizes the kernels take. Index 0 and the entries past 5 keep the 1 from the fill,
// and a negative document size counts as 0.
void Sizes(CLumwiseDoc* doc, int64_t (&sizes)[LW_MAX_AXES])
{
    std::fill(std::begin(sizes), std::end(sizes), 1);
    for (int a = 1; a <= 5; ++a)
        sizes[a] = std::max(0, doc->m_aSize[a]);
}

} // namespace

BEGIN_MESSAGE_MAP(CFlatField, CLwBufRefPropPage)
ON_COMMAND(IDC_PAGE_CANCEL, &CFlatField::OnCancelOperation)
ON_COMMAND(IDC_FLAT_SETBACKGROUND, &CFlatField::OnSetBackground)
ON_COMMAND(IDC_FLAT_SETFLATFIELD, &CFlatField::OnSetFlatField)
ON_MESSAGE(kPassFault, &CFlatField::OnPassFault)
ON_MESSAGE(kPassProgress, &CFlatField::OnPassProgress)
END_MESSAGE_MAP()

CFlatField::CFlatField() : CLwBufRefPropPage(IDD_FLATFIELD_PAGE, lw::LumcoreModule()), m_Source(this, 1)
{
    // Manual reset and signalled from the start: the first pass runs as soon as the worker does,
    // without waiting for a change of the source.
    m_evWork = ::CreateEventA(nullptr, TRUE, TRUE, nullptr);
    CView* view = IdsDocGetActiveView();
    CLumwiseDoc* src = view ? dynamic_cast<CLumwiseDoc*>(view->GetDocument()) : nullptr;
    m_Source.Attach(src);
    // The references get their size and their neutral values (background 0, flat field 1) before
    // the worker exists, so the first pass finds them complete.
    SizeReferences();
    ResetReferences();
    // Without a source, or below without a result, the page stays without a worker. The destructor
    // copes with that, because StopThread returns at once when there is nothing to join.
    if (!src)
        return;
    int sizes[6];
    const char* labels[6] = {};
    for (int a = 0; a < 6; ++a) {
        sizes[a] = src->m_aSize[a];
        labels[a] = src->m_strLabel[a];
    }
    const CString name = CString("FlatField Corrected ") + src->GetTitle();
    CLumwiseDoc* dst = IdsDocCreateDocument(name, src->m_nDataType, std::max(1, src->m_nDims), sizes,
                                            const_cast<char**>(labels), nullptr, 0, sizes[1], 1, nullptr);
    if (!dst)
        return;
    // Copies the calibration of the axes both documents have; the smaller dimension count bounds
    // the loop.
    for (int a = 0; a < std::min(src->m_nDims, dst->m_nDims); ++a) {
        dst->m_dOrigin[a] = src->m_dOrigin[a];
        dst->m_dScale[a] = src->m_dScale[a];
        dst->m_strUnit[a] = src->m_strUnit[a];
    }
    // The result must be attached before StartThread. A pass that finds no result returns at once
    // but has already used up the event's signal, so nothing would be corrected until the source
    // changes again.
    Attach(dst);
    lw::TakeOverViewLook(src, dst);
    StartThread();
}

CFlatField::~CFlatField()
{
    // The worker uses both documents, the references and the event, so it is joined before any of
    // them goes.
    StopThread();
    m_Source.Detach();
    ::CloseHandle(m_evWork);
}

// Number of samples over axes 1 to 5, which is also the length each reference needs. One axis of
// size 0 makes the whole product 0. The document must not be null.
int64_t CFlatField::Elements(CLumwiseDoc* doc) const
{
    int64_t n = 1;
    for (int a = 1; a <= 5; ++a)
        n *= std::max(0, doc->m_aSize[a]);
    return n;
}

// Resizing keeps the elements already there, which belong to the old layout, and gives new ones 0
// in both arrays. ResetReferences therefore has to follow before a pass runs, as it does in the
// constructor and in OnResizeBuf.
void CFlatField::SizeReferences()
{
    CLumwiseDoc* src = m_Source;
    const size_t n = src ? static_cast<size_t>(Elements(src)) : 0;
    std::lock_guard<std::mutex> lock(m_csReferences);
    m_Background.resize(n, 0.0);
    m_FlatField.resize(n, 0.0);
}

// With background 0 and flat field 1 the correction (source - 0) / 1 leaves the values as they
// are, so the result equals the source until a reference is captured.
void CFlatField::ResetReferences()
{
    std::lock_guard<std::mutex> lock(m_csReferences);
    std::fill(m_Background.begin(), m_Background.end(), 0.0);
    std::fill(m_FlatField.begin(), m_FlatField.end(), 1.0);
}

// --- Worker ---

void CFlatField::StartThread()
{
    // A worker that ended by itself after a fault is still joinable. StopThread has to join it
    // before a new one can start here.
    if (m_thread.joinable())
        return;
    // The flag is cleared and the event set before the thread exists, so a new worker neither
    // stops at once nor sleeps through its first pass.
    m_bStop = 0;
    ::SetEvent(m_evWork);
    m_thread = std::thread([this] { ThreadProc(); });
}

// Callable at any time from the GUI thread, also without a worker. The flag is set before the
// event, so a worker woken by the event sees it and leaves before another pass.
void CFlatField::StopThread()
{
    if (!m_thread.joinable())
        return;
    m_bStop = 1;
    ::SetEvent(m_evWork);
    // The worker sends nothing to this thread: it ends after the current pass.
    m_thread.join();
}

void CFlatField::ThreadProc()
{
    while (!m_bStop) {
        ::WaitForSingleObject(m_evWork, INFINITE);
        // Busy is raised before the event is reset. WaitPassesDone looks at the event first and at
        // the flag second, so it cannot find both clear while a pass is about to start. The reset
        // comes before the pass, so a change that arrives during the pass leaves the event set and
        // brings another pass; several such changes merge into one.
        m_bBusy = true;
        ::ResetEvent(m_evWork);
        if (m_bStop)
            break;
        const bool done = CorrectPass();
        m_bBusy = false;
        if (!done) {
            // The pass reports once and the worker ends: the references no longer fit.
            if (const HWND page = m_hPage.load())
                ::PostMessageA(page, kPassFault, 0, 0);
            else
                ::OutputDebugStringA(m_strFault);
            break;
        }
    }
    m_bBusy = false;
}

// Runs on the worker. A missing document counts as success with nothing to do; false is kept for a
// layout that no longer fits, which ends the worker.
bool CFlatField::CorrectPass()
{
    CLumwiseDoc* src = m_Source;
    CLumwiseDoc* dst = m_bufRef;
    if (!src || !dst)
        return true;
    // Holds both buffers while their sizes are compared and their data walked. The holds come
    // before m_csReferences here and in Capture; keep that order in new code, since taking them
    // the other way round could deadlock the two threads.
    lw::CBufferHold hold({src, dst});
    bool matches = src->m_nDataType == dst->m_nDataType;
    for (int a = 1; a <= 5; ++a)
        matches = matches && src->m_aSize[a] == dst->m_aSize[a];
    bool done = true;
    {
        std::lock_guard<std::mutex> lock(m_csReferences);
        // The kernel indexes the references by the source's layout, so the count must be exactly
        // equal, not merely large enough.
        matches = matches && static_cast<int64_t>(m_Background.size()) == Elements(src);
        if (matches && src->m_pDataHolder && dst->m_pDataHolder) {
            int64_t sizes[LW_MAX_AXES];
            Sizes(src, sizes);
            const int type = src->m_nDataType;
            // At least 1, because the percentage below divides by it.
            const int64_t total = std::max<int64_t>(1, Elements(src));
            int64_t corrected = 0;
            DWORD nextPost = 0;
            lw::WalkStoreBlocks(
                src->m_pDataHolder, lw::StoreRange{}, LW_ACCESS_READ, 3, [&](const lw::SampleBlock& block) {
                    // Opens the same region of the result for writing, so source and target blocks
                    // cover the same elements.
                    lw::CDocBlock target(dst->m_pDataHolder, block.first, block.count, true);
                    if (!target.Data())
                        return false;
                    lw::SampleBlock to = lw::SampleBlock::FromLayout(target.Request());
                    to.data = target.Data();
                    lw::FlatFieldCorrect(block, to, type, sizes, m_Background.data(), m_FlatField.data());
                    int64_t n = 1;
                    for (int a = 1; a <= 5; ++a)
                        n *= block.count[a];
                    corrected += n;
                    // At most every 100 ms, and always at the end of the pass.
                    const DWORD now = ::GetTickCount();
                    // nextPost starts at 0, so the first block already reports. With 1000 elements
                    // and 250 corrected, the position posted is 250 * 100 / 1000 = 25.
                    if (corrected >= total || now >= nextPost) {
                        PostProgress(static_cast<int>(std::min<int64_t>(100, corrected * 100 / total)));
                        nextPost = now + 100;
                    }
                    return true;
                });
        } else if (!matches) {
            // m_faultLock guards the text alone, because OnPassFault reads it on the GUI thread.
            std::lock_guard<std::mutex> fault(m_faultLock);
            m_strFault.Format("The layout of \"%s\" no longer matches its flat-field references: the "
                              "correction stopped. Cancel and select FlatField again.",
                              static_cast<const char*>(src->GetTitle()));
            done = false;
        }
    }
    // The buffers are given up before the result's change is announced, so whatever reacts to
    // DataChanged does not run under this pass's hold or under the reference lock.
    hold.Release();
    if (done)
        dst->DataChanged(0, dst->m_aSize[3]);
    return done;
}

// True when no pass is due or no worker exists, false once the time is used up. The elapsed time
// is an unsigned difference, which stays right when the tick count wraps.
bool CFlatField::WaitPassesDone(DWORD milliseconds)
{
    const DWORD start = ::GetTickCount();
    while (::WaitForSingleObject(m_evWork, 0) == WAIT_OBJECT_0 || m_bBusy) {
        if (!m_thread.joinable())
            return true;
        if (::GetTickCount() - start > milliseconds)
            return false;
        ::Sleep(5);
    }
    return true;
}

// Copies the text under the lock and shows it afterwards: a modal box must not keep the lock for
// as long as it is open.
LRESULT CFlatField::OnPassFault(WPARAM, LPARAM)
{
    CString text;
    {
        std::lock_guard<std::mutex> fault(m_faultLock);
        text = m_strFault;
    }
    if (!text.IsEmpty())
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    return 0;
}

// --- References ---

bool CFlatField::Capture(bool flat)
{
    // Takes the source's current content as background or as flat field. The flat field is
    // computed with the background stored at that moment, so capture the background first: a later
    // one does not alter a flat field already stored. No pass is started here; the new reference
    // counts from the next one.
    CLumwiseDoc* src = m_Source;
    if (!src)
        return false;
    lw::CBufferHold hold(src);
    const int64_t n = Elements(src);
    bool fits = false;
    {
        std::lock_guard<std::mutex> lock(m_csReferences);
        // The references must hold at least the source's elements, or the kernels would write past
        // the arrays.
        fits = n <= static_cast<int64_t>(m_Background.size());
        if (fits && src->m_pDataHolder) {
            int64_t sizes[LW_MAX_AXES];
            Sizes(src, sizes);
            const int type = src->m_nDataType;
            // Summed over all blocks, because the mean used for normalising is known only after
            // the whole walk.
            long double sum = 0;
            lw::WalkStoreBlocks(src->m_pDataHolder, lw::StoreRange{}, LW_ACCESS_READ, 2,
                                [&](const lw::SampleBlock& block) {
                                    if (flat)
                                        sum += lw::FlatFieldReference(block, type, sizes, m_Background.data(),
                                                                      m_FlatField.data());
                                    else
                                        lw::FlatFieldBackground(block, type, sizes, m_Background.data());
                                });
            if (flat)
                lw::FlatFieldNormalise(m_FlatField.data(), n, sum);
        }
    }
    // Released before the message box. While the box is open the worker can go on, and the
    // document's buffer is not pinned.
    hold.Release();
    if (!fits)
        AfxMessageBox(kSizeChanged, MB_OK);
    return fits;
}

void CFlatField::OnSetBackground()
{
    Capture(false);
}

void CFlatField::OnSetFlatField()
{
    Capture(true);
}

// The worker is joined and the delete flag set before the hook is called, so the page is already
// idle when it is taken out of its sheet.
void CFlatField::OnCancelOperation()
{
    StopThread();
    m_bDeleteWithSheet = TRUE;
    if (auto f = lw::CheckedHook(lw::GetLumcoreViewHooks().removePage, "LumcoreViewHooks::removePage"))
        f(this);
}

void CFlatField::PostProgress(int position)
{
    // Until OnInitDialog has stored the window, progress is dropped; the first pass may well run
    // before the page is shown.
    if (const HWND page = m_hPage.load())
        ::PostMessageA(page, kPassProgress, static_cast<WPARAM>(position), 0);
}

LRESULT CFlatField::OnPassProgress(WPARAM position, LPARAM)
{
    SendDlgItemMessage(IDC_PAGE_PROGRESS, PBM_SETPOS, position);
    return 0;
}

BOOL CFlatField::OnInitDialog()
{
    CLwBufRefPropPage::OnInitDialog();
    // Publishes the handle to the worker through an atomic, once the base class has finished
    // setting up the dialog.
    m_hPage = m_hWnd;
    return TRUE;
}

// --- Documents ---

void CFlatField::OnInvalidateView(void* item, CLumwiseDoc* doc, CIndexRange& range)
{
    // A change of the result also arrives here and is ignored; otherwise each pass, which ends in
    // DataChanged on the result, could start the next.
    if (item != &m_Source || !doc || doc != static_cast<CLumwiseDoc*>(m_Source))
        return;
    // Only a change that reaches the end of the last axis starts a pass. For a source of 3
    // dimensions the last axis is 2, and with size 480 there a range ending at 200 is left alone
    // while one ending at 480 sets the event.
    const int last = doc->m_nDims - 1;
    if (last >= 0 && last < 6 && range.m_end[last] == doc->m_aSize[last])
        ::SetEvent(m_evWork);
}

void CFlatField::OnActivateView(void* item, CLumwiseDoc* doc, int activate, int first)
{
    // Coming back to a view of the source puts its page up again; the first activation is left
    // out.
    if (activate && !first && item == &m_Source) {
        if (auto f = lw::CheckedHook(lw::GetLumcoreViewHooks().addPage, "LumcoreViewHooks::addPage"))
            f(this);
    }
    CLwBufRefPropPage::OnActivateView(item, doc, activate, first);
}

void CFlatField::OnResizeBuf(void* item, CLumwiseDoc*)
{
    // The result and the references follow the source: references start over.
    CLumwiseDoc* src = m_Source;
    CLumwiseDoc* dst = m_bufRef;
    if (item != &m_Source || !src || !dst)
        return;
    // The worker has to be gone before the result and the references change size. It is started
    // again only if there was one, including one that had ended after a fault.
    const bool ran = m_thread.joinable();
    StopThread();
    bool same = src->m_nDataType == dst->m_nDataType && src->m_nDims == dst->m_nDims;
    for (int a = 1; a <= 5; ++a)
        same = same && src->m_aSize[a] == dst->m_aSize[a];
    if (!same) {
        int sizes[6];
        for (int a = 0; a < 6; ++a)
            sizes[a] = src->m_aSize[a];
        // If the result cannot take the new layout, the worker stays stopped and the references
        // keep their old size.
        if (!dst->Resize(src->m_nDataType, src->m_nDims, sizes, nullptr, 1, nullptr, 0))
            return;
    }
    SizeReferences();
    ResetReferences();
    if (ran)
        StartThread();
}

void CFlatField::OnDestroyBuf(void* item, CLumwiseDoc* doc)
{
    if (item != &m_Source && item != &m_bufRef)
        return;
    // Either document going away ends the correction, so the worker is joined first. The loss of
    // the source is passed to the base class as the loss of the result, so both cases take the
    // same path there.
    StopThread();
    if (item == &m_Source)
        CLwBufRefPropPage::OnDestroyBuf(&m_bufRef, m_bufRef);
    else
        CLwBufRefPropPage::OnDestroyBuf(item, doc);
}

void OpenFlatField()
{
    if (IdsDocGetActiveView())
        new CFlatField;
}

namespace
{

// The tool's own command, and the Data menu's and the data bar's "Flat Field", open the same page.
const bool g_toolInstalled = lw::AddDataToolCommand(
                                 lw::cmd::kFlatFieldTool, [](CCmdTarget*, UINT) { OpenFlatField(); },
                                 "Lumcore/src/pointops/FlatField.cpp") &&
                             lw::AddDataToolCommand(
                                 lw::cmd::kFlatField, [](CCmdTarget*, UINT) { OpenFlatField(); },
                                 "Lumcore/src/pointops/FlatField.cpp");

} // namespace
