// CDC: the framework's device context.

#include "gdi/CDC.h"
#include "mfcmaps.h"
#include "private.h"

#include <cstdlib>

// Wraps a device context handle in an object and forwards drawing, selection and mapping calls to
// the global GDI functions. Two handles are kept: m_hDC takes the drawing and the state changes,
// m_hAttribDC answers the mapping queries, and Attach and Detach set both together. Attach enters
// the object in the permanent map reached through Maps(), where FromHandle finds it again; a live
// handle nobody attached gets a temporary wrapper instead. The destructor deletes the DC still
// held, so a handle owned elsewhere has to be detached first.
IMPLEMENT_DYNAMIC(CDC, CObject)

using namespace lw::gdi;

CDC::CDC() : m_hDC(nullptr), m_hAttribDC(nullptr), m_bPrinting(FALSE)
{
    // Builds the maps and installs the gone hook before this object can hold a handle.
    Maps();
}

CDC::~CDC()
{
    // Detach has released the map lock by the time DeleteDC runs, so HandleGone can take it if the
    // deletion reports the handle.
    if (m_hDC)
        ::DeleteDC(Detach());
}

// Looks for an attached object first, then for a temporary wrapper, and makes a temporary one if
// FindDC knows the handle. The map owns that wrapper: it lives until DeleteTempMap or until its
// handle is gone, so callers must not keep or delete it.
CDC* CDC::FromHandle(HDC hDC)
{
    if (!hDC)
        return nullptr;
    HandleMaps& m = Maps();
    const uintptr_t key = reinterpret_cast<uintptr_t>(hDC);
    std::lock_guard<std::mutex> guard(m.lock);
    auto it = m.dcs.find(key);
    if (it != m.dcs.end())
        return it->second;
    auto t = m.tempDCs.find(key);
    if (t != m.tempDCs.end())
        return t->second.get();
    if (!FindDC(hDC))
        return nullptr;
    auto wrapper = std::make_unique<CDC>();
    // Set directly, because Attach would lock m.lock a second time on this thread and would enter
    // the wrapper in the permanent map.
    wrapper->m_hDC = wrapper->m_hAttribDC = hDC;
    wrapper->m_bPrinting = lw::IsPrinterDC(hDC);
    CDC* p = wrapper.get();
    m.tempDCs.emplace(key, std::move(wrapper));
    return p;
}

// Drops the temporary wrappers but not their DCs. Pointers to them from FromHandle are invalid
// afterwards; attached objects are untouched.
void CDC::DeleteTempMap()
{
    HandleMaps& m = Maps();
    std::unordered_map<uintptr_t, std::unique_ptr<CDC>> temp;
    {
        std::lock_guard<std::mutex> guard(m.lock);
        temp.swap(m.tempDCs);
    }
    // Cleared before temp is destroyed, or each destructor would delete a DC that its wrapper does
    // not own.
    for (auto& [h, dc] : temp)
        dc->m_hDC = dc->m_hAttribDC = nullptr;
}

// Null is refused before anything changes, so the Create functions can pass their result straight
// in and report a failed creation as FALSE.
BOOL CDC::Attach(HDC hDC)
{
    if (!hDC)
        return FALSE;
    m_hDC = m_hAttribDC = hDC;
    if (lw::IsPrinterDC(hDC))
        m_bPrinting = TRUE;
    HandleMaps& m = Maps();
    std::lock_guard<std::mutex> guard(m.lock);
    // A later object attached to the same handle takes over the entry. FromHandle searches this
    // map first, so the entry also hides a temporary wrapper of the handle.
    m.dcs[reinterpret_cast<uintptr_t>(hDC)] = this;
    return TRUE;
}

// Fields other than the size and the name stay zero or null.
int CDC::StartDoc(LPCTSTR lpszDocName)
{
    DOCINFOA info{};
    info.cbSize = sizeof(info);
    info.lpszDocName = lpszDocName;
    return ::StartDocA(m_hDC, &info);
}

// Gives the handle back without deleting the DC; the caller is then responsible for it.
HDC CDC::Detach()
{
    HDC h = m_hDC;
    if (h) {
        HandleMaps& m = Maps();
        std::lock_guard<std::mutex> guard(m.lock);
        auto it = m.dcs.find(reinterpret_cast<uintptr_t>(h));
        // The entry may by now belong to another object attached to the same handle, and that one
        // must stay findable.
        if (it != m.dcs.end() && it->second == this)
            m.dcs.erase(it);
    }
    m_hDC = m_hAttribDC = nullptr;
    return h;
}

// Redirects the mapping queries alone. The map is not changed, so FromHandle does not find this
// object by the new handle.
void CDC::SetAttribDC(HDC hDC)
{
    m_hAttribDC = hDC;
}

// Like SetAttribDC, leaves the map alone. The destructor and DeleteDC act on the handle set here.
void CDC::SetOutputDC(HDC hDC)
{
    m_hDC = hDC;
}

void CDC::ReleaseAttribDC()
{
    m_hAttribDC = nullptr;
}

// The DC is not deleted, and with m_hDC null the destructor leaves it alone too.
void CDC::ReleaseOutputDC()
{
    m_hDC = nullptr;
}

BOOL CDC::CreateCompatibleDC(CDC* pDC)
{
    return Attach(::CreateCompatibleDC(pDC ? pDC->m_hDC : nullptr));
}

BOOL CDC::CreateDC(LPCTSTR lpszDriverName, LPCTSTR lpszDeviceName, LPCTSTR lpszOutput, const void* lpInitData)
{
    return Attach(::CreateDCA(lpszDriverName, lpszDeviceName, lpszOutput, lpInitData));
}

BOOL CDC::CreateIC(LPCTSTR lpszDriverName, LPCTSTR lpszDeviceName, LPCTSTR lpszOutput, const void* lpInitData)
{
    return Attach(::CreateICA(lpszDriverName, lpszDeviceName, lpszOutput, lpInitData));
}

// Both handles are null afterwards, even if the deletion fails, so a second call returns FALSE.
BOOL CDC::DeleteDC()
{
    if (!m_hDC)
        return FALSE;
    return ::DeleteDC(Detach());
}

// Returns the wrapper of the pen selected before, often a temporary one, or null if the selection
// failed. The cast relies on GDI replacing an object by one of its own kind; the brush, font and
// bitmap overloads work alike.
CPen* CDC::SelectObject(CPen* pPen)
{
    return static_cast<CPen*>(
        CGdiObject::FromHandle(::SelectObject(m_hDC, pPen ? pPen->m_hObject : nullptr)));
}

CBrush* CDC::SelectObject(CBrush* pBrush)
{
    return static_cast<CBrush*>(
        CGdiObject::FromHandle(::SelectObject(m_hDC, pBrush ? pBrush->m_hObject : nullptr)));
}

CFont* CDC::SelectObject(CFont* pFont)
{
    return static_cast<CFont*>(
        CGdiObject::FromHandle(::SelectObject(m_hDC, pFont ? pFont->m_hObject : nullptr)));
}

CBitmap* CDC::SelectObject(CBitmap* pBitmap)
{
    return static_cast<CBitmap*>(
        CGdiObject::FromHandle(::SelectObject(m_hDC, pBitmap ? pBitmap->m_hObject : nullptr)));
}

// A region becomes the clip region and null removes the clipping. The result is the kind of
// region, not a previous object.
int CDC::SelectObject(CRgn* pRgn)
{
    return ::SelectClipRgn(m_hDC, pRgn ? static_cast<HRGN>(pRgn->m_hObject) : nullptr);
}

CGdiObject* CDC::SelectObject(CGdiObject* pObject)
{
    if (!pObject)
        return nullptr;
    // Selecting a region replaces no object, so there is no previous one to return.
    if (::GetObjectType(pObject->m_hObject) == OBJ_REGION) {
        ::SelectClipRgn(m_hDC, static_cast<HRGN>(pObject->m_hObject));
        return nullptr;
    }
    return CGdiObject::FromHandle(::SelectObject(m_hDC, pObject->m_hObject));
}

HGDIOBJ CDC::SelectObject(HGDIOBJ hObject)
{
    return ::SelectObject(m_hDC, hObject);
}

CGdiObject* CDC::SelectStockObject(int nIndex)
{
    HGDIOBJ stock = ::GetStockObject(nIndex);
    if (!stock)
        return nullptr;
    return CGdiObject::FromHandle(::SelectObject(m_hDC, stock));
}

CPalette* CDC::SelectPalette(CPalette* pPalette, BOOL bForceBackground)
{
    return static_cast<CPalette*>(CGdiObject::FromHandle(::SelectPalette(
        m_hDC, pPalette ? static_cast<HPALETTE>(pPalette->m_hObject) : nullptr, bForceBackground)));
}

CPen* CDC::GetCurrentPen() const
{
    return static_cast<CPen*>(CGdiObject::FromHandle(::GetCurrentObject(m_hDC, OBJ_PEN)));
}

CBrush* CDC::GetCurrentBrush() const
{
    return static_cast<CBrush*>(CGdiObject::FromHandle(::GetCurrentObject(m_hDC, OBJ_BRUSH)));
}

CFont* CDC::GetCurrentFont() const
{
    return static_cast<CFont*>(CGdiObject::FromHandle(::GetCurrentObject(m_hDC, OBJ_FONT)));
}

CBitmap* CDC::GetCurrentBitmap() const
{
    return static_cast<CBitmap*>(CGdiObject::FromHandle(::GetCurrentObject(m_hDC, OBJ_BITMAP)));
}

CPalette* CDC::GetCurrentPalette() const
{
    return static_cast<CPalette*>(CGdiObject::FromHandle(::GetCurrentObject(m_hDC, OBJ_PAL)));
}

CPoint CDC::GetBrushOrg() const
{
    POINT p{0, 0};
    ::GetBrushOrgEx(m_hDC, &p);
    return p;
}

CPoint CDC::SetBrushOrg(int x, int y)
{
    POINT p{0, 0};
    ::SetBrushOrgEx(m_hDC, x, y, &p);
    return p;
}

// Reads the attribute DC while the setters write to the output DC. Once SetAttribDC has made them
// differ, a value set here is not necessarily the one read back.
CPoint CDC::GetViewportOrg() const
{
    POINT p{0, 0};
    ::GetViewportOrgEx(m_hAttribDC, &p);
    return p;
}

CPoint CDC::SetViewportOrg(int x, int y)
{
    POINT p{0, 0};
    ::SetViewportOrgEx(m_hDC, x, y, &p);
    return p;
}

CPoint CDC::OffsetViewportOrg(int nWidth, int nHeight)
{
    POINT p{0, 0};
    ::OffsetViewportOrgEx(m_hDC, nWidth, nHeight, &p);
    return p;
}

CSize CDC::GetViewportExt() const
{
    SIZE s{0, 0};
    ::GetViewportExtEx(m_hAttribDC, &s);
    return s;
}

CSize CDC::SetViewportExt(int cx, int cy)
{
    SIZE s{0, 0};
    ::SetViewportExtEx(m_hDC, cx, cy, &s);
    return s;
}

CSize CDC::ScaleViewportExt(int xNum, int xDenom, int yNum, int yDenom)
{
    SIZE s{0, 0};
    ::ScaleViewportExtEx(m_hDC, xNum, xDenom, yNum, yDenom, &s);
    return s;
}

CPoint CDC::GetWindowOrg() const
{
    POINT p{0, 0};
    ::GetWindowOrgEx(m_hAttribDC, &p);
    return p;
}

CPoint CDC::SetWindowOrg(int x, int y)
{
    POINT p{0, 0};
    ::SetWindowOrgEx(m_hDC, x, y, &p);
    return p;
}

CPoint CDC::OffsetWindowOrg(int nWidth, int nHeight)
{
    POINT p{0, 0};
    ::OffsetWindowOrgEx(m_hDC, nWidth, nHeight, &p);
    return p;
}

CSize CDC::GetWindowExt() const
{
    SIZE s{0, 0};
    ::GetWindowExtEx(m_hAttribDC, &s);
    return s;
}

CSize CDC::SetWindowExt(int cx, int cy)
{
    SIZE s{0, 0};
    ::SetWindowExtEx(m_hDC, cx, cy, &s);
    return s;
}

CSize CDC::ScaleWindowExt(int xNum, int xDenom, int yNum, int yDenom)
{
    SIZE s{0, 0};
    ::ScaleWindowExtEx(m_hDC, xNum, xDenom, yNum, yDenom, &s);
    return s;
}

namespace
{

// The product is taken in 64 bits so that it cannot overflow int. A zero divisor, as from an
// extent query that failed, gives 0.
int Scale(int v, int num, int den)
{
    return den == 0 ? 0 : static_cast<int>(RoundDiv(static_cast<int64_t>(v) * num, den));
}

} // namespace

// Converts a size, so origins play no part and the extents lose their signs: a flipped axis does
// not make a size negative. With a window extent of 100 and a viewport extent of 200, 50 pixels
// become 50 * 100 / 200 = 25 units.
void CDC::DPtoLP(LPSIZE lpSize) const
{
    const CSize we = GetWindowExt(), ve = GetViewportExt();
    lpSize->cx = Scale(lpSize->cx, std::abs(we.cx), std::abs(ve.cx));
    lpSize->cy = Scale(lpSize->cy, std::abs(we.cy), std::abs(ve.cy));
}

void CDC::LPtoDP(LPSIZE lpSize) const
{
    const CSize we = GetWindowExt(), ve = GetViewportExt();
    lpSize->cx = Scale(lpSize->cx, std::abs(ve.cx), std::abs(we.cx));
    lpSize->cy = Scale(lpSize->cy, std::abs(ve.cy), std::abs(we.cy));
}

// An inch is 2540 HIMETRIC units of 0.01 mm, so at 96 pixels per inch 48 pixels become 48 * 2540 /
// 96 = 1270.
void CDC::DPtoHIMETRIC(LPSIZE lpSize) const
{
    lpSize->cx = Scale(lpSize->cx, 2540, GetDeviceCaps(LOGPIXELSX));
    lpSize->cy = Scale(lpSize->cy, 2540, GetDeviceCaps(LOGPIXELSY));
}

void CDC::HIMETRICtoDP(LPSIZE lpSize) const
{
    lpSize->cx = Scale(lpSize->cx, GetDeviceCaps(LOGPIXELSX), 2540);
    lpSize->cy = Scale(lpSize->cy, GetDeviceCaps(LOGPIXELSY), 2540);
}

// Goes through pixels because the resolution is known per pixel, not per logical unit;
// HIMETRICtoLP takes the same steps backwards.
void CDC::LPtoHIMETRIC(LPSIZE lpSize) const
{
    LPtoDP(lpSize);
    DPtoHIMETRIC(lpSize);
}

void CDC::HIMETRICtoLP(LPSIZE lpSize) const
{
    HIMETRICtoDP(lpSize);
    DPtoLP(lpSize);
}

CPoint CDC::GetCurrentPosition() const
{
    POINT p{0, 0};
    ::GetCurrentPositionEx(m_hAttribDC, &p);
    return p;
}

CPoint CDC::MoveTo(int x, int y)
{
    POINT p{0, 0};
    ::MoveToEx(m_hDC, x, y, &p);
    return p;
}

// An opaque text call with no text paints the rectangle in the background colour. The DC keeps clr
// as its background colour afterwards.
void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr)
{
    ::SetBkColor(m_hDC, clr);
    ::ExtTextOutA(m_hDC, 0, 0, ETO_OPAQUE, lpRect, nullptr, 0, nullptr);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF clr)
{
    const RECT r{x, y, x + cx, y + cy};
    FillSolidRect(&r, clr);
}

void CDC::Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight)
{
    Draw3dRect(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top,
               clrTopLeft, clrBottomRight);
}

// For x 10, y 20, cx 5, cy 4 the top strip covers columns 10 to 13 and the left one rows 20 to 22,
// which leaves the top right and bottom left corners to the second colour.
void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight)
{
    FillSolidRect(x, y, cx - 1, 1, clrTopLeft);
    FillSolidRect(x, y, 1, cy - 1, clrTopLeft);
    // A width of -1 reaches back from the outer edge: left 15 and right 14 in the example above
    // stand for column 14. The fill has to accept swapped sides.
    FillSolidRect(x + cx, y, -1, cy, clrBottomRight);
    FillSolidRect(x, y + cy, cx, -1, clrBottomRight);
}

// The kind of item is added here, so nFlags should hold DSS_ values alone; a DST_ bit in it would
// turn the kind into another.
BOOL CDC::DrawState(CPoint pt, CSize size, HBITMAP hBitmap, UINT nFlags, HBRUSH hBrush)
{
    return ::DrawStateA(m_hDC, hBrush, nullptr, reinterpret_cast<LPARAM>(hBitmap), 0, pt.x, pt.y, size.cx,
                        size.cy, nFlags | DST_BITMAP);
}

BOOL CDC::DrawState(CPoint pt, CSize size, CBitmap* pBitmap, UINT nFlags, CBrush* pBrush)
{
    return DrawState(pt, size, pBitmap ? static_cast<HBITMAP>(pBitmap->m_hObject) : nullptr, nFlags,
                     pBrush ? static_cast<HBRUSH>(pBrush->m_hObject) : nullptr);
}

BOOL CDC::DrawState(CPoint pt, CSize size, HICON hIcon, UINT nFlags, HBRUSH hBrush)
{
    return ::DrawStateA(m_hDC, hBrush, nullptr, reinterpret_cast<LPARAM>(hIcon), 0, pt.x, pt.y, size.cx,
                        size.cy, nFlags | DST_ICON);
}

BOOL CDC::DrawState(CPoint pt, CSize size, HICON hIcon, UINT nFlags, CBrush* pBrush)
{
    return DrawState(pt, size, hIcon, nFlags, pBrush ? static_cast<HBRUSH>(pBrush->m_hObject) : nullptr);
}

// A length of 0 leaves the measuring to DrawStateA.
BOOL CDC::DrawState(CPoint pt, CSize size, LPCTSTR lpszText, UINT nFlags, BOOL bPrefixText, int nTextLen,
                    HBRUSH hBrush)
{
    return ::DrawStateA(m_hDC, hBrush, nullptr, reinterpret_cast<LPARAM>(lpszText),
                        static_cast<WPARAM>(nTextLen), pt.x, pt.y, size.cx, size.cy,
                        nFlags | (bPrefixText ? DST_PREFIXTEXT : DST_TEXT));
}

BOOL CDC::DrawState(CPoint pt, CSize size, LPCTSTR lpszText, UINT nFlags, BOOL bPrefixText, int nTextLen,
                    CBrush* pBrush)
{
    return DrawState(pt, size, lpszText, nFlags, bPrefixText, nTextLen,
                     pBrush ? static_cast<HBRUSH>(pBrush->m_hObject) : nullptr);
}

// DST_COMPLEX is 0 and cannot override a DST_ bit in nFlags; with one set, lData would be taken
// for text or a handle.
BOOL CDC::DrawState(CPoint pt, CSize size, DRAWSTATEPROC lpDrawProc, LPARAM lData, UINT nFlags, HBRUSH hBrush)
{
    return ::DrawStateA(m_hDC, hBrush, lpDrawProc, lData, 0, pt.x, pt.y, size.cx, size.cy,
                        nFlags | DST_COMPLEX);
}

BOOL CDC::DrawState(CPoint pt, CSize size, DRAWSTATEPROC lpDrawProc, LPARAM lData, UINT nFlags,
                    CBrush* pBrush)
{
    return DrawState(pt, size, lpDrawProc, lData, nFlags,
                     pBrush ? static_cast<HBRUSH>(pBrush->m_hObject) : nullptr);
}

CSize CDC::GetTextExtent(LPCTSTR lpszString, int nCount) const
{
    SIZE s{0, 0};
    ::GetTextExtentPoint32A(m_hAttribDC, lpszString, nCount, &s);
    return s;
}

int CDC::GetTextFace(CString& rString) const
{
    // Zeroed, so rString becomes empty if the call writes nothing.
    char buf[LF_FACESIZE + 1] = {};
    const int n = ::GetTextFaceA(m_hDC, sizeof(buf), buf);
    rString = buf;
    return n;
}
