// The "Info" page of a document and the "Layout" page of the options.

#include "ViewInfoPage.h"

#include "IdsDoc.h"
#include "LumwiseDoc.h"
#include "LwControlBar.h"
#include "SaveFormat.h"

#include "../../res/resource.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CPropertySheet.h"
#include "mfc/CView.h"
#include "mfc/CWinApp.h"
#include "mfc/winuser.h"
#include "win32/appprofile.h"
#include "win32/hookowners.h"

namespace
{

// Fills two property pages: one shows a document's name, file, format, type and axes, the other
// edits font sizes and the tool-button width. The info page is read-only, so its data runs one
// way, from the document through Update into the controls. The options page starts from the
// profile and the control bar's static settings, and writes both back in the save pass of
// DoDataExchange. Profile access goes through the application object if there is one, otherwise
// through the program's own profile. An initialiser at the end registers the options page when the
// module loads.
UINT ProfileInt(const char* section, const char* entry, int fallback)
{
    if (CWinApp* app = AfxGetApp())
        return app->GetProfileInt(section, entry, fallback);
    return lw::TheAppProfile().GetProfileInt(section, entry, fallback);
}

void WriteProfileInt(const char* section, const char* entry, int value)
{
    if (CWinApp* app = AfxGetApp())
        app->WriteProfileInt(section, entry, value);
    else
        lw::TheAppProfile().WriteProfileInt(section, entry, value);
}

// "%.*lf" with three decimals, the irregular axis's word, or "0"; then a blank and the unit.
CString FieldText(double value, const CString& unit, const char* whenZero)
{
    // The test is for exact zero: 0.25 gives "0.250", and 0.0001 gives "0.000" rather than the
    // word. An empty unit still leaves the trailing blank.
    CString text;
    if (value == 0.0)
        text = whenZero;
    else
        text.Format("%.*lf", 3, value);
    return text + " " + unit;
}

} // namespace

const char* DataTypeName(int pixelType)
{
    static const char* const names[] = {"",
                                        "boolean (1-bits integer)",
                                        "8 bits",
                                        "char (signed 8-bits integer)",
                                        "16 bits",
                                        "short (signed 16-bits integer)",
                                        "32 bits",
                                        "long (signed 32-bits integer)",
                                        "floating point",
                                        "double floating point",
                                        "complex (2x8-bytes)"};
    // The table has 11 entries, so 10 is the last index; 0 gives an empty name, while -1 and 11
    // give "custom".
    if (pixelType < 0 || pixelType > 10)
        return "custom";
    return names[pixelType];
}

// --- CViewInfo ---

IMPLEMENT_DYNCREATE(CViewInfo, CLwPropPage)

BEGIN_MESSAGE_MAP(CViewInfo, CLwPropPage)
ON_BN_CLICKED(IDC_INFO_DESCRIPTIONS, &CViewInfo::OnDescriptions)
END_MESSAGE_MAP()

CViewInfo::CViewInfo() : CViewInfo(nullptr)
{
}

// The document is kept as a plain pointer that Update reads through, so it must stay valid while
// the page can be refreshed.
CViewInfo::CViewInfo(CLumwiseDoc* document)
    : CLwPropPage(IDD_VIEW_INFO, lw::LumcoreModule(), FALSE), m_pDoc(document)
{
}

void CViewInfo::DoDataExchange(CDataExchange* pDX)
{
    CLwPropPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_INFO_AXES, m_axes);
    // Asked of the table itself: the page's window, and the table with it, is made again each time
    // the view settings are.
    LVCOLUMNA first{};
    first.mask = LVCF_WIDTH;
    // GetColumn fails only while the table has no column 0, so repeated exchanges with the same
    // table don't add the headings again.
    if (m_axes.m_hWnd && !m_axes.GetColumn(0, &first)) {
        m_axes.InsertColumn(0, "  ");
        m_axes.InsertColumn(1, "size");
        m_axes.InsertColumn(2, "field");
        m_axes.InsertColumn(3, "offset");
    }
    // Forced, because the first load pass runs while the dialog is being initialised and may not
    // be visible yet.
    if (!pDX->m_bSaveAndValidate)
        Update(TRUE);
}

BOOL CViewInfo::OnInitDialog()
{
    const BOOL result = CLwPropPage::OnInitDialog();
    if (CWnd* file = GetDlgItem(IDC_INFO_FILE))
        if (CFont* font = CLwControlBar::GetDefaultGuiFont())
            file->SetFont(font);
    Update(FALSE);
    return result;
}

void CViewInfo::Update(BOOL force)
{
    if (!m_hWnd || !m_pDoc || (!force && !IsWindowVisible()))
        return;
    CLumwiseDoc* doc = m_pDoc;
    SetDlgItemText(IDC_INFO_NAME, doc->GetTitle());
    CString file;
    // A modified document no longer matches a file, so its file field stays empty. Otherwise the
    // last path is preferred and the document's own path is the fallback.
    if (!doc->IsModified()) {
        file = doc->GetLastPathName();
        if (file.IsEmpty())
            file = doc->GetPathName();
    }
    SetDlgItemText(IDC_INFO_FILE, file);
    CString format;
    if (doc->m_pSaveOptions && doc->m_pSaveOptions->m_pFormat)
        format = doc->m_pSaveOptions->m_pFormat->m_strTypeName;
    SetDlgItemText(IDC_INFO_FORMAT, format);
    SetDlgItemText(IDC_INFO_DATE, doc->m_date.Format("%#c"));
    SetDlgItemText(IDC_INFO_TYPE, DataTypeName(doc->m_nDataType));
    CString channels;
    // Axis 1 holds the channels; a document with a single dimension has none and shows 0.
    channels.Format("%d", doc->m_nDims > 1 ? doc->m_aSize[1] : 0);
    SetDlgItemText(IDC_INFO_CHANNELS, channels);

    if (!m_axes.m_hWnd)
        return;
    // Axes 0 and 1 have no row here. Four dimensions give 2 rows, for axes 2 and 3; one dimension
    // would give -1 and is raised to 0.
    const int rows = std::max(0, std::min(doc->m_nDims, 6) - 2);
    for (int row = 0; row < rows; ++row) {
        const int axis = row + 2;
        // Existing rows are overwritten in place and only missing ones inserted; the loop below
        // then deletes surplus rows from the end.
        if (row >= m_axes.GetItemCount())
            m_axes.InsertItem(row, "");
        CString size;
        size.Format("%d", doc->m_aSize[axis]);
        m_axes.SetItemText(row, 0, doc->m_strLabel[axis]);
        m_axes.SetItemText(row, 1, size);
        m_axes.SetItemText(row, 2, FieldText(doc->m_dScale[axis], doc->m_strUnit[axis], "inhomogenious"));
        m_axes.SetItemText(row, 3, FieldText(doc->m_dOrigin[axis], doc->m_strUnit[axis], "0"));
    }
    while (m_axes.GetItemCount() > rows)
        m_axes.DeleteItem(m_axes.GetItemCount() - 1);
    // The first column is 32 dialog units wide, converted to pixels so that it follows the
    // dialog's font.
    CRect units(0, 0, 32, 8);
    MapDialogRect(&units);
    m_axes.SetColumnWidth(0, units.Width());
    // Sized to the contents and the headings, so that a short column keeps its heading readable.
    for (int column = 1; column <= 3; ++column)
        m_axes.SetColumnWidth(column, LVSCW_AUTOSIZE_USEHEADER);
}

void CViewInfo::OnDescriptions()
{
    // The button's command is passed on to the active view under the same id; without an active
    // view nothing happens.
    if (CView* view = IdsDocGetActiveView(); view && view->m_hWnd)
        view->SendMessage(WM_COMMAND, IDC_INFO_DESCRIPTIONS, 0);
}

// --- CViewOptions ---

IMPLEMENT_DYNCREATE(CViewOptions, CLwPropPage)

BEGIN_MESSAGE_MAP(CViewOptions, CLwPropPage)
ON_BN_CLICKED(IDC_OPT_ICON_TEXT, &CViewOptions::OnIconText)
ON_BN_CLICKED(IDC_OPT_ICON_ONLY, &CViewOptions::OnIconOnly)
END_MESSAGE_MAP()

CViewOptions::CViewOptions() : CLwPropPage(IDD_VIEW_OPTIONS, lw::LumcoreModule(), FALSE)
{
    m_dialogFont.SetRange(8, 30, 1);
    m_dialogFont.SetValue(CLwControlBar::m_iCurrentPointSize);
    m_infoFont.SetRange(8, 30, 1);
    m_infoFont.SetValue(static_cast<int>(ProfileInt("View", "FontInfo", 12)));
    // The lower bound lies one above the button height, so a text button is always wider than it
    // is high.
    m_buttonWidth.SetRange(CLwControlBar::m_iToolButtonHeight + 1, 80, 1);
    m_buttonWidth.SetValue(static_cast<int>(ProfileInt("View", "ToolButtonText", 55)));
}

void CViewOptions::DoDataExchange(CDataExchange* pDX)
{
    CLwPropPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_OPT_ICON_ONLY, m_iconOnly);
    DDX_Control(pDX, IDC_OPT_ICON_TEXT, m_iconText);
    DDX_LogScrollEdit(pDX, IDC_OPT_BUTTON_WIDTH, m_buttonWidth);
    DDX_LogScrollEdit(pDX, IDC_OPT_INFO_FONT, m_infoFont);
    DDX_LogScrollEdit(pDX, IDC_OPT_DIALOG_FONT, m_dialogFont);
    if (!pDX->m_bSaveAndValidate) {
        // A button size of 16 is what marks icon-only mode; any other size is the width of a
        // button with text.
        const bool iconOnly = CLwControlBar::m_iToolButtonSize == 16;
        m_iconOnly.SetCheck(iconOnly ? BST_CHECKED : BST_UNCHECKED);
        m_iconText.SetCheck(iconOnly ? BST_UNCHECKED : BST_CHECKED);
        m_buttonWidth.EnableWindow(!iconOnly);
        return;
    }
    CLwControlBar::SetFontSize(static_cast<int>(m_dialogFont.GetValue()));
    WriteProfileInt("View", "FontInfo", static_cast<int>(m_infoFont.GetValue()));
    int size = static_cast<int>(m_buttonWidth.GetValue());
    // The text width is stored even when icon-only is chosen, so it is found again later. With 55
    // entered and icon-only checked, "ToolButtonText" gets 55 and "ToolButton" gets 16.
    WriteProfileInt("View", "ToolButtonText", size);
    if (m_iconOnly.GetCheck() == BST_CHECKED)
        size = 16;
    CLwControlBar::SetToolButtonSize(size);
    WriteProfileInt("View", "ToolButton", size);
    // The new button size changes the height and width of the bars, so the frame is laid out again
    // before the repaint.
    if (CWnd* main = AfxGetMainWnd()) {
        if (auto* frame = dynamic_cast<CFrameWnd*>(main))
            frame->RecalcLayout();
        main->Invalidate(TRUE);
    }
}

void CViewOptions::OnIconText()
{
    // Only the field is enabled here; the size takes effect in the save pass of DoDataExchange.
    m_buttonWidth.EnableWindow(TRUE);
}

void CViewOptions::OnIconOnly()
{
    m_buttonWidth.EnableWindow(FALSE);
}

namespace
{

// The bool exists so that the lambda runs during static initialisation. The current hooks are
// read, one member is changed and the set is written back, which keeps hooks installed by others.
const bool g_layoutPageInstalled = [] {
    lw::LumcoreViewHooks hooks = lw::GetLumcoreViewHooks();
    if (lw::ClaimHook("LumcoreViewHooks::addLayoutPage", "Lumcore/src/views/ViewInfoPage.cpp"))
        hooks.addLayoutPage = [](CPropertySheet* sheet) { sheet->AddPage(new CViewOptions); };
    lw::SetLumcoreViewHooks(hooks);
    return true;
}();

} // namespace
