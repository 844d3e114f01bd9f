// The statistics page: the worker's measurement through the block walker and its text.

#include "Stats.h"
#include "BufferHold.h"

#include "IdsDoc.h"
#include "LumwiseDoc.h"
#include "ResultPages.h"

#include "../../res/resource.h"

#include "PixelTypes.h"
#include "PixelWalk.h"
#include "ViewCommands.h"

#include "mfc/afxdd_.h"
#include "mfc/winuser.h"
#include "win32/hooks.h"
#include "win32/kernel.h"
#include "win32/thread.h"

#include <cmath>

namespace
{

// Measures one document's samples on a worker thread and shows the figures as text on a property
// page. An event wakes the worker at start, on a single-shot request and when a reported change
// reaches the end of the outermost axis. The worker walks the data, stores the sums under a mutex
// and posts a message, on which the page's thread formats them. The worker is joined before the
// document or the page goes.
constexpr UINT kStatsReady = WM_APP;

// A mean of 1000 with a deviation of 30 gives "33"; the ratio is rounded to a whole number and
// keeps the mean's sign.
CString SignalToNoise(double mean, double deviation)
{
    CString text;
    if (deviation == 0 || !std::isfinite(deviation))
        text = "n/a";
    else
        text.Format("%.0lf", mean / deviation);
    return text;
}

} // namespace

BEGIN_MESSAGE_MAP(CStats, CLwBufRefPropPage)
ON_MESSAGE(kStatsReady, &CStats::OnStatsReady)
ON_COMMAND(IDC_PAGE_CANCEL, &CStats::OnCancel)
ON_COMMAND(IDC_PAGE_ENABLE, &CStats::OnEnable)
ON_COMMAND(IDC_PAGE_ONCE, &CStats::OnOnce)
END_MESSAGE_MAP()

CStats::CStats() : CLwBufRefPropPage(IDD_STATS_PAGE, lw::LumcoreModule())
{
    m_evTrigger = ::CreateEventA(nullptr, TRUE, TRUE, nullptr);
    CView* view = IdsDocGetActiveView();
    if (view)
        Attach(view);
    StartThread();
}

CStats::~CStats()
{
    StopThread();
    ::CloseHandle(m_evTrigger);
}

void CStats::StartThread()
{
    // A worker that has ended but was not joined still counts as joinable, so StopThread has to
    // come before a restart.
    if (m_thread.joinable() || !static_cast<CLumwiseDoc*>(m_bufRef))
        return;
    m_bStop = 0;
    // Cleared before the thread exists; otherwise the wait in OnOnce could see the old value and
    // leave at once.
    m_bEnded = false;
    // Null while the page has no window, as in the constructor; OnInitDialog fills it in later.
    m_hPage = GetSafeHwnd();
    ::SetEvent(m_evTrigger);
    m_btnEnable.SetCheck(1);
    m_thread = std::thread([this] { ThreadFunc(); });
}

void CStats::StopThread()
{
    if (!m_thread.joinable())
        return;
    // Set before the event, so that the woken worker finds it and does not begin another
    // measurement.
    m_bStop = 1;
    ::SetEvent(m_evTrigger);
    // The worker never waits for this thread: it only posts to the page.
    m_thread.join();
}

// The event is reset before measuring, not after: a pass completed meanwhile sets it again and
// brings one more measurement, however many passes came in between.
void CStats::ThreadFunc()
{
    while (!m_bStop) {
        ::WaitForSingleObject(m_evTrigger, INFINITE);
        ::ResetEvent(m_evTrigger);
        if (m_bStop)
            break;
        if (CLumwiseDoc* doc = m_bufRef)
            Measure(doc);
        if (const HWND page = m_hPage.load())
            ::PostMessageA(page, kStatsReady, 0, 0);
        if (m_bOnce) {
            m_bOnce = 0;
            break;
        }
    }
    m_btnEnable.SetCheck(0);
    m_bEnded = true;
}

// Sums the whole document against the data of the previous measurement, which the same walk
// replaces with the current data.
void CStats::Measure(CLumwiseDoc* doc)
{
    lw::CBufferHold hold(doc);
    lw::StatSums sums;
    int64_t sizes[LW_MAX_AXES] = {1, 1, 1, 1, 1, 1, 1};
    int64_t n = 1;
    for (int a = 1; a <= 5; ++a) {
        sizes[a] = std::max(0, doc->m_aSize[a]);
        n *= sizes[a];
    }
    const int type = doc->m_nDataType;
    const int64_t bytes = static_cast<int64_t>(lw::PixelTypeBytes(type)) * n;
    // A changed byte count starts the comparison over from zeros. The first difference is then the
    // sample itself, which makes the diff deviation the plain one divided by the square root of 2.
    if (static_cast<int64_t>(m_aPrevious.size()) != bytes)
        m_aPrevious.assign(static_cast<size_t>(bytes), 0);
    if (bytes > 0 && doc->m_pDataHolder) {
        const HRESULT hr = lw::WalkStoreBlocks(
            doc->m_pDataHolder, lw::StoreRange{}, LW_ACCESS_READ, 2, [&](const lw::SampleBlock& block) {
                lw::StatisticsAdd(block, type, sizes, m_aPrevious.data(), sums);
            });
        // Sums of a walk that broke off cover part of the data; with n back at 0 the text shows
        // "n/a" instead.
        if (FAILED(hr))
            sums = lw::StatSums{};
    }
    // Given back before the results are locked, so the two locks are not held together.
    hold.Release();
    std::lock_guard<std::mutex> lock(m_csResults);
    m_results = sums;
    m_bMeasured = true;
}

CString CStats::ResultText(const lw::StatSums& sums)
{
    lw::StatFigures f;
    const bool defined = lw::StatisticsFigures(sums, f);
    CString text, mean;
    if (sums.n == 0)
        mean = "n/a";
    else
        mean.Format("%lf", f.mean);
    // One single element still has a mean but no deviation, so the mean is formatted apart from
    // the other figures.
    if (!defined) {
        text.Format("Pixels: %I64u\r\nMean: %s\r\nStdDev n/a (S/N = n/a)\r\ndiff: StdDev n/a (S/N = n/a)",
                    static_cast<unsigned long long>(sums.n), static_cast<const char*>(mean));
        return text;
    }
    text.Format("Pixels: %I64u\r\nMean: %s\r\nStdDev %lf (S/N = %s)\r\ndiff: StdDev %lf (S/N = %s)",
                static_cast<unsigned long long>(sums.n), static_cast<const char*>(mean), f.stdDev,
                static_cast<const char*>(SignalToNoise(f.mean, f.stdDev)), f.diffStdDev,
                static_cast<const char*>(SignalToNoise(f.mean, f.diffStdDev)));
    return text;
}

LRESULT CStats::OnStatsReady(WPARAM, LPARAM)
{
    CString text;
    {
        std::lock_guard<std::mutex> lock(m_csResults);
        // Until a first measurement is stored, the text on the page stays as it is.
        if (!m_bMeasured)
            return 0;
        text = ResultText(m_results);
    }
    SetDlgItemText(IDC_STATS_TEXT, text);
    return 0;
}

void CStats::OnInvalidateView(void* item, CLumwiseDoc* doc, CIndexRange& range)
{
    if (item != &m_bufRef || !doc || doc != static_cast<CLumwiseDoc*>(m_bufRef))
        return;
    const int last = doc->m_nDims - 1;
    // With an outermost axis of 512, a range ending at 256 is ignored and one ending at 512 wakes
    // the worker.
    if (last >= 0 && last < 6 && range.m_end[last] == doc->m_aSize[last])
        ::SetEvent(m_evTrigger);
}

void CStats::OnDestroyBuf(void* item, CLumwiseDoc* doc)
{
    if (item != &m_bufRef)
        return;
    // Joined first, as the worker may be in the middle of walking this document.
    StopThread();
    CLwBufRefPropPage::OnDestroyBuf(item, doc);
}

void CStats::OnEnable()
{
    if (!m_btnEnable.GetCheck()) {
        StopThread();
        return;
    }
    m_bOnce = 0;
    StartThread();
}

void CStats::OnOnce()
{
    BeginWaitCursor();
    // Set before the event: a running worker then ends after its measurement, and without one
    // StartThread makes a worker that measures once.
    m_bOnce = 1;
    ::SetEvent(m_evTrigger);
    StartThread();
    while (m_thread.joinable() && !m_bEnded)
        ::Sleep(100);
    StopThread();
    // The figures arrived by a posted message; show them now.
    OnStatsReady(0, 0);
    // Runs DoDataExchange, which clears the enable box now that the worker is joined.
    if (m_hWnd)
        UpdateData(FALSE);
    EndWaitCursor();
}

void CStats::OnCancel()
{
    m_bDeleteWithSheet = TRUE;
    if (auto f = lw::CheckedHook(lw::GetLumcoreViewHooks().removePage, "LumcoreViewHooks::removePage"))
        f(this);
}

BOOL CStats::OnInitDialog()
{
    CLwBufRefPropPage::OnInitDialog();
    m_hPage = m_hWnd;
    // A measurement finished before the window existed had nowhere to post, so its figures are
    // fetched here.
    OnStatsReady(0, 0);
    return TRUE;
}

void CStats::DoDataExchange(CDataExchange* pDX)
{
    CLwBufRefPropPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PAGE_ENABLE, m_btnEnable);
    if (!pDX->m_bSaveAndValidate)
        m_btnEnable.SetCheck(IsRunning() ? 1 : 0);
}

void OpenStatistics()
{
    if (IdsDocGetActiveView())
        new CStats;
}

namespace
{

// The initialiser registers the command while the module's static objects are built; the variable
// is there to make that call happen.
const bool g_toolInstalled = lw::AddDataToolCommand(
    lw::cmd::kStatistics, [](CCmdTarget*, UINT) { OpenStatistics(); }, "Lumcore/src/pointops/Stats.cpp");

} // namespace
