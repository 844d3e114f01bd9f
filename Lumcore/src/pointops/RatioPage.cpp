// The ratio page: its destination, its settings and the document events of its run.

#include "RatioPage.h"

#include "IdsDoc.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "PPOp.h"
#include "ResultPages.h"
#include "ViewMessages.h"

#include "../../res/resource.h"

#include "mfc/CFrameWnd.h"
#include "mfc/CWinApp.h"
#include "mfc/afxdd_.h"
#include "mfc/winuser.h"
#include "win32/appprofile.h"
#include "win32/hooks.h"

#include <algorithm>
#include <cmath>

namespace
{

// Turns the settings of a channel quotient into a destination document and a run on it. OnCheckGo
// and OnButtonOnce make the destination through NewDstDoc when none is bound, then start the
// inherited run. The channel and mask handlers store a value in a member that the worker reads,
// save it in the profile and call SetMax. Document events come in through OnMessage, OnResizeBuf
// and OnDestroyBuf, which keep the destination's axes and size in step with the source and end the
// page when either document goes. The worker must be stopped before the destination is resized or
// a document detached.
constexpr const char* kSection = "Ratio";
// The observers' code of a resized or recalibrated document.
constexpr UINT kLayoutChanged = 4;

int Truncated(double value)
{
    // Limits the value before the cast, because converting a double outside the int range is
    // undefined: 4.9 gives 4 and 3e9 gives 2147483647.
    const double t = std::trunc(value);
    return t > 2147483647.0 ? 2147483647 : t < -2147483647.0 ? -2147483647 : static_cast<int>(t);
}

int ChannelsOf(CLumwiseDoc* doc)
{
    // Answers at least 1, even without a document, so channels - 1 is a usable upper bound for a
    // 0-based channel.
    return doc ? std::max(1, doc->m_aSigSize[1]) : 1;
}

} // namespace

IMPLEMENT_DYNCREATE(CRatioPage, CLwPropPage)

BEGIN_MESSAGE_MAP(CRatioPage, CLwPropPage)
ON_COMMAND(IDC_PAGE_ENABLE, &CRatioPage::OnCheckGo)
ON_COMMAND(IDC_PAGE_CANCEL, &CRatioPage::OnButtonCancel)
ON_COMMAND(IDC_PAGE_ONCE, &CRatioPage::OnButtonOnce)
ON_COMMAND(IDC_RATIO_MASK, &CRatioPage::OnCheckMask)
ON_COMMAND(IDC_RATIO_MASKVALUE, &CRatioPage::OnMaskValue)
ON_COMMAND(IDC_PAGE_AUTOBESTFIT, &CRatioPage::OnCheckAutoBestFit)
ON_CBN_DROPDOWN(IDC_RATIO_NUMERATOR, &CRatioPage::OnDropNumerator)
ON_CBN_DROPDOWN(IDC_RATIO_DENOMINATOR, &CRatioPage::OnDropDenominator)
ON_CBN_SELENDOK(IDC_RATIO_NUMERATOR, &CRatioPage::OnSelectNumerator)
ON_CBN_SELENDOK(IDC_RATIO_DENOMINATOR, &CRatioPage::OnSelectDenominator)
ON_MESSAGE(WM_USER, &CRatioPage::OnReload)
ON_EN_CHANGE(IDC_PAGE_OUTPUT, &CRatioPage::OnNameChange)
ON_EN_KILLFOCUS(IDC_PAGE_OUTPUT, &CRatioPage::OnNameKillFocus)
ON_COMMAND(IDC_RATIO_ADDINTENSITY, &CRatioPage::OnCheckAddIntensity)
END_MESSAGE_MAP()

CRatioPage::CRatioPage()
    : CLwPropPage(IDD_RATIO_PAGE, lw::LumcoreModule(), TRUE), CPpOpCompilation(this, nullptr)
{
}

CRatioPage::CRatioPage(CPpOp* op, UINT templateId, CLumwiseDoc* doc)
    : CLwPropPage(templateId, lw::LumcoreModule(), TRUE), CPpOpCompilation(this, op), m_pOperation(op)
{
    m_btnAddIntensity.SetCheck(0);
    m_src1.Attach(doc);
    auto& profile = lw::TheAppProfile();
    const int channels = ChannelsOf(doc);
    // The saved channels may come from a document with more of them: a saved 3 becomes 1 when this
    // one has two.
    m_nNumerator =
        std::clamp(static_cast<int>(profile.GetProfileInt(kSection, "Numerator", 1)), 0, channels - 1);
    m_nDenominator =
        std::clamp(static_cast<int>(profile.GetProfileInt(kSection, "Denominator", 0)), 0, channels - 1);
    // A channel divided by itself says nothing, so equal choices fall back to 1 over 0. With a
    // single channel both stay 0.
    if (m_nNumerator == m_nDenominator && channels > 1) {
        m_nNumerator = 1;
        m_nDenominator = 0;
    }
    m_bMask = profile.GetProfileInt(kSection, "Mask", 1) ? 1 : 0;
    m_btnMask.SetCheck(m_bMask);
    m_editMaskValue.SetRange(0, 100, 1, nullptr, TRUE);
    m_editMaskValue.SetValue(static_cast<int>(profile.GetProfileInt(kSection, "MaskValue", 4)), TRUE);
    m_dMaskValue = m_editMaskValue.GetValue();
    m_bAutoBestFit = profile.GetProfileInt("View", "RatioAutoBestFit", 1) ? 1 : 0;
    m_btnAutoBestFit.SetCheck(m_bAutoBestFit);
}

CRatioPage::~CRatioPage()
{
    // The worker reads members of this object, so it has to end before they go.
    StopThread(0);
    if (m_pOperation)
        lw::TheAppProfile().WriteProfileInt(kSection, "AddIntensityChannel", m_bAddIntensity.load());
}

// --- Destination ---

void CRatioPage::NewDstDoc()
{
    CLumwiseDoc* src = m_src1;
    if (!src || !m_pOperation)
        return;
    const CString name = lw::FreeDocumentTitle("%s %d", m_pOperation->m_strName);
    int sizes[6] = {8, 1, 0, 0, 0, 0};
    const char* labels[6] = {};
    const int axes = std::max(1, src->m_nDims);
    for (int a = 0; a < 6; ++a) {
        sizes[a] = src->m_aSigSize[a];
        labels[a] = src->m_strLabel[a];
    }
    sizes[0] = 4;
    // The channel axis does not follow the source: one entry for the quotient, a second for the
    // intensity.
    sizes[1] = m_bAddIntensity ? 2 : 1;
    IColorSchemeCollection* schemes = nullptr;
    if (SUCCEEDED(::CoCreateInstance(CLSID_ColorSchemeCollection, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IColorSchemeCollection, reinterpret_cast<void**>(&schemes))) &&
        schemes) {
        ISingleColorScheme* single = nullptr;
        if (SUCCEEDED(::CoCreateInstance(CLSID_SingleColorScheme, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_ISingleColorScheme, reinterpret_cast<void**>(&single))) &&
            single) {
            schemes->AddItem(single);
            single->Release();
        }
    }
    CLumwiseDoc* dst = IdsDocCreateDocument(name, ptFloat, axes, sizes, const_cast<char**>(labels), nullptr,
                                            0, sizes[1], 1, schemes);
    m_dst.Attach(dst);
    if (!dst) {
        if (schemes)
            schemes->Release();
        return;
    }
    for (int a = 0; a < std::min(axes, dst->m_nDims); ++a) {
        dst->m_dOrigin[a] = src->m_dOrigin[a];
        dst->m_dScale[a] = src->m_dScale[a];
    }
    // The values are quotients, so the source's calibration on axis 0, copied by the loop, is
    // replaced.
    dst->m_dScale[0] = 1.0;
    if (dst->m_aSize[1] == 2)
        DescribeChannels(src, dst);
    if (auto* view = dynamic_cast<CLumwiseView*>(dst->GetFirstView())) {
        view->SetColor(0);
        const double range[2] = {0, 10};
        view->OnColorCallback(reinterpret_cast<LONG_PTR>(range), 102);
        auto* srcView = dynamic_cast<CLumwiseView*>(src->GetFirstView());
        if (srcView && srcView->m_nPort == vpmMultiLines) {
            view->SetViewPort(vpmMultiLines);
            if (CFrameWnd* frame = view->GetParentFrame())
                frame->SetWindowPos(nullptr, 0, 0, 256, 256, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        // The page is inserted only if the new document's view has become the active one.
        if (CLumwiseView::pActive == view) {
            if (auto f =
                    lw::CheckedHook(lw::GetLumcoreViewHooks().insertPage, "LumcoreViewHooks::insertPage"))
                f(this, 1);
        }
    }
    if (m_hWnd)
        UpdateData(FALSE);
    if (schemes)
        schemes->Release();
}

// --- Run ---

void CRatioPage::OnCheckGo()
{
    m_bOnce = 0;
    // Without a window there is no box to read, and the call counts as switching on;
    // ShowResultPage uses it for a start.
    if (m_hWnd && !IsDlgButtonChecked(IDC_PAGE_ENABLE)) {
        BeginWaitCursor();
        StopThread(0);
        EndWaitCursor();
        return;
    }
    if (!static_cast<CLumwiseDoc*>(m_dst))
        NewDstDoc();
    if (!static_cast<CLumwiseDoc*>(m_dst))
        return;
    if (m_hWnd)
        UpdateData(TRUE);
    StartThread(1);
}

void CRatioPage::OnButtonOnce()
{
    BeginWaitCursor();
    // A continuous run is ended first and not taken up again afterwards; UpdateData then shows the
    // box from IsRunning.
    StopThread(0);
    if (!static_cast<CLumwiseDoc*>(m_dst))
        NewDstDoc();
    if (!static_cast<CLumwiseDoc*>(m_dst)) {
        EndWaitCursor();
        return;
    }
    m_nPriority = 0;
    RunOncePumping();
    if (m_hWnd)
        UpdateData(FALSE);
    EndWaitCursor();
}

void CRatioPage::OnButtonCancel()
{
    // Set before the hook: removing the page can destroy its window, and PostNcDestroy then
    // deletes the object. No member may be used after the call.
    m_bDeleteOnDestroy = 1;
    if (auto f = lw::CheckedHook(lw::GetLumcoreViewHooks().removePage, "LumcoreViewHooks::removePage"))
        f(this);
}

// --- Settings ---

void CRatioPage::OnCheckMask()
{
    m_bMask = m_btnMask.GetCheck() ? 1 : 0;
    lw::TheAppProfile().WriteProfileInt(kSection, "Mask", m_bMask);
    SetMax(1);
}

void CRatioPage::OnMaskValue()
{
    m_dMaskValue = m_editMaskValue.GetValue();
    // The run uses the full value, the profile keeps whole numbers: 4.7 masks at 4.7 now and comes
    // back as 4.
    lw::TheAppProfile().WriteProfileInt(kSection, "MaskValue", Truncated(m_dMaskValue));
    SetMax(1);
}

void CRatioPage::OnCheckAutoBestFit()
{
    m_bAutoBestFit = m_btnAutoBestFit.GetCheck() ? 1 : 0;
    lw::TheAppProfile().WriteProfileInt("View", "RatioAutoBestFit", m_bAutoBestFit);
    if (CLumwiseDoc* dst = m_dst; dst && m_bAutoBestFit)
        dst->SendAllViews(lw::viewwnd::kBestColorFit, 0, 0);
}

void CRatioPage::FillChannels(CComboBox& box, int selected)
{
    // Rebuilt from scratch at each call, since the source's channel count can have changed. The
    // texts count from 1 and the selection from 0, so channel 0 shows as 1.
    box.ResetContent();
    const int channels = ChannelsOf(m_src1);
    for (int c = 1; c <= channels; ++c) {
        CString text;
        text.Format("%d", c);
        box.AddString(text);
    }
    box.SetCurSel(selected);
}

void CRatioPage::OnDropNumerator()
{
    FillChannels(m_cbNumerator, m_nNumerator);
}

void CRatioPage::OnDropDenominator()
{
    FillChannels(m_cbDenominator, m_nDenominator);
}

void CRatioPage::SelectChannel(CComboBox& box, std::atomic<int>& channel, const char* key)
{
    const int selected = box.GetCurSel();
    // A combo box without a selection answers -1; the setting then stays as it is.
    if (selected < 0)
        return;
    // The list can be older than the source's present channel count, hence the limit.
    channel = std::min(selected, ChannelsOf(m_src1) - 1);
    lw::TheAppProfile().WriteProfileInt(kSection, key, channel);
    SetMax(1);
}

void CRatioPage::OnSelectNumerator()
{
    SelectChannel(m_cbNumerator, m_nNumerator, "Numerator");
}

void CRatioPage::OnSelectDenominator()
{
    SelectChannel(m_cbDenominator, m_nDenominator, "Denominator");
}

LRESULT CRatioPage::OnReload(WPARAM direction, LPARAM)
{
    // OnResizeBuf posts 0 here, which writes the members to the controls.
    UpdateData(direction != 0);
    return 0;
}

void CRatioPage::Rename()
{
    lw::ApplyResultName(this, IDC_PAGE_OUTPUT, m_dst);
}

void CRatioPage::OnNameChange()
{
    CString text;
    GetDlgItemText(IDC_PAGE_OUTPUT, text);
    // A line end in the edit means that Return was pressed; other edits wait for the loss of
    // focus.
    if (text.Find('\n') >= 0)
        Rename();
}

void CRatioPage::OnNameKillFocus()
{
    Rename();
}

void CRatioPage::OnCheckAddIntensity()
{
    m_bAddIntensity = m_btnAddIntensity.GetCheck() ? 1 : 0;
    // Handled as if the source had been resized: the channel axis gets its one or two entries, and
    // a live run is stopped and restarted around that.
    OnResizeBuf(&m_src1, m_src1);
}

// --- Dialog ---

BOOL CRatioPage::OnInitDialog()
{
    CLwPropPage::OnInitDialog();
    // A run may go on from the page's earlier window (or from none).
    TakePageWindows();
    return TRUE;
}

void CRatioPage::DoDataExchange(CDataExchange* pDX)
{
    CLwPropPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_RATIO_ADDINTENSITY, m_btnAddIntensity);
    DDX_Control(pDX, IDC_PAGE_AUTOBESTFIT, m_btnAutoBestFit);
    DDX_LogScrollEdit(pDX, IDC_RATIO_MASKVALUE, m_editMaskValue);
    DDX_Control(pDX, IDC_RATIO_MASK, m_btnMask);
    DDX_Control(pDX, IDC_RATIO_NUMERATOR, m_cbNumerator);
    DDX_Control(pDX, IDC_RATIO_DENOMINATOR, m_cbDenominator);
    // Nothing to save here: the handlers store each setting as it changes.
    if (pDX->m_bSaveAndValidate)
        return;
    CheckDlgButton(IDC_PAGE_ENABLE, IsRunning() ? BST_CHECKED : BST_UNCHECKED);
    if (CLumwiseDoc* src = m_src1)
        SetDlgItemText(IDC_PAGE_INPUT, src->GetTitle());
    if (CLumwiseDoc* dst = m_dst)
        SetDlgItemText(IDC_PAGE_OUTPUT, dst->GetTitle());
    FillChannels(m_cbNumerator, m_nNumerator);
    FillChannels(m_cbDenominator, m_nDenominator);
}

void CRatioPage::PostNcDestroy()
{
    CLwPropPage::PostNcDestroy();
    // Set by OnButtonCancel or OnDestroyBuf. The deletion must stay the last statement, as the
    // members are gone after it.
    if (m_bDeleteOnDestroy)
        delete this;
}

// --- Documents ---

UINT CRatioPage::OnMessage(void* item, UINT code, UINT_PTR wParam, LONG_PTR lParam)
{
    if (code == kLayoutChanged) {
        CLumwiseDoc* src = m_src1;
        CLumwiseDoc* dst = m_dst;
        // Only the source's layout is copied; the destination's own event stops here, and so does
        // a run of a document onto itself.
        if (item != &m_src1 || !dst || !src || dst == src)
            return 1;
        for (int a = 1; a < std::min(m_nDims > 0 ? m_nDims : src->m_nDims, 6); ++a) {
            dst->m_dOrigin[a] = src->m_dOrigin[a];
            // The scale follows the share of entries: a source scale of 8 over 4 entries gives 2
            // for one entry. An empty source axis would divide by zero and passes its scale
            // unchanged.
            dst->m_dScale[a] =
                src->m_aSize[a] ? src->m_dScale[a] * dst->m_aSize[a] / src->m_aSize[a] : src->m_dScale[a];
            dst->m_strLabel[a] = src->m_strLabel[a];
            dst->m_strUnit[a] = src->m_strUnit[a];
        }
        dst->m_dScale[0] = 1.0;
        dst->m_strLabel[0] = "ratio";
        dst->m_strUnit[0] = "quotient";
        for (int a = 0; a < std::min(src->m_nDims, dst->m_nDims); ++a) {
            // A scale of 0 marks an axis described by explicit positions and texts, so these are
            // copied as well.
            if (src->m_dScale[a] == 0) {
                dst->m_aPosition[a].Copy(src->m_aPosition[a]);
                dst->m_aPositionText[a].Copy(src->m_aPositionText[a]);
            }
        }
        // Comes after the loops because it replaces what they wrote for axis 1.
        DescribeChannels(src, dst);
        dst->OnLabelsChanged();
        return 1;
    }
    if (code == brmUpdateInfo && item == &m_dst && lParam == 0) {
        if (CLumwiseDoc* dst = m_dst) {
            CString n, d;
            // The history holds the 0-based numbers, one less than the lists show.
            n.Format("%d", m_nNumerator.load());
            d.Format("%d", m_nDenominator.load());
            dst->m_infoList.SetText("history\tNumerator", n);
            dst->m_infoList.SetText("history\tDenominator", d);
        }
        return CPpOpCompilation::OnMessage(item, code, wParam, lParam);
    }
    if (code == brmProcessing && item == &m_src2)
        return 1;
    return CPpOpCompilation::OnMessage(item, code, wParam, lParam);
}

void CRatioPage::DescribeChannels(CLumwiseDoc* src, CLumwiseDoc* dst)
{
    if (!src || !dst || dst->m_nDims < 2)
        return;
    CArrayFloat& positions = dst->m_aPosition[1];
    CStringArray& texts = dst->m_aPositionText[1];
    if (dst->m_aSize[1] == 2) {
        dst->m_dScale[1] = 0.0;
        positions.RemoveAll();
        texts.RemoveAll();
        texts.Add("ratio");
        texts.Add("intensity");
        return;
    }
    dst->m_dScale[1] =
        src->m_aSize[1] ? src->m_dScale[1] * dst->m_aSize[1] / src->m_aSize[1] : src->m_dScale[1];
    if (src->m_dScale[1] == 0) {
        positions.Copy(src->m_aPosition[1]);
        texts.Copy(src->m_aPositionText[1]);
    } else {
        positions.RemoveAll();
        texts.RemoveAll();
    }
}

void CRatioPage::OnDestroyBuf(void* item, CLumwiseDoc* doc)
{
    if (item != &m_src1 && item != &m_dst) {
        CPpOpCompilation::OnDestroyBuf(item, doc);
        return;
    }
    // The worker must be gone before the documents are detached under it.
    StopThread(0);
    m_src1.Detach();
    m_src2.Detach();
    m_dst.Detach();
    // With a window the object lives until PostNcDestroy; without one it is deleted below.
    if (m_hWnd) {
        m_bDeleteOnDestroy = 1;
        return;
    }
    if (auto f = lw::CheckedHook(lw::GetLumcoreViewHooks().removePage, "LumcoreViewHooks::removePage"))
        f(this);
    delete this;
}

bool CRatioPage::LimitChannels()
{
    const int c = ChannelsOf(m_src1);
    bool changed = false;
    // When the source drops from 4 channels to 2, numerator 3 and denominator 1 both become 1 and
    // are then reset to 1 over 0.
    if (m_nDenominator >= c) {
        m_nDenominator = c - 1;
        changed = true;
    }
    if (m_nNumerator >= c) {
        m_nNumerator = c - 1;
        changed = true;
    }
    if (m_nNumerator == m_nDenominator && c > 1) {
        m_nNumerator = 1;
        m_nDenominator = 0;
    }
    return changed;
}

void CRatioPage::OnResizeBuf(void* item, CLumwiseDoc* doc)
{
    if (item != &m_src1) {
        CPpOpCompilation::OnResizeBuf(item, doc);
        return;
    }
    try {
        // Limited first, so that a restarted run reads channels that exist.
        const bool changed = LimitChannels();
        CLumwiseDoc* src = m_src1;
        CLumwiseDoc* dst = m_dst;
        if (src && dst) {
            const int wanted = m_bAddIntensity ? 2 : 1;
            // Axis 1 is compared with the wanted count, the higher axes with the source; axis 0 is
            // left out.
            bool same = dst->m_aSize[1] == wanted;
            for (int a = 2; a < 6; ++a)
                same = same && dst->m_aSize[a] == src->m_aSigSize[a];
            if (!same) {
                // ran remembers whether a run was live. It is restarted only after a successful
                // resize, so a failed one leaves it stopped.
                const int ran = StopThread(0);
                int sizes[6] = {-1,
                                wanted,
                                src->m_aSigSize[2],
                                src->m_aSigSize[3],
                                src->m_aSigSize[4],
                                src->m_aSigSize[5]};
                const BOOL resized = dst->Resize(-1, src->m_nDims, sizes, nullptr, 1, nullptr, 0);
                if (resized) {
                    DescribeChannels(src, dst);
                    dst->OnLabelsChanged();
                }
                if (resized && ran)
                    StartThread(1);
            } else {
                CPpOpCompilation::OnResizeBuf(item, doc);
            }
        }
        // Posted, so that the controls are refreshed after this event has returned.
        if (changed && m_hWnd)
            PostMessage(WM_USER, 0, 0);
    }
    LUMDOC_CATCH_BOX("RatioPage")
}
