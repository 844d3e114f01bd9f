#pragma once
// The filter base: a filter computes one plane of its host's destination document from the same
// plane of the source, through one typed routine per pair of destination and source pixel types
// taken from its family's TypeDispatchTable.
//
// THREAD-SAFETY: Execute, Run, BuildKernel and the typed routines run on the host's worker thread.
// The settings they read (the host's sizes and flags, the filters' options) are atomics that the
// GUI thread may change at any time; a change restarts the host's pass, so the next pass sees it.

#include "CIndex.h"
#include "LumcoreExport.h"
#include "PixelTypes.h"
#include "mfc/CArray.h"
#include "mfc/CException.h"
#include "mfc/CObject.h"
#include "mfc/CString.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <utility>

class CLumwiseDoc;
class CFilter;
class CWnd;
namespace lw::filters
{
class COutput;
}

// What a filter and its typed routines read of the page that hosts them. The filter page
// implements it (through CFilterWorker, which owns the plane loop).
class LUMCORE_API CFilterHost
{
  public:
    virtual ~CFilterHost();
    virtual CLumwiseDoc* GetSource() = 0;
    virtual CLumwiseDoc* GetDestination() = 0;
    // The kernel width and height settings (SizeX, SizeY), odd values 1 to 101.
    virtual double GetSizeX() = 0;
    virtual double GetSizeY() = 0;
    // Sets the width setting, shown again (forced); any thread.
    virtual void SetSizeX(double value) = 0;
    // "UpdateDuringEnable": single-plane destinations are shown line by line.
    virtual BOOL IsUpdateDuringEnable() = 0;
    // The worker is asked to stop (checked between planes only).
    virtual BOOL IsStopRequested() = 0;
    // The plane being filtered: axis 4 z, axis 5 t.
    virtual CIndex GetPlanePos() = 0;
    // Posts the progress bar's position (0 to 100) when the page's window exists; never waits.
    virtual void PostProgress(int position) = 0;
    // Asks the worker for a new full pass; the plane in progress is finished first (GUI thread).
    virtual void Restart() = 0;

    // How the thread running a plane holds the destination's buffer lock: CFilter::Execute holds
    // it shared (exclusively when both documents share one buffer), a direct caller not at all.
    enum class Hold { none, shared, exclusive };
    // Both set for the plane being run and only on its thread: the hold, and the output the typed
    // routine writes (lw::filters::WithPlanes), which stores into the destination through the hold.
    Hold m_destinationHold = Hold::none;
    lw::filters::COutput* m_pOutput = nullptr;
};

// One kernel entry: the weight of a sample and its byte offset from the window's top-left sample
// in the source layout.
struct CKernelPoint {
    double weight = 1.0;
    int32_t offset = 0;
};

// A table of 100 routines of one family, indexed by 10 x destination code + source code, built
// through lw::DispatchPixelTypePair. Entries whose code is 0 or 1 hold a routine that does
// nothing; a code outside 0..9 has no entry and throws lw::CPixelTypeException.
template <class Sig> struct TypeDispatchTable;
template <class... A> struct TypeDispatchTable<void(A...)> {
    using Routine = void (*)(A...);
    std::array<Routine, 100> entries;

    static void NoOp(A...) {}
    Routine Find(int dst, int src) const { return lw::PixelTypeTableAt(entries, dst, src); }
    void operator()(int dst, int src, A... args) const { Find(dst, src)(std::forward<A>(args)...); }
};

namespace lw::filters
{

// Makes the table of a family whose member for element types D and S is K<D, S>::Run.
template <template <class, class> class K, class... A> constexpr TypeDispatchTable<void(A...)> MakeTable()
{
    return {MakePixelTypePairTable<void (*)(A...)>(&TypeDispatchTable<void(A...)>::NoOp,
                                                   []<class D, class S>() { return &K<D, S>::Run; })};
}

} // namespace lw::filters

// A filter run that cannot go on (the destination cannot take the source's sizes).
class LUMCORE_API CFilterException : public CException
{
    DECLARE_DYNAMIC(CFilterException)
  public:
    explicit CFilterException(const CString& message);
    ~CFilterException() override;
    BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) override;

    CString m_strMessage;
};

// The abstract base of every image filter.
class LUMCORE_API CFilter : public CObject
{
    DECLARE_DYNAMIC(CFilter)
  public:
    explicit CFilter(CFilterHost* page = nullptr);
    ~CFilter() override;

    // Builds the kernel for the requested extent (axes 2 and 3: width and height); a builder may
    // change them in place.
    virtual void BuildKernel(CIndex& region) = 0;
    // Runs one plane: locks both buffers shared, gives the destination the source's significant
    // sizes and calls Run, unless the host asks to stop. The routines compute into an output of
    // their own and store it under the destination's exclusive lock (lw::filters::COutput).
    virtual void Execute();
    // Computes the host's current plane; the base's run is the generic convolution.
    virtual void Run();
    // An option of the pane changed: the kernel is rebuilt and the host's pass restarted.
    void OnOptionChanged();
    // The filter's parameter pane, a child of the page laid over its placeholder control (GUI
    // thread); FALSE when it cannot be made. The pane goes with the filter.
    virtual BOOL CreatePane(UINT placeholderId, CWnd* page);
    void DestroyPane();

    // The requested kernel extent: all 1, axes 2 and 3 the host's sizes truncated and limited to
    // the source's x and y sizes.
    CIndex RequestedRegion();
    // Rebuilds the kernel when an option changed or the requested extent is not the built one.
    void UpdateKernel();

    CFilterHost* m_pPage;
    CArray<CKernelPoint, const CKernelPoint&> m_aKernel;
    int32_t m_nCenterOffset = 0;
    CIndex m_region;
    double m_dDivisor = 1.0;
    std::atomic<BOOL> m_bDirty{TRUE};
    CWnd* m_pPane = nullptr;
};

// The generic convolution's table (FilterKernelT, argument: the filter with its kernel and host).
LUMCORE_API const TypeDispatchTable<void(CFilter*)>& FilterKernelTable();
// The circular low-pass's table: the kernel's mean, integer samples through row runs.
LUMCORE_API const TypeDispatchTable<void(CFilter*)>& CircularMeanTable();
