// The framework's GDI object classes, and the maps from handles to the objects that wrap them.

#include "gdi/CGdiObject.h"
#include "gdi/CDC.h"
#include "mfcmaps.h"
#include "private.h"

#include <cstring>

// Wraps GDI object handles in typed classes and keeps the maps that lead from a handle back to its
// wrapper. The Create functions pass a new handle to Attach, which stores it and enters the
// wrapper in the permanent map; Detach undoes both, and the destructor deletes what is still held.
// FromHandle returns the attached wrapper or makes a temporary one, owned by the map, that must
// lose its handle before it is destroyed. One mutex guards the object and DC maps alike, and
// HandleGone clears a dead handle out of them.
IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)
IMPLEMENT_DYNAMIC(CPalette, CGdiObject)

namespace lw::gdi
{

// The maps are made once, on first use, and are never destroyed, so wrappers with static lifetime
// can still detach while the program exits. The hook goes in at the same time, and the wrappers'
// constructors call this, so it is in place before a wrapper holds a handle.
HandleMaps& Maps()
{
    static HandleMaps* maps = [] {
        auto* m = new HandleMaps;
        SetHandleGoneHook(&HandleGone);
        return m;
    }();
    return *maps;
}

// Forgets a handle that no longer exists, so that a new object given the same value does not find
// the old wrapper. Attached wrappers belong to their creators: they lose their map entry but are
// neither destroyed nor changed.
void HandleGone(uintptr_t handle)
{
    HandleMaps& m = Maps();
    // Declared outside the locked block so that the wrappers are destroyed after the mutex is
    // released.
    std::unique_ptr<CGdiObject> object;
    std::unique_ptr<CDC> dc;
    {
        std::lock_guard<std::mutex> guard(m.lock);
        auto it = m.tempObjects.find(handle);
        if (it != m.tempObjects.end()) {
            object = std::move(it->second);
            m.tempObjects.erase(it);
        }
        auto dt = m.tempDCs.find(handle);
        if (dt != m.tempDCs.end()) {
            dc = std::move(dt->second);
            m.tempDCs.erase(dt);
        }
        m.objects.erase(handle);
        m.dcs.erase(handle);
    }
    // With the handle cleared, the destructor's DeleteObject returns at once instead of deleting a
    // handle that is already gone.
    if (object)
        object->m_hObject = nullptr;
    if (dc)
        dc->m_hDC = dc->m_hAttribDC = nullptr;
}

} // namespace lw::gdi

using namespace lw::gdi;

CGdiObject::CGdiObject() : m_hObject(nullptr)
{
    Maps();
}

// Deletes the GDI object too. A wrapper that merely borrows a handle must call Detach before it
// dies.
CGdiObject::~CGdiObject()
{
    DeleteObject();
}

// Searches attached wrappers before temporary ones, so the object a caller created is the one
// returned. A temporary result belongs to the map and ends with DeleteTempMap or with its handle.
CGdiObject* CGdiObject::FromHandle(HGDIOBJ hObject)
{
    if (!hObject)
        return nullptr;
    HandleMaps& m = Maps();
    const uintptr_t key = reinterpret_cast<uintptr_t>(hObject);
    {
        std::lock_guard<std::mutex> guard(m.lock);
        auto it = m.objects.find(key);
        if (it != m.objects.end())
            return it->second;
        auto t = m.tempObjects.find(key);
        if (t != m.tempObjects.end())
            return t->second.get();
    }
    std::unique_ptr<CGdiObject> wrapper;
    // The wrapper's class must match the object's kind, because the typed FromHandle functions
    // cast the result without a check.
    switch (::GetObjectType(hObject)) {
    case OBJ_PEN:
    case OBJ_EXTPEN:
        wrapper = std::make_unique<CPen>();
        break;
    case OBJ_BRUSH:
        wrapper = std::make_unique<CBrush>();
        break;
    case OBJ_FONT:
        wrapper = std::make_unique<CFont>();
        break;
    case OBJ_BITMAP:
        wrapper = std::make_unique<CBitmap>();
        break;
    case OBJ_REGION:
        wrapper = std::make_unique<CRgn>();
        break;
    case OBJ_PAL:
        wrapper = std::make_unique<CPalette>();
        break;
    // A handle of another kind, such as a DC, or one that is not recognised gets no wrapper.
    default:
        return nullptr;
    }
    // Set directly, since Attach would enter the wrapper in the permanent map.
    wrapper->m_hObject = hObject;
    std::lock_guard<std::mutex> guard(m.lock);
    auto it = m.tempObjects.emplace(key, std::move(wrapper)).first; // keeps one made meanwhile
    return it->second.get();
}

// Destroys the temporary wrappers while the GDI objects live on. Pointers to them must not be used
// afterwards.
void CGdiObject::DeleteTempMap()
{
    HandleMaps& m = Maps();
    std::unordered_map<uintptr_t, std::unique_ptr<CGdiObject>> temp;
    {
        std::lock_guard<std::mutex> guard(m.lock);
        // Swapping empties the shared map under the lock; the wrappers are then destroyed without
        // it.
        temp.swap(m.tempObjects);
    }
    // A wrapper that kept its handle would delete the GDI object in its destructor.
    for (auto& [h, object] : temp)
        object->m_hObject = nullptr;
}

// Takes ownership: the destructor will delete the handle. A null handle returns FALSE and changes
// nothing, which is how the Create functions report failure. The kind of the handle is not checked
// against the class.
BOOL CGdiObject::Attach(HGDIOBJ hObject)
{
    if (!hObject)
        return FALSE;
    m_hObject = hObject;
    HandleMaps& m = Maps();
    std::lock_guard<std::mutex> guard(m.lock);
    m.objects[reinterpret_cast<uintptr_t>(hObject)] = this;
    return TRUE;
}

// Hands the object back to the caller, who must delete it from now on; null if nothing was held.
HGDIOBJ CGdiObject::Detach()
{
    HGDIOBJ h = m_hObject;
    if (h) {
        HandleMaps& m = Maps();
        std::lock_guard<std::mutex> guard(m.lock);
        auto it = m.objects.find(reinterpret_cast<uintptr_t>(h));
        // If another wrapper has since attached the same handle, the entry is that wrapper's and
        // stays.
        if (it != m.objects.end() && it->second == this)
            m.objects.erase(it);
    }
    m_hObject = nullptr;
    return h;
}

BOOL CGdiObject::DeleteObject()
{
    if (!m_hObject)
        return FALSE;
    // Detaching first takes the handle out of the map before it dies and leaves the wrapper empty,
    // ready for another Create call even if the deletion fails.
    return ::DeleteObject(Detach());
}

int CGdiObject::GetObject(int nCount, LPVOID lpObject) const
{
    return ::GetObjectA(m_hObject, nCount, lpObject);
}

UINT CGdiObject::GetObjectType() const
{
    return ::GetObjectType(m_hObject);
}

// An index without a stock object gives null, which Attach turns into FALSE.
BOOL CGdiObject::CreateStockObject(int nIndex)
{
    return Attach(::GetStockObject(nIndex));
}

BOOL CGdiObject::UnrealizeObject()
{
    return ::UnrealizeObject(m_hObject);
}

CPen::CPen() = default;
// The result of the creation is dropped here, as in the other constructors that create; on failure
// m_hObject stays null.
CPen::CPen(int nPenStyle, int nWidth, COLORREF crColor)
{
    CreatePen(nPenStyle, nWidth, crColor);
}
CPen::CPen(int nPenStyle, int nWidth, const LOGBRUSH* pLogBrush, int nStyleCount, const DWORD* lpStyle)
{
    CreatePen(nPenStyle, nWidth, pLogBrush, nStyleCount, lpStyle);
}
// The handle must be a pen's, and a wrapper attached to it must be a CPen, because the cast is
// unchecked. The same rule holds for the other typed FromHandle functions.
CPen* CPen::FromHandle(HPEN hPen)
{
    return static_cast<CPen*>(CGdiObject::FromHandle(hPen));
}
BOOL CPen::CreatePen(int nPenStyle, int nWidth, COLORREF crColor)
{
    return Attach(::CreatePen(nPenStyle, nWidth, crColor));
}
// nStyleCount is the number of DWORDs at lpStyle, the dash and gap lengths of a user-defined
// style.
BOOL CPen::CreatePen(int nPenStyle, int nWidth, const LOGBRUSH* pLogBrush, int nStyleCount,
                     const DWORD* lpStyle)
{
    return Attach(::ExtCreatePen(static_cast<DWORD>(nPenStyle), static_cast<DWORD>(nWidth), pLogBrush,
                                 static_cast<DWORD>(nStyleCount), lpStyle));
}
BOOL CPen::CreatePenIndirect(LPLOGPEN lpLogPen)
{
    return Attach(::CreatePenIndirect(lpLogPen));
}
int CPen::GetLogPen(LOGPEN* pLogPen)
{
    return ::GetObjectA(m_hObject, sizeof(LOGPEN), pLogPen);
}
int CPen::GetExtLogPen(EXTLOGPEN* pLogPen)
{
    return ::GetObjectA(m_hObject, sizeof(EXTLOGPEN), pLogPen);
}

CBrush::CBrush() = default;
CBrush::CBrush(COLORREF crColor)
{
    CreateSolidBrush(crColor);
}
CBrush::CBrush(int nIndex, COLORREF crColor)
{
    CreateHatchBrush(nIndex, crColor);
}
CBrush::CBrush(CBitmap* pBitmap)
{
    CreatePatternBrush(pBitmap);
}
CBrush* CBrush::FromHandle(HBRUSH hBrush)
{
    return static_cast<CBrush*>(CGdiObject::FromHandle(hBrush));
}
BOOL CBrush::CreateSolidBrush(COLORREF crColor)
{
    return Attach(::CreateSolidBrush(crColor));
}
BOOL CBrush::CreateHatchBrush(int nIndex, COLORREF crColor)
{
    return Attach(::CreateHatchBrush(nIndex, crColor));
}
BOOL CBrush::CreateBrushIndirect(const LOGBRUSH* lpLogBrush)
{
    return Attach(::CreateBrushIndirect(lpLogBrush));
}
// A null bitmap returns FALSE before its handle is read. The bitmap object keeps its own handle.
BOOL CBrush::CreatePatternBrush(CBitmap* pBitmap)
{
    return pBitmap && Attach(::CreatePatternBrush(static_cast<HBITMAP>(pBitmap->m_hObject)));
}
BOOL CBrush::CreateDIBPatternBrush(const void* lpPackedDIB, UINT nUsage)
{
    return Attach(::CreateDIBPatternBrushPt(lpPackedDIB, nUsage));
}
// GetSysColorBrush returns a shared brush that must not be deleted, but an attached brush is
// deleted by the destructor. So its colour is read and a separate solid brush is made from it.
BOOL CBrush::CreateSysColorBrush(int nIndex)
{
    HBRUSH stock = ::GetSysColorBrush(nIndex);
    if (!stock)
        return FALSE;
    LOGBRUSH lb{};
    ::GetObjectA(stock, sizeof(lb), &lb);
    return Attach(::CreateSolidBrush(lb.lbColor));
}
int CBrush::GetLogBrush(LOGBRUSH* pLogBrush)
{
    return ::GetObjectA(m_hObject, sizeof(LOGBRUSH), pLogBrush);
}

CFont::CFont() = default;
CFont* CFont::FromHandle(HFONT hFont)
{
    return static_cast<CFont*>(CGdiObject::FromHandle(hFont));
}
BOOL CFont::CreateFontIndirect(const LOGFONT* lpLogFont)
{
    return Attach(::CreateFontIndirectA(lpLogFont));
}
BOOL CFont::CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                       BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision,
                       BYTE nClipPrecision, BYTE nQuality, BYTE nPitchAndFamily, LPCTSTR lpszFacename)
{
    return Attach(::CreateFontA(nHeight, nWidth, nEscapement, nOrientation, nWeight, bItalic, bUnderline,
                                cStrikeOut, nCharSet, nOutPrecision, nClipPrecision, nQuality,
                                nPitchAndFamily, lpszFacename));
}
// nPointSize is in tenths of a point, so 120 asks for 12 points. It travels in lfHeight until
// CreatePointFontIndirect converts it.
BOOL CFont::CreatePointFont(int nPointSize, LPCTSTR lpszFaceName, CDC* pDC)
{
    LOGFONT lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfHeight = nPointSize;
    // The structure is zeroed and the copy stops one short of the array, so a long name is cut and
    // still ends in a null.
    if (lpszFaceName)
        std::strncpy(lf.lfFaceName, lpszFaceName, LF_FACESIZE - 1);
    return CreatePointFontIndirect(&lf, pDC);
}
// Expects lfHeight in tenths of a point and replaces it, in a copy, with the height in logical
// units of the DC.
BOOL CFont::CreatePointFontIndirect(const LOGFONT* lpLogFont, CDC* pDC)
{
    if (!lpLogFont)
        return FALSE;
    // Without a DC to measure with, a memory DC compatible with the screen stands in; it is
    // remembered in own so that a caller's DC is never deleted here.
    HDC hdc = pDC ? pDC->m_hAttribDC : nullptr;
    HDC own = nullptr;
    if (!hdc)
        hdc = own = ::CreateCompatibleDC(nullptr);
    // An inch has 720 tenths of a point, and adding 360 rounds to the nearest pixel. At 96 pixels
    // per inch 110 gives (10560 + 360) / 720 = 15, where plain division would give 14.
    LOGFONT lf = *lpLogFont;
    // Tenths of a point to device pixels, then to logical units of the DC.
    POINT pt{0, static_cast<LONG>(
                    (static_cast<long long>(::GetDeviceCaps(hdc, LOGPIXELSY)) * lf.lfHeight + 360) / 720)};
    // The origin is converted as well and subtracted, which cancels the DC's window and viewport
    // origins. With a window origin of 100 in MM_TEXT, 15 becomes 115 and 0 becomes 100, leaving
    // 15.
    POINT org{0, 0};
    ::DPtoLP(hdc, &pt, 1);
    ::DPtoLP(hdc, &org, 1);
    // A negative height asks for the character height rather than the cell height, and the
    // absolute value makes it negative whichever way the y axis runs.
    lf.lfHeight = -std::abs(pt.y - org.y);
    if (own)
        ::DeleteDC(own);
    return CreateFontIndirect(&lf);
}
int CFont::GetLogFont(LOGFONT* pLogFont)
{
    return ::GetObjectA(m_hObject, sizeof(LOGFONT), pLogFont);
}

CBitmap::CBitmap() = default;
CBitmap* CBitmap::FromHandle(HBITMAP hBitmap)
{
    return static_cast<CBitmap*>(CGdiObject::FromHandle(hBitmap));
}
BOOL CBitmap::LoadBitmap(LPCTSTR lpszResourceName)
{
    return Attach(lw::LoadBitmapResource(nullptr, lpszResourceName));
}
// Packs the number into the pointer itself, the usual form for a numbered resource; the mask keeps
// it to 16 bits, so that it cannot be taken for a string's address.
BOOL CBitmap::LoadBitmap(UINT nIDResource)
{
    return LoadBitmap(reinterpret_cast<LPCTSTR>(static_cast<uintptr_t>(nIDResource & 0xFFFF)));
}
BOOL CBitmap::LoadOEMBitmap(UINT)
{
    NotImplemented("CBitmap::LoadOEMBitmap");
    return FALSE;
}
BOOL CBitmap::LoadMappedBitmap(UINT, UINT, LPVOID, int)
{
    NotImplemented("CBitmap::LoadMappedBitmap");
    return FALSE;
}
BOOL CBitmap::CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits)
{
    return Attach(::CreateBitmap(nWidth, nHeight, nPlanes, nBitcount, lpBits));
}
BOOL CBitmap::CreateBitmapIndirect(LPBITMAP lpBitmap)
{
    return Attach(::CreateBitmapIndirect(lpBitmap));
}
// A null pDC returns FALSE without a call. The bitmap follows the output DC, m_hDC, not the
// attribute DC.
BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight)
{
    return pDC && Attach(::CreateCompatibleBitmap(pDC->m_hDC, nWidth, nHeight));
}
BOOL CBitmap::CreateDiscardableBitmap(CDC* pDC, int nWidth, int nHeight)
{
    return CreateCompatibleBitmap(pDC, nWidth, nHeight);
}
int CBitmap::GetBitmap(BITMAP* pBitMap)
{
    return ::GetObjectA(m_hObject, sizeof(BITMAP), pBitMap);
}
DWORD CBitmap::SetBitmapBits(DWORD dwCount, const void* lpBits)
{
    return static_cast<DWORD>(::SetBitmapBits(static_cast<HBITMAP>(m_hObject), dwCount, lpBits));
}
DWORD CBitmap::GetBitmapBits(DWORD dwCount, LPVOID lpBits) const
{
    return static_cast<DWORD>(
        ::GetBitmapBits(static_cast<HBITMAP>(m_hObject), static_cast<LONG>(dwCount), lpBits));
}
// Stores a size for the caller's own use and returns the previous one; the pixels and their count
// do not change.
CSize CBitmap::SetBitmapDimension(int nWidth, int nHeight)
{
    SIZE old{0, 0};
    ::SetBitmapDimensionEx(static_cast<HBITMAP>(m_hObject), nWidth, nHeight, &old);
    return old;
}
CSize CBitmap::GetBitmapDimension() const
{
    SIZE s{0, 0};
    ::GetBitmapDimensionEx(static_cast<HBITMAP>(m_hObject), &s);
    return s;
}

CRgn::CRgn() = default;
CRgn* CRgn::FromHandle(HRGN hRgn)
{
    return static_cast<CRgn*>(CGdiObject::FromHandle(hRgn));
}
BOOL CRgn::CreateRectRgn(int x1, int y1, int x2, int y2)
{
    return Attach(::CreateRectRgn(x1, y1, x2, y2));
}
BOOL CRgn::CreateRectRgnIndirect(LPCRECT lpRect)
{
    return Attach(::CreateRectRgnIndirect(lpRect));
}
BOOL CRgn::CreateEllipticRgn(int x1, int y1, int x2, int y2)
{
    return Attach(::CreateEllipticRgn(x1, y1, x2, y2));
}
BOOL CRgn::CreateEllipticRgnIndirect(LPCRECT lpRect)
{
    return Attach(::CreateEllipticRgnIndirect(lpRect));
}
BOOL CRgn::CreatePolygonRgn(LPPOINT lpPoints, int nCount, int nMode)
{
    return Attach(::CreatePolygonRgn(lpPoints, nCount, nMode));
}
// nCount is the number of polygons; lpPolyCounts holds the number of points of each, and lpPoints
// has their points one after another.
BOOL CRgn::CreatePolyPolygonRgn(LPPOINT lpPoints, LPINT lpPolyCounts, int nCount, int nPolyFillMode)
{
    return Attach(::CreatePolyPolygonRgn(lpPoints, lpPolyCounts, nCount, nPolyFillMode));
}
// x3 and y3 are the width and height of the ellipse that rounds the corners.
BOOL CRgn::CreateRoundRectRgn(int x1, int y1, int x2, int y2, int x3, int y3)
{
    return Attach(::CreateRoundRectRgn(x1, y1, x2, y2, x3, y3));
}
// Changes the region in place, so the handle and its map entry stay as they are. A region must
// already be attached.
void CRgn::SetRectRgn(int x1, int y1, int x2, int y2)
{
    ::SetRectRgn(static_cast<HRGN>(m_hObject), x1, y1, x2, y2);
}
void CRgn::SetRectRgn(LPCRECT lpRect)
{
    SetRectRgn(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
}
// This object receives the result, so it must hold a region beforehand, for instance an empty one
// from CreateRectRgn. It may also be one of the sources.
int CRgn::CombineRgn(CRgn* pRgn1, CRgn* pRgn2, int nCombineMode)
{
    return ::CombineRgn(static_cast<HRGN>(m_hObject), pRgn1 ? static_cast<HRGN>(pRgn1->m_hObject) : nullptr,
                        pRgn2 ? static_cast<HRGN>(pRgn2->m_hObject) : nullptr, nCombineMode);
}
// RGN_COPY reads the first source alone, hence the null second one; CombineRgn's need for an
// existing target holds here too.
int CRgn::CopyRgn(CRgn* pRgnSrc)
{
    return CombineRgn(pRgnSrc, nullptr, RGN_COPY);
}
// Comparing with a null pointer gives FALSE rather than an error.
BOOL CRgn::EqualRgn(CRgn* pRgn) const
{
    return pRgn && ::EqualRgn(static_cast<HRGN>(m_hObject), static_cast<HRGN>(pRgn->m_hObject));
}
int CRgn::OffsetRgn(int x, int y)
{
    return ::OffsetRgn(static_cast<HRGN>(m_hObject), x, y);
}
int CRgn::OffsetRgn(POINT point)
{
    return OffsetRgn(point.x, point.y);
}
int CRgn::GetRgnBox(LPRECT lpRect) const
{
    return ::GetRgnBox(static_cast<HRGN>(m_hObject), lpRect);
}
BOOL CRgn::PtInRegion(int x, int y) const
{
    return ::PtInRegion(static_cast<HRGN>(m_hObject), x, y);
}
BOOL CRgn::PtInRegion(POINT point) const
{
    return PtInRegion(point.x, point.y);
}
BOOL CRgn::RectInRegion(LPCRECT lpRect) const
{
    return ::RectInRegion(static_cast<HRGN>(m_hObject), lpRect);
}

CPalette::CPalette() = default;
CPalette* CPalette::FromHandle(HPALETTE hPalette)
{
    return static_cast<CPalette*>(CGdiObject::FromHandle(hPalette));
}
BOOL CPalette::CreatePalette(LPLOGPALETTE lpLogPalette)
{
    return Attach(::CreatePalette(lpLogPalette));
}
// A null pDC is passed on as a null handle, unlike in CreateCompatibleBitmap, where it fails.
BOOL CPalette::CreateHalftonePalette(CDC* pDC)
{
    return Attach(::CreateHalftonePalette(pDC ? pDC->m_hDC : nullptr));
}
// For a palette GetObject delivers just the number of entries, as a WORD. A failed call, as with
// no palette attached, counts as 0.
int CPalette::GetEntryCount()
{
    WORD n = 0;
    if (!::GetObjectA(m_hObject, sizeof(n), &n))
        return 0;
    return n;
}
UINT CPalette::GetPaletteEntries(UINT nStartIndex, UINT nNumEntries, LPPALETTEENTRY lpPaletteColors) const
{
    return ::GetPaletteEntries(static_cast<HPALETTE>(m_hObject), nStartIndex, nNumEntries, lpPaletteColors);
}
UINT CPalette::SetPaletteEntries(UINT nStartIndex, UINT nNumEntries, LPPALETTEENTRY lpPaletteColors)
{
    return ::SetPaletteEntries(static_cast<HPALETTE>(m_hObject), nStartIndex, nNumEntries, lpPaletteColors);
}
// Goes through SetPaletteEntries and drops the number of entries set, so a failure is not visible
// to the caller.
void CPalette::AnimatePalette(UINT nStartIndex, UINT nNumEntries, LPPALETTEENTRY lpPaletteColors)
{
    SetPaletteEntries(nStartIndex, nNumEntries, lpPaletteColors);
}
UINT CPalette::GetNearestPaletteIndex(COLORREF crColor) const
{
    return ::GetNearestPaletteIndex(static_cast<HPALETTE>(m_hObject), crColor);
}
BOOL CPalette::ResizePalette(UINT nNumEntries)
{
    return ::ResizePalette(static_cast<HPALETTE>(m_hObject), nNumEntries);
}
