#pragma once
// Lines, shapes, fills and pixels, with GDI's pixel rules: a line leaves out its end point; a
// shape covers its bounding rectangle without the right and bottom edge, filled with the brush and
// outlined with the pen inside that box; lines and edges are not smoothed.

#include "gdi/export.h"
#include "gdi/types.h"

// Lines: the current position, pen and ROP2 of the DC.
QZGDI_API BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT previous);
QZGDI_API BOOL GetCurrentPositionEx(HDC hdc, LPPOINT point);
// From the current position to (x, y), which becomes the current position; the end pixel is not drawn.
QZGDI_API BOOL LineTo(HDC hdc, int x, int y);
QZGDI_API BOOL Polyline(HDC hdc, const POINT* points, int count);
// As Polyline, starting at the current position; the last point becomes the current position.
QZGDI_API BOOL PolylineTo(HDC hdc, const POINT* points, DWORD count);
QZGDI_API BOOL PolyPolyline(HDC hdc, const POINT* points, const DWORD* counts, DWORD polylines);

// Closed shapes: brush inside, pen around (the DC's polygon fill mode for polygons).
QZGDI_API BOOL Polygon(HDC hdc, const POINT* points, int count);
QZGDI_API BOOL PolyPolygon(HDC hdc, const POINT* points, const INT* counts, int polygons);
QZGDI_API BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
QZGDI_API BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
QZGDI_API BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height);
// Elliptic arcs from the ray through (xStart, yStart) counter-clockwise to the ray through (xEnd, yEnd).
QZGDI_API BOOL Arc(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
                   int yEnd);
QZGDI_API BOOL Pie(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
                   int yEnd);
QZGDI_API BOOL Chord(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
                     int yEnd);

// Fills without the pen; the right and bottom edges of rectangles are left out.
// A brush of (COLOR_x + 1) stands for that system colour, as in a window class.
QZGDI_API int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
// A one-pixel frame of the brush just inside the rectangle.
QZGDI_API int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush);
QZGDI_API BOOL InvertRect(HDC hdc, const RECT* rect);
// Regions here are in logical coordinates.
QZGDI_API BOOL FillRgn(HDC hdc, HRGN region, HBRUSH brush);
QZGDI_API BOOL PaintRgn(HDC hdc, HRGN region);
QZGDI_API BOOL FrameRgn(HDC hdc, HRGN region, HBRUSH brush, int width, int height);
QZGDI_API BOOL InvertRgn(HDC hdc, HRGN region);

// Pixels: SetPixel returns the colour drawn, GetPixel CLR_INVALID outside the surface or the clip.
QZGDI_API COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
QZGDI_API BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color);
QZGDI_API COLORREF GetPixel(HDC hdc, int x, int y);

// Colour ramps over rectangles (GRADIENT_FILL_RECT_H/V) or triangles (GRADIENT_FILL_TRIANGLE).
QZGDI_API BOOL GradientFill(HDC hdc, TRIVERTEX* vertices, ULONG vertexCount, PVOID mesh, ULONG meshCount,
                            ULONG mode);
