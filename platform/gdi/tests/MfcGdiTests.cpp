// The framework's classes: CRect and friends, CGdiObject and CDC; and the headers' Qt rule.

#include "GdiTestUtil.h"
#include "gdi/CDC.h"
#include "gdi/CGdiObject.h"
#include "mfc/CRect.h"
#include "win32/hooks.h"

#include <filesystem>
#include <fstream>
#include <sstream>

using lw::test::Dib;

namespace
{

// The checks on r build on one another: each change starts from the rectangle the last one left,
// so altering one shifts the values expected further down.
TEST(CRect, MembersFollowTheFramework)
{
    CRect r(10, 20, 30, 60);
    EXPECT_EQ(r.Width(), 20);
    EXPECT_EQ(r.Height(), 40);
    EXPECT_TRUE(r.Size() == CSize(20, 40));
    EXPECT_TRUE(r.CenterPoint() == CPoint(20, 40));
    r.TopLeft().x = 12;
    EXPECT_EQ(r.left, 12);
    EXPECT_TRUE(r.PtInRect(CPoint(12, 20)));
    // The right edge is outside the rectangle: with right at 30, x = 29 is the last column that
    // counts.
    EXPECT_FALSE(r.PtInRect(CPoint(30, 20)));
    r.InflateRect(2, 3);
    EXPECT_TRUE(r == CRect(10, 17, 32, 63));
    r.DeflateRect(1, 1, 2, 2);
    EXPECT_TRUE(r == CRect(11, 18, 30, 61));
    r.OffsetRect(CPoint(1, -1));
    EXPECT_TRUE(r == CRect(12, 17, 31, 60));
    // Left and top lie beyond right and bottom, which counts as empty until NormalizeRect swaps
    // the sides.
    CRect n(5, 5, 1, 1);
    EXPECT_TRUE(n.IsRectEmpty());
    n.NormalizeRect();
    EXPECT_TRUE(n == CRect(1, 1, 5, 5));
    EXPECT_TRUE(CRect().IsRectNull());

    CRect i;
    EXPECT_TRUE(i.IntersectRect(CRect(0, 0, 10, 10), CRect(5, 5, 20, 20)));
    EXPECT_TRUE(i == CRect(5, 5, 10, 10));
    // i still holds (5, 5, 10, 10) here, so the null check after it proves that a failed
    // intersection clears the target.
    EXPECT_FALSE(i.IntersectRect(CRect(0, 0, 1, 1), CRect(5, 5, 6, 6)));
    EXPECT_TRUE(i.IsRectNull());
    EXPECT_TRUE(i.UnionRect(CRect(0, 0, 1, 1), CRect(5, 5, 6, 6)));
    EXPECT_TRUE(i == CRect(0, 0, 6, 6));
    CRect s;
    // The second rectangle spans the full width, so its 4 rows can be cut off the top. The hole in
    // the next call spans neither side, and the rectangle stays whole.
    EXPECT_TRUE(s.SubtractRect(CRect(0, 0, 10, 10), CRect(0, 0, 10, 4)));
    EXPECT_TRUE(s == CRect(0, 4, 10, 10));
    EXPECT_TRUE(s.SubtractRect(CRect(0, 0, 10, 10), CRect(2, 2, 4, 4)));
    EXPECT_TRUE(s == CRect(0, 0, 10, 10));

    EXPECT_TRUE((CRect(0, 0, 4, 4) & CRect(2, 2, 8, 8)) == CRect(2, 2, 4, 4));
    EXPECT_TRUE((CRect(0, 0, 4, 4) | CRect(2, 2, 8, 8)) == CRect(0, 0, 8, 8));
    EXPECT_TRUE((CRect(0, 0, 4, 4) + CPoint(1, 2)) == CRect(1, 2, 5, 6));
    EXPECT_TRUE(CPoint(5, 5) - CPoint(2, 1) == CSize(3, 4));
    // The low word holds -3 as 0xFFFD and must be widened with its sign, or x would become 65533.
    EXPECT_TRUE(CPoint(MAKELONG(static_cast<WORD>(-3), 7)) == CPoint(-3, 7));
    // Halves round up: 1 * 3 / 2 = 1.5 gives 2 and 3 * 3 / 2 = 4.5 gives 5.
    EXPECT_TRUE(CRect(1, 2, 3, 4).MulDiv(3, 2) == CRect(2, 3, 5, 6));

    RECT raw;
    SetRect(&raw, 1, 2, 3, 4);
    EXPECT_TRUE(EqualRect(&raw, CRect(1, 2, 3, 4)));
    // (1, 2, 3, 4) grows to (0, 1, 4, 5), then moves right by one to (1, 1, 5, 5).
    InflateRect(&raw, 1, 1);
    OffsetRect(&raw, 1, 0);
    EXPECT_TRUE(EqualRect(&raw, CRect(1, 1, 5, 5)));
    EXPECT_FALSE(IsRectEmpty(&raw));
}

TEST(CDC, SelectObjectReturnsThePreviousObject)
{
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateBitmap(8, 8, 1, 32, nullptr));
    CBitmap* oldBitmap = dc.SelectObject(&bitmap);
    ASSERT_NE(oldBitmap, nullptr);
    EXPECT_TRUE(oldBitmap->IsKindOf(RUNTIME_CLASS(CBitmap)));

    CPen red(PS_SOLID, 1, RGB(255, 0, 0));
    CPen blue(PS_SOLID, 1, RGB(0, 0, 255));
    CPen* stock = dc.SelectObject(&red);
    ASSERT_NE(stock, nullptr);
    EXPECT_EQ(stock->m_hObject, GetStockObject(BLACK_PEN));
    EXPECT_EQ(CPen::FromHandle(static_cast<HPEN>(stock->m_hObject)), stock); // the same wrapper each time
    EXPECT_EQ(dc.SelectObject(&blue), &red);                                 // the caller's own object
    EXPECT_EQ(dc.GetCurrentPen(), &blue);
    // The pens are declared after dc and so destroyed before it; putting the stock pen back keeps
    // blue from being selected when it goes.
    dc.SelectObject(stock);

    CBrush brush(RGB(0, 255, 0));
    CBrush* oldBrush = dc.SelectObject(&brush);
    dc.SelectStockObject(NULL_PEN);
    dc.Rectangle(CRect(0, 0, 5, 5));
    EXPECT_EQ(dc.GetPixel(1, 1), RGB(0, 255, 0));
    dc.FillSolidRect(CRect(5, 5, 8, 8), RGB(1, 2, 3));
    EXPECT_EQ(dc.GetPixel(7, 7), RGB(1, 2, 3));
    // FillSolidRect leaves its colour behind as the DC's background colour, which later text
    // output in this DC would use.
    EXPECT_EQ(dc.GetBkColor(), RGB(1, 2, 3));
    dc.Draw3dRect(0, 0, 8, 8, RGB(255, 255, 255), RGB(0, 0, 0));
    EXPECT_EQ(dc.GetPixel(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(dc.GetPixel(7, 7), RGB(0, 0, 0));
    // The top right corner belongs to the second colour, the one for the right and bottom edges.
    EXPECT_EQ(dc.GetPixel(7, 0), RGB(0, 0, 0));

    CFont font;
    ASSERT_TRUE(font.CreatePointFont(90, "Arial", &dc));
    LOGFONT lf{};
    font.GetLogFont(&lf);
    // 90 is in tenths of a point: 9 points at 96 dots per inch are 9 * 96 / 72 = 12 pixels,
    // negative because it is the character height without internal leading.
    EXPECT_EQ(lf.lfHeight, -12);
    CFont* oldFont = dc.SelectObject(&font);
    EXPECT_GT(dc.GetTextExtent(CString("Text")).cx, 10);
    CString face;
    dc.GetTextFace(face);
    EXPECT_TRUE(face == "Arial");

    dc.SelectObject(oldFont);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldBitmap);
}

TEST(CDC, MappingMembers)
{
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    // The mode comes first, since the extents can be set freely only in a mode that leaves them to
    // the caller. 100 logical units then cover 50 pixels, so LPtoDP halves and DPtoLP doubles.
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(100, 100);
    CSize old = dc.SetViewportExt(CSize(50, 50));
    EXPECT_TRUE(old == CSize(1, 1));
    CRect r(0, 0, 100, 40);
    dc.LPtoDP(&r);
    EXPECT_TRUE(r == CRect(0, 0, 50, 20));
    CSize s(50, 20);
    dc.DPtoLP(&s);
    EXPECT_TRUE(s == CSize(100, 40));
    CSize hm(96, 96);
    dc.DPtoHIMETRIC(&hm);
    // 96 pixels at 96 dots per inch are one inch, 2540 hundredths of a millimetre; the halving set
    // above plays no part.
    EXPECT_TRUE(hm == CSize(2540, 2540));
}

TEST(CGdiObject, FromHandleWrapsAndAttachDetach)
{
    HBRUSH h = CreateSolidBrush(RGB(1, 2, 3));
    CGdiObject* temp = CGdiObject::FromHandle(h);
    ASSERT_NE(temp, nullptr);
    EXPECT_TRUE(temp->IsKindOf(RUNTIME_CLASS(CBrush)));
    CBrush own;
    own.Attach(h);
    // Attaching makes own the wrapper found for the handle, in place of the temporary one from
    // above.
    EXPECT_EQ(CBrush::FromHandle(h), &own);
    LOGBRUSH lb{};
    EXPECT_EQ(own.GetLogBrush(&lb), static_cast<int>(sizeof(LOGBRUSH)));
    EXPECT_EQ(lb.lbColor, RGB(1, 2, 3));
    EXPECT_TRUE(own.DeleteObject());
    EXPECT_EQ(own.m_hObject, nullptr);
    EXPECT_EQ(GetObjectType(h), 0u);
    CBitmap bm;
    // Only the difference is checked, so reports made earlier in the same run do not matter.
    const unsigned reports = lw::MissingHookReports("BitmapLoader");
    EXPECT_FALSE(bm.LoadBitmap(100));
    EXPECT_EQ(GetLastError(), ERROR_CALL_NOT_IMPLEMENTED);
    EXPECT_EQ(lw::MissingHookReports("BitmapLoader"), reports + 1);
    CRgn a, b;
    a.CreateRectRgn(0, 0, 10, 10);
    b.CreateRectRgn(0, 0, 1, 1);
    // RGN_COPY reads only the first source, so the second may be null. b must already hold a
    // region, whose 1 by 1 shape is replaced.
    EXPECT_EQ(b.CombineRgn(&a, nullptr, RGN_COPY), SIMPLEREGION);
    EXPECT_TRUE(b.EqualRgn(&a));
}

TEST(Headers, NoQtOutsideTheBridge)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(QZ_GDI_SOURCE_DIR) / "include" / "gdi";
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename() == "qt_bridge.h")
            continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str().find("#include <Q"), std::string::npos) << entry.path();
        ++checked;
    }
    // Without this the test would pass on a folder in which no header was looked at.
    EXPECT_GT(checked, 5);
}

} // namespace
