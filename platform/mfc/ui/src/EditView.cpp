// CEditView.

#include "mfc/CEditView.h"

#include "mfc/CArchive.h"
#include "mfc/CFile.h"

#include <string>

// A view that is itself an edit control, so the control holds the text and the view keeps no copy.
// Typing reaches OnEditChange, which marks the document as modified, and Serialize moves the whole
// text between control and archive as plain bytes. Painting and erasing go back to the control
// through Default.
IMPLEMENT_DYNCREATE(CEditView, CView)

BEGIN_MESSAGE_MAP(CEditView, CView)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_CONTROL_REFLECT_EX(EN_CHANGE, &CEditView::OnEditChange)
END_MESSAGE_MAP()

CEditView::CEditView() = default;

BOOL CEditView::PreCreateWindow(CREATESTRUCT& cs)
{
    cs.lpszClass = "Edit";
    cs.style |= dwStyleDefault & ~WS_BORDER;
    return CView::PreCreateWindow(cs);
}

int CEditView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CView::OnCreate(lpCreateStruct) == -1)
        return -1;
    // A text document is not limited to the control's default 30 000 bytes.
    SendMessage(EM_SETLIMITTEXT, 0, 0);
    return 0;
}

void CEditView::OnPaint()
{
    Default(); // the control draws itself
}

BOOL CEditView::OnEraseBkgnd(CDC*)
{
    return static_cast<BOOL>(Default());
}

void CEditView::OnDraw(CDC*)
{
}

BOOL CEditView::OnEditChange()
{
    if (CDocument* doc = GetDocument())
        doc->SetModifiedFlag(TRUE);
    return FALSE; // the parent hears it too
}

void CEditView::SetTabStops(int cxEachStop)
{
    // With a count of 1 the control repeats the one distance, so cxEachStop spaces all stops, in
    // dialog units.
    SendMessage(EM_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&cxEachStop));
}

CString CEditView::GetText() const
{
    const int length = ::GetWindowTextLengthA(m_hWnd);
    // The extra byte takes the terminating NUL; the resize below cuts the string to what was
    // really copied.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    const int got = ::GetWindowTextA(m_hWnd, text.data(), length + 1);
    text.resize(static_cast<size_t>(got > 0 ? got : 0));
    return CString(text.c_str(), static_cast<int>(text.size()));
}

void CEditView::SetText(const CString& text)
{
    ::SetWindowTextA(m_hWnd, text);
    Invalidate();
}

// Neither length nor end mark is stored: loading reads until the archive is empty, so nothing may
// follow the text.
void CEditView::SerializeRaw(CArchive& ar)
{
    if (ar.IsLoading()) {
        std::string text;
        char block[65536];
        for (;;) {
            const UINT got = ar.Read(block, sizeof block);
            if (got == 0)
                break;
            text.append(block, got);
        }
        SetText(CString(text.c_str(), static_cast<int>(text.size())));
        GetEditCtrl().SetModify(FALSE);
    } else {
        const CString text = GetText();
        ar.Write(static_cast<const char*>(text), static_cast<UINT>(text.GetLength()));
    }
}

void CEditView::Serialize(CArchive& ar)
{
    SerializeRaw(ar);
}
