// The histogram page: the histogram document, its axes, the counting worker and the settings.

#include "HistDlg.h"
#include "BufferHold.h"

#include "DocWindowMessages.h"
#include "IdsDoc.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "ResultPages.h"
#include "ToolKernels.h"

#include "../../res/resource.h"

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

// The code of the posted scale update (brmItemMessage).
constexpr LONG_PTR kScaleViews = 1;

// Never below 1, also without a document, because the value is used as an axis size and as a
// factor of the count array's length.
int Channels(CLumwiseDoc* doc)
{
    return doc ? std::max(1, doc->m_aSigSize[1]) : 1;
}

// Pixels over axes 2 to 5, channels left out. The loop ends at the first axis of size 0, which
// stands for an unused one: 640 x 480 with 0 after it gives 307200, not 0. SetScale can therefore
// divide by the result.
int64_t PixelCount(CLumwiseDoc* doc)
{
    int64_t n = 1;
    for (int a = 2; a <= 5 && doc->m_aSize[a] != 0; ++a)
        n *= doc->m_aSize[a];
    return n;
}

// The extremes of the finite samples of a real source (channel -1: every channel); false when it has
// none or is no real type. An infinite extreme would make every bin as wide as the type's range.
bool FiniteRange(CLumwiseDoc* doc, int channel, double& low, double& high)
{
    if (!doc || !doc->m_pDataHolder || !lw::IsPixelTypeIn(lw::PixelTypes::Real, doc->m_nDataType))
        return false;
    lw::StoreRange range;
    // An unset range covers the whole store; for a single channel only axis 1 is narrowed.
    if (channel >= 0) {
        range.first[1] = channel;
        range.count[1] = 1;
    }
    bool any = false;
    double lo = 0, hi = 0;
    // Keeps the buffer in place for the whole walk, until the function returns.
    const lw::CBufferHold hold(doc);
    lw::DispatchPixelType<lw::PixelTypes::Real>(doc->m_nDataType, [&]<class T>() {
        lw::WalkStoreLines(doc->m_pDataHolder, range, LW_ACCESS_READ, 2, [&](const lw::SampleLine& line) {
            const BYTE* p = line.data;
            for (int64_t x = 0; x < line.count; ++x, p += line.step) {
                T value;
                // Copied bytewise, so a sample need not be aligned for its type.
                std::memcpy(&value, p, sizeof value);
                const double v = static_cast<double>(value);
                if (!std::isfinite(v))
                    continue;
                // The first finite sample sets both extremes. Starting from 0 would pull the range
                // to 0 for data such as 5 to 9.
                lo = any ? std::min(lo, v) : v;
                hi = any ? std::max(hi, v) : v;
                any = true;
            }
        });
    });
    // The caller's values are left alone when nothing finite was found.
    if (any) {
        low = lo;
        high = hi;
    }
    return any;
}

// The range taken from a real source's extremes, held to its finite samples when one is infinite.
void KeepFinite(CLumwiseDoc* doc, int channel, double& low, double& high)
{
    // The costly walk over all samples is made only if one of the given limits is infinite or NaN.
    if (!std::isfinite(low) || !std::isfinite(high))
        FiniteRange(doc, channel, low, high);
}

} // namespace

BEGIN_MESSAGE_MAP(CHistDlg, CLwBufRefPropPage)
ON_COMMAND(IDC_PAGE_ENABLE, &CHistDlg::OnEnable)
ON_COMMAND(IDC_HIST_INCLUDEHIGHEST, &CHistDlg::OnIncludeHighest)
ON_COMMAND(IDC_HIST_INCLUDELOWEST, &CHistDlg::OnIncludeLowest)
ON_CBN_SELENDOK(IDC_HIST_SCALE, &CHistDlg::OnScaleChanged)
ON_COMMAND(IDC_HIST_LOWEST, &CHistDlg::OnLowestChanged)
ON_COMMAND(IDC_HIST_HIGHEST, &CHistDlg::OnHighestChanged)
ON_COMMAND(IDC_HIST_BINS, &CHistDlg::OnBinsChanged)
ON_COMMAND(IDC_PAGE_CANCEL, &CHistDlg::OnCancelPage)
ON_COMMAND(IDC_PAGE_ONCE, &CHistDlg::OnOnce)
ON_EN_CHANGE(IDC_PAGE_OUTPUT, &CHistDlg::OnNameChange)
ON_EN_KILLFOCUS(IDC_PAGE_OUTPUT, &CHistDlg::ApplyName)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CHistDlg::CHistDlg(CLumwiseDoc* source)
    : CLwBufRefPropPage(IDD_HIST_PAGE, lw::LumcoreModule()), m_refSource(this, 0)
{
    // Manual reset and not signalled: StartThread sets it, and NextFrame resets it when no frame
    // is due.
    m_evGo = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    m_nScale = static_cast<int>(lw::TheAppProfile().GetProfileInt("Histo", "Unit", 0));
    if (!source)
        return;
    // Axis 1 holds the channels and axis 2 the bins. The bin axis takes the label of the source's
    // values, since those are what the bins divide.
    int sizes[6] = {32, Channels(source), m_nBins, 0, 0, 0};
    const char* labels[6] = {source->m_nDims < 5 ? "pixels" : "voxels", "channels", source->m_strLabel[0]};
    IColorSchemeCollection* schemes = nullptr;
    source->get_ColorSchemes(&schemes);
    CLumwiseDoc* hist = IdsDocCreateDocument("Histogram", ptDoubleword, 3, sizes, const_cast<char**>(labels),
                                             nullptr, 0, sizes[1], 1, schemes);
    // The reference obtained from the source is given back here, before the check, so a failed
    // creation does not leak it.
    if (schemes)
        schemes->Release();
    if (!hist)
        return;
    Attach(hist);
    hist->m_pszDefaultUnit[2] = "bin";
    // Both documents must be connected before StartThread, which does nothing when one is missing.
    // ConnectSource restarts only a worker that was running, so the first start is made here.
    ConnectSource(source);
    StartThread();
}

CHistDlg::~CHistDlg()
{
    // Joined before the source is detached and the event closed, as the worker uses both.
    StopThread();
    m_refSource.Detach();
    ::CloseHandle(m_evGo);
}

void CHistDlg::ConnectSource(CLumwiseDoc* source)
{
    // Remembers whether a worker was running, so that connecting a source does not start counting
    // by itself.
    const BOOL ran = StopThread();
    m_refSource.Attach(source);
    // Byte data always gets the full range of its type. Other types start from the extremes of the
    // data, since a range over the whole type could leave nearly all samples in a few bins.
    if (source->m_nDataType == ptByte) {
        m_dLow = 0.0;
        m_dHigh = 255.0;
    } else {
        StartingRange(source);
        // A range of one value would give every bin the width zero.
        if (!(m_dHigh > m_dLow))
            m_dHigh = m_dLow + 1;
    }
    SetCountBits();
    SetScale(m_nScale);
    UpdateBinAxis();
    // Lets the next scale update lower the views' saturation as well as raise it; the counts of
    // the former source say nothing about the new one.
    m_bRescale = 1;
    SetName();
    lw::TakeOverViewLook(source, Histogram());
    if (ran)
        StartThread();
}

// Picks the first range to count over: that of the channel on show, of the channels shown together
// in true colour, or, when the source keeps no channel extremes, the limits from GetLimits.
void CHistDlg::StartingRange(CLumwiseDoc* source)
{
    double low = 0, high = 0;
    GetLimits(source, low, high);
    const double docMax = source->GetMax(), docMin = source->GetMin();
    // The channel the range is of (-1: several).
    int of = -1;
    // The array holds a pair for each channel, the maximum at 2c and the minimum at 2c + 1.
    const int channels = static_cast<int>(source->m_aChannelMaxMin.GetSize() / 2);
    if (source->m_aSize[1] >= 1 && channels >= 1) {
        // The active view decides, else the document's first one. Without a view channel 0 is
        // used.
        auto* view = dynamic_cast<CLumwiseView*>(source->m_pActiveView);
        if (!view) {
            POSITION pos = source->GetFirstViewPosition();
            view = pos ? dynamic_cast<CLumwiseView*>(source->GetNextView(pos)) : nullptr;
        }
        const auto maxOf = [&](int c) { return static_cast<double>(source->m_aChannelMaxMin[2 * c]); };
        const auto minOf = [&](int c) { return static_cast<double>(source->m_aChannelMaxMin[2 * c + 1]); };
        if (!view || view->GetColor() != 2) {
            // The shown channel (a hidden one is stored as its complement).
            int c = view ? view->m_docMap.m_nChannel : 0;
            // Example: a hidden channel 2 is stored as -3, and ~(-3) is 2 again.
            if (c < 0)
                c = ~c;
            // The view may name a channel for which no extremes are kept; reading on would go past
            // the array.
            if (c >= channels)
                c = 0;
            of = c;
            low = minOf(c);
            high = maxOf(c);
        } else {
            // True colour: the range of the channels shown as red, green and blue.
            low = docMax;
            // Starts inverted, so the first channel taken replaces both limits. With document
            // extremes 5 and 200 and channels of 10 to 200 and 5 to 90, low goes 200, 10, 5 and
            // high goes 5, 200, 200.
            high = docMin;
            bool any = false;
            const CArrayInt& rgb = view->m_docMap.m_aRgbChannel;
            for (INT_PTR i = 0; i < rgb.GetSize() && i < 3; ++i) {
                const int c = rgb[i];
                if (c < 0 || c >= channels)
                    continue;
                any = true;
                low = std::min(low, minOf(c));
                high = std::max(high, maxOf(c));
            }
            // No colour is assigned to a usable channel: the inverted start values are replaced by
            // the document's range.
            if (!any) {
                low = docMin;
                high = docMax;
            }
        }
    }
    KeepFinite(source, of, low, high);
    m_dLow = low;
    m_dHigh = high;
}

// Finds the first number that gives a free title. The histogram's own title counts as free, so a
// second call with the same source does not move "Histogram 1" on to 2. Without a template to ask,
// the first title is taken.
void CHistDlg::SetName()
{
    CLumwiseDoc* hist = Histogram();
    CLumwiseDoc* src = Source();
    if (!hist || !src)
        return;
    CIdsDocTemplate* tmpl = IdsDocGetTemplate();
    for (int n = 1;; ++n) {
        CString title;
        title.Format("%s Histogram %d", static_cast<const char*>(src->GetTitle()), n);
        if (title == hist->GetTitle())
            break;
        if (!tmpl || !tmpl->FindDoc(title)) {
            hist->SetTitle(title);
            break;
        }
    }
    // The constructor comes through here before the page has a window.
    if (m_hWnd)
        SetDlgItemText(IDC_PAGE_OUTPUT, hist->GetTitle());
}

void CHistDlg::OnNameChange()
{
    CString text;
    GetDlgItemText(IDC_PAGE_OUTPUT, text);
    // A line break in the field means Enter was pressed, and the name is applied at once.
    // Otherwise it waits until the field loses the focus, so half-typed names are not used.
    if (text.Find('\n') >= 0)
        ApplyName();
}

void CHistDlg::ApplyName()
{
    lw::ApplyResultName(this, IDC_PAGE_OUTPUT, Histogram());
}

// The counts' significant bits: the bit length of the source's pixel count.
void CHistDlg::SetCountBits()
{
    if (CLumwiseDoc* hist = Histogram()) {
        // No bin can hold more than all pixels, so this many bits are enough. 512 x 512 pixels are
        // 262144, or 2 to the power 18, which takes 19 bits. The source must be connected, because
        // PixelCount does not test for null.
        int64_t n = PixelCount(Source());
        int bits = 0;
        for (; n > 0; n >>= 1)
            ++bits;
        hist->m_aSigSize[0] = bits;
    }
}

// Sets how a count is displayed: 0 as it is, 1 in thousandths of all pixels, 2 as the area or
// volume the pixels cover. The stored counts do not change. Any other n is ignored, such as the -1
// of an empty combo box selection. The choice is kept in the profile for the next histogram.
void CHistDlg::SetScale(int n)
{
    CLumwiseDoc* hist = Histogram();
    CLumwiseDoc* src = Source();
    if (!hist || !src || n < 0 || n > 2)
        return;
    m_nScale = n;
    lw::TheAppProfile().WriteProfileInt("Histo", "Unit", n);
    hist->m_dOrigin[0] = 0.0;
    if (n == 0) {
        hist->m_dScale[0] = 1.0;
        hist->m_strUnit[0] = "";
    } else if (n == 1) {
        // With 1000000 pixels the factor is 0.001, so a bin of 2500 counts reads 2.5.
        hist->m_dScale[0] = 1000.0 / static_cast<double>(PixelCount(src));
        hist->m_strUnit[0] = "o/oo";
    } else {
        // An axis scale is the length of the whole axis, so scale / size is the length of one
        // pixel. Two axes of 100 units over 500 pixels give 0.2 * 0.2 = 0.04 for each count.
        double extent = 1.0;
        for (int a = 2; a < std::min(6, src->m_nDims); ++a)
            extent *= src->m_aSize[a] ? src->m_dScale[a] / src->m_aSize[a] : 0.0;
        CString units = src->m_strUnit[2];
        // Equal units that follow each other are joined as a power. For "mm", "mm", "s" the run
        // reaches 2, the "s" closes it as "mm2", and the result is "mm2 s".
        int run = 1;
        for (int a = 3; a < std::min(6, src->m_nDims); ++a) {
            if (src->m_strUnit[a] == src->m_strUnit[a - 1]) {
                ++run;
                continue;
            }
            if (run > 1) {
                CString k;
                k.Format("%d", run);
                units += k;
            }
            units += " " + src->m_strUnit[a];
            run = 1;
        }
        // The last run has no differing unit after it to close it.
        if (run > 1) {
            CString k;
            k.Format("%d", run);
            units += k;
        }
        hist->m_dScale[0] = extent;
        hist->m_strUnit[0] = units;
    }
    hist->OnLabelsChanged();
}

void CHistDlg::UpdateBinAxis()
{
    CLumwiseDoc* hist = Histogram();
    CLumwiseDoc* src = Source();
    if (!hist || !src)
        return;
    // The bin axis starts at the low limit and its scale is the full width of the range, so
    // positions along it read as source values. Call this after every change of m_dLow or m_dHigh.
    hist->m_dOrigin[2] = m_dLow;
    hist->m_dScale[2] = m_dHigh - m_dLow;
    CString label = src->m_strLabel[0], unit = src->m_strUnit[0];
    // A source labelled just "value" may carry a better name in its position text. "Signal (mV)"
    // gives the unit "mV" and the label "Signal ", with the space before the bracket kept. The
    // last opening bracket counts; if it is never closed, the rest of the text is the unit.
    // Without a bracket the label stays "value".
    if (label == "value" && src->m_aPositionText[1].GetSize() > 0 && !src->m_aPositionText[1][0].IsEmpty()) {
        const CString name = src->m_aPositionText[1][0];
        const int open = name.ReverseFind('(');
        if (open >= 0) {
            const int close = name.Find(')', open);
            unit = close >= 0 ? name.Mid(open + 1, close - open - 1) : name.Mid(open + 1);
            label = name.Left(open);
        }
    }
    hist->m_strLabel[2] = label;
    hist->m_strUnit[2] = unit;
    hist->OnLabelsChanged();
}

// --- Settings ---

void CHistDlg::SetBins(int n)
{
    // The document is resized by Reconfigure inside StartThread, so the worker has to be stopped
    // and started. If none is running, the number is only noted and takes effect at the next
    // start. Fewer than 2 bins are never set.
    const BOOL ran = StopThread();
    m_nBins = std::max(2, n);
    m_bRescale = 1;
    if (ran)
        StartThread();
}

// The low limit stays at least two type steps below the high one: with high 100 and step 1, a
// request for 99.5 becomes 98. This keeps the range from becoming empty or reversed.
void CHistDlg::SetLow(double x)
{
    CLumwiseDoc* src = Source();
    const double step = src && src->m_dTypeStep > 0 ? src->m_dTypeStep : 1.0;
    m_dLow = std::min(x, m_dHigh - 2 * step);
    UpdateBinAxis();
    // Integer data cannot fill more bins than the range has values. A range of 10 to 50 with 256
    // bins is cut to 40. The number is only lowered here, never raised when the range widens
    // again.
    if (src && src->m_nDataType <= ptLong && m_dHigh - m_dLow < m_nBins)
        m_nBins = static_cast<int>(std::floor(m_dHigh - m_dLow));
    SetBins(m_nBins);
}

// Mirror of SetLow: the high limit stays at least two type steps above the low one, and the bins
// are reduced in the same way.
void CHistDlg::SetHigh(double x)
{
    CLumwiseDoc* src = Source();
    const double step = src && src->m_dTypeStep > 0 ? src->m_dTypeStep : 1.0;
    m_dHigh = std::max(x, m_dLow + 2 * step);
    SetScale(m_nScale);
    UpdateBinAxis();
    if (src && src->m_nDataType <= ptLong && m_dHigh - m_dLow < m_nBins)
        m_nBins = static_cast<int>(std::floor(m_dHigh - m_dLow));
    SetBins(m_nBins);
}

// No recount is needed: UpdateScale searches the stored counts again with the new choice. The
// views are updated directly, as this runs on the GUI thread.
void CHistDlg::SetIncludeLowest(BOOL on)
{
    m_bIncludeLowest = on ? 1 : 0;
    UpdateScale();
    OnScaleViews(0, 0);
}

void CHistDlg::SetIncludeHighest(BOOL on)
{
    m_bIncludeHighest = on ? 1 : 0;
    UpdateScale();
    OnScaleViews(0, 0);
}

// --- Worker ---

void CHistDlg::Reconfigure()
{
    // Fits the histogram to the source and the bin number and makes every frame due. To be called
    // without a running worker, since it may resize the document the worker writes to.
    CLumwiseDoc* hist = Histogram();
    CLumwiseDoc* src = Source();
    if (!hist || !src)
        return;
    if (hist->m_aSize[2] != m_nBins || hist->m_aSize[1] != Channels(src)) {
        int sizes[6] = {-1, Channels(src), m_nBins, -1, -1, -1};
        hist->Resize(-1, -1, sizes, nullptr, 0, nullptr, 0);
    }
    std::lock_guard<std::mutex> lock(m_frameLock);
    m_nFrames = std::max(1, src->m_aSize[4]);
    // One before the first frame, because NextFrame advances before it counts. All frames from 0
    // to m_nFrames - 1 are then due.
    m_nFrame = -1;
    m_nStop = m_nFrames;
}

void CHistDlg::StartThread()
{
    // A running worker is ended first, so this serves as a restart too, and there is never more
    // than one.
    StopThread();
    if (!Histogram() || !Source())
        return;
    Reconfigure();
    m_bStop = 0;
    // Cleared before the thread starts; otherwise OnOnce could take the end of the previous worker
    // for the end of this one.
    m_bEnded = false;
    ::SetEvent(m_evGo);
    m_btnEnable.SetCheck(1);
    m_thread = std::thread([this] { ThreadProc(); });
}

// Returns whether there was a worker to join, which callers use to decide on a restart. The worker
// finishes the frame it is counting before it ends.
BOOL CHistDlg::StopThread()
{
    if (!m_thread.joinable())
        return FALSE;
    m_bStop = 1;
    ::SetEvent(m_evGo);
    // The worker never waits for this thread.
    m_thread.join();
    m_btnEnable.SetCheck(0);
    return TRUE;
}

// Moves m_nFrame to the next frame due and returns true, or waits until there is one. It returns
// false when the worker is to stop or, in a single run, when all frames are counted.
bool CHistDlg::NextFrame()
{
    for (;;) {
        if (m_bStop)
            return false;
        {
            std::lock_guard<std::mutex> lock(m_frameLock);
            // Frames up to m_nStop - 1 are due. The advance happens under the lock, which
            // OnInvalidateView also takes to move the two numbers.
            if (m_nFrame + 1 < m_nStop) {
                ++m_nFrame;
                if (m_nFrame >= m_nFrames)
                    m_nFrame = 0;
                return true;
            }
            // The event is reset under the same lock that guards m_nStop. OnInvalidateView changes
            // the numbers under the lock and sets the event afterwards, so a frame that arrives
            // after this test still wakes the wait.
            if (m_bOnce)
                return false;
            ::ResetEvent(m_evGo);
        }
        m_bBusy = false;
        ::WaitForSingleObject(m_evGo, INFINITE);
        // Raised before the loop takes a frame: WaitCounted must not see a state with neither a
        // frame pending nor a busy worker while one is about to be counted.
        m_bBusy = true;
    }
}

void CHistDlg::ThreadProc()
{
    // The flag also covers the time before the first frame is taken.
    m_bBusy = true;
    while (NextFrame())
        CountFrame();
    m_bBusy = false;
    // Set last: from here on the thread touches nothing of the page, and OnOnce may join it
    // without waiting.
    m_bEnded = true;
}

// Counts one frame into m_aCounts and copies the totals to the histogram, which so grows from
// frame to frame during a pass.
void CHistDlg::CountFrame()
{
    CLumwiseDoc* hist = Histogram();
    CLumwiseDoc* src = Source();
    if (!hist || !src)
        return;
    // Both buffers are held, and the sizes are read after that.
    lw::CBufferHold hold({hist, src});
    const int bins = hist->m_aSize[2], channels = hist->m_aSize[1];
    int frame;
    {
        std::lock_guard<std::mutex> lock(m_frameLock);
        frame = m_nFrame;
    }
    // Frame 0 begins a new total; later frames add to it. The array is also renewed when bins or
    // channels have changed, because the old counts would lie at the wrong places.
    if (m_aCounts.size() != size_t(bins) * channels || frame == 0)
        m_aCounts.assign(size_t(bins) * channels, 0u);
    // The source may have become shorter than the frame number taken earlier; such a frame is not
    // counted.
    if (src->m_pDataHolder && hist->m_pDataHolder && frame < std::max(1, src->m_aSize[4])) {
        lw::StoreRange range;
        range.first[4] = frame;
        range.count[4] = 1;
        range.first[5] = 0;
        range.count[5] = 1;
        const int type = src->m_nDataType;
        // Copied once, so all blocks of the frame are counted against the same limits.
        const double low = m_dLow, high = m_dHigh;
        lw::WalkStoreBlocks(src->m_pDataHolder, range, LW_ACCESS_READ, 2, [&](const lw::SampleBlock& block) {
            lw::HistogramCount(block, type, std::min(channels, Channels(src)), low, high, bins,
                               m_aCounts.data());
        });
        // The histogram's store is filled run by run in storage order, 4 bytes for each count. The
        // size of a run is limited to what is left of m_aCounts, so neither side is overrun.
        size_t next = 0;
        lw::WalkStoreRuns(hist->m_pDataHolder, lw::StoreRange{}, LW_ACCESS_READ | LW_ACCESS_WRITE,
                          [&](BYTE* p, int64_t bytes) {
                              const size_t n = std::min(size_t(bytes) / 4, m_aCounts.size() - next);
                              std::memcpy(p, m_aCounts.data() + next, n * 4);
                              next += n;
                          });
    }
    // Released here, since UpdateScale takes a hold of its own and then announces the change.
    hold.Release();
    // The position counts finished frames: after frame 2 of 8 it is 3 * 100 / 8 = 37. The handle
    // is read once, as OnDestroy may clear it at any moment.
    if (const HWND bar = m_hProgress.load())
        ::PostMessageA(bar, PBM_SETPOS, static_cast<WPARAM>((frame + 1) * 100 / std::max(1, m_nFrames)), 0);
    if (!m_bStop)
        UpdateScale();
    // The views' scale follows on the GUI thread, whether or not the page has a window.
    if (hist->m_hHiddenWnd)
        ::PostMessageA(hist->m_hHiddenWnd, lw::docwnd::kBufRefMessage, reinterpret_cast<WPARAM>(&m_bufRef),
                       kScaleViews);
}

UINT CHistDlg::OnMessage(void* item, UINT code, UINT_PTR wParam, LONG_PTR lParam)
{
    // Receives on the GUI thread what CountFrame posted to the histogram's hidden window. Other
    // messages, also those of the source, go to the base class.
    if (code == brmItemMessage && item == &m_bufRef && lParam == kScaleViews) {
        OnScaleViews(0, 0);
        return 1;
    }
    return CLwBufRefPropPage::OnMessage(item, code, wParam, lParam);
}

BOOL CHistDlg::OnInitDialog()
{
    CLwBufRefPropPage::OnInitDialog();
    if (CWnd* bar = GetDlgItem(IDC_HIST_PROGRESS))
        m_hProgress = bar->m_hWnd;
    return TRUE;
}

void CHistDlg::OnDestroy()
{
    // Cleared before the window goes, so that the worker stops posting to it. Counting itself goes
    // on without the bar.
    m_hProgress = nullptr;
    CLwBufRefPropPage::OnDestroy();
}

// Finds the largest count and announces the histogram's new data. It is called by the worker after
// each frame and by the GUI thread for the two check boxes, so it leaves the views alone;
// OnScaleViews does that part.
void CHistDlg::UpdateScale()
{
    CLumwiseDoc* hist = Histogram();
    if (!hist)
        return;
    const int bins = hist->m_aSize[2], channels = std::max(1, hist->m_aSize[1]);
    uint32_t largest = 0;
    lw::CBufferHold hold(hist);
    if (hist->m_pDataHolder) {
        // Leaves out the first or the last bin unless it is included: 256 bins with both left out
        // are searched from 1 to 254. With 2 bins and both left out the loop is empty and the
        // largest count is 0.
        const int from = m_bIncludeLowest ? 0 : 1, to = m_bIncludeHighest ? bins - 1 : bins - 2;
        std::vector<uint32_t> counts(size_t(bins) * channels);
        size_t next = 0;
        lw::WalkStoreRuns(hist->m_pDataHolder, lw::StoreRange{}, LW_ACCESS_READ, [&](BYTE* p, int64_t bytes) {
            const size_t n = std::min(size_t(bytes) / 4, counts.size() - next);
            std::memcpy(counts.data() + next, p, n * 4);
            next += n;
        });
        // The counts lie with the channels next to each other within a bin, hence b * channels +
        // c.
        for (int b = from; b <= to; ++b)
            for (int c = 0; c < channels; ++c)
                largest = std::max(largest, counts[size_t(b) * channels + c]);
    }
    hold.Release();
    m_nLargest = largest;
    hist->DataChanged(0, 1);
}

LRESULT CHistDlg::OnScaleViews(WPARAM, LPARAM)
{
    // The views' saturation follows the largest count, on their own thread.
    CLumwiseDoc* hist = Histogram();
    if (!hist)
        return 0;
    const double largest = m_nLargest.load();
    // The value range is the counts': the graph's vertical axis starts from it. An empty
    // histogram keeps a range of one count.
    hist->m_dLimitMin = 0.0;
    hist->m_dLimitMax = std::max(largest, 1.0);
    for (POSITION pos = hist->GetFirstViewPosition(); pos;) {
        auto* view = dynamic_cast<CLumwiseView*>(hist->GetNextView(pos));
        if (!view)
            continue;
        bool changed = false;
        for (INT_PTR c = 0; c < view->m_docMap.m_aSaturation.GetSize(); ++c) {
            // Normally the saturation only rises, which keeps the display steady while counts
            // grow. After a change of source, size or bins m_bRescale lets it fall as well.
            if (largest > view->m_docMap.m_aSaturation[c] || m_bRescale) {
                view->m_docMap.m_aSaturation[c] = static_cast<float>(largest);
                changed = true;
            }
        }
        if (changed)
            view->OnNewAnalog();
    }
    // Cleared after all views have been served, so each of them gets the new scale once.
    m_bRescale = 0;
    return 0;
}

// For callers that need finished counts: TRUE when nothing is due or no worker exists, FALSE after
// the given time. The pending frames are read before the busy flag, matching the order in which
// the worker changes them.
BOOL CHistDlg::WaitCounted(DWORD milliseconds)
{
    const DWORD start = ::GetTickCount();
    for (;;) {
        bool pending;
        {
            std::lock_guard<std::mutex> lock(m_frameLock);
            pending = m_nFrame + 1 < m_nStop;
        }
        if (!m_thread.joinable() || (!pending && !m_bBusy))
            return TRUE;
        if (::GetTickCount() - start > milliseconds)
            return FALSE;
        ::Sleep(5);
    }
}

// --- Handlers ---

void CHistDlg::OnEnable()
{
    // The button toggles: a running worker is stopped, otherwise continuous counting starts, and
    // m_bOnce is cleared so that the worker waits for new frames instead of ending.
    if (m_thread.joinable()) {
        StopThread();
        return;
    }
    m_bOnce = 0;
    StartThread();
}

void CHistDlg::OnOnce()
{
    BeginWaitCursor();
    StopThread();
    // Set while no worker runs, so the new one sees it from the beginning and ends after the last
    // frame.
    m_bOnce = 1;
    StartThread();
    const HWND progress = m_hWnd ? ::GetDlgItem(m_hWnd, IDC_HIST_PROGRESS) : nullptr;
    // Until the worker's pass has ended: it may not have started yet.
    while (m_thread.joinable() && !m_bEnded) {
        ::Sleep(100);
        MSG msg;
        // This loop blocks the GUI thread, so the progress bar's own messages are dispatched here
        // to keep it moving. Messages for other windows stay in the queue.
        while (progress && ::PeekMessageA(&msg, progress, 0, 0, PM_REMOVE))
            ::DispatchMessageA(&msg);
    }
    StopThread();
    m_bOnce = 0;
    // The scale update the worker posted is still waiting in the queue, so the views are brought
    // up to date directly.
    OnScaleViews(0, 0);
    EndWaitCursor();
}

void CHistDlg::OnCancelPage()
{
    StopThread();
    m_bDeleteWithSheet = TRUE;
    if (auto f = lw::CheckedHook(lw::GetLumcoreViewHooks().removePage, "LumcoreViewHooks::removePage"))
        f(this);
}

void CHistDlg::OnBinsChanged()
{
    // Change messages that come before the page has its window are ignored.
    if (m_hWnd)
        SetBins(static_cast<int>(std::trunc(m_editBins.GetValue())));
}

void CHistDlg::OnLowestChanged()
{
    if (!m_hWnd)
        return;
    // SetLow may hold the value back and may reduce the bins, so both fields are written again
    // with what was really taken.
    SetLow(m_editLowest.GetValue());
    m_editLowest.SetValue(m_dLow, TRUE);
    m_editBins.SetValue(m_nBins, TRUE);
}

void CHistDlg::OnHighestChanged()
{
    if (!m_hWnd)
        return;
    // As for the lowest value, the fields then show the accepted limit and the bin number that
    // goes with it.
    SetHigh(m_editHighest.GetValue());
    m_editHighest.SetValue(m_dHigh, TRUE);
    m_editBins.SetValue(m_nBins, TRUE);
}

void CHistDlg::OnIncludeLowest()
{
    SetIncludeLowest(IsDlgButtonChecked(IDC_HIST_INCLUDELOWEST) == BST_CHECKED);
}

void CHistDlg::OnIncludeHighest()
{
    SetIncludeHighest(IsDlgButtonChecked(IDC_HIST_INCLUDEHIGHEST) == BST_CHECKED);
}

void CHistDlg::OnScaleChanged()
{
    if (m_hWnd)
        SetScale(m_comboScale.GetCurSel());
}

void CHistDlg::DoDataExchange(CDataExchange* pDX)
{
    CLwBufRefPropPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PAGE_ENABLE, m_btnEnable);
    DDX_LogScrollEdit(pDX, IDC_HIST_BINS, m_editBins);
    DDX_LogScrollEdit(pDX, IDC_HIST_HIGHEST, m_editHighest);
    DDX_LogScrollEdit(pDX, IDC_HIST_LOWEST, m_editLowest);
    DDX_Control(pDX, IDC_HIST_SCALE, m_comboScale);
    CLumwiseDoc* src = Source();
    CLumwiseDoc* hist = Histogram();
    // Only fills the controls. Nothing is read back here, because each control has a handler that
    // applies its change at once.
    if (pDX->m_bSaveAndValidate || !src || !hist)
        return;
    double lo = 0, hi = 0;
    GetLimits(src, lo, hi);
    // For floating-point types the fields follow the data's own extremes, held to finite values so
    // that the step below is finite too.
    if (src->m_nDataType >= ptFloat) {
        lo = src->GetMin();
        hi = src->GetMax();
        KeepFinite(src, -1, lo, hi);
    }
    const double resolution = src->m_dTypeStep > 0 ? src->m_dTypeStep : 1.0;
    // About 255 steps over the range, but no finer than the type can resolve, and whole for
    // integer types. For 0 to 4095 this is 16.06, so 16: the lowest value then runs from 0 to 4079
    // and the highest, with a resolution of 1, from 16 to 4096.
    double step = (hi - lo) / 255;
    if (step <= resolution)
        step = resolution;
    if (src->m_nDataType < ptFloat)
        step = std::floor(step);
    m_editLowest.SetRange(lo, hi - step, step, nullptr, TRUE);
    m_editHighest.SetRange(lo + step, hi + resolution, step, nullptr, TRUE);
    m_editBins.SetRange(1, 256, 1, nullptr, TRUE);
    m_editLowest.SetValue(m_dLow, TRUE);
    m_editHighest.SetValue(m_dHigh, TRUE);
    m_editBins.SetValue(m_nBins, TRUE);
    // The exchange can run more than once, so the entries are added only to an empty box. Their
    // order has to match the numbers SetScale takes.
    if (m_comboScale.GetCount() == 0)
        for (const char* entry : {"count", "pro mile", "units"})
            m_comboScale.AddString(entry);
    m_comboScale.SetCurSel(m_nScale);
    CheckDlgButton(IDC_HIST_INCLUDELOWEST, m_bIncludeLowest ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_HIST_INCLUDEHIGHEST, m_bIncludeHighest ? BST_CHECKED : BST_UNCHECKED);
    m_btnEnable.SetCheck(m_thread.joinable() ? 1 : 0);
    SetDlgItemText(IDC_PAGE_INPUT, src->GetTitle());
    SetDlgItemText(IDC_PAGE_OUTPUT, hist->GetTitle());
}

// --- Documents ---

void CHistDlg::OnInvalidateView(void* item, CLumwiseDoc* doc, CIndexRange& range)
{
    // Waits until the change reaches the end of axis 3, so that no half-written frame is counted.
    if (item != &m_refSource || !doc || range.m_end[3] != doc->m_aSize[3])
        return;
    {
        std::lock_guard<std::mutex> lock(m_frameLock);
        // Frames before the changed range's end on axis 4 become due. Example: after frame 9 was
        // counted, a change ending at 1 sets m_nStop to 1 and m_nFrame to -1, so frame 0 is
        // counted next and clears the totals.
        m_nStop = std::max(1, range.m_end[4]);
        // A frame before the one counted last starts the pass again.
        if (m_nFrame + 1 >= m_nStop)
            m_nFrame = m_nStop - 2;
    }
    ::SetEvent(m_evGo);
}

void CHistDlg::OnResizeBuf(void* item, CLumwiseDoc*)
{
    if (item != &m_refSource || !Source())
        return;
    try {
        // The count bits, the scale and the axis depend on the source's size, so they are renewed
        // while no worker runs. StartThread then fits the histogram's channels and counts from
        // frame 0.
        const BOOL ran = StopThread();
        SetCountBits();
        SetScale(m_nScale);
        UpdateBinAxis();
        m_bRescale = 1;
        if (ran)
            StartThread();
    }
    LUMDOC_CATCH_BOX("HistDlg")
}

void CHistDlg::OnLabelsChanged(void* item, CLumwiseDoc*)
{
    // Reacts to the source only. SetScale and UpdateBinAxis themselves change labels of the
    // histogram, and answering to those would call them again.
    if (item != &m_refSource || !Source())
        return;
    try {
        SetScale(m_nScale);
        UpdateBinAxis();
    }
    LUMDOC_CATCH_BOX("HistDlg")
}

void CHistDlg::OnActivateView(void* item, CLumwiseDoc* doc, int activate, int first)
{
    if (activate && !first && item == &m_refSource) {
        if (auto f = lw::CheckedHook(lw::GetLumcoreViewHooks().addPage, "LumcoreViewHooks::addPage"))
            f(this);
    }
    CLwBufRefPropPage::OnActivateView(item, doc, activate, first);
}

void CHistDlg::OnDestroyBuf(void* item, CLumwiseDoc* doc)
{
    // Joined whichever document goes, since the worker uses both. When it is the source, the
    // histogram stays open with its last counts, and the methods that need a source return early
    // from then on.
    StopThread();
    if (item == &m_refSource) {
        m_refSource.Detach();
        return;
    }
    CLwBufRefPropPage::OnDestroyBuf(item, doc);
}

void OpenHistogram()
{
    // Needs an active view on an image document; otherwise the user is told and no page is made.
    CView* view = IdsDocGetActiveView();
    CLumwiseDoc* doc = view ? dynamic_cast<CLumwiseDoc*>(view->GetDocument()) : nullptr;
    if (!doc) {
        AfxMessageBox("No image available");
        return;
    }
    new CHistDlg(doc);
}

namespace
{

// The initialiser runs when the module is loaded, which is how the command gets registered without
// a call from elsewhere.
const bool g_toolInstalled = lw::AddDataToolCommand(
    lw::cmd::kHistogram, [](CCmdTarget*, UINT) { OpenHistogram(); }, "Lumcore/src/pointops/HistDlg.cpp");

} // namespace
