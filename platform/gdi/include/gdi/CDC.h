/*
 * Wraps a device context so that drawing code can call members instead of passing a handle: the
 * inline bodies forward to the global function, with :: keeping the call from resolving to the
 * member itself. Drawing calls and setters go to m_hDC, while attribute getters and coordinate
 * conversions mostly read m_hAttribDC. Overloads that take a point, size, rectangle or CString
 * unpack it and call the plain form, so an override of a virtual plain form is reached through
 * them too. State such as the selected objects, colours, mapping and current position lives in the
 * DC, not here, and carries over from call to call.
 */
#pragma once
// CDC, the framework's device context: m_hDC with member forms of the drawing layer's calls.
// Output and attribute context are one DC here (m_hAttribDC equals m_hDC). The selection calls
// return the object they replace as the caller's own object when one is attached to that handle,
// else as a temporary wrapper that lives as long as the handle. The window DCs (CPaintDC,
// CClientDC, CWindowDC) come with the window layer.
// THREAD-SAFETY: one CDC is used by one thread at a time.

#include "gdi/CGdiObject.h"
#include "gdi/gdi.h"
#include "mfc/CObject.h"
#include "mfc/CRect.h"
#include "mfc/CString.h"

// A derived class that overrides one overload, such as SelectObject(CFont*), hides the others of
// that name in its own scope unless it brings them in with a using declaration.
class QZGDI_API CDC : public CObject
{
    DECLARE_DYNAMIC(CDC)
  public:
    CDC();
    // Deletes the DC it holds.
    ~CDC() override;

    // The inline members pass this on without testing it, so a null handle reaches the drawing
    // function.
    HDC m_hDC;
    // Setters write to m_hDC but getters read here, so a getter reports what was just set because
    // both name the same DC.
    HDC m_hAttribDC;
    BOOL m_bPrinting;

    operator HDC() const { return m_hDC; }
    // Reads the member directly, so it must be called on a real object, not through a null
    // pointer.
    HDC GetSafeHdc() const { return m_hDC; }
    static CDC* PASCAL FromHandle(HDC hDC);
    // Temporary wrappers are dropped with their DCs; this drops the rest at once.
    static void PASCAL DeleteTempMap();
    // A printer DC makes the object a printing one (IsPrinting).
    BOOL Attach(HDC hDC);
    // Whoever takes the handle must delete it, since the destructor deletes just the DC still
    // held.
    HDC Detach();
    virtual void SetAttribDC(HDC hDC);
    virtual void SetOutputDC(HDC hDC);
    virtual void ReleaseAttribDC();
    virtual void ReleaseOutputDC();
    BOOL IsPrinting() const { return m_bPrinting; }

    BOOL CreateCompatibleDC(CDC* pDC);
    // Not available (DCs of drivers).
    BOOL CreateDC(LPCTSTR lpszDriverName, LPCTSTR lpszDeviceName, LPCTSTR lpszOutput, const void* lpInitData);
    BOOL CreateIC(LPCTSTR lpszDriverName, LPCTSTR lpszDeviceName, LPCTSTR lpszOutput, const void* lpInitData);
    BOOL DeleteDC();
    virtual int SaveDC() { return ::SaveDC(m_hDC); }
    // Takes a number returned by SaveDC, or a negative one counted back from the latest save.
    // After saves 1 and 2, RestoreDC(1) discards both, while RestoreDC(-1) undoes save 2.
    virtual BOOL RestoreDC(int nSavedDC) { return ::RestoreDC(m_hDC, nSavedDC); }
    int GetDeviceCaps(int nIndex) const { return ::GetDeviceCaps(m_hAttribDC, nIndex); }

    // Printing (gdi/print.h); a document named by its title alone prints to the printer.
    int StartDoc(LPDOCINFO lpDocInfo) { return ::StartDocA(m_hDC, lpDocInfo); }
    int StartDoc(LPCTSTR lpszDocName);
    // Pages are bracketed by StartPage and EndPage, and the whole run of them by StartDoc and
    // EndDoc.
    int StartPage() { return ::StartPage(m_hDC); }
    int EndPage() { return ::EndPage(m_hDC); }
    int EndDoc() { return ::EndDoc(m_hDC); }
    // Ends the job in place of EndDoc and drops it.
    int AbortDoc() { return ::AbortDoc(m_hDC); }
    // Install the callback before StartDoc so that it covers the job from its beginning.
    int SetAbortProc(ABORTPROC lpfn) { return ::SetAbortProc(m_hDC, lpfn); }

    // Objects.
    CPen* SelectObject(CPen* pPen);
    // Keep the returned object and select it back before the new one is deleted, because a brush
    // or pen must not be deleted while a DC still has it selected.
    CBrush* SelectObject(CBrush* pBrush);
    virtual CFont* SelectObject(CFont* pFont);
    CBitmap* SelectObject(CBitmap* pBitmap);
    // Returns the kind of region, not a previous object: the DC takes a copy, so there is nothing
    // to select back and the caller may delete its region afterwards.
    int SelectObject(CRgn* pRgn);
    CGdiObject* SelectObject(CGdiObject* pObject);
    HGDIOBJ SelectObject(HGDIOBJ hObject);
    virtual CGdiObject* SelectStockObject(int nIndex);
    CPalette* SelectPalette(CPalette* pPalette, BOOL bForceBackground);
    // Acts on the logical palette chosen by SelectPalette, so that call comes first.
    UINT RealizePalette() { return ::RealizePalette(m_hDC); }
    CPen* GetCurrentPen() const;
    CBrush* GetCurrentBrush() const;
    CFont* GetCurrentFont() const;
    CBitmap* GetCurrentBitmap() const;
    CPalette* GetCurrentPalette() const;

    // Attributes.
    COLORREF GetBkColor() const { return ::GetBkColor(m_hAttribDC); }
    // Returns the former colour, which lets a caller put it back. Text, hatched brushes and broken
    // pens use this colour when the background mode is OPAQUE.
    virtual COLORREF SetBkColor(COLORREF crColor) { return ::SetBkColor(m_hDC, crColor); }
    int GetBkMode() const { return ::GetBkMode(m_hAttribDC); }
    int SetBkMode(int nBkMode) { return ::SetBkMode(m_hDC, nBkMode); }
    COLORREF GetTextColor() const { return ::GetTextColor(m_hAttribDC); }
    virtual COLORREF SetTextColor(COLORREF crColor) { return ::SetTextColor(m_hDC, crColor); }
    UINT GetTextAlign() const { return ::GetTextAlign(m_hAttribDC); }
    // With TA_UPDATECP set, text output starts at the current position and ignores the x and y it
    // is given.
    UINT SetTextAlign(UINT nFlags) { return ::SetTextAlign(m_hDC, nFlags); }
    int GetROP2() const { return ::GetROP2(m_hAttribDC); }
    int SetROP2(int nDrawMode) { return ::SetROP2(m_hDC, nDrawMode); }
    int GetStretchBltMode() const { return ::GetStretchBltMode(m_hAttribDC); }
    // After switching to HALFTONE, set the brush origin again, or brush patterns may be
    // misaligned.
    int SetStretchBltMode(int nStretchMode) { return ::SetStretchBltMode(m_hDC, nStretchMode); }
    int GetPolyFillMode() const { return ::GetPolyFillMode(m_hAttribDC); }
    // Decides how self-crossing polygons fill: for a five-pointed star drawn in one stroke,
    // ALTERNATE leaves the centre empty and WINDING fills it.
    int SetPolyFillMode(int nPolyFillMode) { return ::SetPolyFillMode(m_hDC, nPolyFillMode); }
    int GetTextCharacterExtra() const { return ::GetTextCharacterExtra(m_hAttribDC); }
    int SetTextCharacterExtra(int nCharExtra) { return ::SetTextCharacterExtra(m_hDC, nCharExtra); }
    CPoint GetBrushOrg() const;
    CPoint SetBrushOrg(int x, int y);
    CPoint SetBrushOrg(POINT point) { return SetBrushOrg(point.x, point.y); }
    COLORREF GetNearestColor(COLORREF crColor) const { return ::GetNearestColor(m_hAttribDC, crColor); }

    // Mapping.
    int GetMapMode() const { return ::GetMapMode(m_hAttribDC); }
    // Choose the mode before the extents, since the fixed-scale modes ignore calls that set
    // extents.
    virtual int SetMapMode(int nMapMode) { return ::SetMapMode(m_hDC, nMapMode); }
    CPoint GetViewportOrg() const;
    virtual CPoint SetViewportOrg(int x, int y);
    CPoint SetViewportOrg(POINT point) { return SetViewportOrg(point.x, point.y); }
    virtual CPoint OffsetViewportOrg(int nWidth, int nHeight);
    CSize GetViewportExt() const;
    virtual CSize SetViewportExt(int cx, int cy);
    CSize SetViewportExt(SIZE size) { return SetViewportExt(size.cx, size.cy); }
    // Multiplies the current extent by the numerator, then divides by the denominator: a width of
    // 300 with xNum 2 and xDenom 3 becomes 200. Denominators must not be zero.
    virtual CSize ScaleViewportExt(int xNum, int xDenom, int yNum, int yDenom);
    CPoint GetWindowOrg() const;
    CPoint SetWindowOrg(int x, int y);
    CPoint SetWindowOrg(POINT point) { return SetWindowOrg(point.x, point.y); }
    CPoint OffsetWindowOrg(int nWidth, int nHeight);
    CSize GetWindowExt() const;
    // In MM_ISOTROPIC, set this before the viewport extent, because the viewport is then adjusted
    // to keep both axes at the same scale.
    virtual CSize SetWindowExt(int cx, int cy);
    CSize SetWindowExt(SIZE size) { return SetWindowExt(size.cx, size.cy); }
    virtual CSize ScaleWindowExt(int xNum, int xDenom, int yNum, int yDenom);
    void DPtoLP(LPPOINT lpPoints, int nCount = 1) const { ::DPtoLP(m_hAttribDC, lpPoints, nCount); }
    // A RECT is laid out as two points, left-top then right-bottom, hence the cast and the count
    // of 2. Corners are converted separately and not reordered, so a mapping whose y axis points
    // up can leave top greater than bottom.
    void DPtoLP(LPRECT lpRect) const { ::DPtoLP(m_hAttribDC, reinterpret_cast<LPPOINT>(lpRect), 2); }
    void DPtoLP(LPSIZE lpSize) const;
    // Converts in place: subtract the window origin, scale by viewport extent over window extent,
    // add the viewport origin. With origins 0 and 20 and extents 1000 and 500, logical x 200
    // becomes 200 * 500 / 1000 + 20 = 120.
    void LPtoDP(LPPOINT lpPoints, int nCount = 1) const { ::LPtoDP(m_hAttribDC, lpPoints, nCount); }
    void LPtoDP(LPRECT lpRect) const { ::LPtoDP(m_hAttribDC, reinterpret_cast<LPPOINT>(lpRect), 2); }
    void LPtoDP(LPSIZE lpSize) const;
    // HIMETRIC (0.01 mm) sizes to device pixels at 96 dots per inch and back, and through the mapping.
    void DPtoHIMETRIC(LPSIZE lpSize) const;
    // An inch is 2540 HIMETRIC units, so a width of 2540 corresponds to 96 pixels.
    void HIMETRICtoDP(LPSIZE lpSize) const;
    void LPtoHIMETRIC(LPSIZE lpSize) const;
    void HIMETRICtoLP(LPSIZE lpSize) const;

    // Clipping.
    virtual int GetClipBox(LPRECT lpRect) const { return ::GetClipBox(m_hDC, lpRect); }
    virtual BOOL PtVisible(int x, int y) const { return ::PtVisible(m_hDC, x, y); }
    BOOL PtVisible(POINT point) const { return PtVisible(point.x, point.y); }
    // True when some part of the rectangle lies within the clipping region, not just when all of
    // it does.
    virtual BOOL RectVisible(LPCRECT lpRect) const { return ::RectVisible(m_hDC, lpRect); }
    int SelectClipRgn(CRgn* pRgn)
    {
        // A null region removes the clipping region altogether. Otherwise the DC copies it, so the
        // caller still owns pRgn; its coordinates are device units, untouched by the mapping mode.
        return ::SelectClipRgn(m_hDC, pRgn ? static_cast<HRGN>(pRgn->m_hObject) : nullptr);
    }
    int SelectClipRgn(CRgn* pRgn, int nMode)
    {
        // A null region is valid with RGN_COPY, where it restores the default clipping; the other
        // modes need a region to combine.
        return ::ExtSelectClipRgn(m_hDC, pRgn ? static_cast<HRGN>(pRgn->m_hObject) : nullptr, nMode);
    }
    int ExcludeClipRect(int x1, int y1, int x2, int y2) { return ::ExcludeClipRect(m_hDC, x1, y1, x2, y2); }
    int ExcludeClipRect(LPCRECT r) { return ExcludeClipRect(r->left, r->top, r->right, r->bottom); }
    // Can only narrow the clipping. To widen it again, select a null region or restore a DC state
    // saved earlier.
    int IntersectClipRect(int x1, int y1, int x2, int y2)
    {
        return ::IntersectClipRect(m_hDC, x1, y1, x2, y2);
    }
    int IntersectClipRect(LPCRECT r) { return IntersectClipRect(r->left, r->top, r->right, r->bottom); }
    virtual int OffsetClipRgn(int x, int y) { return ::OffsetClipRgn(m_hDC, x, y); }
    int OffsetClipRgn(SIZE size) { return OffsetClipRgn(size.cx, size.cy); }

    // Lines and shapes.
    CPoint GetCurrentPosition() const;
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT point) { return MoveTo(point.x, point.y); }
    // Starts at the current position and moves it to the end point, which itself is not drawn:
    // from (0,0) to (5,0) a one-pixel pen paints x 0 to 4.
    BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
    BOOL LineTo(POINT point) { return LineTo(point.x, point.y); }
    // Neither uses nor moves the current position, unlike PolylineTo.
    BOOL Polyline(const POINT* lpPoints, int nCount) { return ::Polyline(m_hDC, lpPoints, nCount); }
    BOOL PolylineTo(const POINT* lpPoints, int nCount)
    {
        // The test comes before the cast because a count of -1 would turn into 4294967295. Zero
        // also returns FALSE without a call.
        return nCount > 0 && ::PolylineTo(m_hDC, lpPoints, static_cast<DWORD>(nCount));
    }
    BOOL PolyPolyline(const POINT* lpPoints, const DWORD* lpPolyPoints, int nCount)
    {
        // Guards the cast against negative counts as PolylineTo does, but lets zero through to the
        // drawing function.
        return nCount >= 0 && ::PolyPolyline(m_hDC, lpPoints, lpPolyPoints, static_cast<DWORD>(nCount));
    }
    // The figure is closed from last point to first, then filled with the current brush under the
    // polygon fill mode.
    BOOL Polygon(const POINT* lpPoints, int nCount) { return ::Polygon(m_hDC, lpPoints, nCount); }
    BOOL PolyPolygon(const POINT* lpPoints, const INT* lpPolyCounts, int nCount)
    {
        return ::PolyPolygon(m_hDC, lpPoints, lpPolyCounts, nCount);
    }
    // Outlined with the current pen and filled with the current brush. The right and bottom edges
    // are excluded, so (0, 0, 10, 10) covers pixels 0 to 9 in the default mapping.
    BOOL Rectangle(int x1, int y1, int x2, int y2) { return ::Rectangle(m_hDC, x1, y1, x2, y2); }
    BOOL Rectangle(LPCRECT r) { return Rectangle(r->left, r->top, r->right, r->bottom); }
    BOOL Ellipse(int x1, int y1, int x2, int y2) { return ::Ellipse(m_hDC, x1, y1, x2, y2); }
    BOOL Ellipse(LPCRECT r) { return Ellipse(r->left, r->top, r->right, r->bottom); }
    // x3 and y3 are the full width and height of the corner ellipse, not radii: 20 and 20 give
    // corners of radius 10.
    BOOL RoundRect(int x1, int y1, int x2, int y2, int x3, int y3)
    {
        return ::RoundRect(m_hDC, x1, y1, x2, y2, x3, y3);
    }
    BOOL RoundRect(LPCRECT r, POINT point)
    {
        return RoundRect(r->left, r->top, r->right, r->bottom, point.x, point.y);
    }
    // The last two points give the start and end directions as seen from the ellipse's centre;
    // they need not lie on the curve.
    BOOL Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
    {
        return ::Arc(m_hDC, x1, y1, x2, y2, x3, y3, x4, y4);
    }
    BOOL Arc(LPCRECT r, POINT s, POINT e)
    {
        return Arc(r->left, r->top, r->right, r->bottom, s.x, s.y, e.x, e.y);
    }
    // Like Arc, but both ends are joined to the centre and the wedge is filled.
    BOOL Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
    {
        return ::Pie(m_hDC, x1, y1, x2, y2, x3, y3, x4, y4);
    }
    BOOL Pie(LPCRECT r, POINT s, POINT e)
    {
        return Pie(r->left, r->top, r->right, r->bottom, s.x, s.y, e.x, e.y);
    }
    // Like Arc, but a straight line joins the two ends and the segment is filled.
    BOOL Chord(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
    {
        return ::Chord(m_hDC, x1, y1, x2, y2, x3, y3, x4, y4);
    }
    BOOL Chord(LPCRECT r, POINT s, POINT e)
    {
        return Chord(r->left, r->top, r->right, r->bottom, s.x, s.y, e.x, e.y);
    }

    // Fills.
    void FillRect(LPCRECT lpRect, CBrush* pBrush)
    {
        ::FillRect(m_hDC, lpRect, static_cast<HBRUSH>(pBrush->m_hObject));
    }
    // Draws the border with the brush, not the current pen. pBrush is dereferenced, so it must not
    // be null.
    void FrameRect(LPCRECT lpRect, CBrush* pBrush)
    {
        ::FrameRect(m_hDC, lpRect, static_cast<HBRUSH>(pBrush->m_hObject));
    }
    // Inverting the same rectangle twice restores the pixels.
    void InvertRect(LPCRECT lpRect) { ::InvertRect(m_hDC, lpRect); }
    // As the framework does it: the background colour becomes the colour, then an opaque fill.
    void FillSolidRect(LPCRECT lpRect, COLORREF clr);
    // Takes a width and height where Rectangle takes edges: (10, 10, 20, 20) here covers the area
    // of Rectangle(10, 10, 30, 30).
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF clr);
    void Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight);
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight);
    // Both pointers are dereferenced, so neither may be null, unlike the region passed to
    // SelectClipRgn.
    BOOL FillRgn(CRgn* pRgn, CBrush* pBrush)
    {
        return ::FillRgn(m_hDC, static_cast<HRGN>(pRgn->m_hObject), static_cast<HBRUSH>(pBrush->m_hObject));
    }
    BOOL FrameRgn(CRgn* pRgn, CBrush* pBrush, int nWidth, int nHeight)
    {
        return ::FrameRgn(m_hDC, static_cast<HRGN>(pRgn->m_hObject), static_cast<HBRUSH>(pBrush->m_hObject),
                          nWidth, nHeight);
    }
    BOOL InvertRgn(CRgn* pRgn) { return ::InvertRgn(m_hDC, static_cast<HRGN>(pRgn->m_hObject)); }
    BOOL PaintRgn(CRgn* pRgn) { return ::PaintRgn(m_hDC, static_cast<HRGN>(pRgn->m_hObject)); }
    // Combines the current brush with the destination, so dwRop has to be an operation that needs
    // no source.
    BOOL PatBlt(int x, int y, int nWidth, int nHeight, DWORD dwRop)
    {
        return ::PatBlt(m_hDC, x, y, nWidth, nHeight, dwRop);
    }
    // pMesh is untyped because dwMode decides its element: GRADIENT_RECT for the two rectangle
    // modes, GRADIENT_TRIANGLE for triangles. nMeshElements counts those elements, not vertices,
    // so one faded rectangle takes two vertices and one element.
    BOOL GradientFill(TRIVERTEX* pVertices, ULONG nVertices, void* pMesh, ULONG nMeshElements, DWORD dwMode)
    {
        return ::GradientFill(m_hDC, pVertices, nVertices, pMesh, nMeshElements, dwMode);
    }

    // User-interface drawing.
    void DrawFocusRect(LPCRECT lpRect) { ::DrawFocusRect(m_hDC, lpRect); }
    // The rectangle is not const because BF_ADJUST shrinks it to the area inside the edge.
    BOOL DrawEdge(LPRECT lpRect, UINT nEdge, UINT nFlags) { return ::DrawEdge(m_hDC, lpRect, nEdge, nFlags); }
    BOOL DrawFrameControl(LPRECT lpRect, UINT nType, UINT nState)
    {
        return ::DrawFrameControl(m_hDC, lpRect, nType, nState);
    }
    BOOL DrawIcon(int x, int y, HICON hIcon) { return ::DrawIcon(m_hDC, x, y, hIcon); }
    BOOL DrawIcon(POINT point, HICON hIcon) { return DrawIcon(point.x, point.y, hIcon); }
    BOOL DrawState(CPoint pt, CSize size, HBITMAP hBitmap, UINT nFlags, HBRUSH hBrush = nullptr);
    BOOL DrawState(CPoint pt, CSize size, CBitmap* pBitmap, UINT nFlags, CBrush* pBrush = nullptr);
    BOOL DrawState(CPoint pt, CSize size, HICON hIcon, UINT nFlags, HBRUSH hBrush = nullptr);
    // The brush has no default here; with one, a call that leaves the brush out would be ambiguous
    // with the HBRUSH overload.
    BOOL DrawState(CPoint pt, CSize size, HICON hIcon, UINT nFlags, CBrush* pBrush);
    // A length of 0 means that the text is null-terminated and gets measured; bPrefixText makes an
    // ampersand underline the character after it.
    BOOL DrawState(CPoint pt, CSize size, LPCTSTR lpszText, UINT nFlags, BOOL bPrefixText = TRUE,
                   int nTextLen = 0, HBRUSH hBrush = nullptr);
    BOOL DrawState(CPoint pt, CSize size, LPCTSTR lpszText, UINT nFlags, BOOL bPrefixText, int nTextLen,
                   CBrush* pBrush);
    // The callback does the drawing and receives lData, so size must be given: it cannot be worked
    // out as it can for text or an image.
    BOOL DrawState(CPoint pt, CSize size, DRAWSTATEPROC lpDrawProc, LPARAM lData, UINT nFlags,
                   HBRUSH hBrush = nullptr);
    BOOL DrawState(CPoint pt, CSize size, DRAWSTATEPROC lpDrawProc, LPARAM lData, UINT nFlags,
                   CBrush* pBrush);

    // Pixels and transfers.
    COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
    COLORREF GetPixel(POINT point) const { return GetPixel(point.x, point.y); }
    // Returns the colour actually painted, which may differ from crColor when the device cannot
    // show it exactly.
    COLORREF SetPixel(int x, int y, COLORREF crColor) { return ::SetPixel(m_hDC, x, y, crColor); }
    COLORREF SetPixel(POINT point, COLORREF crColor) { return SetPixel(point.x, point.y, crColor); }
    // Reports only success or failure, which spares reading back the painted colour.
    BOOL SetPixelV(int x, int y, COLORREF crColor) { return ::SetPixelV(m_hDC, x, y, crColor); }
    BOOL SetPixelV(POINT point, COLORREF crColor) { return SetPixelV(point.x, point.y, crColor); }
    BOOL BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop)
    {
        // A null pSrcDC becomes a null handle, which suits operations that use no source, such as
        // BLACKNESS.
        return ::BitBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc, dwRop);
    }
    // The stretch mode set on this DC decides how pixels are merged or repeated. Source and
    // destination widths of opposite sign mirror the image.
    BOOL StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                    int nSrcHeight, DWORD dwRop)
    {
        return ::StretchBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc,
                            nSrcWidth, nSrcHeight, dwRop);
    }
    // Source pixels that match clrTransparent are skipped, leaving the destination as it was.
    BOOL TransparentBlt(int xDest, int yDest, int nDestWidth, int nDestHeight, CDC* pSrcDC, int xSrc,
                        int ySrc, int nSrcWidth, int nSrcHeight, UINT clrTransparent)
    {
        return ::TransparentBlt(m_hDC, xDest, yDest, nDestWidth, nDestHeight,
                                pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc, nSrcWidth, nSrcHeight,
                                clrTransparent);
    }
    // With AC_SRC_ALPHA the source colours must already be multiplied by their alpha: full red at
    // alpha 128 is stored as red 128, not 255.
    BOOL AlphaBlend(int xDest, int yDest, int nDestWidth, int nDestHeight, CDC* pSrcDC, int xSrc, int ySrc,
                    int nSrcWidth, int nSrcHeight, BLENDFUNCTION blend)
    {
        return ::AlphaBlend(m_hDC, xDest, yDest, nDestWidth, nDestHeight, pSrcDC ? pSrcDC->m_hDC : nullptr,
                            xSrc, ySrc, nSrcWidth, nSrcHeight, blend);
    }

    // Text.
    virtual BOOL TextOut(int x, int y, LPCTSTR lpszString, int nCount)
    {
        // The narrow function is called by name, so nCount is a number of bytes, and the string
        // need not end in a null.
        return ::TextOutA(m_hDC, x, y, lpszString, nCount);
    }
    BOOL TextOut(int x, int y, const CString& str) { return TextOut(x, y, str, str.GetLength()); }
    // lpDxWidths, when not null, holds the advance for each character and so needs nCount entries.
    // With ETO_OPAQUE the rectangle is filled with the background colour.
    virtual BOOL ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, LPCTSTR lpszString, UINT nCount,
                            LPINT lpDxWidths)
    {
        return ::ExtTextOutA(m_hDC, x, y, nOptions, lpRect, lpszString, nCount, lpDxWidths);
    }
    BOOL ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, const CString& str, LPINT lpDxWidths)
    {
        return ExtTextOut(x, y, nOptions, lpRect, str, static_cast<UINT>(str.GetLength()), lpDxWidths);
    }
    // An nCount of -1 means a null-terminated string. DT_CALCRECT resizes lpRect to fit the text
    // and draws nothing.
    virtual int DrawText(LPCTSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat)
    {
        return ::DrawTextA(m_hDC, lpszString, nCount, lpRect, nFormat);
    }
    int DrawText(const CString& str, LPRECT lpRect, UINT nFormat)
    {
        return DrawText(str, str.GetLength(), lpRect, nFormat);
    }
    CSize GetTextExtent(LPCTSTR lpszString, int nCount) const;
    CSize GetTextExtent(const CString& str) const { return GetTextExtent(str, str.GetLength()); }
    CSize GetOutputTextExtent(LPCTSTR lpszString, int nCount) const
    {
        // Reusing GetTextExtent gives the output measure because both handles name one DC.
        return GetTextExtent(lpszString, nCount);
    }
    CSize GetOutputTextExtent(const CString& str) const { return GetTextExtent(str); }
    BOOL GetTextMetrics(LPTEXTMETRIC lpMetrics) const { return ::GetTextMetricsA(m_hAttribDC, lpMetrics); }
    BOOL GetOutputTextMetrics(LPTEXTMETRIC lpMetrics) const { return ::GetTextMetricsA(m_hDC, lpMetrics); }
    // nCount is the buffer size including the terminating null; a longer face name is cut to fit.
    int GetTextFace(int nCount, LPTSTR lpszFacename) const
    {
        return ::GetTextFaceA(m_hDC, nCount, lpszFacename);
    }
    int GetTextFace(CString& rString) const;
    // The range includes both ends, so lpBuffer needs nLastChar - nFirstChar + 1 entries: 65 to 90
    // takes 26.
    BOOL GetCharWidth(UINT nFirstChar, UINT nLastChar, LPINT lpBuffer) const
    {
        return ::GetCharWidth32A(m_hAttribDC, nFirstChar, nLastChar, lpBuffer);
    }
};
