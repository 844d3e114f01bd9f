// CLwIcon, CVkIconDC and CIconButton.

#include "VkIcon.h"

#include "gdi/bitmap.h"
#include "gdi/dc.h"
#include "gdi/icon.h"
#include "gdi/text.h"
#include "gdi/uidraw.h"
#include "mfc/windlg.h"
#include "mfc/winuser.h"

#include <algorithm>
#include <cmath>

// --- CLwIcon ---

CLwIcon::CLwIcon() : m_hIcon(nullptr), m_cx(0), m_cy(0), m_bOwned(FALSE)
{
}

CLwIcon::CLwIcon(HINSTANCE module, UINT id, int) : CLwIcon()
{
    SetIcon(module, id);
}

// The handle is only borrowed here: passing FALSE as the owned flag means neither a later SetIcon
// nor the destructor destroys it, so the caller must keep it alive as long as this object draws
// with it.
CLwIcon::CLwIcon(HICON icon, int) : CLwIcon()
{
    SetIcon(icon, FALSE);
}

CLwIcon::CLwIcon(const CLwIcon& other) : CLwIcon()
{
    *this = other;
}

// An owned icon is duplicated with CopyIcon, so both objects have a handle of their own to
// destroy; a borrowed handle is simply shared. The size is copied along and not measured again.
CLwIcon& CLwIcon::operator=(const CLwIcon& other)
{
    // Must come before DestroyIcon: on self-assignment the handle about to be copied would already
    // be gone.
    if (this == &other)
        return *this;
    DestroyIcon();
    m_bOwned = other.m_bOwned;
    m_hIcon = other.m_bOwned && other.m_hIcon ? ::CopyIcon(other.m_hIcon) : other.m_hIcon;
    m_cx = other.m_cx;
    m_cy = other.m_cy;
    return *this;
}

CLwIcon::CLwIcon(CLwIcon&& other) noexcept
    : m_hIcon(other.m_hIcon), m_cx(other.m_cx), m_cy(other.m_cy), m_bOwned(other.m_bOwned)
{
    // The source is left without a handle and without ownership, so its destructor does not
    // destroy the icon that now belongs here.
    other.m_hIcon = nullptr;
    other.m_bOwned = FALSE;
}

CLwIcon& CLwIcon::operator=(CLwIcon&& other) noexcept
{
    if (this == &other)
        return *this;
    DestroyIcon();
    m_hIcon = other.m_hIcon;
    m_cx = other.m_cx;
    m_cy = other.m_cy;
    m_bOwned = other.m_bOwned;
    other.m_hIcon = nullptr;
    other.m_bOwned = FALSE;
    return *this;
}

CLwIcon::~CLwIcon()
{
    DestroyIcon();
}

// Gets the size from the hotspot, which for an icon lies at its centre: a 32 by 32 icon reports
// 16, 16 and gives 32, 32. If there is no icon or the query fails, the previous size stays.
void CLwIcon::TakeSize()
{
    ICONINFO info{};
    if (!m_hIcon || !::GetIconInfo(m_hIcon, &info))
        return;
    m_cx = static_cast<int>(info.xHotspot) * 2;
    m_cy = static_cast<int>(info.yHotspot) * 2;
    // GetIconInfo creates new bitmaps for the caller, so both have to be deleted here or each
    // SetIcon would leak two GDI objects. The colour bitmap is null for a black and white icon.
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
}

// Id 0 and a failed load both return early, so the present icon stays in place. A loaded icon is
// passed on as owned, since LoadImage without LR_SHARED leaves its destruction to the caller.
void CLwIcon::SetIcon(HINSTANCE module, UINT id)
{
    if (id == 0)
        return;
    auto icon =
        static_cast<HICON>(LoadImageA(module, MAKEINTRESOURCEA(static_cast<WORD>(id)), IMAGE_ICON, 0, 0, 0));
    if (!icon)
        return;
    SetIcon(icon, TRUE);
}

// Replaces the handle and destroys the former one if it was owned. Setting the same handle again
// must not destroy it, which is why the two are compared. A null icon clears the handle but leaves
// m_cx and m_cy as they were.
void CLwIcon::SetIcon(HICON icon, int owned)
{
    if (m_bOwned && m_hIcon && m_hIcon != icon)
        ::DestroyIcon(m_hIcon);
    m_hIcon = icon;
    m_bOwned = owned;
    if (icon)
        TakeSize();
}

// Leaves the size and the ownership flag alone; the null handle is what keeps a second call from
// destroying the icon again.
void CLwIcon::DestroyIcon()
{
    if (m_bOwned && m_hIcon)
        ::DestroyIcon(m_hIcon);
    m_hIcon = nullptr;
}

// Draws at the left of rect, centred vertically, and then moves rect.left past the icon so the
// caller can go on with text in what remains. In a rect from 0 to 20 in height a 16 pixel icon
// starts at 10 - 8 = 2.
void CLwIcon::DrawState(HDC hdc, CRect& rect) const
{
    int y = (rect.top + rect.bottom) / 2 - m_cy / 2;
    ::DrawStateA(hdc, nullptr, nullptr, reinterpret_cast<LPARAM>(m_hIcon), 0, rect.left + 2, y, m_cx, m_cy,
                 DST_ICON | DSS_NORMAL);
    // Two pixels before the icon and four after it: with a 16 pixel icon, left goes from 0 to 22.
    rect.left += m_cx + 6;
}

// --- CVkIconDC ---

namespace
{

struct Bgr {
    double b, g, r;
};

Bgr BgrOf(COLORREF c)
{
    return Bgr{static_cast<double>(GetBValue(c)), static_cast<double>(GetGValue(c)),
               static_cast<double>(GetRValue(c))};
}

// Goes from p at t = 0 to q at t = 1, channel by channel. t is clamped, so a distance beyond the
// rim cannot push a channel out of 0..255. Results are floored: halfway between 0 and 255 gives
// 127.
Bgr Mix(const Bgr& p, const Bgr& q, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    auto one = [t](double a, double b) { return std::min(255.0, std::floor((b - a) * t + a)); };
    return Bgr{one(p.b, q.b), one(p.g, q.g), one(p.r, q.r)};
}

// An axis-parallel ellipse with centre cx, cy and half axes a, b. E is below 1 inside, 1 on the
// outline and above 1 outside, so it tells the ring of a pixel without a square root.
struct Oval {
    double cx, cy, a, b;
    double E(double x, double y) const
    {
        double dy = (y - cy) / b, dx = (x - cx) / a;
        return dy * dy + dx * dx;
    }
    // From the point to the ellipse along the ray from the centre.
    double Dist(double x, double y) const
    {
        // A flat ellipse has no usable direction to scale by, so the distance counts as 0 and the
        // divisions below are avoided.
        if (a == 0 || b == 0)
            return 0;
        double n = (x - cx) / a;
        // Straight above or below the centre the slope would divide by zero, so the top or bottom
        // point of the ellipse is taken directly.
        if (std::fabs(n) < 2.220446049250313e-16)
            return y < cy ? std::fabs(y - (cy - b)) : std::fabs(y - (cy + b));
        double m = ((y - cy) / b) / n;
        // Scaled by a and b the ellipse becomes a unit circle, where the ray of slope m meets the
        // outline at k, k * m. With a = 10, b = 5 and the point 20, 10 from the centre, m is 1, k
        // about 0.707 and the outline point about 7.07, 3.54.
        double k = 1.0 / std::sqrt(1.0 + m * m);
        if (n < 0)
            k = -k;
        double qx = cx + k * a, qy = cy + k * m * b;
        return std::hypot(x - qx, y - qy);
    }
};

} // namespace

// The handles must be null before CreateDCA runs, because it starts with DeleteDC, which takes a
// non-null m_hMaskDC as the sign that there is something to free. DeleteDC also sets the size and
// m_pBits, which are not in the list.
CVkIconDC::CVkIconDC(int width, int height)
    : m_bIcon(FALSE), m_xHotspot(0), m_yHotspot(0), m_hbmMask(nullptr), m_hbmColor(nullptr),
      m_hImageDC(nullptr), m_hMaskDC(nullptr), m_hCurrentDC(nullptr), m_hOldImageBitmap(nullptr),
      m_hOldMaskBitmap(nullptr), m_pDC(nullptr), m_hOldBrush(nullptr), m_hOldFont(nullptr),
      m_hOldPen(nullptr), m_hOldRgn(nullptr)
{
    CreateDCA(width, height);
}

CVkIconDC::~CVkIconDC()
{
    DeleteDC();
}

// Builds a mask and a colour bitmap, each selected into its own memory DC, and makes the colour DC
// the current one. A second call first frees the former pair, so the object can be reused for
// another size.
int CVkIconDC::CreateDCA(int width, int height)
{
    DeleteDC();
    m_bIcon = TRUE;
    m_xHotspot = static_cast<DWORD>(width / 2);
    m_yHotspot = static_cast<DWORD>(height / 2);
    m_cx = width;
    m_cy = height;
    m_hMaskDC = CreateCompatibleDC(nullptr);
    m_hImageDC = CreateCompatibleDC(nullptr);
    // A fresh memory DC holds a monochrome bitmap, so a bitmap compatible with it is monochrome
    // too, as an icon mask should be. This works only while nothing else is selected into
    // m_hMaskDC.
    m_hbmMask = CreateCompatibleBitmap(m_hMaskDC, width, height);
    BITMAPINFO bmi = lw::Dib32Info(width, height);
    void* bits = nullptr;
    // A DIB section gives direct access to the pixels through m_pBits, which
    // Draw3DShadedEllipseButton writes to. The memory belongs to the bitmap and goes with it.
    m_hbmColor = CreateDIBSection(m_hImageDC, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    m_pBits = static_cast<BYTE*>(bits);
    m_hOldMaskBitmap = ::SelectObject(m_hMaskDC, m_hbmMask);
    m_hOldImageBitmap = ::SelectObject(m_hImageDC, m_hbmColor);
    RECT all{0, 0, width, height};
    for (HDC dc : {m_hMaskDC, m_hImageDC}) {
        SetBkColor(dc, RGB(0, 0, 0));
        // Opaque output of an empty text fills the rectangle with the background colour. Black in
        // the mask means the image shows there, so the icon starts out opaque until the caller
        // draws on the mask.
        ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &all, "", 0, nullptr);
    }
    m_hCurrentDC = m_hImageDC;
    return 1;
}

// Puts the original brush, font and pen back and removes the clip. It works on m_hCurrentDC, to
// which the saved objects belong, so it has to run before that handle is switched or deleted.
void CVkIconDC::UndoSelections()
{
    for (HGDIOBJ* old : {&m_hOldBrush, &m_hOldFont, &m_hOldPen}) {
        if (*old) {
            ::SelectObject(m_hCurrentDC, *old);
            *old = nullptr;
        }
    }
    if (m_hOldRgn) {
        SelectClipRgn(m_hCurrentDC, nullptr);
        m_hOldRgn = nullptr;
    }
}

void CVkIconDC::DrawImage()
{
    UndoSelections();
    m_hCurrentDC = m_hImageDC;
    m_pDC = nullptr;
}

void CVkIconDC::DrawMask()
{
    UndoSelections();
    m_hCurrentDC = m_hMaskDC;
    m_pDC = nullptr;
}

// The CDC is looked up on first use and kept until DrawImage, DrawMask or DeleteDC changes the
// handle behind it; they reset m_pDC for that reason.
CVkIconDC::operator CDC*()
{
    if (!m_pDC)
        m_pDC = CDC::FromHandle(m_hCurrentDC);
    return m_pDC;
}

CDC* CVkIconDC::operator->()
{
    return static_cast<CDC*>(*this);
}

// Only the first displaced brush is remembered. After selecting A and then B the saved object is
// still the DC's original one, which UndoSelections needs; the caller gets the directly preceding
// object. Fonts and pens work the same way.
HGDIOBJ CVkIconDC::SelectObject(HBRUSH brush)
{
    HGDIOBJ old = ::SelectObject(m_hCurrentDC, brush);
    if (!m_hOldBrush)
        m_hOldBrush = old;
    return old;
}

HGDIOBJ CVkIconDC::SelectObject(HFONT font)
{
    HGDIOBJ old = ::SelectObject(m_hCurrentDC, font);
    if (!m_hOldFont)
        m_hOldFont = old;
    return old;
}

HGDIOBJ CVkIconDC::SelectObject(HPEN pen)
{
    HGDIOBJ old = ::SelectObject(m_hCurrentDC, pen);
    if (!m_hOldPen)
        m_hOldPen = old;
    return old;
}

// GDI clips with a copy of the region, so the caller keeps ownership. m_hOldRgn serves merely as a
// mark that a clip was set and is not selected again.
int CVkIconDC::SelectObject(HRGN region)
{
    int r = SelectClipRgn(m_hCurrentDC, region);
    // A clip region is not an object that is displaced: undoing removes the clip.
    if (!m_hOldRgn)
        m_hOldRgn = region;
    return r;
}

// Makes an icon from the present state of both bitmaps; the caller owns it. CreateIconIndirect
// copies the bitmaps and wants them outside any DC, so they are taken out first and selected again
// afterwards, which lets drawing go on.
HICON CVkIconDC::CreateIcon()
{
    if (!m_hMaskDC)
        return nullptr;
    ::SelectObject(m_hImageDC, m_hOldImageBitmap);
    ::SelectObject(m_hMaskDC, m_hOldMaskBitmap);
    ICONINFO info{m_bIcon, m_xHotspot, m_yHotspot, m_hbmMask, m_hbmColor};
    HICON icon = CreateIconIndirect(&info);
    ::SelectObject(m_hMaskDC, m_hbmMask);
    ::SelectObject(m_hImageDC, m_hbmColor);
    return icon;
}

// The order matters: the caller's objects go out first, then the bitmaps, since a bitmap that is
// still selected cannot be deleted, and the DCs last. Everything is reset, so further calls find
// nothing to free.
int CVkIconDC::DeleteDC()
{
    if (m_hMaskDC) {
        UndoSelections();
        ::SelectObject(m_hImageDC, m_hOldImageBitmap);
        ::SelectObject(m_hMaskDC, m_hOldMaskBitmap);
        DeleteObject(m_hbmMask);
        DeleteObject(m_hbmColor);
        ::DeleteDC(m_hImageDC);
        ::DeleteDC(m_hMaskDC);
    }
    m_bIcon = FALSE;
    m_xHotspot = m_yHotspot = 0;
    m_hbmMask = m_hbmColor = nullptr;
    m_hImageDC = m_hMaskDC = m_hCurrentDC = nullptr;
    m_hOldImageBitmap = m_hOldMaskBitmap = nullptr;
    m_pDC = nullptr;
    m_hOldBrush = m_hOldFont = m_hOldPen = m_hOldRgn = nullptr;
    m_pBits = nullptr;
    m_cx = m_cy = 0;
    return 1;
}

int CVkIconDC::ReleaseDC()
{
    return DeleteDC();
}

// Paints a shaded ellipse with a three-ring rim straight into the pixels of the colour bitmap.
// Clip region, selected objects and DrawMask therefore have no effect on it. Returns FALSE without
// a rect or without a bitmap.
BOOL CVkIconDC::Draw3DShadedEllipseButton(RECT* rect, COLORREF from, COLORREF to, UINT edge, double width)
{
    if (!rect || !m_pBits)
        return FALSE;
    // Only the part inside the bitmap is painted.
    RECT r{std::max<LONG>(rect->left, 0), std::max<LONG>(rect->top, 0), std::min<LONG>(rect->right, m_cx),
           std::min<LONG>(rect->bottom, m_cy)};
    // Pixels outside the ellipse get the background colour of the image DC, black unless the
    // caller has set another, and the outermost ring fades into it.
    Bgr bk = BgrOf(GetBkColor(m_hImageDC));
    Bgr f = BgrOf(from), t = BgrOf(to);
    // Value 10 swaps the light and dark system colours, so the rim looks pressed in instead of
    // raised.
    bool sunken = edge == 10;
    Bgr outerLight = BgrOf(GetSysColor(sunken ? COLOR_BTNSHADOW : COLOR_3DLIGHT));
    Bgr innerLight = BgrOf(GetSysColor(sunken ? COLOR_3DDKSHADOW : COLOR_BTNHIGHLIGHT));
    Bgr outerDark = BgrOf(GetSysColor(sunken ? COLOR_BTNHIGHLIGHT : COLOR_3DDKSHADOW));
    Bgr innerDark = BgrOf(GetSysColor(sunken ? COLOR_3DLIGHT : COLOR_BTNSHADOW));
    double d = width;
    double cx = (rect->left + rect->right) / 2, cy = (rect->top + rect->bottom) / 2;
    double a = (rect->right - rect->left) / 2 - 1, b = (rect->bottom - rect->top) / 2 - 1;
    // Nested ellipses, each d smaller per half axis. A rect of 32 by 32 has a = 15, and with d = 2
    // the outlines lie at 15, 13, 11 and 9. The three rings are between them and the face is
    // inside e3.
    Oval e0{cx, cy, a, b}, e1{cx, cy, a - d, b - d}, e2{cx, cy, a - 2 * d, b - 2 * d},
        e3{cx, cy, a - 3 * d, b - 3 * d};
    double diag = std::hypot(rect->right - rect->left, rect->bottom - rect->top);
    size_t rowBytes = static_cast<size_t>(m_cx) * 4;
    for (LONG y = r.top; y < r.bottom; ++y) {
        // Rows are stored bottom up: with a height of 32, y = 0 is row 31 in memory. At four bytes
        // a pixel the rows need no padding.
        BYTE* row = m_pBits + static_cast<size_t>(m_cy - 1 - y) * rowBytes;
        for (LONG x = r.left; x < r.right; ++x) {
            Bgr c;
            if (e0.E(x, y) > 1) {
                c = bk;
            } else {
                // The face colour follows the distance from the top left corner as a share of the
                // diagonal: in a rect of 30 by 40 the point 15, 20 is 25 of 50 away and gets an
                // even mix.
                Bgr g = Mix(f, t, diag > 0 ? std::hypot(x - rect->left, y - rect->top) / diag : 0);
                if (d <= 0 || e3.E(x, y) <= 1) {
                    c = g; // without a rim width the face fills the ellipse
                } else {
                    // s is negative towards the upper left and positive towards the lower right.
                    // Within 2 * d of the dividing line light turns into dark gradually: with d =
                    // 2, s = -4 gives u = 0, s = 0 gives 0.5 and s = 4 gives 1. d is above 0 in
                    // this branch.
                    double s = x + y - cx - cy;
                    double u = s / (4 * d) + 0.5;
                    auto pick = [&](const Bgr& light, const Bgr& dark) {
                        if (s < -2 * d)
                            return light;
                        if (s > 2 * d)
                            return dark;
                        return Mix(light, dark, u);
                    };
                    // In each ring q runs from 0 at its inner outline to about 1 at its outer one.
                    // The colour at the outer side of a ring is the inner colour of the next, so
                    // no step shows between the rings.
                    if (e1.E(x, y) > 1) {
                        double q = e1.Dist(x, y) / d;
                        c = pick(Mix(outerLight, bk, q), Mix(outerDark, bk, q));
                    } else if (e2.E(x, y) > 1) {
                        double q = e2.Dist(x, y) / d;
                        c = pick(Mix(innerLight, outerLight, q), Mix(innerDark, outerDark, q));
                    } else {
                        double q = e3.Dist(x, y) / d;
                        c = pick(Mix(g, innerLight, q), Mix(g, innerDark, q));
                    }
                }
            }
            BYTE* px = row + static_cast<size_t>(x) * 4;
            px[0] = static_cast<BYTE>(c.b);
            px[1] = static_cast<BYTE>(c.g);
            px[2] = static_cast<BYTE>(c.r);
            px[3] = 0;
        }
    }
    return TRUE;
}

// --- CIconButton ---

BEGIN_MESSAGE_MAP(CIconButton, CButton)
END_MESSAGE_MAP()

CIconButton::CIconButton(HINSTANCE module, DWORD flags)
    : m_hIcon(nullptr), m_hModule(module), m_dwIconId(0), m_dwFlags(flags)
{
}

CIconButton::CIconButton(DWORD iconId, HINSTANCE module, DWORD flags)
    : m_hIcon(nullptr), m_hModule(module), m_dwIconId(iconId), m_dwFlags(flags)
{
    SetIcon(iconId, module);
}

CIconButton::~CIconButton()
{
    DestroyIcon();
}

// With id 0 the control id serves as the resource id, provided the window exists already. After a
// failed load m_hIcon stays null, and DrawItem tries again at the next painting.
void CIconButton::SetIcon(DWORD iconId, HINSTANCE module)
{
    DestroyIcon();
    m_dwIconId = iconId;
    m_hModule = module;
    if (m_dwIconId == 0 && m_hWnd)
        m_dwIconId = static_cast<DWORD>(GetDlgCtrlID());
    if (m_dwIconId == 0)
        return;
    LPCSTR name = MAKEINTRESOURCEA(static_cast<WORD>(m_dwIconId));
    if (module) {
        // An icon from a module is a private copy to be destroyed later, whereas LoadIcon returns
        // a shared system icon that must not be; m_bSharedIcon keeps the two apart for
        // DestroyIcon.
        m_hIcon = static_cast<HICON>(LoadImageA(module, name, IMAGE_ICON, 48, 48, 0));
        m_bSharedIcon = false;
    } else {
        m_hIcon = LoadIconA(nullptr, name);
        m_bSharedIcon = true;
    }
}

void CIconButton::DestroyIcon()
{
    if (m_hIcon && !m_bSharedIcon)
        ::DestroyIcon(m_hIcon);
    m_hIcon = nullptr;
    m_bSharedIcon = false;
}

// A button without BS_ICON becomes owner-drawn, which is what brings its painting to DrawItem. One
// with BS_ICON gets an icon from here and leaves the painting to the standard button.
void CIconButton::PreSubclassWindow()
{
    CButton::PreSubclassWindow();
    if (m_dwIconId == 0)
        m_dwIconId = static_cast<DWORD>(GetDlgCtrlID());
    if (!(GetStyle() & BS_ICON)) {
        ModifyStyle(0, BS_OWNERDRAW);
        return;
    }
    CRect r;
    GetWindowRect(&r);
    // Picks 16, 32 or 48 by the button width: 40 gives 2 and so 32, 10 is raised to 16 and 100 is
    // held at 48. LR_SHARED leaves the icon to the system, so it is not kept in m_hIcon.
    const int side = std::clamp(r.Width() / 16, 1, 3) * 16;
    auto icon = static_cast<HICON>(LoadImageA(m_hModule, MAKEINTRESOURCEA(static_cast<WORD>(m_dwIconId)),
                                              IMAGE_ICON, side, side, LR_SHARED));
    if (icon)
        CButton::SetIcon(icon);
}

void CIconButton::DrawItem(LPDRAWITEMSTRUCT lpDIS)
{
    if (!m_hIcon)
        SetIcon(m_dwIconId, m_hModule);
    CRect rect = lpDIS->rcItem;
    // Keeps four pixels free on the tighter side and centres the square: in a button of 60 by 40
    // the side is 32, at offset 14, 4. A button too small for this shows just its edge.
    const int side = std::min(rect.Width() - 8, rect.Height() - 8);
    if (m_hIcon && side > 0) {
        DrawIconEx(lpDIS->hDC, rect.left + (rect.Width() - side) / 2, rect.top + (rect.Height() - side) / 2,
                   m_hIcon, side, side, 0, nullptr, DI_NORMAL);
    } else if (!m_hIcon) {
        // Without its icon the button still names itself.
        CString text;
        GetWindowText(text);
        CDC* dc = CDC::FromHandle(lpDIS->hDC);
        dc->FillSolidRect(&rect, ::GetSysColor(COLOR_BTNFACE));
        // The DC is lent by the draw message, so its text colour and background mode are saved and
        // put back after drawing.
        const int mode = dc->SetBkMode(TRANSPARENT);
        const COLORREF colour = dc->SetTextColor(
            ::GetSysColor((lpDIS->itemState & ODS_DISABLED) ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
        CRect inside = rect;
        inside.DeflateRect(2, 1);
        // A name cut to its first letters would say nothing.
        if (dc->GetTextExtent(text).cx <= inside.Width())
            dc->DrawText(text, &inside, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        dc->SetTextColor(colour);
        dc->SetBkMode(mode);
    }
    // A ticked radio or check button stays pressed in.
    const bool down = (lpDIS->itemState & ODS_SELECTED) || GetCheck() == BST_CHECKED;
    if (!(m_dwFlags & kNoEdge))
        ::DrawEdge(lpDIS->hDC, &rect, down ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
}
