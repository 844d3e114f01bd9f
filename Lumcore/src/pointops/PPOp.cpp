// The point operations, their registry and the menu router.

#include "PPOp.h"

#include "LifeTime.h"
#include "RatioPage.h"

#include "AcqCtrl.h"
#include "LumwiseDoc.h"
#include "PpKernels.h"
#include "PpOpCompilation.h"
#include "PpQuality.h"
#include "ViewCommands.h"

#include "mfc/CCmdTarget.h"
#include "mfc/CWnd.h"
#include "win32/debug.h"
#include "win32/hooks.h"

#include <algorithm>
#include <cstring>

// Holds the point operations in one list and leads both menu commands and calls by name to them. A
// menu command finds its operation by id, which makes a page through the hooks, binds documents to
// the page's run and shows it; CreatePpOp builds a run without a page. Either kind of run hands
// its current line to the operation's go, which picks kernels by pixel type and passes the line
// through load, work and store steps. RegisterPpOps has to fill the list before a lookup can
// succeed, and DeletePpOps empties it again.
COperationList g_OperationList;

namespace
{

lw::PpOpHooks g_hooks;

CLumwiseDoc* ActiveDoc()
{
    // Without this hook there is no active document, so the menu entries that depend on one are
    // disabled.
    if (auto f = lw::CheckedHook(g_hooks.activeDoc, "PpOpHooks::activeDoc"))
        return f();
    return nullptr;
}

CWnd* MakePage(CPpOp* op)
{
    if (auto f = lw::CheckedHook(g_hooks.createPage, "PpOpHooks::createPage"))
        return f(op);
    return nullptr;
}

void ShowPage(CPpOp* op, CWnd* page, int start)
{
    if (auto f = lw::CheckedHook(g_hooks.showPage, "PpOpHooks::showPage"))
        f(op, page, start);
}

// The page's run: pages derive from the engine.
CPpOpCompilation* PageRun(CWnd* page)
{
    return page ? dynamic_cast<CPpOpCompilation*>(page) : nullptr;
}

// Binds source 1 of the page's run to the active document.
CWnd* PageOnActiveDoc(CPpOp* op)
{
    CWnd* page = MakePage(op);
    // A page that is not itself a run is still returned, just without a source.
    if (CPpOpCompilation* pc = PageRun(page)) {
        if (CLumwiseDoc* doc = ActiveDoc())
            pc->m_src1.Attach(doc);
    }
    return page;
}

// Operand 2 of a running result is the destination's line. The link m_src2 is bound to the
// destination by Prepare on the thread that starts the run: links are attached and read there,
// never on the worker.
void BindResult(CPpOpCompilation* pc)
{
    pc->m_nType2 = pc->m_nDstType;
    // The held result is read from m_pLineDstIn when the run supplies one, otherwise in place from
    // the line that is about to be overwritten.
    pc->m_pLine2 = pc->m_pLineDstIn ? pc->m_pLineDstIn : pc->m_pLineDst;
    pc->m_nStepC2 = pc->m_nStepCDst;
    pc->m_nStepX2 = pc->m_nStepXDst;
}

} // namespace

namespace lw
{

// Hands back the previous hooks so that a caller can put them back later.
PpOpHooks SetPpOpHooks(const PpOpHooks& hooks)
{
    PpOpHooks old = g_hooks;
    g_hooks = hooks;
    return old;
}

// The reference is to the live hooks, so a later SetPpOpHooks shows through it.
const PpOpHooks& GetPpOpHooks()
{
    return g_hooks;
}

} // namespace lw

// --- Operand types and operations ---

COperantType::COperantType(void* value, int min, int max)
{
    // SetType clears m_pValue, so the value has to be stored after this call.
    SetType(16, min, max);
    m_pValue = value;
}

// Stores the mask and brings the limits into order: a maximum above 5 becomes 6, a minimum below 2
// becomes 2, and a minimum above the maximum drops to it. So 1 and 6 give 2 to 6, while 3 and 1
// give 1 to 1, because the last step may go below 2.
void COperantType::SetType(int mask, int min, int max)
{
    m_nTypeMask = mask;
    m_pValue = nullptr;
    m_nMin = min;
    m_nMax = max;
    if (m_nMax > 5)
        m_nMax = 6;
    if (m_nMin < 2)
        m_nMin = 2;
    if (m_nMin > m_nMax)
        m_nMin = m_nMax;
}

IMPLEMENT_DYNAMIC(COperation, CObject)

COperation::COperation() : m_nCmdID(0)
{
}

COperation::~COperation() = default;

// Fills in the command, the names and the operand types; all sources share one mask and there is
// one destination. A derived constructor may call it again to replace what its base described, as
// CPpAverage does.
void COperation::Describe(UINT cmd, const char* name, const char* symbol, int sources, int srcMask,
                          int dstMask)
{
    m_nCmdID = cmd;
    m_strName = name;
    m_strSymbol = symbol;
    m_aSrcTypes.SetSize(sources);
    for (int i = 0; i < sources; ++i)
        m_aSrcTypes[i].SetType(srcMask, 1, 6);
    m_aDstTypes.SetSize(1);
    m_aDstTypes[0].SetType(dstMask, 1, 6);
}

IMPLEMENT_DYNAMIC(CPpOp, COperation)

CPpOp::CPpOp() = default;

CPpOp::~CPpOp() = default;

CWnd* CPpOp::CreatePropPage()
{
    return MakePage(this);
}

void CPpOp::OnMenuCommand(CCmdUI* pCmdUI)
{
    // With a CCmdUI the call only updates the menu entry's state; with null it carries out the
    // command. The overrides below keep the same split.
    if (pCmdUI) {
        pCmdUI->Enable(ActiveDoc() != nullptr);
        return;
    }
    CWnd* page = CreatePropPage();
    if (!page)
        return;
    if (CPpOpCompilation* pc = PageRun(page)) {
        CLumwiseDoc* active = ActiveDoc();
        if (active) {
            pc->m_src1.Attach(active);
            // The second document is asked for only when the operation takes two sources; if none
            // is offered, the page opens with source 2 unbound.
            if (m_aSrcTypes.GetSize() > 1) {
                if (auto f = lw::CheckedHook(g_hooks.otherDoc, "PpOpHooks::otherDoc")) {
                    if (CLumwiseDoc* other = f(active))
                        pc->m_src2.Attach(other);
                }
            }
        }
    }
    ShowPage(this, page, 0);
}

void CPpOp::NextLineOverflow(CPpOpCompilation*)
{
}

void CPpOp::Prepare(CPpOpCompilation*)
{
}

void CPpOp::load(CPpOpCompilation* pc)
{
    // The load table is indexed by work type first and source type second.
    PpKernelAt(LoadFuncTable, pc->m_nWorkType, pc->m_nType1)(pc);
}

void CPpOp::unload(CPpOpCompilation* pc)
{
    // Here the destination type comes first and the work type second, so the target of the
    // conversion leads in both tables.
    PpKernelAt(UnLoadFuncTable, pc->m_nDstType, pc->m_nWorkType)(pc);
}

namespace
{

// Working elements of one piece of a line: the passes over a piece (load, operation, distance,
// store) find its working elements and operands still in the first-level cache.
constexpr int kPieceElements = 1024;

// Runs passes over the line piece by piece, each piece looking to the kernels like a line of its
// own (the working line starts at the piece's first element). Every element depends only on the
// operands' elements at its place, so the pieces give the whole line's values.
template <class F> void ForEachPiece(CPpOpCompilation* pc, F&& passes)
{
    const int nx = pc->m_nX;
    // The piece is rounded down to a multiple of 8 pixels, but is at least 8. With 3 channels,
    // 1024 / 3 = 341 becomes 336, so a line of 1000 pixels runs as 336, 336 and 328; with 200
    // channels, 5 would round to 0 and becomes 8.
    const int piece = std::max(8, (kPieceElements / std::max(1, pc->m_nChannels)) & ~7);
    if (nx <= piece) {
        passes();
        return;
    }
    // Keeps the line's length and pointers and puts them back on leaving the scope, also when a
    // pass throws, so the caller finds the run describing the whole line again.
    struct Line {
        CPpOpCompilation* pc;
        int nx;
        BYTE *line1, *line2, *dst, *dstIn;
        ~Line()
        {
            pc->m_nX = nx;
            pc->m_pLine1 = line1;
            pc->m_pLine2 = line2;
            pc->m_pLineDst = dst;
            pc->m_pLineDstIn = dstIn;
        }
    } line{pc, nx, pc->m_pLine1, pc->m_pLine2, pc->m_pLineDst, pc->m_pLineDstIn};
    // Offsets are taken from the saved line starts, not from the previous piece, and an absent
    // operand stays null instead of becoming a small bogus address.
    auto at = [](BYTE* first, int64_t step, int x) { return first ? first + step * x : nullptr; };
    for (int x = 0; x < nx; x += piece) {
        pc->m_nX = std::min(piece, nx - x);
        pc->m_pLine1 = at(line.line1, pc->m_nStepX1, x);
        pc->m_pLine2 = at(line.line2, pc->m_nStepX2, x);
        pc->m_pLineDst = at(line.dst, pc->m_nStepXDst, x);
        pc->m_pLineDstIn = at(line.dstIn, pc->m_nStepXDst, x);
        passes();
    }
}

// Loads source 1, runs the table's kernel for the work type (and source 2's type) and stores the
// work values in the destination.
void LoadRunStore(CPpOp& op, CPpOpCompilation* pc, const PpKernelTable& table)
{
    // The types are the same along the whole line, so the kernel is looked up once and not for
    // each piece.
    const PpKernel run = PpKernelAt(table, pc->m_nWorkType, pc->m_nType2);
    ForEachPiece(pc, [&] {
        op.load(pc);
        run(pc);
        op.unload(pc);
    });
}

void LoadRunStore(CPpOp& op, CPpOpCompilation* pc, const std::array<PpKernel, 10>& table)
{
    const PpKernel run = PpKernelAt(table, pc->m_nWorkType);
    ForEachPiece(pc, [&] {
        op.load(pc);
        run(pc);
        op.unload(pc);
    });
}

// A running result: the step combines source 1 with the held result, distance measures the change
// and store writes the work values to the destination.
void RunningStep(CPpOp& op, CPpOpCompilation* pc, const PpKernelTable& step, const PpKernelTable& distance,
                 const PpKernelTable& store)
{
    const int w = pc->m_nWorkType;
    const int d = pc->m_nDstType;
    const PpKernel run = PpKernelAt(step, w, pc->m_nType2);
    const PpKernel measure = PpKernelAt(distance, w, d);
    const PpKernel write = PpKernelAt(store, d, w);
    // The distance has to be measured before the store: when operand 2 is the destination line
    // itself, the store overwrites the old result that the new one is compared with.
    ForEachPiece(pc, [&] {
        op.load(pc);
        run(pc);
        measure(pc);
        write(pc);
    });
}

} // namespace

// --- Arithmetic ---

CPpCopy::CPpCopy(UINT cmd)
{
    Describe(cmd, "copy", "=", 1, 510, 510);
}

void CPpCopy::go(CPpOpCompilation* pc)
{
    // Each direct routine answers true when it has done the line; only if both decline does the
    // copy go through the working line.
    if (PpCopyDirect(pc) || PpRealDirect(PpRealOp::Copy, pc))
        return;
    ForEachPiece(pc, [&] {
        load(pc);
        unload(pc);
    });
}

CPpAdd::CPpAdd(UINT cmd)
{
    Describe(cmd, "add", "+", 2, 510, 384);
}

void CPpAdd::go(CPpOpCompilation* pc)
{
    // The flag selects the operation of the shared routine: false adds here, true subtracts in
    // CPpSub::go.
    if (PpCombineDirect(false, pc) || PpRealDirect(PpRealOp::Add, pc))
        return;
    LoadRunStore(*this, pc, AddFuncTable);
}

CPpSub::CPpSub(UINT cmd)
{
    Describe(cmd, "subtract", "-", 2, 510, 384);
}

void CPpSub::go(CPpOpCompilation* pc)
{
    if (PpCombineDirect(true, pc) || PpRealDirect(PpRealOp::Subtract, pc))
        return;
    LoadRunStore(*this, pc, SubFuncTable);
}

CPpMul::CPpMul(UINT cmd)
{
    Describe(cmd, "multiply", "*", 2, 510, 384);
}

void CPpMul::go(CPpOpCompilation* pc)
{
    if (PpRealDirect(PpRealOp::Multiply, pc))
        return;
    LoadRunStore(*this, pc, MulFuncTable);
}

CPpDiv::CPpDiv(UINT cmd)
{
    Describe(cmd, "divide", "/", 2, 510, 384);
}

void CPpDiv::go(CPpOpCompilation* pc)
{
    if (PpRealDirect(PpRealOp::Divide, pc))
        return;
    LoadRunStore(*this, pc, DivFuncTable);
}

CPpInv::CPpInv(UINT cmd)
{
    Describe(cmd, "inverse", "~", 1, 510, 384);
}

void CPpInv::go(CPpOpCompilation* pc)
{
    // Inversion has no second operand, so its table is indexed by the work type alone.
    LoadRunStore(*this, pc, InvFuncTable);
}

// --- Running results ---

CPpAcc::CPpAcc(UINT cmd)
{
    Describe(cmd, "Accumulate", "+=", 1, 510, 384);
}

CPpAcc::~CPpAcc() = default;

// Binds the source here, so OnMenuCommand has only to set the page flag and show the page.
CWnd* CPpAcc::CreatePropPage()
{
    return PageOnActiveDoc(this);
}

void CPpAcc::go(CPpOpCompilation* pc)
{
    // Must come first: it sets m_nType2 to the destination type, which the choice of kernel below
    // depends on.
    BindResult(pc);
    if (const PpKernel fused =
            AccumulateFusedKernel(pc->m_nWorkType, pc->m_nType1, pc->m_nType2, pc->m_nDstType)) {
        // A fused kernel takes the place of all four steps of RunningStep; type combinations
        // without one fall through to the separate steps.
        ForEachPiece(pc, [&] { fused(pc); });
        return;
    }
    RunningStep(*this, pc, AddFuncTable, AccumulateDistanceFuncTable, UnLoadFuncTable);
}

void CPpAcc::OnMenuCommand(CCmdUI* pCmdUI)
{
    if (pCmdUI) {
        pCmdUI->Enable(ActiveDoc() != nullptr);
        return;
    }
    CWnd* page = CreatePropPage();
    if (!page)
        return;
    // The flag is set before the page is shown, so that it is in place if showing the page starts
    // the run.
    if (CPpOpCompilation* pc = PageRun(page))
        pc->m_bPageFlag = 1;
    ShowPage(this, page, 1);
}

void CPpAcc::Prepare(CPpOpCompilation* pc)
{
    // Makes the result its own second source, so each pass builds on what the earlier ones left.
    pc->m_src2.Attach(pc->m_dst);
}

void CPpAcc::NextLineOverflow(CPpOpCompilation* pc)
{
    // At the end of a pass the quality object, if there is one, can end the run by answering true.
    // OnPassEnd is called in either case, so the last pass is reported too.
    if (pc->m_pQuality && pc->m_pQuality->EndAccumulatePass(static_cast<unsigned>(pc->m_nFrame.load())))
        pc->m_bStop = 1;
    pc->OnPassEnd();
}

CPpAverage::CPpAverage(UINT cmd) : CPpAcc(cmd)
{
    // Replaces the name given by the CPpAcc constructor, under which CreatePpOp would otherwise
    // find this operation.
    Describe(cmd, "Average", "+=", 1, 510, 384);
}

void CPpAverage::go(CPpOpCompilation* pc)
{
    BindResult(pc);
    // Same sequence as accumulation, but the store comes from the per-channel table.
    RunningStep(*this, pc, AverageFuncTable, AverageDistanceFuncTable, UnLoadChannelFuncTable);
}

void CPpAverage::OnMenuCommand(CCmdUI* pCmdUI)
{
    if (pCmdUI) {
        CLumwiseDoc* doc = ActiveDoc();
        CAcqCtrl* ctrl = doc ? doc->GetAcqCtrl() : nullptr;
        // Averaging is offered only for a document that has an acquisition control without
        // proxies, a narrower condition than that of CPpAcc.
        pCmdUI->Enable(ctrl && !ctrl->AcqHasProxies());
        return;
    }
    // The update case has been dealt with above, so null selects the command branch of the base.
    CPpAcc::OnMenuCommand(nullptr);
}

CPpKalman::CPpKalman(UINT cmd)
{
    Describe(cmd, "Kalman", "+=", 1, 510, 384);
}

CWnd* CPpKalman::CreatePropPage()
{
    return PageOnActiveDoc(this);
}

void CPpKalman::go(CPpOpCompilation* pc)
{
    BindResult(pc);
    // Type 2 was set to the destination type by BindResult, so the step reads the held estimate in
    // the form in which it is stored.
    RunningStep(*this, pc, KalmanFuncTable, KalmanDistanceFuncTable, UnLoadFuncTable);
}

void CPpKalman::OnMenuCommand(CCmdUI* pCmdUI)
{
    if (pCmdUI) {
        pCmdUI->Enable(ActiveDoc() != nullptr);
        return;
    }
    CWnd* page = CreatePropPage();
    if (!page)
        return;
    if (CPpOpCompilation* pc = PageRun(page))
        pc->m_bPageFlag = 1;
    ShowPage(this, page, 1);
}

void CPpKalman::Prepare(CPpOpCompilation* pc)
{
    pc->m_src2.Attach(pc->m_dst);
}

void CPpKalman::NextLineOverflow(CPpOpCompilation* pc)
{
    // The quality object gets the run's total besides the frame number, and its answer decides
    // whether the run stops.
    if (pc->m_pQuality && pc->m_pQuality->EndKalmanPass(static_cast<unsigned>(pc->m_nFrame.load()),
                                                        static_cast<uint64_t>(pc->m_nTotal)))
        pc->m_bStop = 1;
}

CPpRatio::CPpRatio(UINT cmd)
{
    Describe(cmd, "Ratio", "c/c", 1, 510, 384);
}

CWnd* CPpRatio::CreatePropPage()
{
    return MakePage(this);
}

void CPpRatio::go(CPpOpCompilation* pc)
{
    // A band's later parts run on helpers of the page's run.
    CPpOpCompilation* run = pc->m_pOwnerRun ? pc->m_pOwnerRun : pc;
    auto* page = dynamic_cast<CRatioPage*>(run);
    CLumwiseDoc* src = run->m_src1;
    if (!page || !src || !pc->m_pLine1)
        throw new CNotSupportedException;
    // Numerator and denominator are channels of the same line of source 1.
    const int channels = std::max(1, src->m_aSize[1]);
    // The page's choice may not fit the present source, so it is limited to existing channels:
    // with 2 channels, a choice of 5 becomes 1. With a single channel, numerator and denominator
    // are the same.
    const int num = std::clamp(page->m_nNumerator.load(), 0, channels - 1);
    const int den = std::clamp(page->m_nDenominator.load(), 0, channels - 1);
    BYTE* line = pc->m_pLine1;
    pc->m_nType2 = pc->m_nType1;
    pc->m_nStepC2 = pc->m_nStepC1;
    pc->m_nStepX2 = pc->m_nStepX1;
    // Both operands are offsets from the saved line start; with channels 2 bytes apart, numerator
    // 1 and denominator 0 give line + 2 and line. m_pLine1 stays on the numerator afterwards, so
    // it has to be set to the line start again before the next call.
    pc->m_pLine2 = line + den * pc->m_nStepC1;
    pc->m_pLine1 = line + num * pc->m_nStepC1;
    pc->m_dConst2 = page->m_dMaskValue.load();
    pc->m_bMaskDarker = page->m_bMask.load();
    // The intensity kernel goes straight from source type to destination type, without the working
    // line, and runs with the full channel count, so this branch comes before the count is
    // reduced.
    if (page->m_bAddIntensity.load()) {
        PpKernelAt(RatioIntensityFuncTable, pc->m_nDstType, pc->m_nType2)(pc);
        return;
    }
    // One channel of each operand.
    const int shown = pc->m_nChannels;
    // Source and destination passes now handle a single channel; the real count is put back on
    // both ways out, since the run goes on using it.
    pc->m_nChannels = 1;
    if (PpRatioDirect(pc)) {
        pc->m_nChannels = shown;
        return;
    }
    PpKernelAt(LoadFuncTable, pc->m_nWorkType, pc->m_nType1)(pc);
    PpKernelAt(DivFuncTable, pc->m_nWorkType, pc->m_nType2)(pc);
    // The mask works on the quotient in the working line, so it must run after the division and
    // before the store.
    if (pc->m_bMaskDarker)
        PpKernelAt(RatioMaskFuncTable, pc->m_nWorkType, pc->m_nType2)(pc);
    PpKernelAt(UnLoadFuncTable, pc->m_nDstType, pc->m_nWorkType)(pc);
    pc->m_nChannels = shown;
}

void CPpRatio::OnMenuCommand(CCmdUI* pCmdUI)
{
    if (pCmdUI) {
        CLumwiseDoc* doc = ActiveDoc();
        // A ratio needs two channels to choose from, so a document with one leaves the entry
        // disabled.
        pCmdUI->Enable(doc && doc->m_aSize[1] > 1);
        return;
    }
    if (CWnd* page = CreatePropPage())
        ShowPage(this, page, 1);
}

CPpLifeTime::CPpLifeTime(UINT cmd)
{
    Describe(cmd, "LifeTime", "tau", 1, 510, 384);
}

CWnd* CPpLifeTime::CreatePropPage()
{
    return MakePage(this);
}

void CPpLifeTime::go(CPpOpCompilation* pc)
{
    // A band's later parts run on helpers of the page's run.
    auto* page = dynamic_cast<CLifeTime*>(pc->m_pOwnerRun ? pc->m_pOwnerRun : pc);
    // Without a lifetime page there are no settings to fit with, so the line is left unwritten.
    if (!page)
        return;
    // The page supplies the settings, while pc, which may be a helper, supplies the line to work
    // on.
    page->FitLine(*pc);
}

void CPpLifeTime::OnMenuCommand(CCmdUI* pCmdUI)
{
    if (pCmdUI) {
        pCmdUI->Enable(ActiveDoc() != nullptr);
        return;
    }
    if (CWnd* page = CreatePropPage()) {
        if (CPpOpCompilation* pc = PageRun(page))
            pc->m_bPageFlag = 1;
        ShowPage(this, page, 1);
    }
}

// --- Registry ---

void RegisterPpOps()
{
    // Once: a second start (another template) would list every operation twice.
    if (!g_OperationList.IsEmpty())
        return;
    // The list owns these objects until DeletePpOps. Lookups by name or command take the first
    // match, so both should be unique.
    g_OperationList.AddTail(new CPpCopy(lw::cmd::kCopy));
    g_OperationList.AddTail(new CPpAdd(lw::cmd::kAdd));
    g_OperationList.AddTail(new CPpSub(lw::cmd::kSubtract));
    g_OperationList.AddTail(new CPpMul(lw::cmd::kMultiply));
    g_OperationList.AddTail(new CPpDiv(lw::cmd::kDivide));
    g_OperationList.AddTail(new CPpInv(lw::cmd::kInverse));
    g_OperationList.AddTail(new CPpAcc(lw::cmd::kAccumulate));
    g_OperationList.AddTail(new CPpKalman(lw::cmd::kKalman));
    g_OperationList.AddTail(new CPpAverage(lw::cmd::kAverage));
    g_OperationList.AddTail(new CPpRatio(lw::cmd::kRatio));
    g_OperationList.AddTail(new CPpLifeTime(lw::cmd::kLifeTime));
    // Each operation's command is its entry in the command table, on the active image view.
    POSITION pos = g_OperationList.GetHeadPosition();
    while (pos) {
        const COperation* op = g_OperationList.GetNext(pos);
        // An operation with command 0 gets no menu entry but can still be created by name.
        if (op && op->m_nCmdID)
            lw::AddViewCommand(
                op->m_nCmdID, 0, [](CCmdTarget*, UINT id) { PpOpOnMenuCommand(id, nullptr); },
                [](CCmdTarget*, CCmdUI* ui) { PpOpOnMenuCommand(ui->m_nID, ui); },
                "Lumcore/src/pointops/PPOp.cpp");
    }
}

void DeletePpOps()
{
    // The command is removed before its operation is deleted, so no menu entry outlives its
    // target. The emptied list lets RegisterPpOps run again.
    while (!g_OperationList.IsEmpty()) {
        COperation* op = g_OperationList.RemoveHead();
        if (op && op->m_nCmdID)
            lw::RemoveCommand(op->m_nCmdID);
        delete op;
    }
}

CPpOpCompilation* CreatePpOp(const char* name, CLumwiseDoc* dst, CLumwiseDoc* src1, double const1,
                             CLumwiseDoc* src2, double const2, CPpQuality* page)
{
    if (!name)
        return nullptr;
    POSITION pos = g_OperationList.GetHeadPosition();
    while (pos) {
        auto* op = dynamic_cast<CPpOp*>(g_OperationList.GetNext(pos));
        // The comparison is exact and case-sensitive: "copy" and "Kalman" match, "Copy" and
        // "kalman" do not. Entries that are not CPpOp are passed over.
        if (!op || std::strcmp(op->m_strName, name) != 0)
            continue;
        // A value of 2 rules out creation here altogether; 1 allows it only when the caller passes
        // a quality object.
        if (op->NeedsPage() == 2 || (op->NeedsPage() == 1 && !page)) {
            CString text;
            text.Format("CreatePpOp: the operation \"%s\" needs its page\n", name);
            ::OutputDebugStringA(text);
            return nullptr;
        }
        // The new run belongs to the caller, as nothing here keeps it. It refers to the registry's
        // own operation object, not to a copy.
        auto* pc = new CPpOpCompilation(nullptr, op);
        pc->m_pQuality = page;
        pc->m_dConst1 = const1;
        pc->m_dConst2 = const2;
        pc->m_dst.Attach(dst);
        pc->m_src1.Attach(src1);
        pc->m_src2.Attach(src2);
        return pc;
    }
    return nullptr;
}

// Answers 1 when an operation has the command, even if its page could not be made, and 0 when the
// id belongs to none.
int PpOpOnMenuCommand(UINT cmd, CCmdUI* pCmdUI)
{
    POSITION pos = g_OperationList.GetHeadPosition();
    while (pos) {
        auto* op = dynamic_cast<CPpOp*>(g_OperationList.GetNext(pos));
        if (op && op->m_nCmdID == cmd) {
            op->OnMenuCommand(pCmdUI);
            return 1;
        }
    }
    return 0;
}
