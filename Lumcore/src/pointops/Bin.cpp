// The binning page: factors, the result, the plane walk on the worker and the document events.

#include "Bin.h"

#include "BufferHold.h"
#include "IdsDoc.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "ResultPages.h"
#include "Rois.h"
#include "ToolKernels.h"
#include "ViewMessages.h"

#include "../../res/resource.h"

#include "DocBlock.h"
#include "PixelTypes.h"
#include "PixelWalk.h"
#include "ViewCommands.h"

#include "mfc/CWinApp.h"
#include "mfc/afxdd_.h"
#include "mfc/winuser.h"
#include "win32/appprofile.h"
#include "win32/hooks.h"
#include "win32/kernel.h"
#include "win32/thread.h"
#include "win32/tick.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{

// PrepareDestination sends this code to OnMessage, which answers it by running OnLabelsChanged.
constexpr UINT kLayoutChanged = 4;

} // namespace

BEGIN_MESSAGE_MAP(CBin, CLwBufRefPropPage)
ON_COMMAND(IDC_PAGE_AUTOBESTFIT, &CBin::OnAutoBestFit)
ON_COMMAND(IDC_BIN_FLOAT, &CBin::OnFloat)
ON_COMMAND_RANGE(IDC_BIN_FACTOR2, IDC_BIN_FACTOR5, &CBin::OnFactorChanged)
ON_COMMAND_RANGE(IDC_BIN_SIZE2, IDC_BIN_SIZE5, &CBin::OnSizeChanged)
END_MESSAGE_MAP()

CBin::CBin() : CLwBufRefPropPage(IDD_BIN_PAGE, lw::LumcoreModule()), m_refSource(this, 1)
{
    // Manual-reset, so the signal stays up until the worker resets it, and WaitBinned can test it
    // without taking it away from the worker.
    m_evWork = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    auto& profile = lw::TheAppProfile();
    for (int a = 2; a <= 5; ++a) {
        CString key;
        key.Format("Dim%d", a);
        m_aFactor[a] = static_cast<int>(profile.GetProfileInt("Bin", key, 2));
    }
    m_btnAutoBestFit.SetCheck(profile.GetProfileInt("View", "AutoBestFit", 1) ? 1 : 0);
    m_btnFloat.SetCheck(profile.GetProfileInt("View", "Float", 1) ? 1 : 0);
    m_refSource.Attach(IdsDocGetActiveDoc());
    try {
        if (PrepareDestination()) {
            // The limit is set before the thread starts, so the worker finds its whole walk ready
            // on its first pass.
            StartBinning();
            StartThread();
        }
    }
    LUMDOC_CATCH_BOX("Bin")
}

CBin::~CBin()
{
    // The worker reads the source and waits on m_evWork, so it must have ended before the source
    // is detached and the event closed.
    StopThread();
    m_refSource.Detach();
    ::CloseHandle(m_evWork);
}

void CBin::UpdateAxis(int a)
{
    CLumwiseDoc* src = Source();
    if (!src || a < 2 || a > 5)
        return;
    // An axis of size 0 counts as one sample. With 10 samples and factor 3 the output has 3 and
    // uses 9, the last sample being left out; a factor of 20 is cut to 10 and gives one output
    // sample.
    const int s = std::max(1, src->m_aSize[a]);
    m_aFactor[a] = std::clamp(m_aFactor[a], 1, s);
    m_aOutSize[a] = s / m_aFactor[a];
    m_aUsedSize[a] = m_aOutSize[a] * m_aFactor[a];
    m_editFactor[a].SetRange(1, s, 1, nullptr, TRUE);
    m_editFactor[a].SetValue(m_aFactor[a], TRUE);
    m_editSize[a].SetRange(1, s, 1, nullptr, TRUE);
    m_editSize[a].SetValue(m_aOutSize[a], TRUE);
}

int CBin::ResultType()
{
    CLumwiseDoc* src = Source();
    unsigned p = 1;
    for (int a = 2; a <= 5; ++a)
        p *= static_cast<unsigned>(m_aFactor[a]);
    if (m_btnFloat.GetCheck())
        return ptFloat;
    const int t = src->m_nDataType;
    if (t >= ptFloat)
        return t;
    // Value bits: 8, 7, 16, 15, 32, 31; a code without typed routines leaves the type as it is.
    const int bits = lw::IsPixelTypeIn(lw::PixelTypes::Integer, t)
                         ? lw::DispatchPixelType<lw::PixelTypes::Integer>(
                               t, []<class T>() { return std::numeric_limits<T>::digits; })
                         : INT_MAX;
    // The spare bits above the sample's m_aSize[0] bits tell how many samples a sum can hold. An
    // unsigned 16-bit type with m_aSize[0] 12 leaves 4, so 16 samples fit: factors 2, 2, 2, 2 keep
    // the type, while 3, 3, 2, 1 make 18 and turn the result to float. The INT_MAX of a code
    // without typed routines lands in the early return.
    const int64_t h = int64_t(bits) - src->m_aSize[0];
    if (h >= 64)
        return t;
    // Without spare bits the capacity is 0, which sends even a product of 1 to float. The upper
    // bound keeps the conversion to int in range.
    m_nCapacity = h < 0 ? 0
                        : static_cast<int>(std::ldexp(1.0, static_cast<int>(h)) > 2147483647.0
                                               ? 2147483647
                                               : std::ldexp(1.0, static_cast<int>(h)));
    if (p > static_cast<unsigned>(m_nCapacity)) {
        // Ticking the box shows the forced choice on the page, and later calls then return ptFloat
        // at the top.
        m_btnFloat.SetCheck(1);
        return ptFloat;
    }
    return t;
}

int CBin::PrepareDestination()
{
    CLumwiseDoc* src = Source();
    if (!src)
        return 0;
    // The factors must be clamped first, because ResultType multiplies them and the sizes below
    // come from them.
    for (int a = 2; a <= 5; ++a)
        UpdateAxis(a);
    const int type = ResultType();
    m_aOutSize[0] = src->m_aSize[0];
    m_aOutSize[1] = src->m_aSize[1];
    CLumwiseDoc* dst = Destination();
    if (dst && dst->m_nDataType != type) {
        // A document of another type is replaced, not converted. While m_bDetaching is set,
        // OnDestroyBuf returns at once, so giving up the old result is not taken for the loss of a
        // document.
        m_bDetaching = 1;
        Detach();
        m_bDetaching = 0;
        dst->OnCloseDocument();
        dst = nullptr;
    }
    int sizes[6];
    for (int a = 0; a < 6; ++a)
        sizes[a] = m_aOutSize[a];
    // A float result does not take over the source's m_aSize[0]; -1 goes in its place.
    if (type >= ptFloat)
        sizes[0] = -1;
    if (dst) {
        bool same = dst->m_nDims == src->m_nDims;
        for (int a = 1; a < 6; ++a)
            same = same && dst->m_aSize[a] == m_aOutSize[a];
        // The old samples may stay, since BinPlane clears each output plane before it adds to it.
        if (same)
            return 1;
        return dst->Resize(type, src->m_nDims, sizes, nullptr, 0, nullptr, 0);
    }
    const char* labels[6] = {};
    for (int a = 0; a < 6; ++a)
        labels[a] = src->m_strLabel[a];
    IColorSchemeCollection* schemes = nullptr;
    src->get_ColorSchemes(&schemes);
    dst = IdsDocCreateDocument(lw::FreeDocumentTitle("Binned %s %d", src->GetTitle()), type,
                               std::max(1, src->m_nDims), sizes, const_cast<char**>(labels), nullptr, 0,
                               sizes[1], 1, schemes);
    if (schemes)
        schemes->Release();
    if (!dst)
        return 0;
    copytags(src, 1, dst, 1);
    // The source's metadata (the file's history: gate widths, acquisition) goes with the result,
    // shared, not copied.
    IMetaData* metaData = nullptr;
    src->get_MetaData(&metaData);
    if (metaData) {
        dst->put_MetaData(metaData);
        metaData->Release();
    }
    for (int a = 2; a <= 5; ++a) {
        dst->m_dOrigin[a] = src->m_dOrigin[a];
        // m_dScale spans the whole axis, so it shrinks to the samples in use: 10 samples over 5.0
        // with factor 3 use 9 and span 4.5.
        dst->m_dScale[a] = src->m_aSize[a] > 0 ? src->m_dScale[a] / src->m_aSize[a] * m_aUsedSize[a] : 0.0;
        dst->m_strUnit[a] = src->m_strUnit[a];
    }
    Attach(dst);
    // Called after Attach, because OnLabelsChanged reaches the new result through Destination().
    OnMessage(&m_bufRef, kLayoutChanged, 0, 0);
    lw::TakeOverViewLook(src, dst);
    return 1;
}

// --- Worker ---

void CBin::StartBinning()
{
    CLumwiseDoc* src = Source();
    if (!src)
        return;
    std::lock_guard<std::mutex> lock(m_planeLock);
    // The limit is exclusive: z 0 of the volume after the last one lies just behind the final
    // plane.
    std::fill(std::begin(m_posNext), std::end(m_posNext), 0);
    std::fill(std::begin(m_posLimit), std::end(m_posLimit), 0);
    // Every plane of every volume is complete.
    m_posLimit[5] = std::max(1, src->m_aSize[5]);
    ::SetEvent(m_evWork);
}

bool CBin::NextPlane(int& oz, int& ot)
{
    const int f4 = std::max(1, m_aFactor[4]), f5 = std::max(1, m_aFactor[5]);
    // m_posNext counts source planes, so dividing by the factors gives the output plane. Past the
    // last z bin the walk goes on with the next t bin. When this returns false, m_posNext has not
    // moved, and a later, higher limit resumes at the same bin.
    oz = m_posNext[4] / f4;
    ot = m_posNext[5] / f5;
    if (oz >= std::max(1, m_aOutSize[4])) {
        oz = 0;
        ++ot;
    }
    if (ot >= std::max(1, m_aOutSize[5]))
        return false;
    // The bin's last source plane, in filling order (z within t), must lie before the limit.
    const int lastZ = oz * f4 + f4 - 1, lastT = ot * f5 + f5 - 1;
    // With factors 2 in z and 3 in t, output plane (1, 0) ends at source plane z 3, t 2. A limit
    // of z 4, t 2 admits it; z 3, t 2 does not.
    if (lastT > m_posLimit[5] || (lastT == m_posLimit[5] && lastZ >= m_posLimit[4]))
        return false;
    m_posNext[4] = (oz + 1) * f4;
    m_posNext[5] = ot * f5;
    return true;
}

void CBin::StartThread()
{
    if (m_thread.joinable())
        return;
    // Cleared before the thread exists, or the new worker would see the last stop request and
    // leave at once.
    m_bStop = 0;
    m_thread = std::thread([this] { ThreadProc(); });
}

void CBin::StopThread()
{
    if (!m_thread.joinable())
        return;
    // The flag is raised before the event, so a worker woken from its wait finds it.
    m_bStop = 1;
    ::SetEvent(m_evWork);
    // The worker never waits for this thread.
    m_thread.join();
}

void CBin::ThreadProc()
{
    while (!m_bStop) {
        ::WaitForSingleObject(m_evWork, INFINITE);
        // Busy is raised before the event is reset, so WaitBinned cannot find both down while work
        // is pending. The reset comes before the walk: a limit moved during the walk signals again
        // and brings another pass.
        m_bBusy = true;
        ::ResetEvent(m_evWork);
        bool binned = false;
        while (!m_bStop) {
            int oz, ot;
            {
                // The lock covers only the choice of the plane, so OnInvalidateView need not wait
                // while a plane is summed.
                std::lock_guard<std::mutex> lock(m_planeLock);
                if (!NextPlane(oz, ot))
                    break;
            }
            BinPlane(oz, ot);
            binned = true;
        }
        if (binned && m_btnAutoBestFit.GetCheck())
            if (CLumwiseDoc* dst = Destination())
                dst->SendAllViews(lw::viewwnd::kBestColorFit, 0, 0);
        m_bBusy = false;
    }
}

void CBin::BinPlane(int oz, int ot)
{
    CLumwiseDoc* src = Source();
    CLumwiseDoc* dst = Destination();
    if (!src || !dst || !src->m_pDataHolder || !dst->m_pDataHolder)
        return;
    lw::CBufferHold hold({src, dst});
    int64_t first[7] = {0, 0, 0, 0, oz, ot, 0};
    int64_t one[7] = {0, -1, -1, -1, 1, 1, 1};
    for (int a = 1; a <= 3; ++a)
        one[a] = dst->m_aSize[a];
    lw::CDocBlock target(dst->m_pDataHolder, first, one, true);
    if (target.Data() && oz < dst->m_aSize[4] && ot < std::max(1, dst->m_aSize[5])) {
        lw::SampleBlock to = lw::SampleBlock::FromLayout(target.Request());
        to.data = target.Data();
        // BinAddPlane adds to what the plane holds, so every sample is zeroed first. Samples are
        // cleared one by one because l.step may be wider than a sample.
        lw::WalkLines(to, 2, [&](const lw::SampleLine& l) {
            for (int64_t x = 0; x < l.count; ++x)
                std::memset(l.data + x * l.step, 0, static_cast<size_t>(to.step[0]));
        });
        const int srcType = src->m_nDataType, dstType = dst->m_nDataType;
        // Factors 2 in z and 3 in t add six source planes: output plane (1, 0) takes z 2 and 3 of
        // t 0, 1 and 2. The output size is rounded down, so these indices stay inside the source.
        for (int m = 0; m < m_aFactor[5]; ++m)
            for (int q = 0; q < m_aFactor[4]; ++q) {
                lw::StoreRange range;
                range.first[4] = int64_t(oz) * m_aFactor[4] + q;
                range.count[4] = 1;
                range.first[5] = int64_t(ot) * m_aFactor[5] + m;
                range.count[5] = 1;
                lw::WalkStoreBlocks(src->m_pDataHolder, range, LW_ACCESS_READ, 3,
                                    [&](const lw::SampleBlock& b) {
                                        lw::BinAddPlane(to, dstType, b, srcType, m_aFactor[2], m_aFactor[3]);
                                    });
            }
    }
    // Released before the notices, so that the handlers they start do not run under this hold.
    hold.Release();
    // The notice names the plane just made: the views update plane by plane.
    dst->SetLivePosition(oz, ot);
    dst->DataChanged(0, dst->m_aSize[3]);
}

BOOL CBin::WaitBinned(DWORD milliseconds)
{
    const DWORD start = ::GetTickCount();
    // The event is tested before the busy flag, matching the order in which ThreadProc raises the
    // flag and resets the event. Without a worker nothing would ever clear the event, so the wait
    // ends with TRUE.
    while (::WaitForSingleObject(m_evWork, 0) == WAIT_OBJECT_0 || m_bBusy) {
        if (!m_thread.joinable())
            return TRUE;
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // it gives 32.
        if (::GetTickCount() - start > milliseconds)
            return FALSE;
        ::Sleep(5);
    }
    return TRUE;
}

// --- Handlers ---

void CBin::Rebuild()
{
    const bool ran = m_thread.joinable();
    // PrepareDestination may close or resize the document that BinPlane writes to, so the worker
    // must be gone first. It starts again only if it ran before and the result is ready.
    StopThread();
    if (PrepareDestination() && ran) {
        StartBinning();
        StartThread();
    }
}

void CBin::OnFactorChanged(UINT id)
{
    // The resource ids must stay consecutive and in step with this offset: 1463 is axis 3.
    const int a = static_cast<int>(id) - 1460;
    if (a < 2 || a > 5)
        return;
    m_aFactor[a] = static_cast<int>(std::trunc(m_editFactor[a].GetValue()));
    Rebuild();
    CString key;
    key.Format("Dim%d", a);
    // Written after Rebuild, so that the stored factor is the one UpdateAxis clamped to the
    // source.
    lw::TheAppProfile().WriteProfileInt("Bin", key, m_aFactor[a]);
    if (m_hWnd)
        UpdateData(FALSE);
}

void CBin::OnSizeChanged(UINT id)
{
    const int a = static_cast<int>(id) - 1042;
    CLumwiseDoc* src = Source();
    if (a < 2 || a > 5 || !src)
        return;
    const int v = std::max(1, static_cast<int>(std::trunc(m_editSize[a].GetValue())));
    const int s = std::max(1, src->m_aSize[a]);
    const int f = m_aFactor[a];
    // A requested size becomes a whole factor, moved by at least one step in the wanted direction.
    // With 10 samples and factor 2 (size 5), asking for 4 gives 10 / 4 = 2, which would change
    // nothing, so the factor becomes 3 and the size 3. Asking for 6 gives factor 1 and size 10.
    int n = s / v;
    if (v > m_aOutSize[a] && n >= f)
        n = f - 1;
    if (v < m_aOutSize[a] && n <= f)
        n = f + 1;
    n = std::clamp(n, 1, s);
    m_editFactor[a].SetValue(n, TRUE);
    OnFactorChanged(static_cast<UINT>(a + 1460));
}

void CBin::OnAutoBestFit()
{
    lw::TheAppProfile().WriteProfileInt("View", "AutoBestFit", m_btnAutoBestFit.GetCheck() ? 1 : 0);
    if (m_btnAutoBestFit.GetCheck())
        if (CLumwiseDoc* dst = Destination())
            dst->SendAllViews(lw::viewwnd::kBestColorFit, 0, 0);
}

void CBin::OnFloat()
{
    // Stored before Rebuild, because ResultType may tick the box again when the sums do not fit
    // the integer type.
    lw::TheAppProfile().WriteProfileInt("View", "Float", m_btnFloat.GetCheck() ? 1 : 0);
    Rebuild();
}

void CBin::DoDataExchange(CDataExchange* pDX)
{
    CLwBufRefPropPage::DoDataExchange(pDX);
    for (int a = 2; a <= 5; ++a) {
        DDX_LogScrollEdit(pDX, IDC_BIN_FACTOR2 + a - 2, m_editFactor[a]);
        DDX_LogScrollEdit(pDX, IDC_BIN_SIZE2 + a - 2, m_editSize[a]);
    }
    DDX_Control(pDX, IDC_PAGE_AUTOBESTFIT, m_btnAutoBestFit);
    DDX_Control(pDX, IDC_BIN_FLOAT, m_btnFloat);
    if (pDX->m_bSaveAndValidate)
        return;
    OnLabelsChanged(nullptr, nullptr);
    if (CLumwiseDoc* src = Source())
        SetDlgItemText(IDC_PAGE_INPUT, src->GetTitle());
    if (CLumwiseDoc* dst = Destination())
        SetDlgItemText(IDC_PAGE_OUTPUT, dst->GetTitle());
    unsigned p = 1;
    for (int a = 2; a <= 5; ++a)
        p *= static_cast<unsigned>(m_aFactor[a]);
    // The box can be changed only while the integer type holds the sum: a capacity of 16 with
    // factors making 18 disables it.
    if (CWnd* box = GetDlgItem(IDC_BIN_FLOAT))
        box->EnableWindow(static_cast<unsigned>(m_nCapacity) >= p);
}

// --- Documents ---

UINT CBin::OnMessage(void* item, UINT code, UINT_PTR, LONG_PTR)
{
    if (item == &m_bufRef && code == kLayoutChanged)
        OnLabelsChanged(item, Destination());
    return 1;
}

void CBin::OnLabelsChanged(void*, CLumwiseDoc*)
{
    CLumwiseDoc* src = Source();
    CLumwiseDoc* dst = Destination();
    try {
        if (src && dst) {
            // The result is notified only after a real change. Should that notice lead back here,
            // the second pass finds everything equal and stops.
            bool changed = false;
            if (dst->m_strLabel[1] != src->m_strLabel[1]) {
                dst->m_strLabel[1] = src->m_strLabel[1];
                changed = true;
            }
            for (int a = 2; a < std::min(6, dst->m_nDims); ++a) {
                // The same expression as in PrepareDestination, so an unchanged axis gives exactly
                // the same double and the != below is reliable.
                const double v = src->m_aSize[a] ? src->m_dScale[a] / src->m_aSize[a] * m_aUsedSize[a] : 0.0;
                if (v != dst->m_dScale[a] || dst->m_dOrigin[a] != src->m_dOrigin[a] ||
                    dst->m_strUnit[a] != src->m_strUnit[a]) {
                    dst->m_dScale[a] = v;
                    dst->m_dOrigin[a] = src->m_dOrigin[a];
                    dst->m_strUnit[a] = src->m_strUnit[a];
                    changed = true;
                }
            }
            if (changed)
                dst->OnLabelsChanged();
        }
        if (m_hWnd && src)
            for (int a = 2; a <= 5; ++a)
                SetDlgItemText(IDC_BIN_LABEL2 + a - 2, a < src->m_nDims ? src->m_strLabel[a] : CString());
    }
    LUMDOC_CATCH_BOX("Bin")
}

void CBin::OnResizeBuf(void* item, CLumwiseDoc*)
{
    // Only the source counts: PrepareDestination resizes the result itself, and reacting to that
    // would start a rebuild within a rebuild.
    if (item != &m_refSource)
        return;
    try {
        Rebuild();
    }
    LUMDOC_CATCH_BOX("Bin")
}

void CBin::OnInvalidateView(void* item, CLumwiseDoc* doc, CIndexRange& range)
{
    // A change that stops short of the end of axis 3 leaves its planes unfinished and is passed
    // over; the limit moves with the notice that reaches the end.
    if (item != &m_refSource || !doc || !m_thread.joinable() || m_bStop || range.m_end[3] != doc->m_aSize[3])
        return;
    {
        std::lock_guard<std::mutex> lock(m_planeLock);
        // The limit: every plane before (z, t) in filling order is complete. A change within
        // one volume names it on both ends of axis 5.
        const int planes = std::max(1, doc->m_aSize[4]);
        // With 10 planes per volume, a change in volume 2 up to z 4 sets the limit to z 4, t 2;
        // one up to z 10 completes the volume and sets z 0, t 3.
        int endT = range.m_end[5] > range.m_begin[5] ? range.m_end[5] - 1 : range.m_begin[5];
        int endZ = range.m_end[4];
        if (endZ >= planes) {
            endZ = 0;
            ++endT;
        }
        m_posLimit[4] = endZ;
        m_posLimit[5] = endT;
        // The walk goes back to the first bin that the change touched: a source filled again
        // from its start is binned again.
        const int f4 = std::max(1, m_aFactor[4]), f5 = std::max(1, m_aFactor[5]);
        // Rounded down to the start of a bin: with factor 4 in z and 1 in t, a change from z 6, t
        // 3 goes back to z 4, t 3. With factor 2 in t it goes back to z 0, t 2. The position is
        // only ever moved back here, so bins still waiting are not skipped.
        const int bt = range.m_begin[5] / f5 * f5;
        const int bz = f5 > 1 ? 0 : range.m_begin[4] / f4 * f4;
        if (bt < m_posNext[5] || (bt == m_posNext[5] && bz < m_posNext[4])) {
            m_posNext[4] = bz;
            m_posNext[5] = bt;
        }
    }
    ::SetEvent(m_evWork);
}

void CBin::OnActivateView(void* item, CLumwiseDoc* doc, int activate, int first)
{
    if (activate && !first && item == &m_refSource) {
        if (auto f = lw::CheckedHook(lw::GetLumcoreViewHooks().addPage, "LumcoreViewHooks::addPage"))
            f(this);
    }
    CLwBufRefPropPage::OnActivateView(item, doc, activate, first);
}

void CBin::OnDestroyBuf(void* item, CLumwiseDoc* doc)
{
    if (m_bDetaching)
        return;
    // The worker uses both documents, so it stops whichever of them goes. The loss of the source
    // is passed to the base class as the loss of the result, since the page cannot go on without
    // its input.
    StopThread();
    if (item == &m_refSource)
        CLwBufRefPropPage::OnDestroyBuf(&m_bufRef, Destination());
    else
        CLwBufRefPropPage::OnDestroyBuf(item, doc);
}

void OpenBinning()
{
    if (IdsDocGetActiveDoc())
        new CBin;
}

namespace
{

// Initialising this constant registers the command when the library loads; the page itself is made
// only when the command runs.
const bool g_toolInstalled = lw::AddDataToolCommand(
    lw::cmd::kBin, [](CCmdTarget*, UINT) { OpenBinning(); }, "Lumcore/src/pointops/Bin.cpp");

} // namespace
