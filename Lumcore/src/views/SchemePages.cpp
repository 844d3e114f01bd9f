// The colour-scheme hosting pages.

#include "SchemePages.h"
#include "IdsDoc.h"
#include "ViewMessages.h"

#include "LumwiseView.h"

#include "../../res/resource.h"

#include "win32/module.h"

namespace
{

using lw::LumcoreModule;

// Hosts a colour-scheme collection's dialog inside a property page. OnInitDialog gets the
// collection from the view, has it create a control on the page's window and keeps two references:
// the control and the ITintsetPage interface queried from it. DoDataExchange hands the view's
// context to that interface, and the refresh methods pass on later changes. Both references go
// together through ReleaseHosted: on destruction of the window, before a new dialog is made and in
// the destructor. The derived pages differ in document index, callback message, dialog type and
// first settings.
template <class T> void ReleaseAndClear(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

} // namespace

// --- CSchemeHostPage ---

IMPLEMENT_DYNAMIC(CSchemeHostPage, CLwPropPage)

BEGIN_MESSAGE_MAP(CSchemeHostPage, CLwPropPage)
ON_WM_DESTROY()
ON_WM_ACTIVATE()
END_MESSAGE_MAP()

CSchemeHostPage::CSchemeHostPage(UINT templateId, CLumwiseView* view, int docIndex, UINT notifyMessage,
                                 LONG dialogType)
    : CLwPropPage(templateId, LumcoreModule(), TRUE), m_pView(view), m_nDocIndex(docIndex),
      m_nNotifyMessage(notifyMessage), m_nDialogType(dialogType)
{
    // The view owns and deletes the page.
    m_bDeleteWithSheet = FALSE;
}

CSchemeHostPage::~CSchemeHostPage()
{
    // After OnDestroy both pointers are null and this does nothing; it matters for a page deleted
    // without that handler having run.
    ReleaseHosted();
}

void CSchemeHostPage::ReleaseHosted()
{
    ReleaseAndClear(m_pPage);
    ReleaseAndClear(m_pControl);
}

BOOL CSchemeHostPage::IntegerData() const
{
    CLumwiseDoc* doc = m_pView ? m_pView->GetDocument(m_nDocIndex) : nullptr;
    if (!doc)
        return FALSE;
    // True is -1 here, not 1, so callers must test for non-zero. Type 3 gives -1, type 8 gives 0.
    return doc->m_nDataType != 8 && doc->m_nDataType != 9 ? -1 : 0;
}

BOOL CSchemeHostPage::OnInitDialog()
{
    if (!m_pView)
        return FALSE;
    IColorSchemeCollection* schemes = nullptr;
    if (FAILED(m_pView->get_ColorSchemes(m_nDocIndex, &schemes)) || !schemes)
        return FALSE;
    // If the window is made a second time, the calls below would overwrite the pointers and leak
    // the earlier references.
    ReleaseHosted();
    schemes->put_DialogType(m_nDialogType);
    schemes->CreateControl(reinterpret_cast<LONG_PTR>(m_hWnd), &m_pControl);
    if (m_pControl &&
        FAILED(m_pControl->QueryInterface(IID_ITintsetPage, reinterpret_cast<void**>(&m_pPage))))
        m_pPage = nullptr;
    if (m_pPage)
        InitHostedDialog();
    BOOL result = FALSE;
    if (m_pPage) {
        // Runs only once m_pPage is set, because a data exchange before that leaves DoDataExchange
        // without passing anything on.
        CLwPropPage::OnInitDialog();
        result = TRUE;
    }
    schemes->Release();
    return result;
}

void CSchemeHostPage::InitHostedDialog()
{
    m_pPage->SetBlendingMode(m_nMode);
}

void CSchemeHostPage::DoDataExchange(CDataExchange* pDX)
{
    CLwPropPage::DoDataExchange(pDX);
    // Only loading passes values on. The view needs a window too, since its handle is the callback
    // target.
    if (pDX->m_bSaveAndValidate || !m_pControl || !m_pPage || !m_pView || !m_pView->m_hWnd)
        return;
    CLumwiseDoc* doc = m_pView->GetDocument(m_nDocIndex);
    IChannelStretchCollection* stretches = nullptr;
    m_pView->get_ChannelStretches(m_nDocIndex, &stretches);
    IDispatch* document = nullptr;
    if (doc)
        doc->GetDispObject(&document);
    m_pPage->SetViewInfo(m_pView->m_nColorSchemeViewIndex, doc ? doc->m_aSize[1] : 0, IntegerData());
    m_pPage->SetChannelStretches(stretches);
    m_pPage->SetDocument(document);
    m_pPage->SetCallback(m_pView->m_hWnd, m_nNotifyMessage);
    // The getters gave this method its own references. ReleaseAndClear accepts null, for a missing
    // document or a failed getter.
    ReleaseAndClear(document);
    ReleaseAndClear(stretches);
}

void CSchemeHostPage::OnDestroy()
{
    ReleaseHosted();
    CLwPropPage::OnDestroy();
}

void CSchemeHostPage::OnActivate(UINT state, CWnd*, BOOL)
{
    // A deactivation is swallowed: the hosted dialog keeps its state.
    if (state != WA_INACTIVE)
        Default();
}

void CSchemeHostPage::RefreshViewInfo()
{
    if (!m_pControl || !m_pPage || !m_pView)
        return;
    CLumwiseDoc* doc = m_pView->GetDocument(m_nDocIndex);
    m_pPage->SetViewInfo(m_pView->m_nColorSchemeViewIndex, doc ? doc->m_aSize[1] : 0, IntegerData());
}

int CSchemeHostPage::RefreshPage()
{
    if (m_hWnd && m_pControl && m_pPage)
        m_pPage->CreateSchemeDialog();
    return 0;
}

void CSchemeHostPage::UpdateControls()
{
    if (m_pControl && m_pPage)
        m_pPage->OnUpdateData();
}

void CSchemeHostPage::SetMode(int mode)
{
    // Kept even without a dialog, so that the base InitHostedDialog can apply it to one made
    // later.
    m_nMode = mode;
    if (m_hWnd && m_pControl && m_pPage)
        m_pPage->SetBlendingMode(mode);
}

// --- CNewColorSchemeDlg ---

IMPLEMENT_DYNAMIC(CNewColorSchemeDlg, CSchemeHostPage)

CNewColorSchemeDlg::CNewColorSchemeDlg(CLumwiseView* view)
    : CSchemeHostPage(IDD_COLOR_SCHEME_PAGE, view, -1, lw::viewwnd::kColorCallback, 0)
{
}

CNewColorSchemeDlg::~CNewColorSchemeDlg()
{
    // The view may already point to another page, so its pointer is cleared only while it still
    // means this one. The view must outlive the page.
    if (m_pView && m_pView->m_pColorSchemePage == this)
        m_pView->m_pColorSchemePage = nullptr;
}

// --- CTransmittedDataDlg ---

IMPLEMENT_DYNAMIC(CTransmittedDataDlg, CSchemeHostPage)

CTransmittedDataDlg::CTransmittedDataDlg(CLumwiseView* view)
    : CSchemeHostPage(IDD_TRANSMITTED_PAGE, view, 0, lw::viewwnd::kColorCallbackTD, 1)
{
}

CTransmittedDataDlg::~CTransmittedDataDlg()
{
    if (m_pView && m_pView->m_pTransmittedPage == this)
        m_pView->m_pTransmittedPage = nullptr;
}

void CTransmittedDataDlg::InitHostedDialog()
{
    // OnInitDialog calls this only with m_pPage and m_pView set, so neither is tested.
    m_pPage->SetBlendingMode(m_pView->m_nAlphaState);
    m_pPage->SetBlendingValue(m_pView->m_dAlpha);
    CLumwiseDoc* related = m_pView->GetDocument(0);
    // Only an axis 4 measured in "um" counts as a stack: 30 samples there pass 1 and 30, anything
    // else passes 0 and 1.
    if (related && related->m_strUnit[4] == "um")
        m_pPage->SetTDZStack(1, related->m_aSize[4], m_pView->m_nZTDStackMode, m_pView->m_nZTDStackValue);
    else
        m_pPage->SetTDZStack(0, 1, m_pView->m_nZTDStackMode, m_pView->m_nZTDStackValue);
}

void CTransmittedDataDlg::SetStack(BOOL enable, int planes, int stackMode, int stackValue)
{
    if (m_hWnd && m_pControl && m_pPage)
        m_pPage->SetTDZStack(enable ? -1 : 0, planes, stackMode, stackValue);
}
