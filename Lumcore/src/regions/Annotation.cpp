// The annotation base: colours, name, deletion, comparison.

#include "Annotation.h"

#include "LumwiseView.h"

#include "BString.h"
#include "BstrFormat.h"
#include "VkRecording.h"
#include "mfc/CMenu.h"
#include "win32/format.h"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace
{

// The annotations whose deletion is posted; GUI thread only.
std::set<CAnnotation*>& Pending()
{
    static std::set<CAnnotation*> pending;
    return pending;
}

// Only the address is compared until the set confirms it, since the annotation may have been
// deleted between the post and this call. The entry is taken out before the delete, so a second
// posted call for the same address finds nothing.
void Reap(CAnnotation* annotation)
{
    if (Pending().erase(annotation) != 0) {
        try {
            delete annotation;
        }
        LUMDOC_CATCH_BOX("CAnnotation::PostDelete")
    }
}

} // namespace

CAnnotation::CAnnotation(CLumwiseView* view, const char* type, CPoint point, UINT style)
    : LwTracker(CRect(point.x, point.y, point.x + 4, point.y + 4), style)
{
    m_strType = type;
    Attach(view);
}

CAnnotation::~CAnnotation()
{
    // An annotation deleted by another path, such as the Delete key, withdraws its entry here.
    // Without this the posted Reap would delete the same object again.
    Pending().erase(this);
}

void CAnnotation::PostDelete()
{
    // A second request while one is pending inserts nothing and returns, so one deletion is posted
    // per annotation.
    if (!Pending().insert(this).second)
        return;
    // When posting fails the entry is withdrawn and the annotation lives on; a later call can then
    // try again, and IsDeletePosted answers false.
    if (!lw::PostToGuiThread([this] { Reap(this); }))
        Pending().erase(this);
}

bool CAnnotation::IsDeletePosted() const
{
    return Pending().count(const_cast<CAnnotation*>(this)) != 0;
}

BOOL CAnnotation::OnApply(CAnnProps*)
{
    return TRUE;
}

BOOL CAnnotation::AnnotationTypeAndPositionSameAs(CAnnotation* other)
{
    if (!other)
        return FALSE;
    // The type is the text before the first tab, so "A\t5\t6" gives "A". A text without a tab
    // gives an empty type, and two such texts count as the same type.
    auto typePart = [](const CString& info) {
        const int tab = info.Find('\t');
        return tab < 0 ? CString() : info.Left(tab);
    };
    if (typePart(GetInfo()) != typePart(other->GetInfo()))
        return FALSE;
    // Copies are normalised, so the stored rectangles keep their orientation. A rectangle (10, 10,
    // 4, 4) drawn backwards equals (4, 4, 10, 10).
    CRect a = m_rect, b = other->m_rect;
    a.NormalizeRect();
    b.NormalizeRect();
    return a.EqualRect(&b);
}

void CAnnotation::OnDraw(CDC* dc)
{
    LwTracker::OnDraw(dc);
}

void CAnnotation::OnCloseView()
{
    LwTracker::OnCloseView();
    // The annotation must have been made with new, and the caller must not touch it after this
    // call. The base's part runs first because it still needs the whole object.
    delete this;
}

BOOL CAnnotation::OnViewKeyDown(UINT key, UINT repeat, UINT flags)
{
    // The base sees each key first; Escape and Delete are handled here only when it leaves them.
    if (LwTracker::OnViewKeyDown(key, repeat, flags))
        return TRUE;
    if (key == VK_ESCAPE) {
        if (m_pView)
            m_pView->TrackSetFocus(nullptr, false);
        return TRUE;
    }
    if (key == VK_DELETE) {
        lw::RecordStatement(BstrFormatW(u"\tDataDocuments.ActiveView.Annotations.ActiveAnnotation.Delete\r"));
        // The object is gone from here on, so only a constant is returned. TRUE also answers
        // Escape and the base's keys, so a caller can't tell from it whether the annotation still
        // exists.
        delete this;
        return TRUE;
    }
    return FALSE;
}

UINT CAnnotation::ShowMenu(POINT point, const std::initializer_list<std::pair<UINT, const char*>>& items)
{
    if (!m_pView || !m_pView->m_hWnd)
        return 0;
    CMenu menu;
    if (!menu.CreatePopupMenu())
        return 0;
    for (const auto& item : items)
        menu.AppendMenu(MF_STRING, item.first, item.second);
    // The point comes in client coordinates of the view, while TrackPopupMenu wants screen
    // coordinates.
    CPoint screen(point);
    m_pView->ClientToScreen(&screen);
    // TPM_RETURNCMD makes the call return the chosen command instead of sending it to the view. A
    // dismissed menu gives 0, so an item must not use 0 as its command.
    return static_cast<UINT>(menu.TrackPopupMenu(TPM_RETURNCMD | TPM_LEFTALIGN, screen.x, screen.y, m_pView));
}

long CAnnotation::PropertiesMenu(UINT flags, POINT point)
{
    // Deleting isn't done here: 45 only tells the caller that it was chosen. A dismissed menu
    // answers 1, as the properties choice does.
    switch (ShowMenu(point, {{1, "&Properties"}, {2, "&Delete"}})) {
    case 1:
        OnViewLButtonDlbClk(flags, point);
        return 1;
    case 2:
        return 45;
    default:
        return 1;
    }
}

void CAnnotation::DrawSelectionFrame(CDC* dc) const
{
    CPen pen(PS_SOLID, 1, RGB(255, 255, 255));
    CPen* old = dc->SelectObject(&pen);
    // The fifth point repeats the first to close the frame. A rectangle (10, 10, 20, 20) gets
    // corners at 8 and 21: its last pixel is 19, as right and bottom are exclusive, so one pixel
    // stays free on every side.
    const POINT frame[] = {{m_rect.left - 2, m_rect.top - 2},
                           {m_rect.left - 2, m_rect.bottom + 1},
                           {m_rect.right + 1, m_rect.bottom + 1},
                           {m_rect.right + 1, m_rect.top - 2},
                           {m_rect.left - 2, m_rect.top - 2}};
    dc->Polyline(frame, 5);
    // The old pen goes back before the local one is destroyed, because GDI can't delete a pen that
    // is still selected.
    dc->SelectObject(old);
    Draw(dc);
}

CString CAnnotation::ScriptText(const char* text)
{
    CString s = text ? text : "";
    if (s.GetLength() > 250)
        s = s.Left(250);
    s.Replace('"', '\'');
    return s;
}

CString CAnnotation::ScriptText(BSTR text)
{
    // The converted string is a temporary that lives until the inner call has returned, which is
    // long enough for its c_str. A null text becomes an empty one.
    return ScriptText(text ? lw::Utf16ToUtf8(text, SysStringLen(text)).c_str() : "");
}

long CAnnotation::OnViewRButtonDown(UINT, POINT point)
{
    return ShowMenu(point, {{2, "&Delete"}}) == 2 ? 45 : 1;
}

HRESULT CAnnotation::get_Left(long* value)
{
    *value = std::min(m_rect.left, m_rect.right);
    return S_OK;
}
HRESULT CAnnotation::put_Left(long value)
{
    // The annotation is moved by a difference, not resized: with its left edge at 30, a value of
    // 50 asks for an offset of 20. The smaller edge is used, as in get_Left, so a rectangle drawn
    // backwards works too.
    Move(CSize(value - std::min(m_rect.left, m_rect.right), 0), false);
    return S_OK;
}
HRESULT CAnnotation::get_Top(long* value)
{
    *value = std::min(m_rect.top, m_rect.bottom);
    return S_OK;
}
HRESULT CAnnotation::put_Top(long value)
{
    Move(CSize(0, value - std::min(m_rect.top, m_rect.bottom)), false);
    return S_OK;
}
HRESULT CAnnotation::get_Width(long* value)
{
    *value = std::abs(m_rect.right - m_rect.left);
    return S_OK;
}
HRESULT CAnnotation::get_Height(long* value)
{
    *value = std::abs(m_rect.bottom - m_rect.top);
    return S_OK;
}
HRESULT CAnnotation::get_Name(BSTR* value)
{
    *value = CBString(m_strName).Copy();
    return S_OK;
}
HRESULT CAnnotation::get_Color(COLORREF* value)
{
    *value = m_crColor;
    return S_OK;
}
HRESULT CAnnotation::put_Color(COLORREF value)
{
    m_crColor = value;
    if (m_pView)
        m_pView->Invalidate(TRUE);
    return S_OK;
}
HRESULT CAnnotation::get_BackgroundColor(COLORREF* value)
{
    *value = m_crBackground;
    return S_OK;
}
HRESULT CAnnotation::put_BackgroundColor(COLORREF value)
{
    m_crBackground = value;
    if (m_pView)
        m_pView->Invalidate(TRUE);
    return S_OK;
}
