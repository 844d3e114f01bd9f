// The text annotation.

#include "AnnText.h"

#include "../../res/resource.h"
#include "AnnSheet.h"
#include "LumcoreModule.h"
#include "LumwiseView.h"
#include "LwControlBar.h"
#include "SpotText.h"

#include "BString.h"
#include "mfc/CPaintDC.h"
#include "mfc/CPrintInfo.h"
#include "mfc/afxdd_.h"
#include "win32/format.h"
#include "win32/muldiv.h"

#include <cstdio>
#include <cstring>

// Draws one line of text at its rectangle's top-left corner and lets the user edit it on a
// property sheet. The rectangle's size is derived: after a change to m_strText, Fit has to run so
// that right and bottom match the text again. Constructors, tracking, scripting and the dialog's
// save all lead to that call. GetInfo writes the annotation as one line, and the constructor
// taking fields reads back what follows the type word.
IMPLEMENT_DYNCREATE(CAnnText, CLwPropPage)

BEGIN_MESSAGE_MAP(CAnnText, CLwPropPage)
ON_WM_DESTROY()
ON_EN_CHANGE(IDC_ANN_TEXT_EDIT, &CAnnText::OnChangeText)
END_MESSAGE_MAP()

namespace
{

constexpr UINT kTextStyle = LwTracker::solidLine | LwTracker::resizeOutside;

} // namespace

// The delegated constructor leaves "New Text" behind, so the text is emptied and the box measured
// again.
CAnnText::CAnnText() : CAnnText(nullptr, CPoint(0, 0))
{
    m_strText.Empty();
    Fit();
}

CAnnText::CAnnText(CLumwiseView* view, CPoint point)
    : CLwPropPage(IDD_ANN_TEXT, lw::LumcoreModule(), FALSE), CAnnotation(view, g_szRoiType, point, kTextStyle)
{
    m_strText = "New Text";
    Fit();
}

CAnnText::CAnnText(CLumwiseView* view, const char* fields)
    : CLwPropPage(IDD_ANN_TEXT, lw::LumcoreModule(), FALSE),
      CAnnotation(view, g_szRoiType, CPoint(0, 0), kTextStyle)
{
    int left = 0, top = 0;
    // A position beyond what a document can index is refused, as for every annotation.
    if (fields && std::sscanf(fields, "%d\t%d", &left, &top) == 2 && lw::spots::PositionInBounds(left) &&
        lw::spots::PositionInBounds(top)) {
        // Everything after the first quote up to the line's end, less the closing quote.
        CString text;
        // Traced on 12, 30, "Hi" and a line end: the text starts as Hi"\r\n, loses the line end,
        // then one closing quote, leaving Hi. Quotes inside the text survive, since just the last
        // one is cut.
        if (const char* quote = std::strchr(fields, '"')) {
            text = quote + 1;
            while (!text.IsEmpty() && (text.Right(1) == "\r" || text.Right(1) == "\n"))
                text = text.Left(text.GetLength() - 1);
            if (!text.IsEmpty() && text.Right(1) == "\"")
                text = text.Left(text.GetLength() - 1);
        }
        m_strText = text;
        // Moving by the difference lands the corner exactly on left and top, wherever the base
        // constructor put the rectangle.
        m_rect.OffsetRect(left - m_rect.left, top - m_rect.top);
        Fit();
        if (m_pView)
            m_pView->Invalidate(FALSE);
    } else {
        Fit();
    }
}

CAnnText::~CAnnText() = default;

// Measures with the view's own DC when it has a window and with a memory DC otherwise, so an
// annotation without a view still gets a size.
void CAnnText::Fit()
{
    CSize extent(0, 0);
    if (m_pView && m_pView->m_hWnd) {
        CClientDC dc(m_pView);
        extent = dc.GetTextExtent(m_strText, m_strText.GetLength());
    } else {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        extent = dc.GetTextExtent(m_strText, m_strText.GetLength());
    }
    m_rect.right = m_rect.left + extent.cx;
    m_rect.bottom = m_rect.top + extent.cy;
}

void CAnnText::OnDraw(CDC* dc)
{
    dc->SetTextColor(m_crColor);
    dc->SetBkColor(m_crBackground);
    dc->TextOut(m_rect.left, m_rect.top, m_strText, m_strText.GetLength());
    if (IsSelected())
        DrawSelectionFrame(dc);
}

BOOL CAnnText::OnTrack(CWnd* wnd, POINT point, BOOL allowInvert, CWnd* clip)
{
    if (!CAnnotation::OnTrack(wnd, point, allowInvert, clip))
        return FALSE;
    // Resizing has no lasting effect: the box snaps back to the text.
    Fit();
    return TRUE;
}

void CAnnText::OnViewLButtonDlbClk(UINT, POINT)
{
    lw::RunAnnotationSheet(m_pView, "Annotation Text Properties", this);
}

long CAnnText::OnViewRButtonDown(UINT flags, POINT point)
{
    return PropertiesMenu(flags, point);
}

void CAnnText::OnViewPrint(CDC* dc, CPrintInfo* info)
{
    if (!m_pView || !info)
        return;
    CRect client;
    m_pView->GetClientRect(&client);
    if (client.Width() <= 0)
        return;
    // One factor, taken from the widths, scales both coordinates: a drawing 4000 wide for a client
    // 800 wide gives 5, so a text at (100, 40) prints at (500, 200).
    const double f = double(info->m_rectDraw.Width()) / client.Width();
    dc->TextOut(int(f * m_rect.left), int(f * m_rect.top), m_strText, m_strText.GetLength());
}

CString CAnnText::GetInfo()
{
    CString line;
    line.Format("Text\t%d\t%d\t\"%s\"", int(m_rect.left), int(m_rect.top),
                static_cast<const char*>(m_strText));
    return line;
}

HRESULT CAnnText::get_Name(BSTR* value)
{
    return get_Text(value);
}

HRESULT CAnnText::put_Name(BSTR value)
{
    return put_Text(value);
}

HRESULT CAnnText::get_Text(BSTR* value)
{
    if (!value)
        return E_POINTER;
    *value = CBString(m_strText).Copy();
    return S_OK;
}

HRESULT CAnnText::put_Text(BSTR value)
{
    const CString text = ScriptText(value);
    if (text != m_strText) {
        m_strText = text;
        Fit();
    }
    return S_OK;
}

void CAnnText::DoDataExchange(CDataExchange* pDX)
{
    CLwPropPage::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_ANN_TEXT_EDIT, m_strText);
    if (pDX->m_bSaveAndValidate) {
        // The cut to kMaxText comes before Fit, otherwise the box would be measured for text that
        // is no longer there.
        if (m_strText.GetLength() > kMaxText)
            m_strText = m_strText.Left(kMaxText);
        Fit();
        if (m_pView)
            m_pView->Invalidate(FALSE);
    }
}

BOOL CAnnText::OnInitDialog()
{
    const BOOL result = CLwPropPage::OnInitDialog();
    LOGFONT lf{};
    if (CFont* gui = CLwControlBar::GetDefaultGuiFont(); gui && gui->GetLogFont(&lf)) {
        CClientDC screen(nullptr);
        // A negative height asks for character height rather than cell height; 9 points at 96 dots
        // per inch give -12.
        lf.lfHeight = -::MulDiv(CLwControlBar::m_iCurrentPointSize, screen.GetDeviceCaps(LOGPIXELSY), 72);
        // The page can be opened repeatedly, and a CFont must be empty before a new font is
        // created in it. The edit control does not own its font, so m_fontEdit has to outlive the
        // control's use of it.
        m_fontEdit.DeleteObject();
        if (m_fontEdit.CreateFontIndirect(&lf))
            if (CWnd* edit = GetDlgItem(IDC_ANN_TEXT_EDIT))
                edit->SetFont(&m_fontEdit);
    }
    return result;
}

void CAnnText::OnDestroy()
{
    CLwPropPage::OnDestroy();
    m_fontEdit.DeleteObject();
}

void CAnnText::OnChangeText()
{
    SetModified(TRUE);
}
