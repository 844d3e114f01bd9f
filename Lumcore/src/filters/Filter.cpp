#include "Filter.h"

#include "FilterKernels.h"
#include "LumwiseDoc.h"
#include "win32/hooks.h"

#include <optional>

IMPLEMENT_DYNAMIC(CFilter, CObject)

CFilterHost::~CFilterHost() = default;

CFilter::CFilter(CFilterHost* page) : m_pPage(page)
{
    m_region.Clear(0);
}

CFilter::~CFilter()
{
    DestroyPane();
}

CIndex CFilter::RequestedRegion()
{
    CIndex region(1);
    CLumwiseDoc* src = m_pPage->GetSource();
    // Truncated toward zero; a setting below 1 asks for one sample.
    auto size = [](double setting, int limit) {
        const double t = std::trunc(setting);
        int v = t >= 1.0 ? (t < 2147483647.0 ? static_cast<int>(t) : 2147483647) : 1;
        return std::max(1, std::min(v, limit));
    };
    region[2] = size(m_pPage->GetSizeX(), src->m_aSize[2]);
    region[3] = size(m_pPage->GetSizeY(), src->m_aSize[3]);
    return region;
}

void CFilter::OnOptionChanged()
{
    m_bDirty = TRUE;
    if (!m_pPage) {
        lw::ReportMissingHook("CFilter::m_pPage");
        return;
    }
    m_pPage->Restart();
}

namespace
{

bool SizesAgree(const CLumwiseDoc* src, const CLumwiseDoc* dst)
{
    for (int a = 1; a <= 5; ++a)
        if (src->m_aSigSize[a] != dst->m_aSize[a])
            return false;
    return true;
}

} // namespace

void CFilter::Execute()
{
    if (!m_pPage)
        return;
    CLumwiseDoc* src = m_pPage->GetSource();
    CLumwiseDoc* dst = m_pPage->GetDestination();
    if (!src || !dst)
        return;
    // The source is read under its shared lock, the destination's geometry too; the routine's
    // output is stored under the destination's exclusive lock (COutput). Documents sharing one
    // buffer are held exclusively: a shared hold of the same lock could never be raised.
    struct Holds {
        CFilterHost* host;
        CLumwiseDoc* src;
        CLumwiseDoc* dst;
        std::optional<lw::CBufferHold> hold;
        void Lock()
        {
            // A resize may have ended a shared buffer.
            const bool oneBuffer = src->GetRootDoc() == dst->GetRootDoc();
            if (oneBuffer)
                hold.emplace(dst, lw::CBufferHold::kExclusive);
            else
                hold.emplace(std::initializer_list<CLumwiseDoc*>{src, dst});
            host->m_destinationHold = oneBuffer ? CFilterHost::Hold::exclusive : CFilterHost::Hold::shared;
        }
        void Release()
        {
            host->m_destinationHold = CFilterHost::Hold::none;
            hold.reset();
        }
        ~Holds() { Release(); }
    } holds{m_pPage, src, dst};
    holds.Lock();
    if (m_pPage->IsStopRequested())
        return;
    if (!SizesAgree(src, dst)) {
        int sizes[6] = {-1,
                        src->m_aSigSize[1],
                        src->m_aSigSize[2],
                        src->m_aSigSize[3],
                        src->m_aSigSize[4],
                        src->m_aSigSize[5]};
        holds.Release();
        // The destination's sizes follow the source's; a resize that cannot make them equal ends
        // the run instead of being tried again and again.
        const BOOL resized = dst->Resize(-1, -1, sizes, nullptr, 0, nullptr, 0);
        holds.Lock();
        if (m_pPage->IsStopRequested())
            return;
        if (!resized || !SizesAgree(src, dst)) {
            CString text;
            text.Format("The filtered image %s cannot be given the sizes of %s.",
                        static_cast<LPCTSTR>(dst->GetTitle()), static_cast<LPCTSTR>(src->GetTitle()));
            throw new CFilterException(text);
        }
    }
    Run();
}

void CFilter::UpdateKernel()
{
    CIndex region = RequestedRegion();
    if (m_bDirty || !(region == m_region)) {
        BuildKernel(region);
        m_bDirty = FALSE;
    }
}

void CFilter::Run()
{
    CLumwiseDoc* src = m_pPage->GetSource();
    CLumwiseDoc* dst = m_pPage->GetDestination();
    UpdateKernel();
    FilterKernelTable()(dst->m_nDataType, src->m_nDataType, this);
}

IMPLEMENT_DYNAMIC(CFilterException, CException)

CFilterException::CFilterException(const CString& message) : m_strMessage(message)
{
}

CFilterException::~CFilterException() = default;

BOOL CFilterException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext)
{
    if (pnHelpContext)
        *pnHelpContext = 0;
    return CopyMessage(m_strMessage, lpszError, nMaxError);
}
