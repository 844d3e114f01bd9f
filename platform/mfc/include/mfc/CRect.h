/*
 * Adds arithmetic, comparison and conversions to the plain Win32 structures by deriving from them
 * without new fields or virtual functions, so an object can be passed where the structure is
 * expected. Sizes and points are computed inline, while much of the rectangle work goes to the
 * global functions of the same name. The argument type picks what + and - mean for a rectangle: a
 * point or size moves it, a rectangle pointer pushes its edges outward or inward. Edges are not
 * kept in order, so a caller that may hold crossed edges runs NormalizeRect first.
 */
#pragma once
// CSize, CPoint and CRect: the framework's value classes on SIZE, POINT and RECT. A CRect, like a
// RECT, holds its left and top edge and excludes its right and bottom edge.

#include "win32/rect.h"
#include "win32/types.h"

// Declared ahead because CSize's operators return these types by value. Their bodies must wait
// until both classes are complete, so they stand at the end of the header.
class CPoint;
class CRect;

class CSize : public SIZE
{
  public:
    CSize() : SIZE{0, 0} {}
    CSize(int initCX, int initCY) : SIZE{initCX, initCY} {}
    CSize(SIZE initSize) : SIZE(initSize) {}
    CSize(POINT initPt) : SIZE{initPt.x, initPt.y} {}
    // Width in the low word, height in the high word.
    explicit CSize(DWORD dwSize)
        : SIZE{static_cast<SHORT>(LOWORD(dwSize)), static_cast<SHORT>(HIWORD(dwSize))}
    {
    }

    BOOL operator==(SIZE size) const { return cx == size.cx && cy == size.cy; }
    BOOL operator!=(SIZE size) const { return !(*this == size); }
    void operator+=(SIZE size)
    {
        cx += size.cx;
        cy += size.cy;
    }
    void operator-=(SIZE size)
    {
        cx -= size.cx;
        cy -= size.cy;
    }
    void SetSize(int CX, int CY)
    {
        cx = CX;
        cy = CY;
    }

    CSize operator+(SIZE size) const { return CSize(cx + size.cx, cy + size.cy); }
    CSize operator-(SIZE size) const { return CSize(cx - size.cx, cy - size.cy); }
    CSize operator-() const { return CSize(-cx, -cy); }
    inline CPoint operator+(POINT point) const;
    inline CPoint operator-(POINT point) const;
    inline CRect operator+(const RECT* lpRect) const;
    inline CRect operator-(const RECT* lpRect) const;
};

// Subtracting a SIZE from a point gives another point, while subtracting a POINT gives the CSize
// between the two. The argument's type therefore decides the result's type.
class CPoint : public POINT
{
  public:
    CPoint() : POINT{0, 0} {}
    CPoint(int initX, int initY) : POINT{initX, initY} {}
    CPoint(POINT initPt) : POINT(initPt) {}
    CPoint(SIZE initSize) : POINT{initSize.cx, initSize.cy} {}
    // x in the low word, y in the high word, both signed (as a mouse message's position).
    explicit CPoint(LPARAM dwPoint)
        : POINT{static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(dwPoint))),
                static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(dwPoint)))}
    {
    }

    void Offset(int xOffset, int yOffset)
    {
        x += xOffset;
        y += yOffset;
    }
    void Offset(POINT point) { Offset(point.x, point.y); }
    void Offset(SIZE size) { Offset(size.cx, size.cy); }
    void SetPoint(int X, int Y)
    {
        x = X;
        y = Y;
    }

    BOOL operator==(POINT point) const { return x == point.x && y == point.y; }
    BOOL operator!=(POINT point) const { return !(*this == point); }
    void operator+=(SIZE size) { Offset(size); }
    void operator-=(SIZE size) { Offset(-size.cx, -size.cy); }
    void operator+=(POINT point) { Offset(point); }
    void operator-=(POINT point) { Offset(-point.x, -point.y); }

    CPoint operator+(SIZE size) const { return CPoint(x + size.cx, y + size.cy); }
    CPoint operator-(SIZE size) const { return CPoint(x - size.cx, y - size.cy); }
    CPoint operator-() const { return CPoint(-x, -y); }
    CPoint operator+(POINT point) const { return CPoint(x + point.x, y + point.y); }
    CSize operator-(POINT point) const { return CSize(x - point.x, y - point.y); }
    inline CRect operator+(const RECT* lpRect) const;
    inline CRect operator-(const RECT* lpRect) const;
};

// Must stay exactly four LONGs in RECT's order, since TopLeft and BottomRight view this storage as
// two CPoints. A new field in CPoint, or a virtual function in either class, would break that
// view.
class CRect : public RECT
{
  public:
    CRect() : RECT{0, 0, 0, 0} {}
    CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    CRect(const RECT& srcRect) : RECT(srcRect) {}
    // Reads through the pointer at once, so it must not be NULL. The operators below that build a
    // CRect from a RECT pointer inherit this rule.
    CRect(const RECT* lpSrcRect) : RECT(*lpSrcRect) {}
    // The size is added to the corner, so point (10, 20) with size (5, 6) gives the edges 10, 20,
    // 15, 26.
    CRect(POINT point, SIZE size) : RECT{point.x, point.y, point.x + size.cx, point.y + size.cy} {}
    CRect(POINT topLeft, POINT bottomRight) : RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y} {}

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return CSize(right - left, bottom - top); }
    // The corners as points inside the rectangle's own storage, as the framework gives them.
    CPoint& TopLeft() { return *reinterpret_cast<CPoint*>(this); }
    // Adding 1 steps over one CPoint, that is over left and top, and lands on right and bottom.
    // Writing through the reference changes the rectangle itself.
    CPoint& BottomRight() { return *(reinterpret_cast<CPoint*>(this) + 1); }
    const CPoint& TopLeft() const { return *reinterpret_cast<const CPoint*>(this); }
    const CPoint& BottomRight() const { return *(reinterpret_cast<const CPoint*>(this) + 1); }
    // Integer division drops the fraction toward zero: edges 1 and 4 give 2, edges -4 and -1 give
    // -2.
    CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
    void SwapLeftRight() { SwapLeftRight(this); }
    static void SwapLeftRight(LPRECT lpRect)
    {
        LONG temp = lpRect->left;
        lpRect->left = lpRect->right;
        lpRect->right = temp;
    }

    // Both conversions return the object's own address, so a Win32 call given a non-const CRect
    // can write into it, and the pointer is valid only as long as the object lives.
    operator LPRECT() { return this; }
    operator LPCRECT() const { return this; }

    BOOL IsRectEmpty() const { return ::IsRectEmpty(this); }
    // Stricter than IsRectEmpty: a rectangle with all edges at 5 has no area and is empty, but is
    // not null.
    BOOL IsRectNull() const { return left == 0 && right == 0 && top == 0 && bottom == 0; }
    BOOL PtInRect(POINT point) const { return ::PtInRect(this, point); }

    void SetRect(int x1, int y1, int x2, int y2) { ::SetRect(this, x1, y1, x2, y2); }
    void SetRect(POINT topLeft, POINT bottomRight)
    {
        SetRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
    }
    void SetRectEmpty() { ::SetRectEmpty(this); }
    void CopyRect(LPCRECT lpSrcRect) { ::CopyRect(this, lpSrcRect); }
    BOOL EqualRect(LPCRECT lpRect) const { return ::EqualRect(this, lpRect); }

    void InflateRect(int x, int y) { ::InflateRect(this, x, y); }
    void InflateRect(SIZE size) { InflateRect(size.cx, size.cy); }
    // Each side moves outward by the matching field of the argument.
    void InflateRect(LPCRECT lpRect)
    {
        left -= lpRect->left;
        top -= lpRect->top;
        right += lpRect->right;
        bottom += lpRect->bottom;
    }
    void InflateRect(int l, int t, int r, int b)
    {
        left -= l;
        top -= t;
        right += r;
        bottom += b;
    }
    void DeflateRect(int x, int y) { ::InflateRect(this, -x, -y); }
    void DeflateRect(SIZE size) { DeflateRect(size.cx, size.cy); }
    void DeflateRect(LPCRECT lpRect)
    {
        left += lpRect->left;
        top += lpRect->top;
        right -= lpRect->right;
        bottom -= lpRect->bottom;
    }
    // Nothing stops the edges from crossing: left 0 and right 4, deflated by 3 on both sides,
    // become 3 and 1, a width of -2.
    void DeflateRect(int l, int t, int r, int b)
    {
        left += l;
        top += t;
        right -= r;
        bottom -= b;
    }

    void OffsetRect(int x, int y) { ::OffsetRect(this, x, y); }
    void OffsetRect(SIZE size) { OffsetRect(size.cx, size.cy); }
    void OffsetRect(POINT point) { OffsetRect(point.x, point.y); }
    void MoveToY(int y)
    {
        // The bottom goes first because Height() still needs the old top. With top 10, bottom 30
        // and y 5, the height 20 gives bottom 25, then top becomes 5; setting top first would
        // stretch the rectangle.
        bottom = Height() + y;
        top = y;
    }
    void MoveToX(int x)
    {
        // Same order as in MoveToY: Width() must be read before left changes.
        right = Width() + x;
        left = x;
    }
    void MoveToXY(int x, int y)
    {
        MoveToX(x);
        MoveToY(y);
    }
    void MoveToXY(POINT point) { MoveToXY(point.x, point.y); }
    // Swaps the edges where needed so that width and height are not negative.
    void NormalizeRect()
    {
        if (left > right)
            SwapLeftRight();
        if (top > bottom) {
            LONG temp = top;
            top = bottom;
            bottom = temp;
        }
    }

    BOOL IntersectRect(LPCRECT lpRect1, LPCRECT lpRect2) { return ::IntersectRect(this, lpRect1, lpRect2); }
    BOOL UnionRect(LPCRECT lpRect1, LPCRECT lpRect2) { return ::UnionRect(this, lpRect1, lpRect2); }
    // The result is one rectangle, so a part is cut off only when the second source spans the
    // first completely in width or height; otherwise the first comes back whole.
    BOOL SubtractRect(LPCRECT lpRectSrc1, LPCRECT lpRectSrc2)
    {
        return ::SubtractRect(this, lpRectSrc1, lpRectSrc2);
    }

    // Returns nothing, so assignments from a RECT cannot be chained.
    void operator=(const RECT& srcRect) { ::CopyRect(this, &srcRect); }
    BOOL operator==(const RECT& rect) const { return ::EqualRect(this, &rect); }
    BOOL operator!=(const RECT& rect) const { return !::EqualRect(this, &rect); }
    void operator+=(POINT point) { OffsetRect(point); }
    void operator+=(SIZE size) { OffsetRect(size); }
    // Grows the rectangle by the argument's four fields; for the smallest rectangle around both,
    // use |=.
    void operator+=(LPCRECT lpRect) { InflateRect(lpRect); }
    void operator-=(POINT point) { OffsetRect(-point.x, -point.y); }
    void operator-=(SIZE size) { OffsetRect(-size.cx, -size.cy); }
    void operator-=(LPCRECT lpRect) { DeflateRect(lpRect); }
    // This rectangle is both a source and the destination, so its old edges are replaced by the
    // result.
    void operator&=(const RECT& rect) { ::IntersectRect(this, this, &rect); }
    void operator|=(const RECT& rect) { ::UnionRect(this, this, &rect); }

    CRect operator+(POINT pt) const
    {
        CRect r(*this);
        r.OffsetRect(pt);
        return r;
    }
    CRect operator-(POINT pt) const
    {
        CRect r(*this);
        r.OffsetRect(-pt.x, -pt.y);
        return r;
    }
    CRect operator+(SIZE size) const
    {
        CRect r(*this);
        r.OffsetRect(size);
        return r;
    }
    CRect operator-(SIZE size) const
    {
        CRect r(*this);
        r.OffsetRect(-size.cx, -size.cy);
        return r;
    }
    // Edges 10, 10, 20, 20 plus a rectangle of 1, 2, 3, 4 give 9, 8, 23, 24. The copy is changed,
    // not this object.
    CRect operator+(LPCRECT lpRect) const
    {
        CRect r(*this);
        r.InflateRect(lpRect);
        return r;
    }
    CRect operator-(LPCRECT lpRect) const
    {
        CRect r(*this);
        r.DeflateRect(lpRect);
        return r;
    }
    CRect operator&(const RECT& rect2) const
    {
        CRect r;
        ::IntersectRect(&r, this, &rect2);
        return r;
    }
    CRect operator|(const RECT& rect2) const
    {
        CRect r;
        ::UnionRect(&r, this, &rect2);
        return r;
    }

    // Each edge times nMultiplier / nDivisor, rounded to the nearest integer.
    CRect MulDiv(int nMultiplier, int nDivisor) const
    {
        return CRect(Scale(left, nMultiplier, nDivisor), Scale(top, nMultiplier, nDivisor),
                     Scale(right, nMultiplier, nDivisor), Scale(bottom, nMultiplier, nDivisor));
    }

  private:
    static LONG Scale(LONG v, int mul, int div)
    {
        // A zero divisor yields -1 instead of a division fault, so MulDiv then returns a rectangle
        // with all four edges at -1.
        if (div == 0)
            return -1;
        // The product is formed in 64 bits, so a large edge times a large multiplier does not
        // overflow before the division.
        long long p = static_cast<long long>(v) * mul;
        long long half = (div < 0 ? -div : div) / 2;
        // Division truncates, so half the divisor is first added to push the value away from zero.
        // For 5 * 1 / 2, half is 1 and (5 + 1) / 2 gives 3; for -5 it is (-5 - 1) / 2, which gives
        // -3.
        long long q = ((p < 0) != (div < 0)) ? (p - half) / div : (p + half) / div;
        return static_cast<LONG>(q);
    }
};

inline CPoint CSize::operator+(POINT point) const
{
    return CPoint(cx + point.x, cy + point.y);
}
inline CPoint CSize::operator-(POINT point) const
{
    return CPoint(cx - point.x, cy - point.y);
}
inline CRect CSize::operator+(const RECT* lpRect) const
{
    // With the size on the left the rectangle is still moved, not inflated, because *this selects
    // CRect's SIZE overload.
    return CRect(lpRect) + *this;
}
inline CRect CSize::operator-(const RECT* lpRect) const
{
    return CRect(lpRect) - *this;
}
inline CRect CPoint::operator+(const RECT* lpRect) const
{
    return CRect(lpRect) + *this;
}
inline CRect CPoint::operator-(const RECT* lpRect) const
{
    // The point is subtracted from the rectangle despite standing on the left: point (1, 2) minus
    // a rectangle at (10, 10) gives one at (9, 8).
    return CRect(lpRect) - *this;
}
