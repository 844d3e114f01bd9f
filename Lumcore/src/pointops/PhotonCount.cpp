// The photon-counting page: its result, the counting worker and the settings.

#include "PhotonCount.h"
#include "BufferHold.h"

#include "IdsDoc.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "ResultPages.h"
#include "ToolKernels.h"
#include "ViewMessages.h"

#include "../../res/resource.h"

#include "DocBlock.h"
#include "PixelTypes.h"
#include "PixelWalk.h"
#include "ViewCommands.h"

#include "mfc/CWinApp.h"
#include "mfc/afxdd_.h"
#include "mfc/commctrl.h"
#include "mfc/winuser.h"
#include "win32/appprofile.h"
#include "win32/hooks.h"
#include "win32/kernel.h"
#include "win32/thread.h"
#include "win32/tick.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// Counts bright events in a source document, frame by frame, into a word document. Source changes
// that reach the end of the last dimension signal the frame event; the worker thread then brings
// the result's layout into line, adds the frame's events under the buffer locks and posts its
// figures to the page. Three events steer the worker: run (counting is on), frame (a frame waits)
// and idle (the worker is parked). The GUI thread stops the worker and waits for idle before it
// clears the result, lets a document go or ends the thread. Settings cross to the worker as
// atomics.
constexpr const char* kSection = "PPhC";
// Both messages go from the worker to the page without parameters: the handlers read the figures
// from the atomics and the fault text under its lock, so a late message still shows the newest
// state.
constexpr UINT kShowCount = WM_APP + 2;
constexpr UINT kCountFault = WM_APP + 3;

// Cuts towards zero and limits to plus or minus 2147483647, since converting a double outside
// int's range is undefined: -3.7 gives -3, 3e9 gives 2147483647.
int Truncated(double value)
{
    const double t = std::trunc(value);
    return t > 2147483647.0 ? 2147483647 : t < -2147483647.0 ? -2147483647 : static_cast<int>(t);
}

// Axis 0 is left out of the comparison because the result is created and resized with -1 there,
// not with the source's size.
bool SameLayout(CLumwiseDoc* a, CLumwiseDoc* b)
{
    bool same = a->m_nDims == b->m_nDims;
    for (int i = 1; i < 6; ++i)
        same = same && a->m_aSize[i] == b->m_aSize[i];
    return same;
}

} // namespace

BEGIN_MESSAGE_MAP(CPPhC, CLwBufRefPropPage)
ON_COMMAND(IDC_ACC_RESET, &CPPhC::OnReset)
ON_COMMAND(IDC_PAGE_CANCEL, &CPPhC::OnCancelOperation)
ON_COMMAND(IDC_PAGE_ENABLE, &CPPhC::OnEnable)
ON_COMMAND(IDC_PPHC_THRESHOLD, &CPPhC::OnSettingChanged)
ON_COMMAND(IDC_ACC_COUNTSTOP, &CPPhC::OnSettingChanged)
ON_COMMAND(IDC_ACC_COUNTENABLE, &CPPhC::OnSettingChanged)
ON_COMMAND(IDC_PPHC_UPDATE, &CPPhC::OnSettingChanged)
ON_COMMAND(IDC_PAGE_AUTOBESTFIT, &CPPhC::OnSettingChanged)
ON_MESSAGE(kShowCount, &CPPhC::OnShowCount)
ON_MESSAGE(kCountFault, &CPPhC::OnCountFault)
END_MESSAGE_MAP()

CPPhC::CPPhC() : CLwBufRefPropPage(IDD_PPHC_PAGE, lw::LumcoreModule()), m_Source(this, 1)
{
    // The events are manual-reset because they are states, not tokens: run is polled with zero
    // time-outs in several places, and an auto-reset event would be used up by the first of those
    // waits.
    m_evRun = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    m_evIdle = ::CreateEventA(nullptr, TRUE, TRUE, nullptr);
    m_evFrame = ::CreateEventA(nullptr, TRUE, TRUE, nullptr);
    CView* view = IdsDocGetActiveView();
    CLumwiseDoc* src = view ? dynamic_cast<CLumwiseDoc*>(view->GetDocument()) : nullptr;
    m_Source.Attach(src);
    double lo = 0, hi = 255;
    if (src)
        GetLimits(src, lo, hi);
    auto& profile = lw::TheAppProfile();
    m_Threshold.SetRange(lo, hi, 1, nullptr, TRUE);
    m_Count.SetRange(0, 100000, 1, nullptr, TRUE);
    m_CountLimit.SetRange(0, 100000, 1, nullptr, TRUE);
    m_CountLimit.SetGamma(1.4);
    m_Period.SetRange(0, 1000000000, 1, nullptr, TRUE);
    m_Period.ModifyFlags(0, 4);
    m_Period.SetFormat("%H hr %M min %S sec %I ms", 1, 1);
    // Whole numbers shown with all their digits: a threshold read back from its text is the one
    // shown.
    for (CLogScrollEdit* edit : {&m_Threshold, &m_Count, &m_CountLimit})
        edit->SetFormat("", 1, 10);
    // The lower bound also concerns the worker, which divides by this value; TakeSettings limits
    // it to 1 once more.
    m_Update.SetRange(5, 200, 1, " frames", TRUE);
    // The threshold is stored signed and read back with its sign.
    m_Threshold.SetValue(
        static_cast<int>(profile.GetProfileInt(kSection, "Thresshold", Truncated((hi - lo) * 0.5))), TRUE);
    m_CountLimit.SetValue(static_cast<int>(profile.GetProfileInt(kSection, "Count", 255)), TRUE);
    m_btnCountStop.SetCheck(profile.GetProfileInt(kSection, "CountStop", 0) ? 1 : 0);
    m_Update.SetValue(static_cast<int>(profile.GetProfileInt(kSection, "Update", 25)), TRUE);
    m_btnColorFit.SetCheck(profile.GetProfileInt(kSection, "ColorFit", 1) ? 1 : 0);
    m_Count.SetValue(0, TRUE);
    TakeSettings();
    // Without a result no worker is started. Otherwise the order matters: StartThread returns with
    // the worker parked, so ClearCount can zero the result undisturbed before StartCounting
    // releases it.
    if (PrepareDestination()) {
        StartThread();
        ClearCount();
        StartCounting();
    }
}

CPPhC::~CPPhC()
{
    // The worker has to be joined first: it uses the source, the result and the event handles that
    // are given up below.
    StopThread();
    auto& profile = lw::TheAppProfile();
    // Section and key names must stay letter for letter those the constructor reads, or the stored
    // settings are lost.
    profile.WriteProfileInt(kSection, "Thresshold", Truncated(m_Threshold.GetValue()));
    profile.WriteProfileInt(kSection, "Count", Truncated(m_CountLimit.GetValue()));
    profile.WriteProfileInt(kSection, "CountStop", m_btnCountStop.GetCheck() ? 1 : 0);
    profile.WriteProfileInt(kSection, "Update", Truncated(m_Update.GetValue()));
    profile.WriteProfileInt(kSection, "ColorFit", m_btnColorFit.GetCheck() ? 1 : 0);
    m_Source.Detach();
    for (HANDLE h : {m_evRun, m_evIdle, m_evFrame})
        ::CloseHandle(h);
}

// Copies the controls' values into the atomics, so that the worker need not read the controls. A
// frame under way keeps the threshold it began with; the next one takes the new value.
void CPPhC::TakeSettings()
{
    m_dThreshold = m_Threshold.GetValue();
    m_nUpdate = std::max(1, Truncated(m_Update.GetValue()));
    m_bCountStop = m_btnCountStop.GetCheck() ? 1 : 0;
    m_nCountLimit = Truncated(m_CountLimit.GetValue());
    m_bColorFit = m_btnColorFit.GetCheck() ? 1 : 0;
}

void CPPhC::OnSettingChanged()
{
    // Before the window exists there is nothing to read from it, and the members already hold the
    // values.
    if (m_hWnd)
        UpdateData(TRUE);
    TakeSettings();
}

// --- Result ---

int CPPhC::PrepareDestination()
{
    // Runs in the constructor and again on the worker before each frame, so a source that changed
    // its size or scaling is followed without a restart.
    CLumwiseDoc* src = m_Source;
    if (!src)
        return 0;
    CLumwiseDoc* dst = m_bufRef;
    if (!dst) {
        int sizes[6];
        const char* labels[6] = {};
        for (int a = 0; a < 6; ++a) {
            // The labels are borrowed pointers into the source's strings, good only as long as
            // those strings stay unchanged.
            sizes[a] = src->m_aSize[a];
            labels[a] = src->m_strLabel[a];
        }
        sizes[0] = -1;
        dst = IdsDocCreateDocument("Single Photon Count", ptWord, std::max(1, src->m_nDims), sizes,
                                   const_cast<char**>(labels), nullptr, -1, -1, 1, nullptr);
        if (!dst)
            return 0;
        Attach(dst);
        dst->SetTitle(lw::FreeDocumentTitle("%s Single Photon Count %d", src->GetTitle()));
        for (int a = 0; a < 6; ++a) {
            dst->m_strUnit[a] = src->m_strUnit[a];
            dst->m_dScale[a] = src->m_dScale[a];
            dst->m_dOrigin[a] = src->m_dOrigin[a];
        }
        lw::TakeOverViewLook(src, dst);
        dst->OnLabelsChanged();
    }
    if (!SameLayout(src, dst)) {
        int sizes[6];
        for (int a = 0; a < 6; ++a)
            sizes[a] = src->m_aSize[a];
        sizes[0] = -1;
        if (!dst->Resize(ptWord, src->m_nDims, sizes, nullptr, 1, nullptr, 0))
            return 0;
        // A layout the result cannot take (the document refused the sizes) would be asked for
        // again and again.
        if (!SameLayout(src, dst)) {
            // Only this failure leaves a text for OnCountFault; a lost source or a failed Resize
            // stops counting without a message box.
            std::lock_guard<std::mutex> lock(m_faultLock);
            m_strFault.Format("The photon count of \"%s\" cannot take its size: counting stopped.",
                              static_cast<const char*>(src->GetTitle()));
            return 0;
        }
    }
    // The flag keeps OnLabelsChanged from running for every frame: it is called only when an
    // origin, scale, label or unit really differed.
    bool changed = false;
    for (int a = 0; a < std::min(src->m_nDims, dst->m_nDims); ++a) {
        if (dst->m_dOrigin[a] != src->m_dOrigin[a] || dst->m_dScale[a] != src->m_dScale[a] ||
            dst->m_strLabel[a] != src->m_strLabel[a] || dst->m_strUnit[a] != src->m_strUnit[a]) {
            dst->m_dOrigin[a] = src->m_dOrigin[a];
            dst->m_dScale[a] = src->m_dScale[a];
            dst->m_strLabel[a] = src->m_strLabel[a];
            dst->m_strUnit[a] = src->m_strUnit[a];
            changed = true;
        }
    }
    if (changed)
        dst->OnLabelsChanged();
    return 1;
}

// --- Counting ---

void CPPhC::WaitDispatching(HANDLE event)
{
    CLumwiseDoc* dst = m_bufRef;
    const HWND hidden = dst ? dst->m_hHiddenWnd : nullptr;
    while (::WaitForSingleObject(event, 10) != WAIT_OBJECT_0) {
        MSG msg;
        // The worker may be inside a Resize that needs this thread to handle the hidden window's
        // messages, so a plain wait could block both for good. Only that window's queued messages
        // are taken; the page's own stay queued.
        while (hidden && ::PeekMessageA(&msg, hidden, 0, 0, PM_REMOVE))
            ::DispatchMessageA(&msg);
        if (!m_thread.joinable())
            return;
    }
}

void CPPhC::StartCounting()
{
    // If the worker was already parked, the frame event set by StopCounting is still set when run
    // follows, so the source's present contents are counted at once instead of after the next
    // pass. The frame number is not reset here, but the period starts again.
    StopCounting();
    m_dwStartTick = ::GetTickCount();
    TakeSettings();
    ::SetEvent(m_evRun);
    m_btnEnable.SetCheck(1);
}

// The frame event is set only to wake a worker that waits for a frame; it then finds run cleared
// and parks. Must not be called on the worker, which would wait for an idle event that only it can
// set.
void CPPhC::StopCounting()
{
    ::ResetEvent(m_evRun);
    ::SetEvent(m_evFrame);
    if (m_thread.joinable())
        WaitDispatching(m_evIdle);
    m_btnEnable.SetCheck(0);
}

void CPPhC::StartThread()
{
    if (m_thread.joinable())
        return;
    m_bStop = 0;
    ::ResetEvent(m_evIdle);
    ::ResetEvent(m_evRun);
    m_thread = std::thread([this] { ThreadProc(); });
    // Returns once the worker has parked itself, so callers can rely on nothing being counted yet.
    WaitDispatching(m_evIdle);
}

void CPPhC::StopThread()
{
    if (!m_thread.joinable())
        return;
    StopCounting();
    // The stop flag must be set before run: the worker parked by StopCounting wakes on run and
    // tests the flag next. As it is parked, the join needs no message dispatching.
    m_bStop = 1;
    ::SetEvent(m_evRun);
    m_thread.join();
}

void CPPhC::ThreadProc()
{
    while (!m_bStop) {
        if (::WaitForSingleObject(m_evRun, 0) != WAIT_OBJECT_0) {
            ::SetEvent(m_evIdle);
            ::WaitForSingleObject(m_evRun, INFINITE);
            ::ResetEvent(m_evIdle);
        }
        if (m_bStop)
            break;
        ::WaitForSingleObject(m_evFrame, INFINITE);
        // Busy is raised before the frame event is cleared. In the other order WaitCounted could
        // see no waiting frame and no busy worker while a frame was about to be counted.
        m_bBusy = true;
        ::ResetEvent(m_evFrame);
        if (m_bStop)
            break;
        // Tested again because StopCounting sets the frame event without a new frame.
        if (::WaitForSingleObject(m_evRun, 0) != WAIT_OBJECT_0) {
            m_bBusy = false;
            continue;
        }
        CountFrame();
        // A stop that arrived during the frame leaves the frame number and period as they were.
        if (::WaitForSingleObject(m_evRun, 0) == WAIT_OBJECT_0) {
            // The cap equals the upper end of the count and limit ranges, so the highest limit can
            // still be reached.
            m_nFrames = std::min(m_nFrames + 1, 100000);
            m_nPeriodMs = ::GetTickCount() - m_dwStartTick;
            Post(kShowCount);
            // With a limit of 255 the 255th frame is the last. Starting again without a reset
            // counts one more frame and stops, as 256 is also past the limit.
            if (m_bCountStop && m_nFrames >= m_nCountLimit) {
                ::MessageBeep(0xFFFFFFFF);
                ::ResetEvent(m_evRun);
                m_btnEnable.SetCheck(0);
            }
        }
        m_bBusy = false;
    }
    m_bBusy = false;
    ::SetEvent(m_evIdle);
}

void CPPhC::Post(UINT message)
{
    // Until OnInitDialog has stored the handle, messages are dropped; it shows the figures itself
    // then.
    if (const HWND page = m_hPage.load())
        ::PostMessageA(page, message, 0, 0);
}

void CPPhC::CountFrame()
{
    if (!PrepareDestination()) {
        ::ResetEvent(m_evRun);
        // The worker clears run itself instead of calling StopCounting, which would wait for this
        // very thread.
        m_btnEnable.SetCheck(0);
        Post(kCountFault);
        return;
    }
    CLumwiseDoc* src = m_Source;
    CLumwiseDoc* dst = m_bufRef;
    lw::CBufferHold hold({dst, src});
    // The layouts are compared again now that the locks are held, since either document may have
    // changed after PrepareDestination. The walk below uses the source block's position and count
    // for the result as well.
    if (SameLayout(src, dst) && src->m_pDataHolder && dst->m_pDataHolder) {
        const int srcType = src->m_nDataType, dstType = dst->m_nDataType;
        const double threshold = m_dThreshold;
        lw::WalkStoreBlocks(src->m_pDataHolder, lw::StoreRange{}, LW_ACCESS_READ, 2,
                            [&](const lw::SampleBlock& block) {
                                lw::CDocBlock target(dst->m_pDataHolder, block.first, block.count, true);
                                if (!target.Data())
                                    return false;
                                lw::SampleBlock to = lw::SampleBlock::FromLayout(target.Request());
                                to.data = target.Data();
                                lw::PhotonCount(to, dstType, block, srcType, threshold);
                                return true;
                            });
    }
    // The locks are given back before the views are told, so none is held while they react.
    hold.Release();
    const int interval = std::max(1, m_nUpdate.load());
    // m_nFrames does not include this frame yet: with an interval of 25 the 1st, 26th and 51st
    // frames refresh the views.
    if (m_nFrames % interval == 0)
        UpdateViews();
}

void CPPhC::UpdateViews()
{
    CLumwiseDoc* dst = m_bufRef;
    if (!dst)
        return;
    for (int z = 0; z < std::max(1, dst->m_aSize[4]); ++z)
        dst->DataChanged(0, dst->m_aSize[3]);
    if (m_bColorFit)
        dst->SendAllViews(lw::viewwnd::kBestColorFit, 0, 0);
}

// Counting has to be stopped, as both callers see to: the worker also writes the frame number and
// the result. Clearing the frame event drops a frame signalled before the reset.
void CPPhC::ClearCount()
{
    m_nFrames = 0;
    Post(kShowCount);
    ::ResetEvent(m_evFrame);
    CLumwiseDoc* dst = m_bufRef;
    if (!dst || !dst->m_pDataHolder)
        return;
    lw::CBufferHold hold(dst);
    lw::WalkStoreRuns(dst->m_pDataHolder, lw::StoreRange{}, LW_ACCESS_READ | LW_ACCESS_WRITE,
                      [](BYTE* p, int64_t bytes) { std::memset(p, 0, static_cast<size_t>(bytes)); });
}

BOOL CPPhC::WaitCounted(DWORD milliseconds)
{
    const DWORD start = ::GetTickCount();
    while ((::WaitForSingleObject(m_evRun, 0) == WAIT_OBJECT_0 &&
            ::WaitForSingleObject(m_evFrame, 0) == WAIT_OBJECT_0) ||
           m_bBusy) {
        // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
        // it gives 32 ms.
        if (::GetTickCount() - start > milliseconds)
            return FALSE;
        MSG msg;
        CLumwiseDoc* dst = m_bufRef;
        const HWND hidden = dst ? dst->m_hHiddenWnd : nullptr;
        while (hidden && ::PeekMessageA(&msg, hidden, 0, 0, PM_REMOVE))
            ::DispatchMessageA(&msg);
        ::Sleep(5);
    }
    return TRUE;
}

// --- Handlers ---

void CPPhC::OnEnable()
{
    if (::WaitForSingleObject(m_evRun, 0) == WAIT_OBJECT_0)
        StopCounting();
    else
        StartCounting();
}

void CPPhC::OnReset()
{
    // Has to be read before StopCounting, which clears the run event.
    const bool running = ::WaitForSingleObject(m_evRun, 0) == WAIT_OBJECT_0;
    StopCounting();
    ClearCount();
    UpdateViews();
    if (running)
        StartCounting();
}

void CPPhC::OnCancelOperation()
{
    StopCounting();
    m_bDeleteWithSheet = TRUE;
    // Comes last, so that the page's members are not touched after the hook has had it.
    if (auto f = lw::CheckedHook(lw::GetLumcoreViewHooks().removePage, "LumcoreViewHooks::removePage"))
        f(this);
}

LRESULT CPPhC::OnShowCount(WPARAM, LPARAM)
{
    m_Count.SetValue(m_nFrames.load(), TRUE);
    m_Period.SetValue(m_nPeriodMs.load(), TRUE);
    // How far the views' update interval has come, from the count before the last frame: the
    // frame that refreshes the views starts the bar again.
    const int frames = m_nFrames.load(), interval = std::max(1, m_nUpdate.load());
    // With an interval of 25, frame 1 gives 0, frame 25 gives 24 and so 96 percent, and frame 26
    // gives 0 again.
    const int c = frames > 0 ? (frames - 1) % interval : 0;
    SendDlgItemMessage(IDC_PAGE_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(c * 100 / interval));
    return 0;
}

LRESULT CPPhC::OnCountFault(WPARAM, LPARAM)
{
    CString text;
    {
        // The text is taken and emptied under the lock, so it is shown once; the box opens after
        // the lock is released, or the worker could be held up until the user closes it.
        std::lock_guard<std::mutex> lock(m_faultLock);
        text = m_strFault;
        m_strFault.Empty();
    }
    if (!text.IsEmpty())
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    return 0;
}

BOOL CPPhC::OnInitDialog()
{
    CLwBufRefPropPage::OnInitDialog();
    m_hPage = m_hWnd;
    OnShowCount(0, 0);
    return TRUE;
}

void CPPhC::DoDataExchange(CDataExchange* pDX)
{
    CLwBufRefPropPage::DoDataExchange(pDX);
    DDX_LogScrollEdit(pDX, IDC_PPHC_PERIOD, m_Period);
    DDX_Control(pDX, IDC_PAGE_AUTOBESTFIT, m_btnColorFit);
    DDX_LogScrollEdit(pDX, IDC_PPHC_UPDATE, m_Update);
    DDX_LogScrollEdit(pDX, IDC_PPHC_THRESHOLD, m_Threshold);
    // Mind the pairing: this identifier belongs to the limit's edit field, while m_btnCountStop is
    // bound to IDC_ACC_COUNTENABLE below.
    DDX_LogScrollEdit(pDX, IDC_ACC_COUNTSTOP, m_CountLimit);
    DDX_LogScrollEdit(pDX, IDC_ACC_COUNT, m_Count);
    DDX_Control(pDX, IDC_PAGE_ENABLE, m_btnEnable);
    DDX_Control(pDX, IDC_ACC_COUNTENABLE, m_btnCountStop);
}

// --- Documents ---

UINT CPPhC::OnMessage(void* item, UINT code, UINT_PTR wParam, LONG_PTR lParam)
{
    if (code == brmUpdateInfo && item == &m_bufRef && lParam == 0 && wParam) {
        auto* list = reinterpret_cast<CInfoList*>(wParam);
        // The assignment replaces the whole list, so it must precede the two history entries.
        if (CLumwiseDoc* src = m_Source)
            *list = src->m_infoList;
        CString count, period;
        count.Format("%.0lf", static_cast<double>(m_nFrames.load()));
        period.Format("%.0lf ms", static_cast<double>(m_nPeriodMs.load()));
        list->SetText("history\tFrameCount", count);
        list->SetText("history\tCountPeriod", period);
    }
    return 1;
}

void CPPhC::OnInvalidateView(void* item, CLumwiseDoc* doc, CIndexRange& range)
{
    if (item != &m_Source || !doc || !static_cast<CLumwiseDoc*>(m_bufRef))
        return;
    if (::WaitForSingleObject(m_evRun, 0) != WAIT_OBJECT_0)
        return;
    // The last dimension's end marks a complete frame: with three dimensions and a third size of
    // 512, a range ending at 512 signals, one ending at 256 does not. The event holds one signal,
    // so passes that end while a frame is being counted are merged into one.
    const int last = doc->m_nDims - 1;
    if (last >= 0 && last < 6 && range.m_end[last] >= doc->m_aSize[last])
        ::SetEvent(m_evFrame);
}

void CPPhC::OnDestroyBuf(void* item, CLumwiseDoc* doc)
{
    if (item != &m_Source && item != &m_bufRef)
        return;
    // Waits for the worker to park before either document goes, as it may be reading or writing
    // that document's buffer.
    StopCounting();
    if (item == &m_Source) {
        m_Source.Detach();
        return;
    }
    CLwBufRefPropPage::OnDestroyBuf(item, doc);
}

void OpenPhotonCounting()
{
    // The constructor would also go through with a null source, so the check here is what prevents
    // a page without a document.
    if (IdsDocGetActiveView())
        new CPPhC;
}

namespace
{

// The initializer registers the command while the library's statics are set up; the constant
// exists only to run it.
const bool g_toolInstalled = lw::AddDataToolCommand(
    lw::cmd::kPhotonCounting, [](CCmdTarget*, UINT) { OpenPhotonCounting(); },
    "Lumcore/src/pointops/PhotonCount.cpp");

} // namespace
