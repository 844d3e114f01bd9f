// The colour-scheme property page and the name prompt.

#include "ColorSchemePropPage.h"

#include "../res/SchemeDlgRes.h"

#include "com/comptr.h"
#include "mfc/CWinApp.h"

#include <new>

namespace lw::tintsetdlg
{
namespace
{

// The items of the three lists, in the order of the sharing options they stand for (0 none, 1 the
// document; the application option has no item).
constexpr const char* kModeItems[] = {"each window can have different mode",
                                      "all windows of this image have the same mode"};
constexpr const char* kMapItems[] = {"each window can show different channels.",
                                     "all windows of this image show the same channels."};
constexpr const char* kStretchItems[] = {"each window can have different stretch",
                                         "all windows of this image have the same stretch"};

// Loading selects the option's item (none for an option without one); saving writes the chosen
// item's option when it differs. True when a write is due, with the option in value.
bool Exchange(CDataExchange* pDX, CComboBox& list, ColorSchemeShareOptions& value)
{
    // Undoes the greying that DoDataExchange applies while there is no collection, or for the map
    // list while the scheme is a single one.
    list.EnableWindow(TRUE);
    if (!pDX->m_bSaveAndValidate) {
        // The item index is the option's numeric value. An option past the last item makes the
        // selection call fail and clear the list, so it shows blank.
        list.SetCurSel(static_cast<int>(value));
        return false;
    }
    const int chosen = list.GetCurSel();
    // GetCurSel gives -1 when nothing is selected, so an option that has no item survives OK
    // unless the user picks something. An unchanged choice is not written either: with 1 loaded,
    // choosing 1 returns false, while choosing 0 puts 0 in value and returns true.
    if (chosen < 0 || chosen == static_cast<int>(value))
        return false;
    value = static_cast<ColorSchemeShareOptions>(chosen);
    return true;
}

} // namespace

// --- CColorSchemePropPage ---

IMPLEMENT_DYNCREATE(CColorSchemePropPage, CTintsetDialog)

BEGIN_MESSAGE_MAP(CColorSchemePropPage, CTintsetDialog)
END_MESSAGE_MAP()

CColorSchemePropPage::CColorSchemePropPage() : CTintsetDialog(IDD_COLOR_SCHEME_PROP_PAGE, nullptr, FALSE)
{
}

// The page owns the one reference that QueryInterface gave it in SetColorSchemes.
CColorSchemePropPage::~CColorSchemePropPage()
{
    if (m_pColorSchemes)
        m_pColorSchemes->Release();
}

STDMETHODIMP CColorSchemePropPage::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // All three identifiers lead to the same pointer, because the page's dispatch interface
    // derives from IDispatch and there is no second COM base.
    if (iid != IID_IUnknown && iid != IID_IDispatch && iid != IID_IColorSchemePropPage)
        return E_NOINTERFACE;
    *object = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CColorSchemePropPage::AddRef()
{
    return ++m_nRefs;
}

STDMETHODIMP_(ULONG) CColorSchemePropPage::Release()
{
    const ULONG left = --m_nRefs;
    if (left == 0) {
        // The window goes while the object is still whole, since DestroyWindow sends messages that
        // are handled by this object's own overrides.
        if (m_hWnd && ::IsWindow(m_hWnd))
            DestroyWindow();
        delete this;
    }
    // The count was copied to a local, so this does not touch the deleted object.
    return left;
}

STDMETHODIMP CColorSchemePropPage::DispDoModal(LONG parent, LONG* result)
{
    *result = static_cast<LONG>(RunModal(HandleFromLong(parent)));
    return S_OK;
}

STDMETHODIMP CColorSchemePropPage::DispSetColorSchemes(IDispatch* schemes)
{
    SetColorSchemes(schemes);
    return S_OK;
}

STDMETHODIMP CColorSchemePropPage::DispSetViewInfo(LONG viewIndex, LONG)
{
    SetViewInfo(viewIndex);
    return S_OK;
}

STDMETHODIMP CColorSchemePropPage::DispSetCallback(LONG hNotifyWnd, LONG notifyMsg)
{
    m_callback.Set(HandleFromLong(hNotifyWnd), static_cast<UINT>(notifyMsg));
    return S_OK;
}

INT_PTR CColorSchemePropPage::RunModal(HWND parent)
{
    // Set on every run, so a null parent also clears the owner left by an earlier run.
    m_pParentWnd = parent ? CWnd::FromHandle(parent) : nullptr;
    // The caller's reference keeps the object through the run.
    return DoModal();
}

// Drops the old reference, then keeps the one QueryInterface hands back. Null, or an object
// without the collection interface, leaves the page with no collection, and DoDataExchange then
// disables all three lists.
void CColorSchemePropPage::SetColorSchemes(IDispatch* schemes)
{
    if (m_pColorSchemes)
        m_pColorSchemes->Release();
    m_pColorSchemes = nullptr;
    if (schemes && FAILED(schemes->QueryInterface(IID_IColorSchemeCollection,
                                                  reinterpret_cast<void**>(&m_pColorSchemes))))
        m_pColorSchemes = nullptr;
    // An open page reloads at once, which replaces choices not yet saved with the stored options.
    // Before the window exists, OnInitDialog does the loading.
    if (m_hWnd)
        UpdateData(FALSE);
}

// The view index decides which scheme is the active one, and so which scheme the map option is
// read from and written to.
void CColorSchemePropPage::SetViewInfo(LONG viewIndex)
{
    m_iViewIndex = viewIndex;
    if (m_hWnd)
        UpdateData(FALSE);
}

BOOL CColorSchemePropPage::OnInitDialog()
{
    // The lists' items, which the template cannot carry here.
    const struct {
        int id;
        const char* const* items;
    } lists[] = {{IDC_PROP_SHARE_MODE, kModeItems},
                 {IDC_PROP_SHARE_MAP, kMapItems},
                 {IDC_PROP_SHARE_STRETCH, kStretchItems}};
    // The items go in before the base call, because that call loads the data and SetCurSel needs
    // items to select. The controls are addressed by id since their members are attached only in
    // DoDataExchange. The array order must match the option values.
    for (const auto& list : lists)
        for (int i = 0; i < 2; ++i)
            SendDlgItemMessage(list.id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(list.items[i]));
    return CTintsetDialog::OnInitDialog();
}

// Runs in both directions. Loading selects each stored option; saving calls a put method only
// where Exchange reports a changed choice. Each setting stands alone, so a failed getter skips its
// own list and the others still go through.
void CColorSchemePropPage::DoDataExchange(CDataExchange* pDX)
{
    CTintsetDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PROP_SHARE_MODE, m_ShareMode);
    DDX_Control(pDX, IDC_PROP_SHARE_MAP, m_ShareMap);
    DDX_Control(pDX, IDC_PROP_SHARE_STRETCH, m_ShareStretch);
    // With nothing to read from or write to, the lists are greyed, and a save ends here without a
    // write.
    if (!m_pColorSchemes) {
        m_ShareMode.EnableWindow(FALSE);
        m_ShareMap.EnableWindow(FALSE);
        m_ShareStretch.EnableWindow(FALSE);
        return;
    }
    ColorSchemeShareOptions option = NoShareColorScheme;
    if (SUCCEEDED(m_pColorSchemes->get_ShareActiveScheme(&option)) && Exchange(pDX, m_ShareMode, option))
        m_pColorSchemes->put_ShareActiveScheme(option);

    // The map option belongs to the scheme active in this view, not to the collection. When
    // saving, the index is read after the scheme option has been written, so it reflects that
    // change.
    LONG active = 0;
    CComPtr<IColorScheme> scheme;
    if (SUCCEEDED(m_pColorSchemes->get_ActiveColorSchemeIndex(m_iViewIndex, &active)) &&
        SUCCEEDED(m_pColorSchemes->get_Item(active, &scheme)) && scheme) {
        CComPtr<ISingleColorScheme> single;
        if (SUCCEEDED(scheme->QueryInterface(IID_ISingleColorScheme, reinterpret_cast<void**>(&single))) &&
            single) {
            // A single scheme offers no map choice here: the list is greyed and Exchange is
            // skipped, so nothing is written to the scheme.
            m_ShareMap.EnableWindow(FALSE);
        } else {
            option = NoShareColorScheme;
            if (SUCCEEDED(scheme->get_ShareColorMap(&option)) && Exchange(pDX, m_ShareMap, option))
                scheme->put_ShareColorMap(option);
        }
    }

    // Reset before each getter, so that one setting's option cannot carry over into the next.
    option = NoShareColorScheme;
    if (SUCCEEDED(m_pColorSchemes->get_ShareChannelStretch(&option)) && Exchange(pDX, m_ShareStretch, option))
        m_pColorSchemes->put_ShareChannelStretch(option);
}

HRESULT NewColorSchemePropPage(IUnknown* outer, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    CColorSchemePropPage* page = new (std::nothrow) CColorSchemePropPage();
    if (!page)
        return E_OUTOFMEMORY;
    // The new page starts with a count of 1. Success raises it to 2 and the Release below leaves 1
    // for the caller; an unsupported iid leaves it at 1, so the same Release deletes the page and
    // object stays null.
    const HRESULT hr = page->QueryInterface(iid, object);
    page->Release();
    return hr;
}

// --- CGetString ---

CGetString::CGetString(CWnd* pParent) : CTintsetDialog(IDD_GET_STRING, pParent, FALSE)
{
    const char* app = AfxGetAppName();
    m_strTitle = app ? app : "";
}

CGetString::~CGetString() = default;

INT_PTR CGetString::DoModal()
{
    // Must live through the whole modal run, so that the template is looked up in this library's
    // module; its destructor puts the previous module back on return.
    CDialogResources resources;
    return CTintsetDialog::DoModal();
}

BOOL CGetString::OnInitDialog()
{
    SetWindowText(m_strTitle);
    const BOOL result = CTintsetDialog::OnInitDialog();
    // Sent after the base call, when the edit control is set up. The font is a stock object, so it
    // needs no deleting.
    if (m_bGuiFont) {
        if (CWnd* edit = GetDlgItem(IDC_GET_STRING_VALUE)) {
            ::SendMessageA(edit->m_hWnd, WM_SETFONT,
                           reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), TRUE);
        }
    }
    return result;
}

void CGetString::DoDataExchange(CDataExchange* pDX)
{
    CTintsetDialog::DoDataExchange(pDX);
    // Loading copies both strings into the controls and saving copies them back, so callers set
    // m_strPrompt and any initial m_strValue before DoModal.
    DDX_Text(pDX, IDC_GET_STRING_VALUE, m_strValue);
    DDX_Text(pDX, IDC_GET_STRING_PROMPT, m_strPrompt);
}

} // namespace lw::tintsetdlg
