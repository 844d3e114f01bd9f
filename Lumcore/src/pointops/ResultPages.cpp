// The accumulate, average and Kalman pages, and the hooks through which the operations make them.

#include "ResultPages.h"
#include "BufferHold.h"

#include "LwHelpers.h"

#include "IdsDoc.h"
#include "LifeTime.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "PPOp.h"
#include "PixelWalk.h"
#include "PpOpPage.h"
#include "RatioPage.h"
#include "VkVbaError.h"

#include "../../res/resource.h"

#include "mfc/CFrameWnd.h"
#include "mfc/afxdd_.h"
#include "mfc/winuser.h"
#include "win32/appprofile.h"
#include "win32/hookowners.h"
#include "win32/hooks.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

// Runs the pages that build a result over many passes, and tells the operations how to make and
// start their pages. CRunningResultPage holds the common course: NewDstDoc makes the destination,
// TakeStops copies the stop conditions from the controls into m_quality, and the inherited run
// does the work. CAccumulatePage also stands as acquisition control of its result and passes such
// calls on to the source's control. The hooks installed at the end lead an operation to
// MakeResultPage by its name and to ShowResultPage for the start. The worker is stopped before
// documents are detached or a page is destroyed.
int Truncated(double value)
{
    const double t = std::trunc(value);
    return t > 2147483647.0 ? 2147483647 : t < -2147483647.0 ? -2147483647 : static_cast<int>(t);
}

CLumwiseView* ViewOf(CLumwiseDoc* doc)
{
    if (!doc)
        return nullptr;
    // The active view goes first, else the document's first view. A view of another class answers
    // null, as a missing document does.
    CView* view = doc->m_pActiveView ? doc->m_pActiveView : doc->GetFirstView();
    return dynamic_cast<CLumwiseView*>(view);
}

} // namespace

void lw::TakeOverViewLook(CLumwiseDoc* source, CLumwiseDoc* result)
{
    CLumwiseView* from = ViewOf(source);
    CLumwiseView* to = ViewOf(result);
    // Either view can be missing, also because NewDstDoc may pass a null source; the result then
    // keeps its own look.
    if (!from || !to)
        return;
    to->m_docMap = from->m_docMap;
    to->SetColor(from->GetColor());
    if (!from->m_nShowAll)
        return;
    to->m_nShowAll = 1;
    to->SetViewPort(vpmMultiLines);
    if (CFrameWnd* frame = to->GetParentFrame())
        frame->SetWindowPos(nullptr, 0, 0, 256, 256, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

CString lw::FreeDocumentTitle(const char* format, const char* text)
{
    CString name;
    CIdsDocTemplate* tmpl = IdsDocGetTemplate();
    // Counts up from 1 to the first title no open document has: with "Average 1" and "Average 2"
    // open the answer is "Average 3", and a closed number is used again. The format has to take a
    // string and then an int, as "%s %d" does.
    for (int n = 1;; ++n) {
        name.Format(format, text, n);
        if (!tmpl || !tmpl->FindDoc(name))
            return name;
    }
}

void lw::ApplyResultName(CWnd* page, int editId, CLumwiseDoc* result)
{
    if (!result || !page || !page->m_hWnd)
        return;
    CString typed;
    page->GetDlgItemText(editId, typed);
    CString text = typed;
    removeNl(text);
    CIdsDocTemplate* tmpl = IdsDocGetTemplate();
    // An empty name, the present one or that of an open document is refused, and the edit then
    // falls back to the present title.
    if (!text.IsEmpty() && text != result->GetTitle() && !(tmpl && tmpl->FindDoc(text)))
        result->SetTitle(text);
    // The edit shows the title, without the line end that the Return key left.
    if (result->GetTitle() != typed)
        page->SetDlgItemText(editId, result->GetTitle());
}

BEGIN_MESSAGE_MAP(CRunningResultPage, CLwPropPage)
ON_COMMAND(IDC_PAGE_ENABLE, &CRunningResultPage::OnCheckGo)
ON_COMMAND(IDC_PAGE_AUTOBESTFIT, &CRunningResultPage::OnCheckAutobestfit)
ON_COMMAND(IDC_ACC_COUNTENABLE, &CRunningResultPage::OnCheckCountenable)
ON_COMMAND(IDC_ACC_QUALITYENABLE, &CRunningResultPage::OnCheckQualityenable)
ON_COMMAND(IDC_ACC_RESET, &CRunningResultPage::OnButtonSetzero)
ON_COMMAND(IDC_ACC_COUNTSTOP, &CRunningResultPage::OnCountStop)
ON_COMMAND(IDC_ACC_QUALITYSTOP, &CRunningResultPage::OnQualityStop)
ON_COMMAND(IDC_PAGE_CANCEL, &CRunningResultPage::OnButtonCancel)
ON_COMMAND(IDC_ACC_QUALITYDROP, &CRunningResultPage::OnStopOnQualityDrop)
ON_MESSAGE(CPpOpCompilation::kCountMessage, &CRunningResultPage::OnSetDlgItemInt)
END_MESSAGE_MAP()

CRunningResultPage::CRunningResultPage(UINT templateId, CPpOp* op, const Settings& settings)
    : CLwPropPage(templateId, lw::LumcoreModule(), TRUE), CPpOpCompilation(this, op), m_pOperation(op),
      m_settings(settings)
{
    auto& profile = lw::TheAppProfile();
    const char* section = settings.section;
    const int countStop = static_cast<int>(profile.GetProfileInt(section, "CountStop", 40));
    const int qualityStop = static_cast<int>(profile.GetProfileInt(section, "QualityStop", 30));
    m_btnCountEnable.SetCheck(profile.GetProfileInt(section, "EnableCount", 1) ? 1 : 0);
    m_btnQualityEnable.SetCheck(
        profile.GetProfileInt(section, "EnableQuality", settings.enableQualityDefault) ? 1 : 0);
    // Pages without the drop stop keep the box off whatever the profile says.
    m_btnQualityDrop.SetCheck(settings.dropStop && profile.GetProfileInt(section, "QualityDropStop", 1) ? 1
                                                                                                        : 0);

    // The controls get ranges and values before they have windows; DoDataExchange binds them
    // later.
    m_editCountStop.SetRange(settings.countLow, 4096, 1, nullptr, TRUE);
    m_editCountStop.SetGamma(2);
    m_editCountStop.SetValue(countStop, TRUE);
    // The count never shows more than the stop it was made with.
    m_editCount.SetRange(0, m_editCountStop.GetValue(), 1, nullptr, TRUE);
    m_editCount.SetValue(0, TRUE);
    m_editQualityStop.SetRange(settings.qualityLow, 100, 1, " dB", TRUE);
    m_editQualityStop.SetGamma(2);
    m_editQualityStop.SetValue(qualityStop, TRUE);
    m_editQuality.SetRange(0, 100, 0.1, " dB", TRUE);
    m_editQuality.SetFormat("%.1lf");
    m_editQuality.SetValue(0, TRUE);

    m_pQuality = &m_quality;
    TakeStops();
}

CRunningResultPage::~CRunningResultPage()
{
    // m_quality and the controls are destroyed after this body, so the worker has to end here.
    StopThread(0);
}

void CRunningResultPage::TakeStops()
{
    // The stops are copied out of the controls here, so a change in a control counts only after
    // this call. The handlers of the stop settings make it at once, which lets new stops reach a
    // live run.
    m_quality.m_bEnableCount = m_btnCountEnable.GetCheck() ? 1 : 0;
    m_quality.m_nCountStop = Truncated(m_editCountStop.GetValue());
    m_quality.m_bEnableQuality = m_btnQualityEnable.GetCheck() ? 1 : 0;
    m_quality.m_dQualityStop = m_editQualityStop.GetValue();
    m_quality.m_bQualityDropStop = m_settings.dropStop && m_btnQualityDrop.GetCheck() ? 1 : 0;
}

void CRunningResultPage::WriteProfile(const char* key, int value)
{
    lw::TheAppProfile().WriteProfileInt(m_settings.section, key, value);
}

// --- Run ---

void CRunningResultPage::OnCheckGo()
{
    m_bOnce = 0;
    // Without a window there is no button to ask, and the call starts the run.
    if (m_hWnd && !m_btnEnable.GetCheck()) {
        StopThread(0);
        return;
    }
    if (!static_cast<CLumwiseDoc*>(m_dst))
        NewDstDoc();
    if (!static_cast<CLumwiseDoc*>(m_dst))
        return;
    if (m_hWnd)
        UpdateData(TRUE);
    TakeStops();
    StartThread(0);
}

void CRunningResultPage::NewDstDoc()
{
    CLumwiseDoc* src = m_src1;
    // Without a source only a float destination can be made; other pages take their data type from
    // it.
    if (!m_pOperation || (!src && !m_settings.floatDestination))
        return;
    const CString name = lw::FreeDocumentTitle("%s %d", m_pOperation->m_strName);
    int sizes[6] = {8, 1, 0, 0, 0, 0};
    int axes = 1;
    const char* labels[6] = {};
    if (src) {
        axes = std::max(1, src->m_nDims);
        for (int a = 0; a < 6; ++a) {
            sizes[a] = src->m_aSigSize[a];
            labels[a] = src->m_strLabel[a];
        }
    }
    const int type = m_settings.floatDestination ? ptFloat : src->m_nDataType;
    if (m_settings.floatDestination)
        sizes[0] = -1;
    CLumwiseDoc* dst =
        IdsDocCreateDocument(name, type, axes, sizes, src ? const_cast<char**>(labels) : nullptr, nullptr, 0,
                             sizes[1], 1, nullptr);
    m_dst.Attach(dst);
    if (!dst)
        return;
    if (src && m_settings.floatDestination) {
        if (dst->m_pMetaData && src->m_pMetaData) {
            dst->m_pMetaData->putref_BaseMetaData(src->m_pMetaData);
            dst->m_pMetaData->ClearByID(4, 1);
            dst->m_pMetaData->ClearByID(5, 1);
        }
        IColorSchemeCollection* schemes = nullptr;
        if (SUCCEEDED(src->get_ColorSchemes(&schemes)) && schemes) {
            dst->put_ColorSchemes(schemes);
            schemes->Release();
        }
    }
    lw::TakeOverViewLook(src, dst);
    // The page is inserted only if the new document has become the active one.
    if (IdsDocGetActiveDoc() == dst) {
        if (auto f = lw::CheckedHook(lw::GetLumcoreViewHooks().insertPage, "LumcoreViewHooks::insertPage"))
            f(this, 1);
    }
    if (m_hWnd)
        UpdateData(FALSE);
}

void CRunningResultPage::OnButtonSetzero()
{
    // The run's reset waits for the line in progress: the worker never writes beside it.
    CLumwiseDoc* dst = m_dst;
    // A float destination is cleared here channel by channel; in the other cases the work is left
    // to the run's own reset.
    if (dst && m_settings.floatDestination)
        ClearShownChannels(dst);
    else
        ResetRun(dst != nullptr);
    if (m_hWnd) {
        SetDlgItemInt(IDC_ACC_COUNT, 0, TRUE);
        m_editQuality.SetValue(0, TRUE);
    }
}

void CRunningResultPage::ClearShownChannels(CLumwiseDoc* dst)
{
    CLumwiseDoc* src = m_src1;
    // Without a source the mask is -1, all bits set, and the result is cleared in full.
    const int mask = src ? src->m_nChannelMask : -1;
    const int64_t bytes = dst->m_aIncr[0];
    bool cleared = true;
    // The line before the buffer, as the worker takes them; the clear writes, so exclusively.
    {
        std::lock_guard<std::mutex> line(m_lineLock);
        lw::CBufferHold hold(dst, lw::CBufferHold::kExclusive);
        for (int c = 0; cleared && c < dst->m_aSize[1]; ++c) {
            // Channels whose bit is off keep their values: mask 5 clears channels 0 and 2 and
            // leaves 1. Past 31 the bits repeat, so channel 32 goes by bit 0; the unsigned cast
            // keeps the sign bit out of the shift.
            if (!((static_cast<unsigned>(mask) >> (c % 32)) & 1u))
                continue;
            lw::StoreRange range;
            range.first[1] = c;
            range.count[1] = 1;
            const HRESULT hr = lw::WalkStoreLines(dst->m_pDataHolder, range, LW_ACCESS_READ | LW_ACCESS_WRITE,
                                                  2, [&](const lw::SampleLine& l) {
                                                      // Moves by the line's step and zeroes one element at
                                                      // a time, as the bytes between two elements may
                                                      // belong to other data.
                                                      for (int64_t i = 0; i < l.count; ++i)
                                                          std::memset(l.data + i * l.step, 0, bytes);
                                                  });
            cleared = SUCCEEDED(hr);
        }
        // Reset while the line lock is held, so the worker does not start a line between cleared
        // data and an old count.
        m_nFrame = 0;
        m_quality.Reset();
    }
    if (!cleared)
        return;
    // The block above has released both locks before the views are told to redraw everything.
    CIndexRange all;
    all.Clear(0);
    for (int a = 0; a < 6; ++a)
        all.m_end[a] = dst->m_aSigSize[a];
    dst->OnInvalidate(&all, 0);
}

void CRunningResultPage::OnButtonCancel()
{
    // The flag goes first, because the hook can destroy the window and with it, through
    // PostNcDestroy, this object.
    m_bSelfDelete = TRUE;
    if (auto f = lw::CheckedHook(lw::GetLumcoreViewHooks().removePage, "LumcoreViewHooks::removePage"))
        f(this);
}

// --- Dialog ---

BOOL CRunningResultPage::OnInitDialog()
{
    CLwPropPage::OnInitDialog();
    // A run may go on from the page's earlier window (or from none).
    TakePageWindows();
    return TRUE;
}

void CRunningResultPage::DoDataExchange(CDataExchange* pDX)
{
    CLwPropPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PAGE_ENABLE, m_btnEnable);
    DDX_Control(pDX, IDC_ACC_COUNTENABLE, m_btnCountEnable);
    DDX_Control(pDX, IDC_ACC_QUALITYENABLE, m_btnQualityEnable);
    // DDX_Control needs the control to be in the template, so this one is bound only for pages
    // that have the drop stop.
    if (m_settings.dropStop)
        DDX_Control(pDX, IDC_ACC_QUALITYDROP, m_btnQualityDrop);
    DDX_Control(pDX, IDC_ACC_RESET, m_btnReset);
    DDX_LogScrollEdit(pDX, IDC_ACC_COUNT, m_editCount);
    DDX_LogScrollEdit(pDX, IDC_ACC_COUNTSTOP, m_editCountStop);
    DDX_LogScrollEdit(pDX, IDC_ACC_QUALITY, m_editQuality);
    DDX_LogScrollEdit(pDX, IDC_ACC_QUALITYSTOP, m_editQualityStop);
    if (pDX->m_bSaveAndValidate) {
        m_bAutoBestFit = IsDlgButtonChecked(IDC_PAGE_AUTOBESTFIT) == BST_CHECKED;
        return;
    }
    m_btnEnable.SetCheck(IsRunning() ? 1 : 0);
    SetDlgItemInt(IDC_ACC_COUNT, static_cast<UINT>(m_nFrame.load()), TRUE);
    // The source field is tested first because a template may lack it.
    if (CLumwiseDoc* src = m_src1; src && GetDlgItem(IDC_PAGE_SOURCE))
        SetDlgItemText(IDC_PAGE_SOURCE, src->GetTitle());
    CheckDlgButton(IDC_PAGE_AUTOBESTFIT, m_bAutoBestFit ? BST_CHECKED : BST_UNCHECKED);
}

void CRunningResultPage::PostNcDestroy()
{
    CLwPropPage::PostNcDestroy();
    if (m_bSelfDelete)
        delete this;
}

void CRunningResultPage::OnCheckAutobestfit()
{
    m_bAutoBestFit = IsDlgButtonChecked(IDC_PAGE_AUTOBESTFIT) == BST_CHECKED;
    // Saved under "View", not in the page's own section, so the pages of this class share it.
    lw::TheAppProfile().WriteProfileInt("View", "AutoBestFit", m_bAutoBestFit ? 1 : 0);
}

void CRunningResultPage::OnCheckCountenable()
{
    WriteProfile("EnableCount", m_btnCountEnable.GetCheck() ? 1 : 0);
    TakeStops();
}

void CRunningResultPage::OnCheckQualityenable()
{
    WriteProfile("EnableQuality", m_btnQualityEnable.GetCheck() ? 1 : 0);
    TakeStops();
}

void CRunningResultPage::OnCountStop()
{
    WriteProfile("CountStop", Truncated(m_editCountStop.GetValue()));
    // Entering a number switches the stop on. The handler is called directly so that the box is
    // saved and TakeStops reads the new number with it.
    m_btnCountEnable.SetCheck(1);
    OnCheckCountenable();
}

void CRunningResultPage::OnQualityStop()
{
    // The profile keeps whole decibels while the run takes the full value: 32.5 stops at 32.5 and
    // is 32 in the next page.
    WriteProfile("QualityStop", Truncated(m_editQualityStop.GetValue()));
    m_btnQualityEnable.SetCheck(1);
    OnCheckQualityenable();
}

void CRunningResultPage::OnStopOnQualityDrop()
{
    WriteProfile("QualityDropStop", m_btnQualityDrop.GetCheck() ? 1 : 0);
    TakeStops();
}

LRESULT CRunningResultPage::OnSetDlgItemInt(WPARAM control, LPARAM value)
{
    SetDlgItemInt(static_cast<int>(control), static_cast<UINT>(static_cast<int>(value)), TRUE);
    if (CWnd* item = GetDlgItem(static_cast<int>(control)))
        item->UpdateWindow();
    // The figure of the pass that posted the count.
    m_editQuality.SetValue(m_quality.GetQuality(), TRUE);
    return 1;
}

// --- Documents ---

UINT CRunningResultPage::OnMessage(void* item, UINT code, UINT_PTR wParam, LONG_PTR lParam)
{
    if (code == brmUpdateInfo && item == &m_dst && lParam == 0) {
        if (CLumwiseDoc* dst = m_dst) {
            try {
                CString count, quality;
                count.Format("%d", m_nFrame.load());
                quality.Format("%.1lf dB", m_quality.GetQuality());
                CString key = CString("history\t") + m_settings.historyStem;
                dst->m_infoList.SetText(key + "Count", count);
                dst->m_infoList.SetText(key + "Quality", quality);
            }
            LUMDOC_CATCH_BOX("ResultPages")
        }
        return CPpOpCompilation::OnMessage(item, code, wParam, lParam);
    }
    // The run reads its own destination as source 2.
    if (code == brmProcessing && item == &m_src2)
        return 1;
    return CPpOpCompilation::OnMessage(item, code, wParam, lParam);
}

void CRunningResultPage::OnDestroyBuf(void* item, CLumwiseDoc* doc)
{
    if (item != &m_src1 && item != &m_dst) {
        CPpOpCompilation::OnDestroyBuf(item, doc);
        return;
    }
    StopThread(0);
    m_src1.Detach();
    m_src2.Detach();
    m_dst.Detach();
    // A page with a window is deleted when the window goes; one without is deleted below, so
    // callers must not touch it afterwards.
    if (m_hWnd) {
        m_bSelfDelete = TRUE;
        return;
    }
    if (auto f = lw::CheckedHook(lw::GetLumcoreViewHooks().removePage, "LumcoreViewHooks::removePage"))
        f(this);
    delete this;
}

// --- The pages ---

IMPLEMENT_DYNCREATE(CAccumulatePage, CLwPropPage)

CAccumulatePage::CAccumulatePage(CPpOp* op, UINT templateId)
    : CRunningResultPage(
          templateId, op,
          {op && op->m_strName == "Average" ? "Average" : "Accumulate", "Accumulate", 0, 2, 1, true, true}),
      m_acqSource(this, static_cast<ACQCALLBACK>(&CAccumulatePage::OnAcqCallBack))
{
    m_bFollowSource = 1;
}

CAccumulatePage::~CAccumulatePage()
{
    // The stop in the base destructor would come too late: the members of this class are gone by
    // then.
    StopThread(0);
    m_acqSource.Detach();
    // The destination must not keep a control that is gone.
    if (CLumwiseDoc* dst = m_dst)
        dst->RemoveAcqCtrl(this);
}

void CAccumulatePage::NewDstDoc()
{
    CRunningResultPage::NewDstDoc();
    CLumwiseDoc* dst = m_dst;
    CLumwiseDoc* src = m_src1;
    if (!dst || !src)
        return;
    m_acqSource.Attach(src->GetAcqCtrl());
    // The result's acquisition calls now reach this page, which forwards them to the source's
    // control. Without such a control the page does not register.
    if (SourceCtrl())
        dst->SetAcqCtrl(this);
}

void CAccumulatePage::OnButtonCancel()
{
    // Unregistered before the base call, which can delete the page.
    if (CLumwiseDoc* dst = m_dst; dst && SourceCtrl())
        dst->RemoveAcqCtrl(this);
    CRunningResultPage::OnButtonCancel();
}

void CAccumulatePage::OnDestroyBuf(void* item, CLumwiseDoc* doc)
{
    if (item == &m_src1 || item == &m_dst) {
        StopThread(0);
        m_acqSource.Detach();
        if (CLumwiseDoc* dst = m_dst)
            dst->RemoveAcqCtrl(this);
    }
    // May delete the page.
    CRunningResultPage::OnDestroyBuf(item, doc);
}

void CAccumulatePage::OnPassEnd()
{
    // A single acquisition's last pass reaches the series target again.
    CLumwiseDoc* dst = m_dst;
    // There is something to give back only after AcqSingle, which sets m_pSavedSeriesDoc.
    if (!dst || !m_pSavedSeriesDoc || !m_quality.m_bEnableCount)
        return;
    // The count is still one short of the stop here: with a stop of 40 the target returns at 39,
    // in time for the pass that completes the result.
    if (m_nFrame.load() != m_quality.m_nCountStop.load() - 1)
        return;
    ::EnterCriticalSection(&dst->m_csAccum);
    dst->m_pAccumDoc = m_pSavedSeriesDoc;
    ::LeaveCriticalSection(&dst->m_csAccum);
    m_pSavedSeriesDoc = nullptr;
}

int CAccumulatePage::OnAcqCallBack(CAcqCtrl*, ACQCBREASON reason)
{
    const int result = AcqCallBack(reason);
    if (reason == acqcbDestroy)
        m_acqSource.Detach();
    return result;
}

bool CAccumulatePage::StartOver()
{
    // Set by the lambda and read right after OnPageThread, which therefore has to return only when
    // the lambda is done.
    bool ready = false;
    // The page's window (and a new destination's frame) belong to the GUI thread.
    OnPageThread([&] {
        m_bOnce = 0;
        // The run must end at the count stop.
        m_btnCountEnable.SetCheck(1);
        if (!static_cast<CLumwiseDoc*>(m_dst))
            NewDstDoc();
        if (!static_cast<CLumwiseDoc*>(m_dst))
            return;
        if (m_hWnd)
            UpdateData(TRUE);
        // Comes after the box is switched on, so that m_quality has the count stop enabled. The
        // profile is not changed by this.
        TakeStops();
        ready = true;
    });
    return ready;
}

void CAccumulatePage::AcqResume(DWORD mode)
{
    // Other modes are ignored without touching a live run.
    if (mode != 1 && mode != 2)
        return;
    // Stop, renew, zero, start: the old run must not write into a result that is being cleared for
    // the new one.
    StopThread(0);
    if (!StartOver())
        return;
    OnPageThread([&] { OnButtonSetzero(); });
    StartThread(0);
}

int CAccumulatePage::AcqSingle()
{
    if (!SourceCtrl())
        return 0;
    if (!StartOver())
        return 0;
    StopThread(0);
    CLumwiseDoc* dst = m_dst;
    // The series target gets only the accumulation's last pass (OnPassEnd gives it back).
    ::EnterCriticalSection(&dst->m_csAccum);
    // While the pointer is parked here the destination has no series target, so the passes in
    // between do not reach it.
    m_pSavedSeriesDoc = dst->m_pAccumDoc;
    dst->m_pAccumDoc = nullptr;
    ::LeaveCriticalSection(&dst->m_csAccum);
    OnPageThread([&] { OnButtonSetzero(); });
    StartThread(0);
    // The source is started after the run, so that the run is waiting when the first data arrive.
    // SourceCtrl is asked again because the control may have gone since the first test.
    if (CAcqCtrl* source = SourceCtrl())
        source->AcqResume(1);
    // Sent messages keep flowing (the run may resize the destination through this thread); a
    // thread without a message queue waits plainly.
    if (!WaitStopped(INFINITE))
        ::WaitForSingleObject(m_evStopped, INFINITE);
    return 1;
}

int CAccumulatePage::AcqStop()
{
    if (CAcqCtrl* source = SourceCtrl())
        source->AcqStop();
    StopThread(0);
    return 1;
}

CWnd* CAccumulatePage::AcqGetSettingsWnd()
{
    CAcqCtrl* source = SourceCtrl();
    return source ? source->AcqGetSettingsWnd() : nullptr;
}

double CAccumulatePage::AcqGetFrameTime()
{
    CAcqCtrl* source = SourceCtrl();
    // One result frame takes as many source frames as the count stop, also when the box is off,
    // since StartOver switches it on: 0.5 with a stop of 40 gives 20.
    return source ? source->AcqGetFrameTime() * m_editCountStop.GetValue() : 0.0;
}

int64_t CAccumulatePage::AcqGetFrameSize()
{
    CAcqCtrl* source = SourceCtrl();
    return source ? source->AcqGetFrameSize() : 0;
}

int CAccumulatePage::AcqCheckDoc(int)
{
    // The source's control goes first, because its check may resize the source that is compared
    // next.
    if (CAcqCtrl* source = SourceCtrl())
        source->AcqCheckDoc(1);
    CLumwiseDoc* dst = m_dst;
    CLumwiseDoc* src = m_src1;
    if (!dst || !src)
        return 0;
    bool same = true;
    // The result's full size is held against the source's signal size on axes 1 to 5; axis 0 is
    // left out of the comparison.
    for (int a = 1; a <= 5; ++a)
        same = same && dst->m_aSize[a] == src->m_aSigSize[a];
    if (same)
        return 1;
    int sizes[6] = {-1,
                    src->m_aSigSize[1],
                    src->m_aSigSize[2],
                    src->m_aSigSize[3],
                    src->m_aSigSize[4],
                    src->m_aSigSize[5]};
    if (!dst->Resize(-1, -1, sizes, nullptr, 1, nullptr, 0))
        return 0;
    if (dst->m_pMetaData) {
        dst->m_pMetaData->ClearByID(4, 1);
        dst->m_pMetaData->ClearByID(5, 1);
    }
    return 1;
}

int CAccumulatePage::AcqShutter(int open)
{
    CAcqCtrl* source = SourceCtrl();
    return source ? source->AcqShutter(open) : 0;
}

DWORD CAccumulatePage::AcqGetShutterDelay()
{
    CAcqCtrl* source = SourceCtrl();
    return source ? source->AcqGetShutterDelay() : 0;
}

IMPLEMENT_DYNCREATE(CKalmanPage, CLwPropPage)

CKalmanPage::CKalmanPage(CPpOp* op)
    : CRunningResultPage(IDD_KALMAN_PAGE, op, {"Kalman", "Kalman", 1, 0, 0, false, false})
{
}

// --- What the operations ask of their pages ---

namespace
{

CWnd* MakeResultPage(CPpOp* op)
{
    if (!op)
        return nullptr;
    // The special pages are tried before the general one, so a name listed here wins over
    // CPpOpPage::Offers.
    if (op->m_strName == "Accumulate")
        return new CAccumulatePage(op, IDD_ACCUMULATE_PAGE);
    if (op->m_strName == "Average")
        return new CAccumulatePage(op, IDD_AVERAGE_PAGE);
    if (op->m_strName == "Kalman")
        return new CKalmanPage(op);
    if (op->m_strName == "LifeTime") {
        // An operation of this kind needs a document to work on; without an active view the answer
        // is null and nothing is reported.
        CLumwiseDoc* doc = IdsDocGetActiveView() ? IdsDocGetActiveDoc() : nullptr;
        return doc ? new CLifeTime(op, IDD_LIFETIME_PAGE, doc) : nullptr;
    }
    if (op->m_strName == "Ratio") {
        CLumwiseDoc* doc = IdsDocGetActiveView() ? IdsDocGetActiveDoc() : nullptr;
        return doc ? new CRatioPage(op, IDD_RATIO_PAGE, doc) : nullptr;
    }
    if (CPpOpPage::Offers(op))
        return new CPpOpPage(op);
    lw::ReportMissingHook("PpOpHooks::createPage");
    return nullptr;
}

CLumwiseDoc* LastOtherDoc(CLumwiseDoc* notThis)
{
    // Walks the whole list and keeps the latest hit, so the last document in template order wins.
    // With null for notThis no document is left out.
    CLumwiseDoc* last = nullptr;
    CIdsDocTemplate* tmpl = IdsDocGetTemplate();
    for (POSITION pos = tmpl ? tmpl->GetFirstDocPosition() : nullptr; pos;) {
        auto* doc = dynamic_cast<CLumwiseDoc*>(tmpl->GetNextDoc(pos));
        if (doc && doc != notThis)
            last = doc;
    }
    return last;
}

void ShowResultPage(CPpOp*, CWnd* page, int start)
{
    if (auto* ppop = dynamic_cast<CPpOpPage*>(page)) {
        // This kind of page opens its own sheet and takes no start. If the sheet does not come up,
        // the page is deleted here and the caller's pointer is dead.
        if (!ppop->ShowInOwnSheet())
            delete ppop;
        return;
    }
    if (auto* lifetime = dynamic_cast<CLifeTime*>(page)) {
        if (start)
            lifetime->OnCheckGo();
        return;
    }
    // CRatioPage does not derive from CRunningResultPage, so the cast below would miss it.
    if (auto* ratio = dynamic_cast<CRatioPage*>(page)) {
        if (start)
            ratio->OnCheckGo();
        return;
    }
    auto* result = dynamic_cast<CRunningResultPage*>(page);
    if (!result) {
        lw::ReportMissingHook("PpOpHooks::showPage");
        return;
    }
    if (start)
        result->OnCheckGo();
}

const bool g_pageHooksInstalled = [] {
    // Works during static initialization on a copy of the present hooks and sets it once at the
    // end, so a hook that cannot be claimed keeps its earlier value.
    lw::PpOpHooks hooks = lw::GetPpOpHooks();
    if (lw::ClaimHook("PpOpHooks::activeDoc", "Lumcore/src/pointops/ResultPages.cpp"))
        hooks.activeDoc = [] { return IdsDocGetActiveDoc(); };
    if (lw::ClaimHook("PpOpHooks::otherDoc", "Lumcore/src/pointops/ResultPages.cpp"))
        hooks.otherDoc = &LastOtherDoc;
    if (lw::ClaimHook("PpOpHooks::createPage", "Lumcore/src/pointops/ResultPages.cpp"))
        hooks.createPage = &MakeResultPage;
    if (lw::ClaimHook("PpOpHooks::showPage", "Lumcore/src/pointops/ResultPages.cpp"))
        hooks.showPage = &ShowResultPage;
    if (lw::ClaimHook("PpOpHooks::addPage", "Lumcore/src/pointops/ResultPages.cpp"))
        hooks.addPage = [](CWnd* page, CLumwiseDoc*) {
            // The view hook is looked up at each call, so it may be installed after this one. A
            // window that is no property page is ignored.
            auto* p = dynamic_cast<CPropertyPage*>(page);
            if (auto f = lw::CheckedHook(lw::GetLumcoreViewHooks().addPage, "LumcoreViewHooks::addPage");
                f && p)
                f(p);
        };
    lw::SetPpOpHooks(hooks);
    return true;
}();

} // namespace
