// The "Point Operation" page.

#include "PpOpPage.h"

#include "FileNewDlg.h"
#include "IdsDoc.h"
#include "IdsDocTemplate.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "PPOp.h"
#include "ResultPages.h"
#include "VkRecording.h"
#include "VkWndUtils.h"

#include "../../res/resource.h"

#include "mfc/CPropertySheet.h"
#include "mfc/CWinApp.h"
#include "mfc/afxdd_.h"
#include "mfc/winuser.h"
#include "win32/appprofile.h"
#include "win32/hooks.h"

#include <algorithm>
#include <cmath>

namespace
{

// A whole number keeps the values in word, anything else needs float.
int ConstantType(double value)
{
    return value == std::trunc(value) ? ptWord : ptFloat;
}

// Type numbers start at 1, so type t is looked up in bit t - 1: mask 0x1FE has bits 1 to 8 set and
// so accepts types 2 to 9 and refuses type 1. The range test comes first because a shift by a
// negative count, as type 0 would give, is undefined.
bool AcceptsType(int mask, int type)
{
    return type >= 1 && type <= 31 && ((static_cast<unsigned>(mask) >> (type - 1)) & 1u);
}

} // namespace

// Either pointer may be null; its place in the text then stays empty. The const_cast is needed
// only because GetTitle is called on a const document here.
CString lw::PpOpRefusedTypeText(const CPpOp* op, const CLumwiseDoc* doc)
{
    CString text;
    text.Format("The operation \"%s\" can't use the data type of \"%s\".",
                op ? static_cast<const char*>(op->m_strName) : "",
                doc ? static_cast<const char*>(const_cast<CLumwiseDoc*>(doc)->GetTitle()) : "");
    return text;
}

IMPLEMENT_DYNCREATE(CPpOpPage, CLwPropPage)

BEGIN_MESSAGE_MAP(CPpOpPage, CLwPropPage)
ON_COMMAND(IDC_PAGE_ENABLE, &CPpOpPage::OnCheckGo)
ON_COMMAND(IDC_PAGE_ONCE, &CPpOpPage::OnButtonOnce)
ON_COMMAND(IDC_PPOP_UPDATE, &CPpOpPage::OnCheckPriority)
ON_COMMAND(IDC_PAGE_CANCEL, &CPpOpPage::OnButtonCancel)
ON_CBN_SELENDOK(IDC_PPOP_OPERATOR, &CPpOpPage::OnSelendokComboPpoperator)
ON_COMMAND(IDC_PPOP_NEW, &CPpOpPage::OnButtonOutnew)
ON_COMMAND(IDC_PAGE_AUTOBESTFIT, &CPpOpPage::OnCheckAutobestfit)
ON_COMMAND(IDC_PPOP_DST, &CPpOpPage::OnCommandDstBuf)
ON_COMMAND(IDC_PPOP_SRC1, &CPpOpPage::OnCommandSrcBuf)
ON_COMMAND(IDC_PPOP_SRC2, &CPpOpPage::OnCommandSrcBuf2)
ON_COMMAND(IDC_PPOP_SRC1REG, &CPpOpPage::OnButtonSrcreg)
ON_COMMAND(IDC_PPOP_SRC2REG, &CPpOpPage::OnButtonSrc2reg)
ON_COMMAND(IDC_PPOP_DSTREG, &CPpOpPage::OnButtonDstreg)
ON_COMMAND(IDC_ACC_RESET, &CPpOpPage::OnButtonSetzero)
ON_COMMAND(IDC_PPOP_CONTINUOUS, &CPpOpPage::OnButtonContinuous)
ON_MESSAGE(CPpOpCompilation::kCountMessage, &CPpOpPage::OnSetDlgItemInt)
END_MESSAGE_MAP()

CPpOpPage::CPpOpPage(CPpOp* op)
    : CLwPropPage(IDD_PPOP_PAGE, lw::LumcoreModule(), FALSE), CPpOpCompilation(this, op),
      m_bUpdateDuringEnable(0), m_bEnable(0), m_bDeleteOnDestroy(0), m_bContinuous(0)
{
    m_bUpdateDuringEnable = lw::TheAppProfile().GetProfileInt("View", "UpdateDuringEnable", 0) ? 1 : 0;
}

CPpOpPage::~CPpOpPage()
{
    // The worker calls virtual functions of this object, so it has to be stopped here, while the
    // CPpOpPage part and its members still exist, and not first in a base destructor.
    StopThread(0);
}

bool CPpOpPage::Offers(const CPpOp* op)
{
    // Null counts as not offered, so callers can pass the result of a failed dynamic_cast or an
    // empty item pointer straight in.
    return op && op->NeedsPage() == 0;
}

bool CPpOpPage::TakesTwoSources() const
{
    return m_pOp && m_pOp->m_aSrcTypes.GetSize() > 1;
}

BOOL CPpOpPage::ShowInOwnSheet()
{
    // The sheet is created modeless and has to outlive this call, hence the heap. It is deleted
    // here only when Create fails; the caller then gets FALSE.
    auto* sheet = new CPSheet("Point Operation", nullptr, 0);
    sheet->AddPage(this);
    if (!sheet->Create(AfxGetMainWnd(), static_cast<DWORD>(-1), 0)) {
        delete sheet;
        return FALSE;
    }
    return TRUE;
}

// --- Data exchange ---

void CPpOpPage::DoDataExchange(CDataExchange* pDX)
{
    CLwPropPage::DoDataExchange(pDX);
    const bool loading = !pDX->m_bSaveAndValidate;
    // The combos get their documents and numbers from the links before the DDX calls below put
    // them on screen. That makes UpdateData(FALSE) the way to undo a refused choice: it shows
    // again what the links still hold.
    if (loading) {
        m_cbSrc1.m_pDoc = m_src1;
        m_cbSrc1.m_dNumber = m_dConst1;
        m_cbSrc2.m_pDoc = m_src2;
        m_cbSrc2.m_dNumber = m_dConst2;
        m_cbDst.m_pDoc = m_dst;
        m_bEnable = HasWorker() ? 1 : 0;
        // A run may go on from the page's earlier window (Enable closed its own sheet).
        TakePageWindow();
        m_btnUpdate.SetCheck(m_bUpdateDuringEnable);
        m_btnEnable.SetCheck(m_bEnable);
        m_btnBestFit.SetCheck(m_bAutoBestFit ? 1 : 0);
    }
    DDX_BufRefCombo(pDX, IDC_PPOP_SRC2, m_cbSrc2);
    DDX_BufRefCombo(pDX, IDC_PPOP_DST, m_cbDst);
    DDX_BufRefCombo(pDX, IDC_PPOP_SRC1, m_cbSrc1);
    DDX_Control(pDX, IDC_PPOP_OPERATOR, m_cbOperator);
    DDX_Control(pDX, IDC_PPOP_UPDATE, m_btnUpdate);
    DDX_Control(pDX, IDC_PAGE_ENABLE, m_btnEnable);
    DDX_Control(pDX, IDC_PAGE_AUTOBESTFIT, m_btnBestFit);
    DDX_Control(pDX, IDC_PAGE_ONCE, m_btnOnce);
    DDX_Control(pDX, IDC_PAGE_CANCEL, m_btnCancel);
    DDX_Control(pDX, IDC_ACC_RESET, m_btnSetZero);
    DDX_Control(pDX, IDC_PPOP_NEW, m_btnNew);
    DDX_Control(pDX, IDC_PPOP_CONTINUOUS, m_btnContinuous);
    if (!loading) {
        m_bUpdateDuringEnable = m_btnUpdate.GetCheck() ? 1 : 0;
        m_bAutoBestFit = m_btnBestFit.GetCheck() ? 1 : 0;
        // While the page is in its own sheet, saving also makes a missing destination. Once
        // m_bContinuous is set this is skipped, which OnButtonCancel uses to close the sheet
        // without creating a document.
        if (!m_bContinuous && !static_cast<CLumwiseDoc*>(m_dst))
            NewDstDoc();
        return;
    }
    // The list is rebuilt at each load, so the selection follows m_pOp. Each entry carries its
    // operation's pointer as item data, and OnSelendokComboPpoperator reads that instead of
    // relying on the entry's index or text.
    m_cbOperator.ResetContent();
    POSITION pos = g_OperationList.GetHeadPosition();
    while (pos) {
        auto* op = dynamic_cast<CPpOp*>(g_OperationList.GetNext(pos));
        if (!Offers(op))
            continue;
        CString entry;
        entry.Format("%s (%s)", static_cast<const char*>(op->m_strName),
                     static_cast<const char*>(op->m_strSymbol));
        const int index = m_cbOperator.AddString(entry);
        m_cbOperator.SetItemDataPtr(index, op);
        if (op == m_pOp)
            m_cbOperator.SetCurSel(index);
    }
    // The second source's controls follow the chosen operation, so a change of m_pOp needs an
    // UpdateData(FALSE) to bring them up to date.
    const BOOL two = TakesTwoSources();
    for (int id : {IDC_PPOP_SRC2, IDC_PPOP_SRC2LABEL}) {
        if (CWnd* item = GetDlgItem(id)) {
            item->EnableWindow(two);
            item->ShowWindow(two ? SW_SHOW : SW_HIDE);
        }
    }
    if (CWnd* item = GetDlgItem(IDC_PPOP_SRC2REG))
        item->EnableWindow(two);
    SetDlgItemInt(IDC_ACC_COUNT, static_cast<UINT>(m_nFrame.load()), FALSE);
    if (CWnd* item = GetDlgItem(IDC_PPOP_CONTINUOUS))
        item->ShowWindow(m_bContinuous ? SW_HIDE : SW_SHOW);
}

BOOL CPpOpPage::OnInitDialog()
{
    CLwPropPage::OnInitDialog();
    TakePageWindow();
    return TRUE;
}

// The page object can outlive its window: with m_bContinuous set and no cancel it is kept, and its
// run with it. Otherwise it deletes itself here, so it must have been made with new, and nothing
// may touch a member after the delete.
void CPpOpPage::PostNcDestroy()
{
    TakePageWindow(true);
    CLwPropPage::PostNcDestroy();
    // Its own sheet closing (not for the view-properties sheet) ends the page too.
    if (m_bDeleteOnDestroy || !m_bContinuous)
        delete this;
}

// --- The destination ---

void CPpOpPage::NewDstDoc()
{
    // Does nothing when a destination is already bound, so it never replaces one. Callers have to
    // test m_dst afterwards, since creation can fail.
    if (!m_pOp || static_cast<CLumwiseDoc*>(m_dst))
        return;
    CString name;
    CIdsDocTemplate* tmpl = IdsDocGetTemplate();
    // Takes the first number whose name no open document has: with "X 1" and "X 2" open, an
    // operation named X gets "X 3". Without a template there is nothing to compare with and number
    // 1 is used.
    for (int n = 1;; ++n) {
        name.Format("%s %d", static_cast<const char*>(m_pOp->m_strName), n);
        if (!tmpl || !tmpl->FindDoc(name))
            break;
    }
    int type = ptByte;
    if (m_pOp->m_aDstTypes.GetSize() > 0) {
        const unsigned mask = static_cast<unsigned>(m_pOp->m_aDstTypes[0].m_nTypeMask);
        // The lowest type the operation can write is the starting point: mask 0x0C has bits 2 and
        // 3 set, so type becomes 3. A source document with a higher type number raises it below; a
        // source of type 5 would make it 5.
        for (int b = 0; b < 31; ++b) {
            if ((mask >> b) & 1u) {
                type = b + 1;
                break;
            }
        }
    }
    int axes = 2;
    int sizes[6] = {8, 1, 0, 0, 0, 0};
    const char* labels[6] = {};
    bool haveLabels = false;
    CLumwiseDoc* src1 = m_src1;
    CLumwiseDoc* src2 = m_src2;
    if (src1) {
        type = std::max(type, src1->m_nDataType);
        // A source with fewer than two axes still gives a destination with two; slots the copy
        // loop doesn't reach keep their starting values, so sizes[1] stays 1.
        if (src1->m_nDims >= 2)
            axes = src1->m_nDims;
        for (int a = 0; a < std::min(6, src1->m_nDims); ++a) {
            sizes[a] = src1->m_aSigSize[a];
            labels[a] = src1->m_strLabel[a];
        }
        haveLabels = true;
    } else {
        type = ConstantType(m_dConst1);
    }
    if (src2) {
        type = std::max(type, src2->m_nDataType);
        // The destination is made large enough for both sources: each axis takes the larger size,
        // so 512 and 1024 give 1024. Labels are not merged; source 2's replace source 1's on the
        // axes it has.
        axes = std::max(axes, src2->m_nDims);
        for (int a = 0; a < std::min(6, src2->m_nDims); ++a) {
            sizes[a] = std::max(sizes[a], src2->m_aSigSize[a]);
            labels[a] = src2->m_strLabel[a];
        }
        haveLabels = true;
    } else if (TakesTwoSources()) {
        type = ConstantType(m_dConst2);
    }
    // The significant bits of a source hold only in its own type.
    CLumwiseDoc* bitsFrom = src1 ? src1 : src2;
    if (!bitsFrom || bitsFrom->m_nDataType != type)
        sizes[0] = -1;
    IColorSchemeCollection* schemes = nullptr;
    // The first source that supplies colour schemes wins, source 1 before source 2. A failed call
    // resets the pointer to null so that the next source is asked and the Release below is
    // skipped.
    for (CLumwiseDoc* doc : {src1, src2}) {
        if (!schemes && doc && FAILED(doc->get_ColorSchemes(&schemes)))
            schemes = nullptr;
    }
    CLumwiseDoc* dst =
        IdsDocCreateDocument(name, type, axes, sizes, haveLabels ? const_cast<char**>(labels) : nullptr,
                             nullptr, 0, sizes[1], 1, schemes);
    // The reference obtained from get_ColorSchemes is given back whether or not the document was
    // created, so this has to stay ahead of the early return for a null dst.
    if (schemes)
        schemes->Release();
    m_dst.Attach(dst);
    if (!dst)
        return;
    lw::TakeOverViewLook(src1, dst);
    // DoDataExchange calls this method while saving only when m_bContinuous is 0, so the reload
    // here can't start inside that save and overwrite controls still being read.
    if (m_hWnd && m_bContinuous)
        UpdateData(FALSE);
}

// --- Running ---

void CPpOpPage::OnCheckGo()
{
    // Works as a toggle on the actual run, not on the check box: with a run under way it stops it
    // and unchecks the box. If no destination can be made, the box is unchecked again and nothing
    // starts.
    m_bOnce = 0;
    if (HasWorker()) {
        StopThread(0);
        m_bEnable = 0;
        m_btnEnable.SetCheck(0);
        return;
    }
    if (!static_cast<CLumwiseDoc*>(m_dst))
        NewDstDoc();
    if (!static_cast<CLumwiseDoc*>(m_dst)) {
        m_btnEnable.SetCheck(0);
        return;
    }
    if (m_hWnd)
        UpdateData(TRUE);
    StartThread(1);
    m_bEnable = 1;
    m_btnEnable.SetCheck(1);
    if (m_bContinuous)
        return;
    // The run goes on in the view-properties sheet: the page joins it when the destination's view
    // is activated, and closes there as a page of that sheet.
    m_bContinuous = 1;
    // m_bContinuous must already be set here. Destroying the sheet destroys this page's window
    // too, and PostNcDestroy would otherwise delete the page and end the run just started.
    if (auto* sheet = dynamic_cast<CPropertySheet*>(GetParent()))
        sheet->DestroyWindow();
}

void CPpOpPage::OnButtonOnce()
{
    BeginWaitCursor();
    // A continuous run has to end before the priority is changed and the single pass starts, as
    // both use the same run state. It is not started again after the pass.
    StopThread(0);
    if (!static_cast<CLumwiseDoc*>(m_dst))
        NewDstDoc();
    if (!static_cast<CLumwiseDoc*>(m_dst)) {
        EndWaitCursor();
        return;
    }
    m_nPriority = m_btnUpdate.GetCheck() ? -2 : 0;
    RunOncePumping();
    if (m_hWnd)
        UpdateData(FALSE);
    EndWaitCursor();
}

void CPpOpPage::OnCheckPriority()
{
    m_bUpdateDuringEnable = m_btnUpdate.GetCheck() ? 1 : 0;
    lw::TheAppProfile().WriteProfileInt("View", "UpdateDuringEnable", m_bUpdateDuringEnable);
    // The priority takes effect only at a start, so a run under way is stopped and started again,
    // going over all existing data once more. If none was running, the new value just waits for
    // the next start.
    const int ran = StopThread(0);
    m_nPriority = m_bUpdateDuringEnable ? -1 : 0;
    if (ran)
        StartThread(1);
}

void CPpOpPage::OnButtonCancel()
{
    // Set before anything is closed, because PostNcDestroy reads it: the page is then deleted even
    // though m_bContinuous is 1 on both paths. After the hook or DestroyWindow the object may be
    // gone, so no member is used.
    m_bDeleteOnDestroy = 1;
    if (m_bContinuous) {
        if (auto f = lw::CheckedHook(lw::GetLumcoreViewHooks().removePage, "LumcoreViewHooks::removePage"))
            f(this);
        return;
    }
    // No destination is made while the sheet closes.
    m_bContinuous = 1;
    if (auto* sheet = dynamic_cast<CPropertySheet*>(GetParent()))
        sheet->DestroyWindow();
}

void CPpOpPage::OnButtonContinuous()
{
    auto* sheet = dynamic_cast<CPropertySheet*>(GetParent());
    if (!sheet || m_bContinuous)
        return;
    // Set before DestroyWindow so that PostNcDestroy keeps the object; the lines below still use
    // it. The page is inserted at once only if its destination is the active document.
    m_bContinuous = 1;
    sheet->DestroyWindow();
    CLumwiseDoc* dst = m_dst;
    if (dst && IdsDocGetActiveDoc() == dst) {
        if (auto f = lw::CheckedHook(lw::GetLumcoreViewHooks().insertPage, "LumcoreViewHooks::insertPage"))
            f(this, 1);
    }
}

// --- Choices ---

void CPpOpPage::RecordChoice(CWnd* control, const CString& choice)
{
    // Records nothing when no recording runs or when no path can be formed for the control; the
    // choice itself is not affected.
    if (!lw::IsRecording() || !control)
        return;
    CString path;
    if (RecorderWndToPath(control, path))
        lw::RecordStatement(lw::StatementComboChoice(CBString(static_cast<const char*>(path)),
                                                     CBString(static_cast<const char*>(choice))));
}

void CPpOpPage::OnSelendokComboPpoperator()
{
    // The worker uses m_pOp during a run, so it is stopped before the operation can change. The
    // run stays stopped, even when nothing valid was selected.
    StopThread(0);
    const int index = m_cbOperator.GetCurSel();
    if (index < 0)
        return;
    auto* op = static_cast<CPpOp*>(m_cbOperator.GetItemDataPtr(index));
    if (!Offers(op))
        return;
    m_pOp = op;
    CString text;
    m_cbOperator.GetLBText(index, text);
    RecordChoice(&m_cbOperator, text);
    if (m_hWnd)
        UpdateData(FALSE);
}

// A null constant marks the output, which must be a document; for a source, a combo without a
// document means its number is used. Returns false with the link unchanged when the choice is
// refused. The worker must be stopped before the call, as the links are replaced here.
bool CPpOpPage::Bind(CBufRefCombo& combo, CBufRefItem& link, double* constant)
{
    CLumwiseDoc* doc = combo.GetDoc();
    if (doc) {
        const bool output = constant == nullptr;
        const int mask =
            output ? 0x1FE
                   : (m_pOp && m_pOp->m_aSrcTypes.GetSize() > 0 ? m_pOp->m_aSrcTypes[0].m_nTypeMask : 0x1FE);
        if (!AcceptsType(mask, doc->m_nDataType)) {
            AfxMessageBox(lw::PpOpRefusedTypeText(m_pOp, doc), MB_OK | MB_ICONEXCLAMATION);
            if (m_hWnd)
                UpdateData(FALSE);
            return false;
        }
    } else if (!constant) {
        // The output is a document; a number typed there changes nothing.
        if (m_hWnd)
            UpdateData(FALSE);
        return false;
    }
    // For a typed number doc is null, which empties the link, so the source counts as a constant
    // from here on.
    link.Attach(doc);
    if (constant)
        *constant = combo.GetNumber();
    CString text;
    if (doc)
        text = doc->GetTitle();
    else
        text.Format("%lg", combo.GetNumber());
    RecordChoice(&combo, text);
    if (m_hWnd)
        UpdateData(FALSE);
    return true;
}

void CPpOpPage::OnCommandSrcBuf()
{
    StopThread(0);
    Bind(m_cbSrc1, m_src1, &m_dConst1);
}

void CPpOpPage::OnCommandSrcBuf2()
{
    StopThread(0);
    Bind(m_cbSrc2, m_src2, &m_dConst2);
}

void CPpOpPage::OnButtonSrcreg()
{
    OnButtonRegion(m_cbSrc1, m_src1, &m_dConst1);
}

void CPpOpPage::OnButtonSrc2reg()
{
    OnButtonRegion(m_cbSrc2, m_src2, &m_dConst2);
}

void CPpOpPage::OnButtonDstreg()
{
    OnButtonRegion(m_cbDst, m_dst, nullptr);
}

// Works from the name shown in the combo, not from the link. The cropped document then goes
// through Bind like a choice made by hand, so it gets the same type check and recording. The run
// is stopped even if nothing comes of it.
void CPpOpPage::OnButtonRegion(CBufRefCombo& combo, CBufRefItem& link, double* constant)
{
    StopThread(0);
    CString title;
    if (combo.m_hWnd)
        combo.GetWindowText(title);
    CIdsDocTemplate* docs = IdsDocGetTemplate();
    CLumwiseDoc* doc = docs && !title.IsEmpty() ? docs->FindDoc(title) : nullptr;
    // A number or a name no open document has: nothing to crop.
    if (!doc)
        return;
    auto define = lw::CheckedHook(GetLumwiseViewHooks().newCroppingArea, "LumwiseViewHooks::newCroppingArea");
    if (!define)
        return;
    CLumwiseDoc* cropped = define(doc, nullptr);
    if (!cropped || cropped == static_cast<CLumwiseDoc*>(link))
        return;
    combo.SetDoc(cropped);
    Bind(combo, link, constant);
}

void CPpOpPage::OnCommandDstBuf()
{
    StopThread(0);
    Bind(m_cbDst, m_dst, nullptr);
}

void CPpOpPage::OnButtonOutnew()
{
    StopThread(0);
    CIdsDocTemplate* tmpl = IdsDocGetTemplate();
    // File New proposes the source's type, sizes, labels and units.
    CLumwiseDoc* source = m_src1 ? static_cast<CLumwiseDoc*>(m_src1) : static_cast<CLumwiseDoc*>(m_src2);
    // A named object, so it exists until the method returns and thus throughout OpenDocumentFile;
    // a temporary would be gone before that call.
    const CDlgFileNew::ProposeFrom proposal(source);
    auto* doc = tmpl ? dynamic_cast<CLumwiseDoc*>(tmpl->OpenDocumentFile(nullptr)) : nullptr;
    if (!doc)
        return;
    m_dst.Attach(doc);
    if (m_hWnd)
        UpdateData(FALSE);
    lw::TakeOverViewLook(m_src1, doc);
}

void CPpOpPage::OnCheckAutobestfit()
{
    m_bAutoBestFit = m_btnBestFit.GetCheck() ? 1 : 0;
    lw::TheAppProfile().WriteProfileInt("View", "AutoBestFit", m_bAutoBestFit);
}

void CPpOpPage::OnButtonSetzero()
{
    // Waits for the line in progress; the worker never writes beside the clearing.
    ResetRun(static_cast<CLumwiseDoc*>(m_dst) != nullptr);
    if (m_hWnd)
        SetDlgItemInt(IDC_ACC_COUNT, 0, FALSE);
}

LRESULT CPpOpPage::OnSetDlgItemInt(WPARAM control, LPARAM value)
{
    // The value is narrowed to 32 bits and shown as signed, so -1 appears as -1 and not as
    // 4294967295.
    SetDlgItemInt(static_cast<int>(control), static_cast<UINT>(static_cast<int>(value)), TRUE);
    return 1;
}

// --- Documents ---

void CPpOpPage::OnDestroyBuf(void* item, CLumwiseDoc* doc)
{
    CPpOpCompilation::OnDestroyBuf(item, doc);
    // Only the loss of the destination matters, and only while the page has no window; a visible
    // page stays open. The base class handles the loss first, and after the delete neither this
    // method nor its caller may use the page.
    if (item != &m_dst || m_hWnd)
        return;
    if (auto f = lw::CheckedHook(lw::GetLumcoreViewHooks().removePage, "LumcoreViewHooks::removePage"))
        f(this);
    delete this;
}
