// The lifetime page: its settings and result, the per-line fit and the info section.

#include "LifeTime.h"

#include "Ics.h"
#include "IdsDoc.h"
#include "InfoLine.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "PPOp.h"
#include "ResultPages.h"
#include "ViewMessages.h"

#include "../../res/resource.h"

#include "com/comvariant.h"
#include "mfc/CWinApp.h"
#include "mfc/afxdd_.h"
#include "mfc/winuser.h"
#include "win32/appprofile.h"
#include "win32/format.h"
#include "win32/hooks.h"
#include "win32/profile.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

// Turns a source with four time gates as channels into a float result of lifetime, intensity and
// reduced chi-square. The edits hold the settings on the page's side; each change is stored in the
// profile and copied by TakeSettings into m_settings, from which FitLine takes its own copy under
// the lock. FitLine fits one line at a time and collects a figure per line, whose average the page
// shows. The result document is made on the first run, follows the source's size and axes through
// the document events, and keeps its info text in a profile section between uses. Losing either
// document ends the page.
constexpr const char* kSection = "LifeTime";
constexpr const char* kInfoName = "Lifetime";
constexpr UINT kLayoutChanged = 4;
constexpr int kGates = lw::LifetimeSettings::kGates;
const char* const kChannelNames[3] = {"lifetime (ns)", "intensity (photons)", "reduced chi-square"};

// Drops the fraction and clamps to plus or minus 2147483647, since converting a larger double to
// int is undefined: 2.9 gives 2, 3e9 gives 2147483647.
int Truncated(double value)
{
    const double t = std::trunc(value);
    return t > 2147483647.0 ? 2147483647 : t < -2147483647.0 ? -2147483647 : static_cast<int>(t);
}

CString AverageText(double value)
{
    CString text;
    if (std::isnan(value))
        text = "average chisq/amp n/a";
    else
        text.Format("average chisq/amp %lf", value);
    return text;
}

} // namespace

IMPLEMENT_DYNCREATE(CLifeTime, CLwPropPage)

BEGIN_MESSAGE_MAP(CLifeTime, CLwPropPage)
ON_COMMAND(IDC_PAGE_ENABLE, &CLifeTime::OnCheckGo)
ON_COMMAND(IDC_PAGE_CANCEL, &CLifeTime::OnButtonCancel)
ON_COMMAND(IDC_PAGE_ONCE, &CLifeTime::OnButtonOnce)
ON_COMMAND(IDC_LIFE_MAXLIFETIME, &CLifeTime::OnMaxLifetime)
ON_COMMAND(IDC_PAGE_AUTOBESTFIT, &CLifeTime::OnCheckAutobestfit)
ON_COMMAND(IDC_LIFE_BACKGROUND, &CLifeTime::OnBackground)
ON_COMMAND(IDC_LIFE_THRESHOLD, &CLifeTime::OnThreshold)
ON_COMMAND(IDC_LIFE_MAXCHI2, &CLifeTime::OnMaxChi2)
ON_COMMAND(IDC_LIFE_STARTVALUE, &CLifeTime::OnStartValue)
ON_COMMAND_RANGE(IDC_LIFE_GATE1, IDC_LIFE_GATE4, &CLifeTime::OnGateWidth)
END_MESSAGE_MAP()

CLifeTime::CLifeTime() : CLwPropPage(0, nullptr, TRUE), CPpOpCompilation(this, nullptr)
{
}

// The profile holds whole numbers, so each setting is stored scaled and multiplied back here: 200
// becomes 2.00 ns, and 140 becomes a chi-square limit of 14.0. The factors must match those in the
// change handlers. TakeSettings runs once the edits are filled, so m_settings is valid before any
// run.
CLifeTime::CLifeTime(CPpOp* op, UINT templateId, CLumwiseDoc* source)
    : CLwPropPage(templateId, lw::LumcoreModule(), TRUE), CPpOpCompilation(this, op), m_pOperation(op)
{
    auto& profile = lw::TheAppProfile();
    auto setUp = [](CLogScrollEdit& edit, double lo, double hi, double step, const char* unit, double gamma,
                    const char* format) {
        edit.SetRange(lo, hi, step, unit, TRUE);
        edit.SetGamma(gamma);
        if (format)
            edit.SetFormat(format);
    };
    setUp(m_editStartValue, 0.1, 10, 0.01, " ns", 1, "%.2lf");
    m_editStartValue.SetValue(profile.GetProfileInt(kSection, "StartValue", 200) * 0.01, TRUE);
    for (int k = 0; k < kGates; ++k) {
        setUp(m_editGateWidth[k], 0.1, 10, 0.01, " ns", 1, "%.2lf");
        CString key;
        key.Format("GateWidth%d", k + 1);
        double width = profile.GetProfileInt(kSection, key, 200) * 0.01;
        if (source) {
            CString history, item;
            item.Format("history\tgate%d", k + 1);
            source->m_infoList.GetText(history, item, "");
            double v = 0;
            // A gate width in the source's history wins over the profile's; text that does not
            // start with a number leaves the profile's width in place.
            if (lw::Scan(history, "%lf", &v) == 1)
                width = v;
        }
        m_editGateWidth[k].SetValue(width, TRUE);
    }
    setUp(m_editBackground, 0, 500, 0.01, " #/ns", 1.4, "%.2lf");
    m_editBackground.SetValue(profile.GetProfileInt(kSection, "Background", 200) * 0.01, TRUE);
    setUp(m_editMaxLifetime, 1, 30, 1, " ns", 1, nullptr);
    m_editMaxLifetime.SetValue(profile.GetProfileInt(kSection, "MaxLifetime", 20), TRUE);
    setUp(m_editThreshold, 0, 500, 1, " #", 1.4, "%.0lf");
    m_editThreshold.SetValue(profile.GetProfileInt(kSection, "Threshold", 0), TRUE);
    setUp(m_editMaxChi2, 0, 500, 0.1, " #", 1.4, "%.1lf");
    m_editMaxChi2.SetValue(profile.GetProfileInt(kSection, "MaxChi2", 140) * 0.1, TRUE);
    // Kept in the section "View" instead of the page's own; OnCheckAutobestfit writes it to the
    // same place.
    m_bAutoBestFit = profile.GetProfileInt("View", "AutoBestFit", 1) ? 1 : 0;
    m_btnAutoBestFit.SetCheck(m_bAutoBestFit);
    TakeSettings();
    m_src1.Attach(source);
    if (source)
        OnResizeBuf(&m_src1, source);
}

CLifeTime::~CLifeTime()
{
    // FitLine uses the settings, the locks and m_fit, so the run has to end before these members
    // are destroyed.
    StopThread(0);
}

lw::LifetimeSettings CLifeTime::Settings()
{
    lw::LifetimeSettings s;
    for (int k = 0; k < kGates; ++k)
        s.gateWidth[k] = m_editGateWidth[k].GetValue();
    s.background = m_editBackground.GetValue();
    s.threshold = m_editThreshold.GetValue();
    s.maxChi2 = m_editMaxChi2.GetValue();
    s.maxLifetime = m_editMaxLifetime.GetValue();
    s.start = m_editStartValue.GetValue();
    return s;
}

// The edits are read before the lock is taken, so a worker in FitLine waits for no more than the
// copy of the structure and never sees a half-changed set.
void CLifeTime::TakeSettings()
{
    const lw::LifetimeSettings s = Settings();
    std::lock_guard<std::mutex> lock(m_settingsLock);
    m_settings = s;
}

void CLifeTime::WriteInt(const char* key, int value)
{
    lw::TheAppProfile().WriteProfileInt(kSection, key, value);
}

bool CLifeTime::CheckSource()
{
    CLumwiseDoc* src = m_src1;
    // Axis 1 counts the channels. Without a source the answer is false and no message appears; the
    // box is shown only for a wrong channel count.
    if (!src || src->m_aSize[1] == kGates)
        return src != nullptr;
    CString text;
    text.Format("The lifetime analysis needs the four gates as four channels; \"%s\" has %d channels.",
                static_cast<const char*>(src->GetTitle()), src->m_aSize[1]);
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    return false;
}

// --- Run ---

void CLifeTime::OnCheckGo()
{
    m_bOnce = 0;
    // Without a window there is no check box to ask, so the call counts as a start.
    if (m_hWnd && !IsDlgButtonChecked(IDC_PAGE_ENABLE)) {
        StopThread(0);
        return;
    }
    if (!CheckSource()) {
        if (m_hWnd)
            CheckDlgButton(IDC_PAGE_ENABLE, BST_UNCHECKED);
        return;
    }
    if (!static_cast<CLumwiseDoc*>(m_dst))
        NewDstDoc();
    // NewDstDoc reports nothing back; a link that is still empty is the sign that no result could
    // be made.
    if (!static_cast<CLumwiseDoc*>(m_dst))
        return;
    TakeSettings();
    StartThread(1);
}

void CLifeTime::OnButtonOnce()
{
    BeginWaitCursor();
    StopThread(0);
    if (!CheckSource()) {
        EndWaitCursor();
        return;
    }
    if (!static_cast<CLumwiseDoc*>(m_dst))
        NewDstDoc();
    if (!static_cast<CLumwiseDoc*>(m_dst)) {
        EndWaitCursor();
        return;
    }
    TakeSettings();
    RunOncePumping();
    // Brings the enable box and the average up to date after the run, through DoDataExchange.
    if (m_hWnd)
        UpdateData(FALSE);
    EndWaitCursor();
}

void CLifeTime::OnButtonCancel()
{
    // Set before the hook is called, because removing the page may destroy its window at once and
    // PostNcDestroy then reads the flag to delete the object.
    m_bSelfDelete = 1;
    if (auto f = lw::CheckedHook(lw::GetLumcoreViewHooks().removePage, "LumcoreViewHooks::removePage"))
        f(this);
}

// --- The fit of a line (worker) ---

void CLifeTime::FitLine(CPpOpCompilation& part)
{
    CLumwiseDoc* src = m_src1;
    CLumwiseDoc* dst = m_dst;
    // The links and line pointers are checked for each line, and so is the channel count, because
    // the fit reads four gates from the line.
    if (!src || !dst || !part.m_pLine1 || !part.m_pLineDst || src->m_aSize[1] != kGates)
        return;
    lw::LifetimeSettings s;
    {
        std::lock_guard<std::mutex> lock(m_settingsLock);
        s = m_settings;
    }
    thread_local lw::CLifetimeLineFit partFit;
    // The page's own part uses m_fit; other parts get one object per thread, so parts running side
    // by side do not share work arrays.
    lw::CLifetimeLineFit& fit = &part == this ? m_fit : partFit;
    const bool write = dst->m_nDataType == ptFloat;
    const double stat = fit.FitLine(part.m_pLine1, part.m_nType1, part.m_nStepC1, part.m_nStepX1, part.m_nX,
                                    write ? part.m_pLineDst : nullptr, part.m_nStepCDst, part.m_nStepXDst, s);
    // One figure per line of the result, as many as it has now.
    const size_t lines = static_cast<size_t>(std::max(1, dst->m_aSize[3]));
    const int line = part.m_nLine;
    std::lock_guard<std::mutex> lock(m_statLock);
    // A changed number of lines discards the old figures, which belong to another layout.
    if (m_aLineStat.size() != lines)
        m_aLineStat.assign(lines, 0.0);
    if (line < 0 || static_cast<size_t>(line) >= lines)
        return;
    m_aLineStat[static_cast<size_t>(line)] = stat;
    const HWND page = m_hPageWnd;
    if (line % 20 != 0 || static_cast<size_t>(line) + 1 == lines || !page)
        return;
    double sum = 0;
    int count = 0;
    for (double v : m_aLineStat) {
        // 0 marks a line without a figure, including those not yet reached since the array was
        // reset, and must not pull the average down: 0, 1.2 and 0.8 average to 1.0.
        if (v != 0) {
            sum += v;
            ++count;
        }
    }
    // Not a number stands for "no line had a figure", which AverageText shows as n/a. The message
    // is posted, not sent, so the worker does not wait for the GUI thread while it holds
    // m_statLock.
    m_dAverageStat = count ? sum / count : std::nan("");
    ::PostMessageA(page, CLwPropPage::kUpdateDataMessage, 0, 0);
}

// --- Result ---

void CLifeTime::NewDstDoc()
{
    CLumwiseDoc* src = m_src1;
    if (!src || !m_pOperation)
        return;
    const CString name = lw::FreeDocumentTitle("%s %d", m_pOperation->m_strName);
    int sizes[6] = {};
    const char* labels[6] = {};
    const int axes = std::max(1, src->m_nDims);
    for (int a = 0; a < 6; ++a) {
        sizes[a] = src->m_aSigSize[a];
        labels[a] = src->m_strLabel[a];
    }
    sizes[0] = -1;
    // The result takes the source's sizes except on axis 1, where three result channels replace
    // the four gates.
    sizes[1] = 3;
    // Made without a frame: the colour schemes and the stored settings come first.
    CLumwiseDoc* dst = IdsDocCreateDocument(name, ptFloat, axes, sizes, const_cast<char**>(labels), nullptr,
                                            0, 3, 0, nullptr);
    m_dst.Attach(dst);
    if (!dst)
        return;
    if (src->m_pColorSchemes)
        lw::SetDefaultColorSchemes(dst);
    LoadLifetimeInfo(dst, kInfoName);
    if (!dst->GetFirstView()) {
        // The frame's making must not delete the document it shows.
        CDocTemplate* tmpl = dst->GetDocTemplate();
        const BOOL autoDelete = dst->m_bAutoDelete;
        dst->m_bAutoDelete = FALSE;
        CFrameWnd* frame = tmpl ? tmpl->CreateNewFrame(dst, nullptr) : nullptr;
        // Restored before the frame is tested, so the document gets its own setting back on
        // failure as well.
        dst->m_bAutoDelete = autoDelete;
        if (!frame) {
            AfxMessageBox("Failed to create view for 3D document", MB_OK);
            // The link is released before the document closes, because OnDestroyBuf treats the
            // loss of m_dst as the end of the page and may delete this object.
            m_dst.Detach();
            dst->OnCloseDocument();
            return;
        }
        tmpl->InitialUpdateFrame(frame, dst, TRUE);
    }
    for (int a = 0; a < std::min(axes, dst->m_nDims); ++a) {
        dst->m_dOrigin[a] = src->m_dOrigin[a];
        dst->m_dScale[a] = src->m_dScale[a];
    }
    dst->m_dScale[1] = 0;
    // The channels' names: the axis's named entries and the metadata's text values.
    dst->m_aPositionText[1].SetSize(3);
    for (int k = 0; k < 3; ++k) {
        dst->m_aPositionText[1][k] = kChannelNames[k];
        if (dst->m_pMetaData)
            dst->m_pMetaData->put_ValueByID(6, 1, k + 1, CComVariant(kChannelNames[k]));
    }
    dst->OnLabelsChanged();
    // The page is inserted only if the new result's view is the active one.
    if (auto* view = dynamic_cast<CLumwiseView*>(dst->GetFirstView());
        view && CLumwiseView::pActive == view) {
        if (auto f = lw::CheckedHook(lw::GetLumcoreViewHooks().insertPage, "LumcoreViewHooks::insertPage"))
            f(this, 1);
    }
    if (m_hWnd)
        UpdateData(FALSE);
}

// --- Settings ---

void CLifeTime::OnMaxLifetime()
{
    // Stored in whole nanoseconds without a factor, as the constructor reads it. The run takes the
    // edit's value through TakeSettings, not the truncated one.
    WriteInt("MaxLifetime", Truncated(m_editMaxLifetime.GetValue()));
    TakeSettings();
    SetMax(1);
}

void CLifeTime::OnCheckAutobestfit()
{
    m_bAutoBestFit = m_btnAutoBestFit.GetCheck() ? 1 : 0;
    lw::TheAppProfile().WriteProfileInt("View", "AutoBestFit", m_bAutoBestFit);
    if (CLumwiseDoc* dst = m_dst; dst && m_bAutoBestFit)
        dst->SendAllViews(lw::viewwnd::kBestColorFit, 0, 0);
}

void CLifeTime::OnBackground()
{
    // The factor 100 is the inverse of the constructor's 0.01: 2.5 is stored as 250.
    WriteInt("Background", Truncated(m_editBackground.GetValue() * 100));
    TakeSettings();
    SetMax(1);
}

void CLifeTime::OnThreshold()
{
    WriteInt("Threshold", Truncated(m_editThreshold.GetValue()));
    TakeSettings();
    SetMax(1);
}

void CLifeTime::OnMaxChi2()
{
    WriteInt("MaxChi2", Truncated(m_editMaxChi2.GetValue() * 10));
    TakeSettings();
    SetMax(1);
}

void CLifeTime::OnStartValue()
{
    // The added half rounds to the nearest hundredth. 0.29 * 100 is slightly below 29 in binary
    // and would otherwise be stored as 28.
    WriteInt("StartValue", Truncated(m_editStartValue.GetValue() * 100 + 0.5));
    TakeSettings();
    SetMax(1);
}

void CLifeTime::OnGateWidth(UINT id)
{
    // Counts the gates from 1, which relies on the id of gate 1 directly following
    // IDC_LIFE_MAXLIFETIME. The profile key uses this number, the array one less.
    const int k = static_cast<int>(id) - IDC_LIFE_MAXLIFETIME;
    if (k < 1 || k > kGates)
        return;
    CString key;
    key.Format("GateWidth%d", k);
    WriteInt(key, Truncated(m_editGateWidth[k - 1].GetValue() * 100));
    TakeSettings();
    SetMax(1);
}

// --- Dialog ---

BOOL CLifeTime::OnInitDialog()
{
    CLwPropPage::OnInitDialog();
    // A run may go on from the page's earlier window (or from none).
    TakePageWindows();
    // The label is found by its text, so a template with another wording is left alone. The new
    // text is longer, hence the 10 extra pixels of width.
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        char text[32] = {};
        ::GetWindowTextA(child, text, sizeof text);
        if (std::string_view(text) != "Max Chi2:")
            continue;
        ::SetWindowTextA(child, "Max r.Chi^2");
        RECT r;
        ::GetWindowRect(child, &r);
        // GetWindowRect gives screen coordinates, while a child window is placed in its parent's
        // client coordinates.
        POINT corner{r.left, r.top};
        ::ScreenToClient(m_hWnd, &corner);
        ::SetWindowPos(child, nullptr, corner.x, corner.y, r.right - r.left + 10, r.bottom - r.top,
                       SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
        break;
    }
    return TRUE;
}

void CLifeTime::DoDataExchange(CDataExchange* pDX)
{
    CLwPropPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PAGE_AUTOBESTFIT, m_btnAutoBestFit);
    DDX_LogScrollEdit(pDX, IDC_LIFE_MAXLIFETIME, m_editMaxLifetime);
    for (int k = 0; k < kGates; ++k)
        DDX_LogScrollEdit(pDX, IDC_LIFE_GATE1 + k, m_editGateWidth[k]);
    DDX_LogScrollEdit(pDX, IDC_LIFE_BACKGROUND, m_editBackground);
    DDX_LogScrollEdit(pDX, IDC_LIFE_THRESHOLD, m_editThreshold);
    DDX_LogScrollEdit(pDX, IDC_LIFE_MAXCHI2, m_editMaxChi2);
    DDX_LogScrollEdit(pDX, IDC_LIFE_STARTVALUE, m_editStartValue);
    if (pDX->m_bSaveAndValidate)
        return;
    // The box shows whether a run is going on, not a stored setting, so it is right for a window
    // created during a run.
    CheckDlgButton(IDC_PAGE_ENABLE, IsRunning() ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemText(IDC_LIFE_AVERAGESTAT, AverageText(m_dAverageStat.load()));
}

void CLifeTime::PostNcDestroy()
{
    CLwPropPage::PostNcDestroy();
    // The last call for a window in MFC, hence the place where the object may delete itself.
    // Without the flag it outlives its window and can get another one.
    if (m_bSelfDelete)
        delete this;
}

// --- Documents ---

UINT CLifeTime::OnMessage(void* item, UINT code, UINT_PTR wParam, LONG_PTR lParam)
{
    // Code 9 may come from other runs' workers: the links are read only for the codes of the
    // GUI thread.
    if (code == kLayoutChanged && static_cast<CLumwiseDoc*>(m_dst)) {
        CLumwiseDoc* src = m_src1;
        CLumwiseDoc* dst = m_dst;
        if (item != &m_src1 || !src || src == dst)
            return 1;
        // Axis 1 holds gates in the source and results here, so only its origin is copied; scale,
        // label and unit follow from axis 2 on. The scale is adjusted to the size: 256 elements
        // against the source's 512 at scale 100 give 50. An empty source axis would divide by 0,
        // so its scale is copied as it is.
        for (int a = 1; a < std::min(m_nDims > 0 ? m_nDims : src->m_nDims, 6); ++a) {
            dst->m_dOrigin[a] = src->m_dOrigin[a];
            if (a >= 2)
                dst->m_dScale[a] =
                    src->m_aSize[a] ? dst->m_aSize[a] * src->m_dScale[a] / src->m_aSize[a] : src->m_dScale[a];
            if (a >= 2) {
                dst->m_strLabel[a] = src->m_strLabel[a];
                dst->m_strUnit[a] = src->m_strUnit[a];
            }
        }
        dst->m_dScale[0] = 1.0;
        dst->m_strLabel[0] = "value";
        dst->m_strUnit[0] = "au";
        dst->OnLabelsChanged();
        return 1;
    }
    if (code == brmUpdateInfo) {
        CLumwiseDoc* dst = m_dst;
        // Records the gate widths in the result's own history, so the document carries the values
        // it was analysed with.
        if (lParam == 0 && item == &m_dst && dst) {
            for (int k = 0; k < kGates; ++k) {
                CString key, value;
                key.Format("history\tGateWidth%d", k + 1);
                value.Format("%lf", m_editGateWidth[k].GetValue());
                dst->m_infoList.SetText(key, value);
            }
        }
        return 0;
    }
    if (code == brmProcessing && item == &m_src2)
        return 1;
    return CPpOpCompilation::OnMessage(item, code, wParam, lParam);
}

void CLifeTime::OnResizeBuf(void* item, CLumwiseDoc* doc)
{
    CPpOpCompilation::OnResizeBuf(item, doc);
    CLumwiseDoc* src = m_src1;
    CLumwiseDoc* dst = m_dst;
    if (item != &m_src1 || !src || !dst)
        return;
    try {
        // Three channels and the source's axes 2 to 5: a source of 4 x 512 x 512 asks for 3 x 512
        // x 512. An unchanged shape skips the resize and only refreshes the axes.
        int sizes[6] = {32, 3, src->m_aSize[2], src->m_aSize[3], src->m_aSize[4], src->m_aSize[5]};
        bool same = dst->m_nDims == src->m_nDims;
        for (int a = 0; a < 6; ++a)
            same = same && dst->m_aSize[a] == sizes[a];
        if (!same && !dst->Resize(-1, src->m_nDims, sizes, nullptr, 1, nullptr, 0)) {
            // After a failed resize the result no longer fits the source, so the stop flag is
            // raised and the axes are left as they were.
            m_bStop = 1;
            return;
        }
        for (int a = 2; a < std::min(6, std::min(src->m_nDims, dst->m_nDims)); ++a) {
            dst->m_dScale[a] = src->m_dScale[a];
            dst->m_dOrigin[a] = src->m_dOrigin[a];
            dst->m_strLabel[a] = src->m_strLabel[a];
        }
        dst->OnLabelsChanged();
    }
    LUMDOC_CATCH_BOX("LifeTime")
}

void CLifeTime::OnDestroyBuf(void* item, CLumwiseDoc* doc)
{
    if (item != &m_src1 && item != &m_dst) {
        CPpOpCompilation::OnDestroyBuf(item, doc);
        return;
    }
    // The order matters: the info is saved while the result is still linked, then the run is
    // stopped, and only then are the links that its lines read released.
    if (CLumwiseDoc* dst = m_dst)
        SaveLifetimeInfo(dst, kInfoName);
    StopThread(0);
    m_src1.Detach();
    m_src2.Detach();
    m_dst.Detach();
    if (m_hWnd) {
        // With a window the deletion is left to PostNcDestroy. Without one that call never comes,
        // so the object is deleted at the end of this function, and no member may be touched after
        // that.
        m_bSelfDelete = 1;
        return;
    }
    if (auto f = lw::CheckedHook(lw::GetLumcoreViewHooks().removePage, "LumcoreViewHooks::removePage"))
        f(this);
    delete this;
}

// --- The info section ---

namespace
{

const char* ProfileFile()
{
    CWinApp* app = AfxGetApp();
    return app && app->m_pszProfileName ? app->m_pszProfileName : nullptr;
}

} // namespace

int CLifeTime::SaveLifetimeInfo(CLumwiseDoc* doc, const char* name)
{
    if (!doc)
        return 0;
    CString section;
    section.Format("%s-Info", name);
    CString text;
    doc->GetInfo(text, "", 0x62);
    std::string lines(static_cast<const char*>(text), static_cast<size_t>(text.GetLength()));
    // A profile section is passed as zero-terminated lines with an empty one as the end, so
    // "a=1\nb=2" becomes a=1, zero, b=2, zero, zero. The two zeros added below close it whether or
    // not the text ends in a line feed.
    for (char& ch : lines)
        if (ch == '\n')
            ch = '\0';
    lines.push_back('\0');
    lines.push_back('\0');
    ::WritePrivateProfileSectionA(section, nullptr, ProfileFile());
    ::WritePrivateProfileSectionA(section, lines.data(), ProfileFile());
    return 1;
}

int CLifeTime::LoadLifetimeInfo(CLumwiseDoc* doc, const char* name)
{
    if (!doc)
        return 0;
    CString section;
    section.Format("%s-Info", name);
    std::vector<char> buffer(12800);
    DWORD read =
        ::GetPrivateProfileSectionA(section, buffer.data(), static_cast<DWORD>(buffer.size()), ProfileFile());
    // A return of the buffer size less 2 means the section was cut off. The buffer grows in steps
    // of 12800 up to 89600 bytes, as the next step would pass 100000; a longer section is taken as
    // far as it fits.
    while (read == buffer.size() - 2 && buffer.size() + 12800 <= 100000) {
        buffer.resize(buffer.size() + 12800);
        read = ::GetPrivateProfileSectionA(section, buffer.data(), static_cast<DWORD>(buffer.size()),
                                           ProfileFile());
    }
    // A missing or empty section leaves the document's info untouched.
    if (read == 0)
        return 0;
    std::string text(buffer.data(), read);
    for (char& ch : text)
        if (ch == '\0')
            ch = '\n';
    doc->SetInfo(CString(text.c_str()), "", CLongTime(lw::kInfoReadList), 1);
    return 1;
}

void LifeTime()
{
    PpOpOnMenuCommand(32773, nullptr);
}
