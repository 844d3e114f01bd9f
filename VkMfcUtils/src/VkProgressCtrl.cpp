/*
 * Paints a progress bar with text across it, white on the blue filled part and black on the rest.
 * OnPaint works out the text position and the fill width first, then draws the two parts side by
 * side, each with its own slice of the same text. The window text is shown if there is one,
 * otherwise the position and the size of the range.
 */
#include "VkProgressCtrl.h"

#include "gdi/uidraw.h"
#include "mfc/CPaintDC.h"

CVkProgressCtrl::CVkProgressCtrl() = default;
CVkProgressCtrl::~CVkProgressCtrl() = default;

BEGIN_MESSAGE_MAP(CVkProgressCtrl, CProgressCtrl)
ON_WM_PAINT()
END_MESSAGE_MAP()

void CVkProgressCtrl::PreSubclassWindow()
{
    CProgressCtrl::PreSubclassWindow();
    // A control does not take over its parent's font by itself, so it is copied here for OnPaint's
    // text.
    if (CWnd* parent = GetParent())
        SendMessage(WM_SETFONT, static_cast<WPARAM>(parent->SendMessage(WM_GETFONT)), TRUE);
}

void CVkProgressCtrl::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    const int R = client.right, B = client.bottom;
    int lower = 0, upper = 0;
    GetRange(lower, upper);
    // Widened before subtracting, as the distance between two int limits may not fit an int.
    const long long D = static_cast<long long>(upper) - lower;
    const int P = GetPos();
    CString text;
    GetWindowText(text);
    if (text.IsEmpty())
        text.Format("%d / %d", P, static_cast<int>(D));

    // Placement: "a / b" meets at the middle at its "/", other texts are centred.
    const int slash = text.Find('/');
    const CSize size = dc.GetTextExtent(text);
    int x = R / 2 - size.cx / 2;
    // If the text before the slash is 14 pixels wide in a 200 pixel bar, the text starts at 86 and
    // the slash at 100.
    if (slash >= 0)
        x = R / 2 - dc.GetTextExtent(text.Left(slash)).cx;
    const int y = (B - size.cy) / 2;
    const CRect textRect(x, 0, x + size.cx, B);

    // An empty range shows an empty bar rather than dividing by zero.
    long long w = D > 0 ? (static_cast<long long>(P) - lower) * R / D : 0;
    // Keeps the fill inside the bar for positions outside the range. Position 50 in 0 to 200 fills
    // 75 of 300 pixels.
    w = std::max<long long>(0, std::min<long long>(R, w));
    const int fill = static_cast<int>(w);
    const COLORREF blue = RGB(0, 0, 255), face = GetSysColor(COLOR_BTNFACE);

    auto part = [&](int from, int to, COLORREF back, COLORREF fore) {
        if (to <= from)
            return;
        // No text reaches this part, so a plain fill is enough and the bitmap is spared.
        if (to <= textRect.left || from >= textRect.right) {
            dc.FillSolidRect(from, 0, to - from, B, back);
            return;
        }
        CDC memory;
        memory.CreateCompatibleDC(&dc);
        CBitmap bitmap;
        bitmap.CreateCompatibleBitmap(&dc, to - from, B);
        CBitmap* old = memory.SelectObject(&bitmap);
        memory.FillSolidRect(0, 0, to - from, B, back);
        memory.SetTextColor(fore);
        memory.SetBkColor(back);
        // The bitmap's left edge stands for from, so the text moves left by that much; the
        // bitmap's edges then cut a letter exactly where the colours change.
        CRect shifted = textRect;
        shifted.OffsetRect(-from, 0);
        memory.ExtTextOut(shifted.left, y, ETO_OPAQUE, &shifted, text, nullptr);
        dc.BitBlt(from, 0, to - from, B, &memory, 0, 0, SRCCOPY);
        // The bitmap must be out of the device context before its destructor runs, since GDI does
        // not delete a selected one.
        memory.SelectObject(old);
    };
    part(0, fill, blue, RGB(255, 255, 255));
    part(fill, R, face, RGB(0, 0, 0));
}
