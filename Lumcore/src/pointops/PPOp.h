#pragma once
// The point operations: operand types, the operation records, the base of every point operation
// (CPpOp), the built-in operations and the registry (g_OperationList) with its factory and menu
// router.
//
// THREAD-SAFETY: the registry is filled and emptied on the GUI thread and only read in between;
// the operations' go and NextLineOverflow run on the workers of the runs that use them and never
// change the operation.

#include "LumcoreExport.h"
#include "mfc/CArray.h"
#include "mfc/CList.h"
#include "mfc/CObject.h"
#include "mfc/CString.h"

class CCmdUI;
class CLumwiseDoc;
class CPpOpCompilation;
class CPpQuality;
class CWnd;

// One operand an operation accepts: a mask of PixelType codes (bit k for code k + 1) and bounds.
class LUMCORE_API COperantType
{
  public:
    COperantType() = default;
    COperantType(int mask, int min, int max) { SetType(mask, min, max); }
    COperantType(void* value, int min, int max);
    // The bounds are kept within 2..6, the minimum not above the maximum.
    void SetType(int mask, int min, int max);

    int m_nTypeMask = 0;
    void* m_pValue = nullptr;
    int m_nMin = 0;
    int m_nMax = 0;
};

using COperantArray = CArray<COperantType, COperantType&>;

class LUMCORE_API COperation : public CObject
{
    DECLARE_DYNAMIC(COperation)
  public:
    COperation();
    ~COperation() override;
    // The operation's page (the caller owns it), or null.
    virtual CWnd* CreatePropPage() = 0;

    CString m_strName;
    CString m_strSymbol;
    COperantArray m_aSrcTypes;
    COperantArray m_aDstTypes;
    UINT m_nCmdID;

  protected:
    // Name, symbol, the source operands (all of srcMask) and one destination operand.
    void Describe(UINT cmd, const char* name, const char* symbol, int sources, int srcMask, int dstMask);
};

class LUMCORE_API CPpOp : public COperation
{
    DECLARE_DYNAMIC(CPpOp)
  public:
    CPpOp();
    ~CPpOp() override;
    // The "Point Operation" page for this operation (made through PpOpHooks::createPage).
    CWnd* CreatePropPage() override;
    // The current line of a run.
    virtual void go(CPpOpCompilation* pc) = 0;
    // With a command-update object: enabled while a document is active. With null: opens the
    // operation's page in the "Point Operation" sheet, source 1 the active document and, for two
    // sources, source 2 another open document.
    virtual void OnMenuCommand(CCmdUI* pCmdUI);
    // After every complete pass.
    virtual void NextLineOverflow(CPpOpCompilation* pc);
    // Before a run starts, on the owner's thread: bindings the steps rely on.
    virtual void Prepare(CPpOpCompilation* pc);
    // Whether go writes every sample of the destination's line without reading it (the engine then
    // need not fetch the line first when no source is the destination).
    virtual bool StoresWholeLine() const { return false; }
    // Whether go reads and writes only the line fields of the run it is given, so that the engine
    // may run the lines of a band on two run objects at once (each with its own quality sums).
    virtual bool SplitsLines() const { return false; }
    // Whether the store keeps the low bits of every value even from a widened working line, as a
    // plain copy narrows; the other operations limit a widened line's values to the destination.
    virtual bool StoresLowBits() const { return false; }
    // What a run needs of the page that embeds it: 0 nothing, 1 its quality (the running
    // results), 2 the page itself (its settings).
    virtual int NeedsPage() const { return 0; }

    void load(CPpOpCompilation* pc);
    void unload(CPpOpCompilation* pc);
};

class LUMCORE_API CPpCopy : public CPpOp
{
  public:
    explicit CPpCopy(UINT cmd);
    void go(CPpOpCompilation* pc) override;
    bool StoresWholeLine() const override { return true; }
    bool SplitsLines() const override { return true; }
    bool StoresLowBits() const override { return true; }
};

class LUMCORE_API CPpAdd : public CPpOp
{
  public:
    explicit CPpAdd(UINT cmd);
    void go(CPpOpCompilation* pc) override;
    bool StoresWholeLine() const override { return true; }
    bool SplitsLines() const override { return true; }
};

class LUMCORE_API CPpSub : public CPpOp
{
  public:
    explicit CPpSub(UINT cmd);
    void go(CPpOpCompilation* pc) override;
    bool StoresWholeLine() const override { return true; }
    bool SplitsLines() const override { return true; }
};

class LUMCORE_API CPpMul : public CPpOp
{
  public:
    explicit CPpMul(UINT cmd);
    void go(CPpOpCompilation* pc) override;
    bool StoresWholeLine() const override { return true; }
    bool SplitsLines() const override { return true; }
};

class LUMCORE_API CPpDiv : public CPpOp
{
  public:
    explicit CPpDiv(UINT cmd);
    void go(CPpOpCompilation* pc) override;
    bool StoresWholeLine() const override { return true; }
    bool SplitsLines() const override { return true; }
};

class LUMCORE_API CPpInv : public CPpOp
{
  public:
    explicit CPpInv(UINT cmd);
    void go(CPpOpCompilation* pc) override;
    bool StoresWholeLine() const override { return true; }
    bool SplitsLines() const override { return true; }
};

// "Accumulate": the destination holds the sum of the frames since its reset.
class LUMCORE_API CPpAcc : public CPpOp
{
  public:
    explicit CPpAcc(UINT cmd);
    ~CPpAcc() override;
    // The accumulate page (through PpOpHooks::createPage), source 1 the active document.
    CWnd* CreatePropPage() override;
    void go(CPpOpCompilation* pc) override;
    bool StoresWholeLine() const override { return true; }
    bool SplitsLines() const override { return true; }
    // With a command-update object: enabled while a document is active. With null: makes the page
    // and starts it (PpOpHooks::startPage).
    void OnMenuCommand(CCmdUI* pCmdUI) override;
    // The page's end of pass: the quality figure and the stops.
    void NextLineOverflow(CPpOpCompilation* pc) override;
    // The destination becomes source 2 before the worker reads the links.
    void Prepare(CPpOpCompilation* pc) override;
    int NeedsPage() const override { return 1; }
};

// "Average": the destination holds the mean of the frames since its reset, in the channels of
// source 1's mask.
class LUMCORE_API CPpAverage : public CPpAcc
{
  public:
    explicit CPpAverage(UINT cmd);
    void go(CPpOpCompilation* pc) override;
    bool StoresWholeLine() const override { return false; }
    // Enabled while the active document has an acquisition control without a proxy.
    void OnMenuCommand(CCmdUI* pCmdUI) override;
};

// "Kalman": the running mean of every channel, with its quality figure.
class LUMCORE_API CPpKalman : public CPpOp
{
  public:
    explicit CPpKalman(UINT cmd);
    CWnd* CreatePropPage() override;
    void go(CPpOpCompilation* pc) override;
    bool StoresWholeLine() const override { return true; }
    bool SplitsLines() const override { return true; }
    void OnMenuCommand(CCmdUI* pCmdUI) override;
    void NextLineOverflow(CPpOpCompilation* pc) override;
    void Prepare(CPpOpCompilation* pc) override;
    int NeedsPage() const override { return 1; }
};

// "Ratio" and "LifeTime" read their settings from their own pages; a run without one stops at
// its first line with a report. Both read the gates or channels of source 1's own line.
class LUMCORE_API CPpRatio : public CPpOp
{
  public:
    explicit CPpRatio(UINT cmd);
    // The ratio page on the active view's document; null without an active view.
    CWnd* CreatePropPage() override;
    // The numerator over the denominator channel of source 1's line (CRatioPage's settings).
    void go(CPpOpCompilation* pc) override;
    // With a command-update object: enabled while the active document has more than one channel.
    // With null: makes the page and starts it.
    void OnMenuCommand(CCmdUI* pCmdUI) override;
    int NeedsPage() const override { return 2; }
    // A helper of the page's run finds the page through its owner.
    bool SplitsLines() const override { return true; }
};

class LUMCORE_API CPpLifeTime : public CPpOp
{
  public:
    explicit CPpLifeTime(UINT cmd);
    // The lifetime page on the active view's document; null without an active view.
    CWnd* CreatePropPage() override;
    // The lifetime page's fit of the line (CLifeTime::FitLine), also on the helpers of a band.
    void go(CPpOpCompilation* pc) override;
    bool SplitsLines() const override { return true; }
    // With a command-update object: enabled while a document is active. With null: makes the page
    // and starts it.
    void OnMenuCommand(CCmdUI* pCmdUI) override;
    int NeedsPage() const override { return 2; }
};

// A list of operations; it owns its nodes, not the operations.
class LUMCORE_API COperationList : public CList<COperation*, COperation*>
{
  public:
    COperationList() : CList<COperation*, COperation*>(10) {}
};

// Documents that belong together (filled by acquisition controls); not owned.
class LUMCORE_API CLwDocArray : public CArray<CLumwiseDoc*, CLumwiseDoc*>
{
};

// The registry of the library's operations.
extern LUMCORE_API COperationList g_OperationList;

namespace lw
{

// What the operations ask of the views and pages that come later. A call that needs a missing
// one reports it (win32/hooks.h) and leaves its step out.
struct PpOpHooks {
    // The document of the active view, or null.
    CLumwiseDoc* (*activeDoc)() = nullptr;
    // The last open document, in the template's order, that is not the given one; or null.
    CLumwiseDoc* (*otherDoc)(CLumwiseDoc* notThis) = nullptr;
    // The operation's page (a CPpOpCompilation), not yet shown; null when none can be made.
    CWnd* (*createPage)(CPpOp* op) = nullptr;
    // Shows the page: in the modeless "Point Operation" sheet (start 0), or in the view's page bar
    // and started (start 1).
    void (*showPage)(CPpOp* op, CWnd* page, int start) = nullptr;
    // Adds a run's page to the view-properties sheet of the document's active view.
    void (*addPage)(CWnd* page, CLumwiseDoc* doc) = nullptr;
};

LUMCORE_API PpOpHooks SetPpOpHooks(const PpOpHooks& hooks);
LUMCORE_API const PpOpHooks& GetPpOpHooks();

} // namespace lw

// Appends the eleven built-in operations to g_OperationList, in their order.
LUMCORE_API void RegisterPpOps();
// Removes every operation from g_OperationList and deletes it.
LUMCORE_API void DeletePpOps();
// A run of the operation of that exact name, bound to the documents and constants, not started;
// the caller owns it. Null for an unknown name, and for an operation that needs its page when
// none is given: the running results take the quality part of a page (its figure and stops);
// "Ratio" and "LifeTime" read their own pages and are never made here.
LUMCORE_API CPpOpCompilation* CreatePpOp(const char* name, CLumwiseDoc* dst, CLumwiseDoc* src1, double const1,
                                         CLumwiseDoc* src2, double const2, CPpQuality* page = nullptr);
// OnMenuCommand of the first operation with that command; 1 when one has it, else 0.
LUMCORE_API int PpOpOnMenuCommand(UINT cmd, CCmdUI* pCmdUI);
