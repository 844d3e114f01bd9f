// CLumwiseDoc: the data range, clearing, views, colour collections, the date and partners.

#include "DocUpperHooks.h"
#include "DocWindowMessages.h"
#include "LumwiseDoc.h"
#include "ProgressWnd.h"
#include "ViewPicture.h"

#include "BufferHold.h"
#include "PixelTypes.h"
#include "PixelWalk.h"
#include "SampleRange.h"
#include "Tintset/Tintset.h"

#include "mfc/CWinApp.h"
#include "mfc/winuser.h"
#include "win32/debug.h"
#include "win32/thread.h"
#include "win32/threadpool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <mutex>
#include <type_traits>

namespace
{

// A document without a hidden window counts as being on its own thread, so callers go ahead
// directly and don't post to a null window.
bool OnWindowThread(HWND hWnd)
{
    return !hWnd || ::GetWindowThreadProcessId(hWnd, nullptr) == ::GetCurrentThreadId();
}

} // namespace

// Fills maxMin with a pair for each channel, the maximum at 2c and the minimum at 2c + 1, and
// marks in seen the channels that had samples. A negative plane or volume leaves that axis
// unrestricted. S_FALSE means that nothing was measured, and it still passes SUCCEEDED.
HRESULT CLumwiseDoc::MeasureChannelRanges(int plane, int volume, std::vector<double>& maxMin,
                                          std::vector<bool>& seen)
{
    const int channels = std::max(1, m_aSize[1]);
    maxMin.assign(2 * static_cast<size_t>(channels), 0.0);
    seen.assign(static_cast<size_t>(channels), false);
    if (!lw::HasTypedRoutines(m_nDataType) || !m_pDataHolder)
        return S_FALSE;
    const lw::CBufferHold hold(this);
    lw::StoreRange part;
    if (plane >= 0) {
        part.first[4] = plane;
        part.count[4] = 1;
    }
    if (volume >= 0) {
        part.first[5] = volume;
        part.count[5] = 1;
    }
    // Lines along x; the line's position on axis 1 is its channel.
    return lw::DispatchPixelType<lw::PixelTypes::All>(m_nDataType, [&]<class T>() {
        // Widens the range of line's channel in maxMin, seen (the channels' max, min pairs).
        auto widen = [](const lw::SampleLine& line, size_t c, std::vector<double>& maxMin,
                        std::vector<bool>& seen) {
            const BYTE* p = line.data;
            T value;
            // Copied and not read through a T pointer, because the line's start and step are in
            // bytes and needn't be aligned for T.
            std::memcpy(&value, p, sizeof(T));
            // The first sample of a channel starts its range. Starting from 0 would be wrong for
            // data that lie wholly above or below it.
            double mx = seen[c] ? maxMin[2 * c] : double(value);
            double mn = seen[c] ? maxMin[2 * c + 1] : double(value);
            seen[c] = true;
            if constexpr (std::is_integral_v<T>) {
                // Integers convert to doubles exactly: the range in their own type is the same.
                if (line.step == int64_t(sizeof(T))) {
                    // Samples without gaps can be scanned as a plain array; lines with another
                    // step go through the loop below.
                    T lo = value, hi = value;
                    lw::WidenSampleRange(reinterpret_cast<const T*>(p), line.count, lo, hi);
                    maxMin[2 * c] = std::max(mx, double(hi));
                    maxMin[2 * c + 1] = std::min(mn, double(lo));
                    return;
                }
            }
            for (int64_t x = 0; x < line.count; ++x, p += line.step) {
                std::memcpy(&value, p, sizeof(T));
                const double d = static_cast<double>(value);
                // A comparison with NaN is false, so a NaN later in the channel is passed over,
                // while one that started the range is never replaced. That is why the order of the
                // lines matters for reals.
                mx = d > mx ? d : mx;
                mn = d < mn ? d : mn;
            }
            maxMin[2 * c] = mx;
            maxMin[2 * c + 1] = mn;
        };
        if constexpr (!std::is_integral_v<T>) {
            // Reals in walk order: a NaN first in a channel stays its range, as it always did.
            return lw::WalkStoreLines(m_pDataHolder, part, LW_ACCESS_READ, 2,
                                      [&](const lw::SampleLine& line) {
                                          const size_t c = static_cast<size_t>(line.pos[1]);
                                          if (c < seen.size() && line.count >= 1)
                                              widen(line, c, maxMin, seen);
                                      });
        } else {
            // Integers: the lines of each block in bands on the pool, their ranges joined after.
            struct Line {
                lw::SampleLine line;
                size_t channel;
            };
            std::vector<Line> lines;
            std::mutex join;
            return lw::WalkStoreBlocks(
                m_pDataHolder, part, LW_ACCESS_READ, 2, [&](const lw::SampleBlock& block) {
                    lines.clear();
                    lw::WalkLines(block, 2, [&](const lw::SampleLine& line) {
                        const size_t c = static_cast<size_t>(line.pos[1]);
                        // An empty line has to be dropped here because widen reads the first
                        // sample unconditionally. The copy goes without the position pointer,
                        // since the channel is all that is needed of it.
                        if (c < seen.size() && line.count >= 1)
                            lines.push_back({lw::SampleLine{line.data, line.count, line.step, nullptr}, c});
                    });
                    if (lines.empty())
                        return;
                    // Sets the band size at the end of the call: lines of 512 two-byte samples
                    // take 1024 bytes, so a band is about 256 lines or 256 KB. The lower bound of
                    // 1 prevents a division by zero.
                    const size_t lineBytes = size_t(std::max<int64_t>(1, block.count[2])) * sizeof(T);
                    lw::ParallelFor(
                        lines.size(),
                        [&](size_t begin, size_t end) {
                            // Private to the band, so the samples are scanned without the lock.
                            // Sharing seen would not work even for different channels, because
                            // vector<bool> packs several flags into one byte.
                            std::vector<double> bandMaxMin(maxMin.size(), 0.0);
                            std::vector<bool> bandSeen(seen.size(), false);
                            for (size_t i = begin; i < end; ++i)
                                widen(lines[i].line, lines[i].channel, bandMaxMin, bandSeen);
                            std::lock_guard<std::mutex> g(join);
                            for (size_t c = 0; c < seen.size(); ++c) {
                                if (!bandSeen[c])
                                    continue;
                                maxMin[2 * c] =
                                    seen[c] ? std::max(maxMin[2 * c], bandMaxMin[2 * c]) : bandMaxMin[2 * c];
                                maxMin[2 * c + 1] = seen[c]
                                                        ? std::min(maxMin[2 * c + 1], bandMaxMin[2 * c + 1])
                                                        : bandMaxMin[2 * c + 1];
                                seen[c] = true;
                            }
                        },
                        std::max<size_t>(1, (size_t(256) << 10) / lineBytes));
                });
        }
    });
}

// Under m_maxMinLock.
void CLumwiseDoc::StoreChannelRanges(const std::vector<double>& maxMin, const std::vector<bool>& seen)
{
    const int channels = std::max(1, m_aSize[1]);
    m_aChannelMaxMin.SetSize(2 * channels);
    bool any = false;
    for (int c = 0; c < channels; ++c) {
        const size_t i = static_cast<size_t>(c);
        // The vectors may cover fewer channels than the document has, as when nothing was
        // measured; the remaining channels count as unknown.
        const bool known = i < seen.size() && seen[i] && 2 * i + 1 < maxMin.size();
        any = any || known;
        // An unknown channel gets an inverted pair just outside the limits: with limits 0 and 255
        // its maximum is -1 and its minimum 256, which no real measurement can give.
        m_aChannelMaxMin[2 * c] = known ? maxMin[2 * i] : m_dLimitMin - 1;
        m_aChannelMaxMin[2 * c + 1] = known ? maxMin[2 * i + 1] : m_dLimitMax + 1;
    }
    double low = 0.0;
    double high = 0.0;
    GetLimits(this, low, high);
    // Starts inverted, so that the first measured channel takes over both ends. If no channel was
    // seen it stays so, with the lower limit as maximum and the upper as minimum.
    m_dDataMax = low;
    m_dDataMin = high;
    for (int c = 0; c < channels; ++c) {
        const size_t i = static_cast<size_t>(c);
        // Once a channel is known, the placeholders of the unknown ones are kept out of the total.
        if (any && !(i < seen.size() && seen[i]))
            continue;
        m_dDataMax = std::max(m_dDataMax, m_aChannelMaxMin[2 * c]);
        m_dDataMin = std::min(m_dDataMin, m_aChannelMaxMin[2 * c + 1]);
    }
    m_bMaxMinValid = TRUE;
}

// Joins the second range into the first, channel by channel. A maximum of 40 and minimum of 10
// joined with 60 and 20 give 60 and 10; a channel that only the second one saw is copied.
void CLumwiseDoc::WidenChannelRanges(std::vector<double>& aMaxMin, std::vector<bool>& aSeen,
                                     const std::vector<double>& bMaxMin, const std::vector<bool>& bSeen)
{
    if (aSeen.size() < bSeen.size()) {
        aSeen.resize(bSeen.size(), false);
        aMaxMin.resize(2 * bSeen.size(), 0.0);
    }
    for (size_t c = 0; c < bSeen.size() && 2 * c + 1 < bMaxMin.size(); ++c) {
        if (!bSeen[c])
            continue;
        aMaxMin[2 * c] = aSeen[c] ? std::max(aMaxMin[2 * c], bMaxMin[2 * c]) : bMaxMin[2 * c];
        aMaxMin[2 * c + 1] = aSeen[c] ? std::min(aMaxMin[2 * c + 1], bMaxMin[2 * c + 1]) : bMaxMin[2 * c + 1];
        aSeen[c] = true;
    }
}

// Measures plane by plane and joins the parts, so that the progress window can move between them.
// Must run on the window's thread and without m_maxMinLock, because painting may ask for the
// range.
HRESULT CLumwiseDoc::MeasureShowingProgress(std::vector<double>& maxMin, std::vector<bool>& seen)
{
    const int planes = std::max(1, m_aSize[4]), volumes = std::max(1, m_aSize[5]);
    CString text;
    text.Format("measuring the data range of %s", static_cast<LPCTSTR>(GetTitle()));
    CWinApp* app = AfxGetApp();
    if (app)
        app->BeginWaitCursor();
    auto* window = new CProgressWnd(text);
    // While this is set, GetChannelMaxMin returns at once on this thread. Otherwise a paint during
    // the measuring would start another one inside it.
    m_bMeasuringRange = true;
    maxMin.clear();
    seen.clear();
    HRESULT hr = S_OK;
    std::vector<double> planeMaxMin;
    std::vector<bool> planeSeen;
    for (int v = 0; v < volumes && SUCCEEDED(hr); ++v) {
        for (int z = 0; z < planes && SUCCEEDED(hr); ++z) {
            // An axis with a single entry is passed as -1, which covers the same samples without a
            // restriction.
            hr = MeasureChannelRanges(m_aSize[4] > 1 ? z : -1, m_aSize[5] > 1 ? v : -1, planeMaxMin,
                                      planeSeen);
            // Joined even when the plane failed: what was read until then still counts, and
            // GetChannelMaxMin reports the range as partial.
            WidenChannelRanges(maxMin, seen, planeMaxMin, planeSeen);
            // The product is 64 bit to avoid overflow. With 3 planes and 2 volumes, the first
            // plane of the second volume gives (3 + 0 + 1) * 100 / 6 = 66.
            window->SetPercent(
                static_cast<int>((int64_t(v) * planes + z + 1) * 100 / (int64_t(planes) * volumes)));
        }
    }
    m_bMeasuringRange = false;
    window->ExternalRelease();
    if (app)
        app->EndWaitCursor();
    // What the progress window covered is drawn again at once.
    if (CWnd* main = app ? app->m_pMainWnd : nullptr; main && main->m_hWnd)
        main->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    return hr;
}

// Makes sure that the cached range is there; the result is 1.0 on each path and says nothing about
// the data. The range itself is read through the members, as GetMax and GetMin do.
double CLumwiseDoc::GetChannelMaxMin()
{
    // The second case is a paint during the measuring: it makes do with the values stored so far.
    if (m_bMaxMinValid || (m_bMeasuringRange && OnWindowThread(m_hHiddenWnd)))
        return 1.0;
    std::vector<double> maxMin;
    std::vector<bool> seen;
    HRESULT hr = S_OK;
    // Taken later, at a point that differs between the two branches. Both hold it when
    // StoreChannelRanges runs.
    std::unique_lock<std::mutex> cache(m_maxMinLock, std::defer_lock);
    if (m_nDataSize >= kRangeProgressBytes &&
        int64_t(std::max(1, m_aSize[4])) * std::max(1, m_aSize[5]) > 1 && lw::HasTypedRoutines(m_nDataType) &&
        m_pDataHolder && m_hHiddenWnd && OnWindowThread(m_hHiddenWnd)) {
        // Measured without the cache's lock: the progress window's paints may ask for the range.
        ++m_nRangeWalks;
        hr = MeasureShowingProgress(maxMin, seen);
        cache.lock();
        // Another thread may have stored a range during the unlocked walk; that one stays and this
        // result is dropped.
        if (m_bMaxMinValid)
            return 1.0;
    } else {
        cache.lock();
        // Checked again under the lock: a thread that waited here finds the range ready and saves
        // itself a second walk.
        if (m_bMaxMinValid)
            return 1.0;
        ++m_nRangeWalks;
        hr = MeasureChannelRanges(-1, -1, maxMin, seen);
    }
    // Only reported. The partial range is stored and marked valid below, so the failing walk isn't
    // repeated for each later request.
    if (FAILED(hr)) {
        CString text;
        text.Format("The data range of %s covers only part of the data: the store gave no block (0x%08X)\n",
                    static_cast<LPCTSTR>(GetTitle()), static_cast<unsigned>(hr));
        OutputDebugStringA(text);
    }
    StoreChannelRanges(maxMin, seen);
    return 1.0;
}

void CLumwiseDoc::SetChannelMaxMin(const std::vector<double>& maxMin, const std::vector<bool>& seen)
{
    // Lets a caller that already knows the ranges store them without a walk. StoreChannelRanges
    // doesn't lock by itself.
    std::lock_guard<std::mutex> cache(m_maxMinLock);
    StoreChannelRanges(maxMin, seen);
}

double CLumwiseDoc::GetMax()
{
    // Must come before the lock is taken: GetChannelMaxMin locks the same mutex, which is not
    // recursive.
    GetChannelMaxMin();
    std::lock_guard<std::mutex> cache(m_maxMinLock);
    return m_dDataMax;
}

double CLumwiseDoc::GetMin()
{
    GetChannelMaxMin();
    std::lock_guard<std::mutex> cache(m_maxMinLock);
    return m_dDataMin;
}

void CLumwiseDoc::SetZero(int option)
{
    // Read-only data stay as they are, whichever thread asks.
    if (m_pDataHolder && IsReadOnly()) {
        if (OnWindowThread(m_hHiddenWnd))
            AfxMessageBox("The image can't be cleared because it is read-only", MB_ICONEXCLAMATION);
        return;
    }
    IProgress* progress = nullptr;
    // Progress is shown only on the window's thread; elsewhere the pointer stays null and Clear
    // gets none.
    if (m_pDataHolder && OnWindowThread(m_hHiddenWnd))
        GetProgress(&progress);
    // Views read under the shared lock, so the clear writes under the exclusive one (the caller
    // holds no shared hold of this document: the lock has no upgrade).
    {
        lw::CBufferHold hold(this, lw::CBufferHold::kExclusive);
        if (m_pDataHolder)
            m_pDataHolder->Clear(progress, option);
        else if (m_pData)
            std::memset(m_pData, 0, static_cast<size_t>(std::min(m_nSigDataSize, m_nDataSize)));
    }
    if (progress)
        progress->Release();
    // The whole significant extent has changed, from index 0 on the axes up to m_aSigSize.
    CIndexRange range;
    range.m_begin.Clear(0);
    range.m_end = m_aSigSize;
    // The link is switched off for this one call and restored after it, so that the clearing isn't
    // handled as an accumulating update.
    int link = m_bAccumLink;
    m_bAccumLink = 0;
    OnInvalidate(&range, 0);
    m_bAccumLink = link;
}

int CLumwiseDoc::GetViewCount()
{
    return static_cast<int>(m_viewList.GetCount());
}

CView* CLumwiseDoc::GetFirstView()
{
    POSITION pos = GetFirstViewPosition();
    return pos ? GetNextView(pos) : nullptr;
}

CView* CLumwiseDoc::GetActiveView()
{
    return m_pActiveView ? m_pActiveView : GetFirstView();
}

void CLumwiseDoc::AddView(CView* pView)
{
    if (!pView || m_viewList.Find(pView))
        return;
    auto* image = dynamic_cast<lw::IImageView*>(pView);
    // Finds the lowest free number, relying on the list being in the order of the numbers. With
    // views 0, 1 and 3 present the walk stops at 3, so the new view becomes number 2 and goes
    // before it.
    int number = 0;
    CView* before = nullptr;
    for (POSITION pos = m_viewList.GetHeadPosition(); pos;) {
        auto* view = static_cast<CView*>(m_viewList.GetNext(pos));
        auto* other = dynamic_cast<lw::IImageView*>(view);
        if (!other)
            continue;
        if (other->m_nViewNumber != number) {
            before = view;
            break;
        }
        ++number;
    }
    if (image)
        image->m_nViewNumber = number;
    CSemLock lock(m_lockViews, CSemLock::eLockExclusive);
    CDocument::AddView(pView);
    // The framework appends; a view that fills a gap in the numbers goes in front of the next one.
    if (before && image) {
        // Moving the view keeps the list sorted by number, which the search above depends on the
        // next time.
        if (POSITION tail = m_viewList.Find(pView)) {
            m_viewList.RemoveAt(tail);
            m_viewList.InsertBefore(m_viewList.Find(before), pView);
        }
    }
    // Comes after the insertion, so that the count includes the new view.
    if (m_pColorSchemes)
        m_pColorSchemes->put_ViewCount(GetViewCount());
}

HRESULT CLumwiseDoc::DeleteCachedViewData()
{
    ForEachImageView([](lw::IImageView* view) { view->DeleteCachedViewData(); });
    // The partners' views are emptied as well, so a change here reaches pictures that may draw on
    // this document. AddRelatedTDDoc keeps the links one level deep, which ends the recursion.
    for (INT_PTR i = 0; i < m_aRelatedFlDocs.GetSize(); ++i)
        m_aRelatedFlDocs[i]->DeleteCachedViewData();
    return S_OK;
}

void CLumwiseDoc::SetDate(int64_t time)
{
    m_date = static_cast<long long>(time);
    // The new date is stored already; the texts and the message to the references are left to the
    // window's thread, which is told by a posted message, so the caller doesn't wait.
    if (!OnWindowThread(m_hHiddenWnd)) {
        ::PostMessageA(m_hHiddenWnd, lw::docwnd::kRefreshDate, 0, 0);
        return;
    }
    if (m_pMetaData) {
        // The time counts ten-thousandths of a second: 15000 is 1.5 seconds and gives 1 here.
        const time_t seconds = static_cast<time_t>(time / 10000);
        struct tm local {
        };
        localtime_r(&seconds, &local);
        // Seconds east of Greenwich, daylight saving included. For 19800 the text ends in (+5:30),
        // for -12600 in (-3:30); labs keeps the sign out of the minutes.
        const long offset = local.tm_gmtoff;
        CString text;
        text.Format("%s (%+d:%02d)", static_cast<LPCTSTR>(m_date.Format("%#c")),
                    static_cast<int>(offset / 3600), static_cast<int>(std::labs(offset % 3600) / 60));
        m_infoList.SetText("history\tdate", text);
        m_infoList.SetText("history\tdateGMT", m_date.FormatGmt("%#c"));
    }
    m_bufRefList.OnMessage(brmDateChanged, 0, 0);
}

BOOL CLumwiseDoc::FindRelatedFLDoc(CLumwiseDoc* doc)
{
    for (INT_PTR i = 0; i < m_aRelatedFlDocs.GetSize(); ++i) {
        if (m_aRelatedFlDocs[i] == doc)
            return TRUE;
    }
    return FALSE;
}

BOOL CLumwiseDoc::AddRelatedFLDoc(CLumwiseDoc* doc)
{
    // Null and documents already listed are refused, so that one RemoveRelatedFLDoc is enough to
    // undo an addition.
    if (!doc || FindRelatedFLDoc(doc))
        return FALSE;
    m_aRelatedFlDocs.Add(doc);
    return TRUE;
}

BOOL CLumwiseDoc::RemoveRelatedFLDoc(CLumwiseDoc* doc)
{
    for (INT_PTR i = 0; i < m_aRelatedFlDocs.GetSize(); ++i) {
        if (m_aRelatedFlDocs[i] == doc) {
            m_aRelatedFlDocs.RemoveAt(i);
            return TRUE;
        }
    }
    return FALSE;
}

// Links this document to its partner in both directions: m_pTransmittedDoc here and an entry in
// the partner's list there. A document that has partners in its own list can't take one, nor can
// it link to one that is itself linked, so no chains or circles arise.
void CLumwiseDoc::AddRelatedTDDoc(CLumwiseDoc* partner)
{
    if (HasRelatedFLDoc() || !partner || partner == this || partner->m_pTransmittedDoc ||
        partner == m_pTransmittedDoc || partner->FindRelatedFLDoc(this))
        return;
    // There is one such partner at a time. The old link is undone on both sides first, otherwise
    // the old partner would keep this document in its list.
    if (m_pTransmittedDoc)
        RemoveRelatedTDDoc(m_pTransmittedDoc);
    m_pTransmittedDoc = partner;
    partner->AddRelatedFLDoc(this);
    ForEachImageView([](lw::IImageView* view) { view->OnAddRelatedTDDoc(); });
}

void CLumwiseDoc::RemoveRelatedTDDoc(CLumwiseDoc* partner)
{
    if (!partner || partner != m_pTransmittedDoc)
        return;
    // Both ends are cleared before the views are told, so they already find the document without
    // its partner.
    partner->RemoveRelatedFLDoc(this);
    m_pTransmittedDoc = nullptr;
    ForEachImageView([](lw::IImageView* view) { view->OnRemoveRelatedTDDoc(); });
}

void CLumwiseDoc::RemoveAllRelatedDocuments()
{
    RemoveRelatedTDDoc(m_pTransmittedDoc);
}

BOOL CLumwiseDoc::SetZStackReference(int plane)
{
    if (plane == m_nZStackReference || m_nDims <= 2)
        return FALSE;
    // Axis 2 is x, so the search for the "z" label starts there and skips the samples and
    // channels. Without such an axis nothing changes.
    for (int a = 2; a < m_nDims; ++a) {
        if (m_strLabel[a] == "z") {
            // Out-of-range planes are brought to the nearest end: with 10 planes, 12 becomes 9 and
            // -1 becomes 0.
            m_nZStackReference = std::clamp(plane, 0, m_aSize[a] - 1);
            return TRUE;
        }
    }
    return FALSE;
}

// Returns -1 when there are no regions or when no hook is installed to tell which one is active,
// so callers must test for it before using it as an index.
int CLumwiseDoc::FindActiveRoi()
{
    if (!m_pRois)
        return -1;
    const auto active = lw::CheckedHook(lw::GetDocUpperHooks().activeSpot, "DocUpperHooks::activeSpot");
    return active ? active(m_pRois) : -1;
}

namespace lw
{

IViewPicture* PictureViewOf(CLumwiseDoc* doc)
{
    // The cast gives null when the active view is of another kind or there is no view at all, so
    // the caller has one test for each of these cases.
    return doc ? dynamic_cast<IViewPicture*>(doc->GetActiveView()) : nullptr;
}

} // namespace lw
