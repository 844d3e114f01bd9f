// The filter page, its menu function and the observer side of its documents.

#include "ConvoluatePage.h"

#include "FilterClasses.h"
#include "IdsDoc.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "LwControlBar.h"
#include "PpSupport.h"
#include "ResultPages.h"
#include "ViewCommands.h"
#include "VkVbaError.h"

#include "../../res/resource.h"

#include "mfc/CCmdTarget.h"
#include "mfc/afxdd_.h"
#include "mfc/commctrl.h"
#include "mfc/winuser.h"
#include "win32/appprofile.h"
#include "win32/hookowners.h"
#include "win32/hooks.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr const char* kSection = "Filter";

int Profile(const char* key, int fallback)
{
    return static_cast<int>(lw::TheAppProfile().GetProfileInt(kSection, key, fallback));
}

void WriteProfile(const char* key, int value)
{
    lw::TheAppProfile().WriteProfileInt(kSection, key, value);
}

// Cuts toward zero and clamps, because converting a double outside the int range is undefined in
// C++: 3.9 gives 3, and 1e12 gives 2147483647.
int Truncated(double value)
{
    const double t = std::trunc(value);
    return t > 2147483647.0 ? 2147483647 : t < -2147483647.0 ? -2147483647 : static_cast<int>(t);
}

// Covers keyboard, client-area mouse and non-client mouse messages. WaitForOnce uses it to tell
// user input from the paint, timer and posted messages it must keep dispatching.
bool IsInput(UINT message)
{
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
           (message >= WM_NCMOUSEMOVE && message <= WM_NCMBUTTONDBLCLK);
}

} // namespace

BEGIN_MESSAGE_MAP(CConvoluatePage, CLwPropPage)
ON_WM_DESTROY()
ON_COMMAND(IDC_PAGE_ENABLE, &CConvoluatePage::OnEnableClicked)
ON_COMMAND(IDC_PAGE_ONCE, &CConvoluatePage::OnOnceClicked)
ON_COMMAND(IDC_PAGE_CANCEL, &CConvoluatePage::OnCancelOperation)
ON_COMMAND(IDC_FILTER_UPDATE, &CConvoluatePage::OnUpdateDuring)
ON_COMMAND(IDC_PAGE_AUTOBESTFIT, &CConvoluatePage::OnAutoBestFit)
ON_COMMAND(IDC_FILTER_SQUARE, &CConvoluatePage::OnSquare)
ON_COMMAND(IDC_FILTER_SIZEX, &CConvoluatePage::OnSizeXChanged)
ON_COMMAND(IDC_FILTER_SIZEY, &CConvoluatePage::OnSizeYChanged)
ON_CBN_SELENDOK(IDC_FILTER_COMBO, &CConvoluatePage::OnFilterSelEndOk)
ON_CBN_DROPDOWN(IDC_FILTER_COMBO, &CConvoluatePage::OnFilterDropDown)
END_MESSAGE_MAP()

CConvoluatePage::CConvoluatePage(UINT filterId, CLumwiseDoc* source)
    : CLwPropPage(IDD_CONVOLUATE_PAGE, lw::LumcoreModule(), TRUE), m_nFilterId(filterId), m_srcRef(this, 1),
      m_dstRef(this, 1)
{
    m_bUpdateDuringEnable = Profile("UpdateDuringEnable", 0) != 0;
    m_bAutoBestFit = Profile("AutoBestFit", 1) != 0;
    m_bSquare = Profile("Square", 1) != 0;
    m_editSizeX.SetRange(1, 101, 2, nullptr, TRUE);
    m_editSizeX.SetValue(Profile("SizeX", 3), TRUE);
    m_editSizeY.SetRange(1, 101, 2, nullptr, TRUE);
    // With Square on, the stored SizeY is ignored and the height follows the width.
    m_editSizeY.SetValue(m_bSquare ? m_editSizeX.GetValue() : Profile("SizeY", 3), TRUE);

    // The source must be linked first: UpdateSizeControls reads its units and CreateDestination
    // copies its properties. A null argument means the active document.
    m_srcRef.Attach(source ? source : IdsDocGetActiveDoc());
    SetDocumentsFromLinks();
    UpdateSizeControls();
    CreateDestination();
    if (!Destination())
        return;
    SelectFilter(m_nFilterId);
    // If the new document is not the active one, the page is not inserted here; OnActivateView
    // adds it when a view of the destination is activated.
    if (IdsDocGetActiveDoc() == Destination()) {
        if (auto f = lw::CheckedHook(lw::GetLumcoreViewHooks().insertPage, "LumcoreViewHooks::insertPage"))
            f(this, 1);
    }
    OnEnable();
}

CConvoluatePage::~CConvoluatePage()
{
    // The worker reads the size controls: it goes before them.
    if (HasThread())
        StopThread();
    // The worker lets go of the filter before it is deleted, so it never holds a dangling pointer.
    CFilter* filter = GetFilter();
    SetFilter(nullptr);
    delete filter;
    m_dstRef.Detach();
    m_srcRef.Detach();
}

// The worker keeps its own pair of document pointers. Call this after attaching or detaching
// either link, or those pointers go stale.
void CConvoluatePage::SetDocumentsFromLinks()
{
    SetDocuments(m_srcRef.m_pDoc, m_dstRef.m_pDoc);
}

// --- Filter and sizes ---

void CConvoluatePage::SelectFilter(UINT filterId)
{
    // The constructor passes m_nFilterId itself, so the test for an existing filter is what lets
    // that first call through.
    if (GetFilter() && filterId == m_nFilterId)
        return;
    // A running worker may be using the old filter, so it has to stop before the delete below.
    StopThread();
    if (CFilter* old = GetFilter()) {
        SetFilter(nullptr);
        delete old;
    }
    // An unregistered id leaves the page without a filter, yet the id is still recorded below.
    // Callers therefore test GetFilter() before using it.
    if (FindFilter(filterId))
        SetFilter(CreateFilter(filterId, this));
    m_nFilterId = filterId;
    // During construction there is no window yet; OnInitDialog creates the pane for that filter
    // later.
    if (m_hWnd && GetFilter())
        GetFilter()->CreatePane(IDC_FILTER_PLACEHOLDER, this);
}

// A square kernel makes sense only if axes 2 and 3 exist and measure the same thing: equal unit
// strings, or index units on both. Units "nm" and "nm" pass, while "nm" and "s" do not.
bool CConvoluatePage::AllowsSquare() const
{
    const CLumwiseDoc* src = Source();
    if (!src || src->m_nDims < 4)
        return false;
    const CString& ux = src->m_strUnit[2];
    const CString& uy = src->m_strUnit[3];
    return ux == uy || (CLumwiseDoc::IsIndexUnit(ux) && CLumwiseDoc::IsIndexUnit(uy));
}

// Brings the height's range, its value and the enabled states in line with the source and the
// Square flag. The constructor calls it before the window exists, so the value part works without
// one.
void CConvoluatePage::UpdateSizeControls()
{
    const bool allows = AllowsSquare();
    if (allows) {
        m_editSizeY.SetRange(1, 101, 2, nullptr, TRUE);
        if (m_bSquare)
            m_editSizeY.SetValue(m_editSizeX.GetValue(), TRUE);
    } else {
        // Where the axes don't match, the height is pinned to 1, leaving a filter that works along
        // the width only.
        m_editSizeY.SetRange(1, 1, 2, nullptr, TRUE);
        if (m_editSizeY.GetValue() > 1)
            m_editSizeY.SetValue(1, TRUE);
    }
    if (!m_hWnd)
        return;
    // The height can be edited only when it is a free choice: neither tied to the width by Square
    // nor pinned to 1.
    const BOOL height = !m_bSquare && allows;
    for (int id : {IDC_FILTER_SIZEY, IDC_FILTER_SIZEY_SPIN}) {
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(height);
    }
    if (CWnd* square = GetDlgItem(IDC_FILTER_SQUARE))
        square->EnableWindow(allows);
}

// --- Destination ---

void CConvoluatePage::CreateDestination()
{
    CLumwiseDoc* src = Source();
    if (!src)
        return;
    const CString name = CString("filtered ") + src->GetTitle();
    DOCCREATESTRUCT record(src, name);
    record.sizes[1] = src->m_aSigSize[1];
    record.data = nullptr;
    record.mode = 0;
    IColorSchemeCollection* schemes = nullptr;
    src->get_ColorSchemes(&schemes);
    record.colorSchemes = schemes;
    CLumwiseDoc* dst = IdsDocCreateDocument(&record);
    m_dstRef.Attach(dst);
    // Runs even when creation failed, so that the worker sees a null destination and not an
    // earlier one.
    SetDocumentsFromLinks();
    if (dst) {
        dst->m_dLimitMin = src->m_dLimitMin;
        dst->m_dLimitMax = src->m_dLimitMax;
        lw::TakeOverViewLook(src, dst);
        if (dst->m_pMetaData && src->m_pMetaData) {
            dst->m_pMetaData->putref_BaseMetaData(src->m_pMetaData);
            dst->m_pMetaData->ClearByID(4, 1);
            dst->m_pMetaData->ClearByID(5, 1);
        }
    }
    // The getter handed out a reference. It is kept until the document has been created from the
    // record, then given back.
    if (schemes)
        schemes->Release();
}

void CConvoluatePage::CopyCalibration()
{
    CLumwiseDoc* src = Source();
    CLumwiseDoc* dst = Destination();
    if (!src || !dst || dst == src)
        return;
    // Takes the larger dimension count but never passes the six entries of the axis arrays.
    const int axes = std::min(6, std::max(src->m_nDims, dst->m_nDims));
    for (int i = 0; i < axes; ++i) {
        // The scale spans the whole axis, so it is resized with the sample count: 100 samples at
        // scale 20 become 50 samples at scale 10, still 0.2 per sample. An empty source axis would
        // divide by zero, so its scale is copied unchanged.
        dst->m_dOrigin[i] = src->m_dOrigin[i];
        // The step per sample stays the same.
        dst->m_dScale[i] =
            src->m_aSize[i] ? src->m_dScale[i] * dst->m_aSize[i] / src->m_aSize[i] : src->m_dScale[i];
        dst->m_strLabel[i] = src->m_strLabel[i];
        dst->m_strUnit[i] = src->m_strUnit[i];
    }
    // A zero scale marks an axis whose positions are listed one by one, so the list itself is
    // copied. This checks all six entries, not just the axes in use.
    for (int i = 0; i < 6; ++i) {
        if (src->m_dScale[i] == 0.0)
            dst->m_aPosition[i].Copy(src->m_aPosition[i]);
    }
    dst->OnLabelsChanged();
}

// --- Worker ---

void CConvoluatePage::OnEnable()
{
    // With a thread already present, the base class handles the press alone; no destination is
    // created and no calibration copied.
    if (HasThread()) {
        BeginWaitCursor();
        CFilterWorker::OnEnable();
        EndWaitCursor();
        return;
    }
    if (!Destination())
        CreateDestination();
    if (!Destination())
        return;
    // Pulls the sizes and check boxes out of the controls before the worker starts to read them.
    if (m_hWnd)
        UpdateData(TRUE);
    CopyCalibration();
    CFilterWorker::OnEnable();
}

void CConvoluatePage::OnOnce()
{
    BeginWaitCursor();
    StopThread();
    if (!Destination())
        CreateDestination();
    if (!Destination()) {
        EndWaitCursor();
        return;
    }
    CopyCalibration();
    // While this is set, OnCancelOperation only asks the worker to stop. The page must survive
    // until this function returns, since its members are still used below.
    m_bInOnce = true;
    CFilterWorker::OnOnce();
    m_bInOnce = false;
    EndWaitCursor();
    // A Cancel pressed during the wait closes the page now that the worker is gone.
    if (m_bCancelPending) {
        m_bCancelPending = false;
        // This may end in deletion of the page, so it stays the last statement and the pending
        // flag is cleared before it.
        OnCancelOperation();
    }
}

// Waits for a single run while still pumping messages, so the progress display repaints and Cancel
// can be pressed. Without a window or either control it falls back to the base class wait.
void CConvoluatePage::WaitForOnce()
{
    CWnd* progress = m_hWnd ? GetDlgItem(IDC_PAGE_PROGRESS) : nullptr;
    CWnd* cancel = m_hWnd ? GetDlgItem(IDC_PAGE_CANCEL) : nullptr;
    if (!progress || !cancel) {
        CFilterWorker::WaitForOnce();
        return;
    }
    const HWND progressWnd = progress->m_hWnd;
    const HWND cancelWnd = cancel->m_hWnd;
    // The worker sets its stop state before it posts its end (the Enable button's released state,
    // or a failure's wake-up), so the wait sleeps in the queue and never polls.
    while (!IsStopRequested()) {
        MSG msg;
        const BOOL got = lw::GetMessageGui(&msg, nullptr, 0, 0);
        if (got == -1)
            break;
        // WM_QUIT is posted again so that the application's main loop also sees it; swallowing it
        // here would keep the program from ending.
        if (!got) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        // Input for other windows is dropped, not delayed, so the user can't change sizes or start
        // another run in the middle of this one.
        if (IsInput(msg.message) && msg.hwnd != progressWnd && msg.hwnd != cancelWnd &&
            !::IsChild(cancelWnd, msg.hwnd))
            continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    CFilterWorker::WaitForOnce();
}

void CConvoluatePage::OnFailed(const CString& text)
{
    // The base call comes first because the message below wakes the loop in WaitForOnce, which
    // then tests the stop state. WM_NULL does nothing except end the blocking wait.
    CFilterWorker::OnFailed(text);
    if (HWND button = m_hEnableButton)
        ::PostMessageA(button, WM_NULL, 0, 0);
}

// During a single run this only records the request, and OnOnce calls here again once the run is
// over. Otherwise the worker is stopped and the page is removed, with PostNcDestroy deleting the
// object.
void CConvoluatePage::OnCancelOperation()
{
    if (m_bInOnce) {
        m_bCancelPending = true;
        RequestStop();
        return;
    }
    StopThread();
    m_bDeleteOnDestroy = TRUE;
    RemoveFromSheet();
}

void CConvoluatePage::RemoveFromSheet()
{
    if (auto f = lw::CheckedHook(lw::GetLumcoreViewHooks().removePage, "LumcoreViewHooks::removePage"))
        f(this);
}

// --- Dialog ---

BOOL CConvoluatePage::OnInitDialog()
{
    // The base call runs the data exchange that attaches the member controls, so the edit and
    // combo box are usable only after it.
    CLwPropPage::OnInitDialog();
    CFont* font = CLwControlBar::GetDefaultGuiFont();
    if (m_editSource.m_hWnd)
        m_editSource.SendMessage(
            WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->m_hObject : ::GetStockObject(SYSTEM_FONT)),
            TRUE);
    // The list holds just the current filter until it is opened; OnFilterDropDown then fills in
    // the rest.
    if (const FilterRegistryEntry* entry = FindFilter(m_nFilterId)) {
        m_comboFilter.ResetContent();
        const int item = m_comboFilter.AddString(entry->name);
        m_comboFilter.SetItemData(item, entry->commandId);
        m_comboFilter.SetCurSel(item);
    }
    if (CWnd* progress = GetDlgItem(IDC_PAGE_PROGRESS))
        m_hProgress = progress->m_hWnd;
    if (CWnd* enable = GetDlgItem(IDC_PAGE_ENABLE))
        m_hEnableButton = enable->m_hWnd;
    if (CFilter* filter = GetFilter())
        filter->CreatePane(IDC_FILTER_PLACEHOLDER, this);
    UpdateSizeControls();
    return TRUE;
}

void CConvoluatePage::DoDataExchange(CDataExchange* pDX)
{
    CLwPropPage::DoDataExchange(pDX);
    DDX_LogScrollEdit(pDX, IDC_FILTER_SIZEY, m_editSizeY);
    DDX_LogScrollEdit(pDX, IDC_FILTER_SIZEX, m_editSizeX);
    DDX_Control(pDX, IDC_FILTER_COMBO, m_comboFilter);
    DDX_Control(pDX, IDC_PAGE_SOURCE, m_editSource);
    // Saving reads only the check boxes here. The filter choice is handled by OnFilterSelEndOk,
    // not by the exchange.
    if (pDX->m_bSaveAndValidate) {
        m_bAutoBestFit = IsDlgButtonChecked(IDC_PAGE_AUTOBESTFIT) == BST_CHECKED;
        m_bUpdateDuringEnable = IsDlgButtonChecked(IDC_FILTER_UPDATE) == BST_CHECKED;
        m_bSquare = IsDlgButtonChecked(IDC_FILTER_SQUARE) == BST_CHECKED;
        return;
    }
    CheckDlgButton(IDC_PAGE_AUTOBESTFIT, m_bAutoBestFit ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_FILTER_UPDATE, m_bUpdateDuringEnable ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_FILTER_SQUARE, m_bSquare ? BST_CHECKED : BST_UNCHECKED);
    m_editSource.SetWindowText(Source() ? static_cast<const char*>(Source()->GetTitle()) : "");
    // The button looks pressed only while a worker exists that has not been told to stop.
    CheckDlgButton(IDC_PAGE_ENABLE, HasThread() && !IsStopRequested() ? BST_CHECKED : BST_UNCHECKED);
}

void CConvoluatePage::OnDestroy()
{
    // The cached handles die with the window; clearing them makes OnFailed skip its post.
    m_hProgress = nullptr;
    m_hEnableButton = nullptr;
    CLwPropPage::OnDestroy();
}

void CConvoluatePage::PostNcDestroy()
{
    CLwPropPage::PostNcDestroy();
    // Nothing may touch the page after this. OnDestroyBuf clears the flag first because it deletes
    // the page itself, and both deleting would free it twice.
    if (m_bDeleteOnDestroy)
        delete this;
}

void CConvoluatePage::OnEnableClicked()
{
    OnEnable();
}

void CConvoluatePage::OnOnceClicked()
{
    OnOnce();
}

void CConvoluatePage::OnUpdateDuring()
{
    m_bUpdateDuringEnable = IsDlgButtonChecked(IDC_FILTER_UPDATE) == BST_CHECKED;
    WriteProfile("UpdateDuringEnable", m_bUpdateDuringEnable ? 1 : 0);
}

void CConvoluatePage::OnAutoBestFit()
{
    m_bAutoBestFit = IsDlgButtonChecked(IDC_PAGE_AUTOBESTFIT) == BST_CHECKED;
    WriteProfile("AutoBestFit", m_bAutoBestFit ? 1 : 0);
}

void CConvoluatePage::OnSquare()
{
    m_bSquare = IsDlgButtonChecked(IDC_FILTER_SQUARE) == BST_CHECKED;
    WriteProfile("Square", m_bSquare ? 1 : 0);
    // The width is copied first and UpdateSizeControls corrects it: with a width of 7 on
    // mismatched axes the height becomes 7, then drops back to 1.
    if (m_bSquare)
        m_editSizeY.SetValue(m_editSizeX.GetValue(), TRUE);
    UpdateSizeControls();
}

void CConvoluatePage::OnSizeXChanged()
{
    WriteProfile("SizeX", Truncated(m_editSizeX.GetValue()));
    if (m_bSquare)
        m_editSizeY.SetValue(m_editSizeX.GetValue(), TRUE);
    Restart();
}

void CConvoluatePage::OnSizeYChanged()
{
    WriteProfile("SizeY", Truncated(m_editSizeY.GetValue()));
    Restart();
}

void CConvoluatePage::OnFilterSelEndOk()
{
    const int item = m_comboFilter.GetCurSel();
    // GetCurSel gives a negative index when nothing is selected; the current filter then stays.
    if (item >= 0)
        SelectFilter(static_cast<UINT>(m_comboFilter.GetItemData(item)));
}

void CConvoluatePage::OnFilterDropDown()
{
    m_comboFilter.ResetContent();
    int count = 0;
    const FilterRegistryEntry* rows = FilterRegistry(count);
    for (int i = 0; i < count; ++i) {
        const int item = m_comboFilter.AddString(rows[i].name);
        m_comboFilter.SetItemData(item, rows[i].commandId);
    }
    // Selecting waits for a second pass, because in a sorted combo box later insertions can shift
    // the indices of earlier items.
    for (int i = 0; i < m_comboFilter.GetCount(); ++i) {
        if (m_comboFilter.GetItemData(i) == m_nFilterId)
            m_comboFilter.SetCurSel(i);
    }
}

// --- Observer ---

UINT CConvoluatePage::OnMessage(void* item, UINT code, UINT_PTR wParam, LONG_PTR lParam)
{
    if (code == 4) {
        // Calibration flows one way, from source to destination, so the same notice from the
        // destination changes nothing.
        if (item == &m_srcRef)
            CopyCalibration();
        return 1;
    }
    if (code == brmUpdateInfo) {
        CLumwiseDoc* src = Source();
        CLumwiseDoc* dst = Destination();
        // A request on the destination first lets the source's observers refresh the source's
        // list, then copies it. In a chain of filters the request thus travels up to the first
        // document.
        if (item == &m_dstRef && lParam == 0 && src && dst && src != dst) {
            src->m_bufRefList.OnMessage(brmUpdateInfo, reinterpret_cast<UINT_PTR>(&src->m_infoList), 0);
            dst->m_infoList = src->m_infoList;
        }
        return 1;
    }
    if (code == brmProcessing) {
        // Processing queries travel along the chain: 0 goes from the source down through the
        // destination, 1 goes from the destination up through the source. Each collects into the
        // list passed in lParam or forwards it untouched.
        const bool source = item == &m_srcRef;
        if (wParam == 0 && source) {
            if (auto* list = reinterpret_cast<CUniquePtrList*>(lParam)) {
                auto* self = static_cast<CFilterWorker*>(this);
                // The worker can finish between the first test and AddTail, so the state is tested
                // again and an idle worker is taken back out.
                if (IsBusy()) {
                    list->AddTail(self);
                    if (!IsBusy())
                        list->Remove(self);
                }
            }
            if (CLumwiseDoc* dst = Destination())
                dst->m_bufRefList.OnMessage(brmProcessing, 0, lParam);
            return 1;
        }
        if (wParam == 1 && !source) {
            if (CLumwiseDoc* src = Source())
                src->m_bufRefList.OnMessage(brmProcessing, 1, lParam);
            return 1;
        }
        // This is the one case answered with 0; every other message gets 1.
        if (wParam == 2 && source)
            return 0;
        return 1;
    }
    return 1;
}

void CConvoluatePage::OnDestroyBuf(void*, CLumwiseDoc*)
{
    // The thread stops before the links are dropped, as it may still be reading or writing either
    // document. Losing one document ends the whole page.
    StopThread();
    m_srcRef.Detach();
    m_dstRef.Detach();
    SetDocumentsFromLinks();
    // The page goes here, not when the sheet destroys its window.
    m_bDeleteOnDestroy = FALSE;
    RemoveFromSheet();
    delete this;
}

void CConvoluatePage::OnResizeBuf(void* item, CLumwiseDoc*)
{
    try {
        // The destination's scale depends on both sample counts, so a new source size means
        // recomputing it. The filter is marked dirty for a resize of either document, and the
        // catch keeps exceptions from reaching the notifying document.
        if (item == &m_srcRef)
            CopyCalibration();
        if (CFilter* filter = GetFilter())
            filter->m_bDirty = TRUE;
    }
    LUMDOC_CATCH_BOX("ConvoluatePage")
}

void CConvoluatePage::OnInvalidateView(void* item, CLumwiseDoc* doc, CIndexRange& range)
{
    // Changes to the destination are the worker's own output; reacting to them would make it
    // trigger itself.
    if (item == &m_srcRef)
        OnSourceInvalidate(doc, range);
}

void CConvoluatePage::OnActivateView(void*, CLumwiseDoc* doc, int activate, int first)
{
    // Shows the page again when its result comes to the front. Views of the source don't bring it
    // up.
    if (activate && first && doc && doc == Destination()) {
        if (auto f = lw::CheckedHook(lw::GetLumcoreViewHooks().addPage, "LumcoreViewHooks::addPage"))
            f(this);
    }
}

void CConvoluatePage::OnUnlockedMessage(void* item, UINT code, UINT_PTR, LONG_PTR)
{
    // This code from the source is treated like its destruction: the page detaches and deletes
    // itself, so it must not be used afterwards.
    if (code == 22 && item == &m_srcRef)
        OnDestroyBuf(item, Source());
}

// --- Menu ---

int LwFilterMenuFunc(UINT id, CCmdUI* update)
{
    // Returns 0 for ids that belong to no filter, so a caller can tell them apart, and 1 for
    // handled ones. With an update object it only sets the enabled state; without one it runs the
    // command.
    if (!FindFilter(id))
        return 0;
    if (update) {
        update->Enable(IdsDocGetActiveView() != nullptr);
        return 1;
    }
    // The page manages its own life from here; without a source it could never end.
    if (IdsDocGetActiveDoc())
        new CConvoluatePage(id, nullptr);
    return 1;
}

namespace
{

// Each registered filter's command is its entry in the command table, on the active image view.
const bool g_filterCommands = [] {
    // Runs during static initialization, so the commands are registered before any menu can call
    // them. FilterRegistry must therefore work at that early stage.
    int count = 0;
    const FilterRegistryEntry* rows = FilterRegistry(count);
    for (int i = 0; i < count; ++i)
        lw::AddDataToolCommand(
            rows[i].commandId, [](CCmdTarget*, UINT id) { LwFilterMenuFunc(id, nullptr); },
            "Lumcore/src/filters/ConvoluatePage.cpp");
    return true;
}();

} // namespace
