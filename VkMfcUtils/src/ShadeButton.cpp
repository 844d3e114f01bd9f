/*
 * Paints owner-drawn push buttons, check boxes and radio buttons on a computed shaded face.
 * ApplyStyle reduces the window style to m_Style, 0 for push, 2 for check and 4 for radio, plus
 * flag bits. The mouse, key and BM_SETCHECK handlers change those bits and cause repaints, and
 * DrawItem paints from them. The tick is kept in kTicked, because an owner-drawn button holds no
 * check state itself. SetShade needs an existing window and builds the face bitmaps; without them
 * DrawItem fills with the plain face colour.
 */
#include "ShadeButton.h"

#include "VkDialog.h"

#include "gdi/bitmap.h"
#include "gdi/icon.h"
#include "gdi/uidraw.h"
#include "mfc/windlg.h"
#include "win32/error.h"
#include "win32/format.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

// A radio button posts this to the others in its group when it becomes ticked; OnRadioInfo then
// unticks the receiver.
constexpr UINT kRadioInfo = WM_USER + 0x100;

// A 32-bit icon with alpha drawn by the callback (top row first, 0xAARRGGBB).
HICON MakeIcon(int size, bool radio, bool marked)
{
    // Zero pixels are fully transparent, so whatever is not drawn lets the button's face show
    // through.
    std::vector<DWORD> pixels(static_cast<size_t>(size) * size, 0);
    auto put = [&](int x, int y, DWORD argb) {
        if (x >= 0 && y >= 0 && x < size && y < size)
            pixels[static_cast<size_t>(y) * size + x] = argb;
    };
    const DWORD white = 0xFFFFFFFF, dark = 0xFF808080, black = 0xFF000000;
    if (!radio) {
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                put(x, y, (x == 0 || y == 0 || x == size - 1 || y == size - 1) ? dark : white);
        // The short stroke runs from (3,5) to (5,7) and the long one from (6,7) up to (10,3), each
        // two pixels high.
        if (marked) {
            // A tick from the lower left to the upper right.
            for (int t = 0; t < 3; ++t)
                for (int k = 0; k < 2; ++k)
                    put(3 + t, 5 + t + k, black);
            for (int t = 0; t < 5; ++t)
                for (int k = 0; k < 2; ++k)
                    put(6 + t, 7 - t + k, black);
        }
    } else {
        // For size 16 the centre is 7.5, between two pixels, which keeps the circle symmetrical.
        const double c = (size - 1) / 2.0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                // Squared distances are compared, which saves a root. The ring lies between radius
                // 5.5 and 6.5, and the dot reaches 2.6.
                const double d2 = (x - c) * (x - c) + (y - c) * (y - c);
                if (d2 <= 6.5 * 6.5)
                    put(x, y, d2 >= 5.5 * 5.5 ? dark : white);
                if (marked && d2 <= 2.6 * 2.6)
                    put(x, y, black);
            }
    }
    HBITMAP color = CreateBitmap(size, size, 1, 32, pixels.data());
    // Rows of a one-bit bitmap are padded to 16 bits: sizes 13 and 16 need 2 bytes a row, 17 would
    // need 4. The mask stays zero because the alpha channel decides what is seen.
    std::vector<BYTE> maskBits(static_cast<size_t>((size + 15) / 16 * 2) * size, 0);
    HBITMAP mask = CreateBitmap(size, size, 1, 1, maskBits.data());
    ICONINFO info{TRUE, 0, 0, mask, color};
    HICON icon = CreateIconIndirect(&info);
    // CreateIconIndirect copies both bitmaps, so they are deleted here.
    DeleteObject(color);
    DeleteObject(mask);
    return icon;
}

} // namespace

HICON lw::UtilityStateIcon(UINT id)
{
    // Made on the first call and kept for the life of the process. Callers share these handles and
    // must not destroy them.
    static const HICON boxEmpty = MakeIcon(13, false, false);
    static const HICON boxTicked = MakeIcon(13, false, true);
    static const HICON circleEmpty = MakeIcon(16, true, false);
    static const HICON circleSelected = MakeIcon(16, true, true);
    switch (id) {
    case 135:
        return boxEmpty;
    case 138:
        return boxTicked;
    case 136:
        return circleEmpty;
    case 137:
        return circleSelected;
    default:
        return nullptr;
    }
}

HICON lw::LoadModuleIcon(HINSTANCE module, UINT id, int cx, int cy, UINT flags)
{
    if (id == 0)
        return nullptr;
    // A caller that did not ask for a shared icon is expected to destroy it, so it gets a copy of
    // the state icon. Other IDs fall through to the module's resources.
    if (module == lw::UtilityModule())
        if (HICON state = UtilityStateIcon(id))
            return (flags & LR_SHARED) ? state : CopyIcon(state);
    return static_cast<HICON>(LoadImageA(module, MAKEINTRESOURCE(id), IMAGE_ICON, cx, cy, flags));
}

// The high bit marks a system colour index. TranslateOleColor resolves it at each paint, so the
// text follows a change of the system colours.
CxShadeButton::CxShadeButton() : m_TextColor(0x80000000u | COLOR_BTNTEXT)
{
    m_IconBox.SetRectEmpty();
}

CxShadeButton::~CxShadeButton()
{
    m_Font.DeleteObject();
    delete m_pLF;
    if (m_IsIconOwner) {
        // SetIconHandle lets the pressed and hot icons fall back to the normal one, so the same
        // handle may stand here again and must not be destroyed twice.
        if (m_IconDown && m_IconDown != m_Icon)
            DestroyIcon(m_IconDown);
        if (m_IconHighLight && m_IconHighLight != m_Icon)
            DestroyIcon(m_IconHighLight);
        if (m_Icon)
            DestroyIcon(m_Icon);
    }
    if (m_ToolTip && m_ToolTip->m_hWnd)
        m_ToolTip->DestroyWindow();
}

BEGIN_MESSAGE_MAP(CxShadeButton, CButton)
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDBLCLK()
ON_WM_KILLFOCUS()
ON_WM_CREATE()
ON_WM_KEYDOWN()
ON_WM_MOUSELEAVE()
ON_MESSAGE(kRadioInfo, &CxShadeButton::OnRadioInfo)
ON_MESSAGE(BM_SETCHECK, &CxShadeButton::OnBMSetCheck)
ON_MESSAGE(BM_GETCHECK, &CxShadeButton::OnBMGetCheck)
END_MESSAGE_MAP()

void CxShadeButton::ApplyStyle(UINT style, bool withAlignment)
{
    // Only these two bits are replaced; the ticked, hot and pressed bits survive.
    m_Flags = static_cast<BYTE>((m_Flags & ~(kPushLike | kFlat)) | ((style & BS_PUSHLIKE) ? kPushLike : 0) |
                                ((style & BS_FLAT) ? kFlat : 0));
    if (withAlignment) {
        // The raw style is stored for a moment because SetTextAlign looks at it when no alignment
        // is given. The branches below then replace it with 0, 2 or 4.
        m_Style = static_cast<int>(style);
        SetTextAlign(style & 0x300);
    }
    const UINT t = style & 0xFF;
    // BS_AUTOCHECKBOX is 3 and matches here. BS_AUTORADIOBUTTON is 9: 9 & 3 is 1 and fails, 9 & 9
    // is 9 and matches next. Plain BS_CHECKBOX (2) and BS_RADIOBUTTON (4) match neither and become
    // push buttons.
    if ((t & 3) == 3) {
        m_Style = 2;
    } else if ((t & 9) == 9) {
        m_Style = 4;
    } else {
        m_Style = 0;
        m_Flags |= kPushLike;
    }
    // Without the push look there is no border, and so no margin for a focus frame inside it.
    if (!(m_Flags & kPushLike))
        m_Border = 0;
    m_FocusRectMargin = m_Border > 0 ? 3 : 0;
}

void CxShadeButton::PreSubclassWindow()
{
    // Read before BS_OWNERDRAW is added: that style shares the type bits, and afterwards check and
    // radio could no longer be told apart.
    const UINT style = GetStyle();
    ApplyStyle(style, true);
    // BS_LEFTTEXT puts the text on the left, so the state icon moves to the right.
    const UINT iconSide = (style & 0xFF & BS_LEFTTEXT) ? BS_RIGHT : BS_LEFT;
    CButton::PreSubclassWindow();
    ModifyStyle(0, BS_OWNERDRAW);
    if (!(m_Flags & (kPushLike | kFlat))) {
        // The icon passed as pressed doubles as the ticked one, since DrawItem treats a ticked
        // button as down.
        if (m_Style == 2)
            SetIcon(lw::UtilityModule(), 135, iconSide, 138, 0);
        else if (m_Style == 4)
            SetIcon(lw::UtilityModule(), 136, iconSide, 137, 0);
    }
}

void CxShadeButton::SetButtonStyle(UINT style, BOOL redraw)
{
    ApplyStyle(style, false);
    // A button that has become a push button must not stay ticked, or it would be drawn as held
    // down.
    if (m_Style == 0)
        m_Flags &= ~kTicked;
    if (redraw && m_hWnd)
        Invalidate(TRUE);
}

void CxShadeButton::SetTextAlign(UINT alignment)
{
    switch (alignment) {
    case BS_LEFT:
        m_TextAlign = DT_LEFT;
        break;
    case BS_RIGHT:
        m_TextAlign = DT_RIGHT;
        break;
    case BS_CENTER:
        m_TextAlign = DT_CENTER;
        break;
    default:
        // With no alignment in the style, check and radio types start their text at the left,
        // while push buttons and push-like ones centre it.
        m_TextAlign = ((m_Style & 0xF) && !(m_Style & BS_PUSHLIKE)) ? DT_LEFT : DT_CENTER;
        break;
    }
    m_TextAlign |= DT_VCENTER | DT_SINGLELINE;
}

void CxShadeButton::SetFlat(bool flat)
{
    if (flat)
        m_Flags |= kFlat;
    else
        m_Flags &= ~kFlat;
}

COLORREF CxShadeButton::SetTextColor(COLORREF color)
{
    const COLORREF previous = m_TextColor;
    m_TextColor = color;
    return previous;
}

void CxShadeButton::SetShade(UINT shadeID, BYTE granularity, BYTE highlight, BYTE coloring, COLORREF color)
{
    if (!m_hWnd)
        return;
    // The bitmaps take the window's size at this moment. After a resize SetShade has to be called
    // again.
    CRect rect;
    GetWindowRect(&rect);
    const int W = rect.Width(), H = rect.Height();
    // Degenerate sizes have no face: every state paints the plain face colour.
    if (W < 1 || H < 1)
        return;
    const int m = m_FocusRectMargin;
    const int g = granularity;
    // Shades keep a distance g from both ends to leave room for the noise: g = 10 gives 10 to 245,
    // and adding -10 to 10 stays within a byte.
    const int lo = g, hi = 255 - g;
    // Scales Rand results up to 32767. For g = 8 the divisor is 2047, so the quotient runs from 0
    // to 16 and the noise from -8 to 8. The inner max avoids a division by zero when g is 0.
    const int G2 = 32767 / std::max(1, 2 * g);
    auto noise = [&] { return lw::Rand() / G2 - g; };

    // The max calls keep the two focus lines at least one pixel long on a button smaller than its
    // margins.
    if (!m_dh.Create(static_cast<DWORD>(std::max(1, W - 2 * m - 1)), 1, 8) ||
        !m_dv.Create(1, static_cast<DWORD>(std::max(1, H - 2 * m)), 8) ||
        !m_dNormal.Create(static_cast<DWORD>(W), static_cast<DWORD>(H), 8))
        return;

    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), face = GetSysColor(COLOR_BTNFACE),
                   light = GetSysColor(COLOR_BTNHIGHLIGHT);
    auto mix = [](COLORREF a, COLORREF b, int i) {
        return RGB(((128 - i) * GetRValue(a) + i * GetRValue(b)) / 128,
                   ((128 - i) * GetGValue(a) + i * GetGValue(b)) / 128,
                   ((128 - i) * GetBValue(a) + i * GetBValue(b)) / 128);
    };
    // A pixel's index is its brightness: 0 is the shadow colour, the middle is about the face
    // colour and 255 the highlight. The second loop starts at index 128 and replaces the entry the
    // first one left there.
    for (CxDib* dib : {&m_dh, &m_dv, &m_dNormal}) {
        for (int i = 0; i <= 128; ++i)
            dib->SetPaletteIndex(static_cast<BYTE>(i), mix(shadow, face, i));
        for (int i = 1; i <= 128; ++i)
            dib->SetPaletteIndex(static_cast<BYTE>(127 + i), mix(face, light, i));
    }
    // Tinting comes before the clones are made below, so the other states inherit it.
    m_dNormal.BlendPalette(color, std::min<int>(coloring, 100));

    // Alternating indices 0 and 255 give the dotted lines of the focus frame.
    for (int j = 0; j < static_cast<int>(m_dh.GetWidth()); ++j)
        m_dh.GetBits()[j] = static_cast<BYTE>(255 * (j % 2));
    for (int r = 0; r < static_cast<int>(m_dv.GetHeight()); ++r)
        m_dv.GetBits()[static_cast<size_t>(r) * m_dv.GetLineWidth()] = static_cast<BYTE>(255 * (r % 2));

    BYTE* bits = m_dNormal.GetBits();
    const size_t line = m_dNormal.GetLineWidth();
    // Rows are reached through the bitmap's line width, not W. Row 0 is the bottom one, which is
    // why setTop in case 8 turns its row round.
    auto px = [&](int i, int j) -> BYTE& {
        return bits[static_cast<size_t>(i) * line + static_cast<size_t>(j)];
    };
    auto addNoise = [&](int i, int j) { px(i, j) = static_cast<BYTE>(px(i, j) + noise()); };

    UINT kind = shadeID;
    // Shade 7 divides by W / 6 and by H * H / 4, which are 0 for a width of 5 or a height of 1.
    if (kind == 7 && (W < 6 || H < 2))
        kind = 0;
    // Shade 8 divides by 32767 / W and 32767 / H, which would be 0 for larger sizes.
    if (kind == 8 && (W > 32767 || H > 32767))
        kind = 0;
    switch (kind) {
    case 1: {
        // Half the range goes to each direction. For g = 10, a is 117, so the sum is at most 10 +
        // 117 + 117 = 244, brightest at the top left.
        const int a = (hi - lo) / 2;
        for (int i = 0; i < H; ++i)
            for (int j = 0; j < W; ++j) {
                px(i, j) = static_cast<BYTE>(lo + (a * i) / H + (a * (W - j)) / W);
                addNoise(i, j);
            }
        break;
    }
    case 2:
        for (int i = 0; i < H; ++i)
            for (int j = 0; j < W; ++j) {
                // Row 0 is the bottom, so the face grows lighter towards the top.
                px(i, j) = static_cast<BYTE>((hi - lo) * i / H + lo);
                addNoise(i, j);
            }
        break;
    case 3:
        for (int i = 0; i < H; ++i)
            for (int j = 0; j < W; ++j) {
                px(i, j) = static_cast<BYTE>((hi - lo) * (W - j) / W + lo);
                addNoise(i, j);
            }
        break;
    case 4:
    case 7: {
        const int factor = kind == 4 ? 128 - g : (64 - g) * 2;
        for (int i = 0; i < H; ++i) {
            // The cube flattens the middle and steepens the ends: -127 becomes -125, but 64 only
            // 16. Most of the height is therefore near 128, with a dark lower and a light upper
            // edge. Dividing by 128 twice brings the cube back into range.
            int k = 255 * i / H - 127;
            k = k * k * k / 128 / 128;
            for (int j = 0; j < W; ++j) {
                px(i, j) = static_cast<BYTE>(k * factor / 128 + 128);
                addNoise(i, j);
            }
        }
        if (kind == 7) {
            // Bands at both sides, up to 16 pixels wide, follow a parabola. For W = 96, d is 16
            // and xs is 32 at half height, so the right band starts after column 80; at the lowest
            // row xs is 48 and no band is left. The outermost pixels are lightest on the left and
            // darkest on the right.
            const int d = std::min(16, W / 6);
            const int A = H * H / 4;
            for (int i = 0; i < H; ++i) {
                const int y = i - H / 2;
                for (int j = 0; j < W; ++j) {
                    const int x = j - W / 2;
                    const int xs = W / 2 - d + (d * y * y) / A;
                    if (x > xs)
                        px(i, j) = static_cast<BYTE>(lo + ((W - j) * 128) / d);
                    if (x + xs < 0)
                        px(i, j) = static_cast<BYTE>(hi - (j * 128) / d);
                    addNoise(i, j);
                }
            }
        }
        break;
    }
    case 5:
        for (int i = 0; i < H; ++i)
            for (int j = 0; j < W; ++j) {
                int k = 255 * (W - j) / W - 127;
                k = k * k * k / 128 / 128;
                px(i, j) = static_cast<BYTE>(k * (128 - g) / 128 + 128);
                addNoise(i, j);
            }
        break;
    case 6:
        for (int i = 0; i < H; ++i) {
            int h = 255 * i / H - 127;
            h = h * h * h / 128 / 128;
            for (int j = 0; j < W; ++j) {
                int k = 255 * (W - j) / W - 127;
                k = k * k * k / 128 / 128;
                // The two curves add up, so they can leave the range: -125 and -125 with g = 10
                // give -230 + 128 = -102, which is held at 10.
                const int v = std::clamp((k + h) * (128 - g) / 128 + 128, lo, hi);
                px(i, j) = static_cast<BYTE>(v);
                addNoise(i, j);
            }
        }
        break;
    case 8: {
        m_dNormal.Clear(0);
        auto setTop = [&](int x, int yTop, BYTE shade) {
            if (x >= 0 && x < W && yTop >= 0 && yTop < H)
                px(H - 1 - yTop, x) = shade;
        };
        const int minWH = std::min(W, H);
        // Draws 200 random pairs of diagonal strokes, one running down to the left and one, from
        // the mirrored column, up to the right. Rounding can yield x equal to W, and setTop drops
        // points outside the face.
        for (int s = 0; s < 200; ++s) {
            const int x = lw::Rand() / (32767 / W);
            const int y = lw::Rand() / (32767 / H);
            const int length = lw::Rand() / (32767 / minWH) / 2;
            // 32767 / 819 is 40, so a stroke's shade lies between 0 and 40.
            const BYTE shade = static_cast<BYTE>(lw::Rand() / 819);
            for (int t = 0; t < length; ++t) {
                if (x - t > 0 && y + t < H)
                    setTop(x - t, y + t, shade);
                if (x + t < W && y - t > 0)
                    setTop(W - x + t, y - t, shade);
            }
        }
        // The 40 taken off is the room for the strokes. With g = 10, a is 97, and 40 + 97 + 97
        // plus noise of up to 20 gives 254 at most. The noise here runs from 0 to 2g, not around
        // zero.
        const int a = (hi - lo - 40) / 2;
        for (int i = 0; i < H; ++i)
            for (int j = 0; j < W; ++j) {
                px(i, j) = static_cast<BYTE>(px(i, j) + (a * i) / H + (a * (W - j)) / W);
                px(i, j) = static_cast<BYTE>(px(i, j) + lw::Rand() / G2);
            }
        break;
    }
    default:
        for (int i = 0; i < H; ++i)
            for (int j = 0; j < W; ++j)
                px(i, j) = static_cast<BYTE>(128 + noise());
        break;
    }

    // Cloned once the face is complete. The hot face is the normal one blended towards the
    // highlight colour, and the pressed face starts as a copy of the hot one.
    m_dDisabled.Clone(&m_dNormal);
    m_dOver.Clone(&m_dNormal);
    m_dOver.BlendPalette(light, highlight);
    m_dDown.Clone(&m_dOver);
}

void CxShadeButton::SetIcon(HINSTANCE module, UINT icon, UINT alignment, UINT pressedIcon, UINT hotIcon)
{
    // Shared icons belong to the system, which is why FALSE is passed for ownership below.
    auto load = [&](UINT id) { return lw::LoadModuleIcon(module, id, 0, 0, LR_SHARED); };
    HICON normal = load(icon);
    SetIconHandle(normal, alignment, FALSE, pressedIcon ? load(pressedIcon) : nullptr,
                  hotIcon ? load(hotIcon) : nullptr);
}

void CxShadeButton::SetIconHandle(HICON icon, UINT alignment, BOOL owned, HICON pressedIcon, HICON hotIcon)
{
    if (m_IsIconOwner) {
        if (m_IconDown && m_IconDown != m_Icon)
            DestroyIcon(m_IconDown);
        if (m_IconHighLight && m_IconHighLight != m_Icon)
            DestroyIcon(m_IconHighLight);
        if (m_Icon)
            DestroyIcon(m_Icon);
    }
    m_Icon = icon;
    // A missing pressed or hot icon falls back to the normal one, so DrawItem can use the handles
    // without further cases. The ownership flag covers all three.
    m_IconDown = pressedIcon ? pressedIcon : icon;
    m_IconHighLight = hotIcon ? hotIcon : icon;
    m_IsIconOwner = owned;
    m_IconBox.SetRectEmpty();
    if (icon) {
        ICONINFO info{};
        if (GetIconInfo(icon, &info)) {
            // For an icon the hotspot is its centre, so twice its position gives the size: 8 * 2 =
            // 16.
            m_IconBox.right = static_cast<int>(info.xHotspot * 2);
            m_IconBox.bottom = static_cast<int>(info.yHotspot * 2);
            // GetIconInfo creates these two bitmaps for the caller, who has to delete them.
            DeleteObject(info.hbmMask);
            DeleteObject(info.hbmColor);
        }
        m_IconAlign = alignment ? alignment : BS_CENTER;
        // The position is worked out once, from the present window size and margin. Without a
        // window the box stays at the origin, so the icon should be set after creation.
        if (m_hWnd) {
            CRect rect;
            GetWindowRect(&rect);
            const int w = rect.Width(), h = rect.Height(), mm = m_FocusRectMargin;
            const int iw = m_IconBox.Width(), ih = m_IconBox.Height();
            int x, y;
            switch (m_IconAlign & 0x300) {
            case BS_LEFT:
                x = mm;
                break;
            case BS_RIGHT:
                x = w - mm - iw;
                break;
            default:
                // An icon wider than the button starts at the left edge instead of at a negative
                // position.
                x = std::max(0, w / 2 - iw / 2);
                break;
            }
            switch (m_IconAlign & 0xC00) {
            case BS_TOP:
                y = mm + 4;
                break;
            case BS_BOTTOM:
                y = h - mm - ih - 4;
                break;
            default:
                y = std::max(0, h / 2 - ih / 2);
                break;
            }
            m_IconBox.OffsetRect(x, y);
        }
    }
    if (m_hWnd)
        Invalidate(FALSE);
}

bool CxShadeButton::SetFont(CString face, LONG height, LONG weight, BYTE italic, BYTE underline)
{
    if (!m_pLF)
        m_pLF = new LOGFONT{};
    // The copy below adds no terminator, and a longer earlier name would otherwise leave its tail
    // behind.
    std::memset(m_pLF->lfFaceName, 0, sizeof m_pLF->lfFaceName);
    // At most 31 bytes, ending before a whole UTF-8 character.
    const size_t n =
        lw::Utf8CutLength(face, static_cast<size_t>(face.GetLength()), sizeof m_pLF->lfFaceName - 1);
    std::memcpy(m_pLF->lfFaceName, static_cast<LPCTSTR>(face), n);
    m_pLF->lfHeight = height;
    m_pLF->lfWeight = weight;
    m_pLF->lfItalic = italic;
    m_pLF->lfUnderline = underline;
    // A CFont must let go of its old GDI font before it can take a new one.
    m_Font.DeleteObject();
    return m_Font.CreateFontIndirect(m_pLF) != FALSE;
}

bool CxShadeButton::SetFont(LOGFONT* font)
{
    if (!font)
        return false;
    if (!m_pLF)
        m_pLF = new LOGFONT{};
    *m_pLF = *font;
    m_Font.DeleteObject();
    return m_Font.CreateFontIndirect(m_pLF) != FALSE;
}

void CxShadeButton::ApplyTip()
{
    if (!m_ToolTip || !m_ToolTip->m_hWnd)
        return;
    // The ticked text is optional; without it the normal text serves both states.
    const CString& text =
        (IsTicked() && !m_ToolTipTextTicked.IsEmpty()) ? m_ToolTipTextTicked : m_ToolTipText;
    m_ToolTip->UpdateTipText(text, this);
}

void CxShadeButton::SetToolTipText(CString text, CString tickedText)
{
    m_ToolTipText = text;
    m_ToolTipTextTicked = tickedText;
    if (m_ToolTip && m_ToolTip->m_hWnd) {
        ApplyTip();
        return;
    }
    // Before the window exists only the texts are kept, and no tip is created.
    if (!m_hWnd)
        return;
    // The tip is held locally until every step has worked, so after a failure m_ToolTip is still
    // unset and a later call can try again.
    auto tip = std::make_unique<CToolTipCtrl>();
    if (!tip->Create(this, 0))
        return;
    const CString& active = (IsTicked() && !tickedText.IsEmpty()) ? tickedText : text;
    if (!tip->AddTool(this, active)) {
        tip->DestroyWindow();
        return;
    }
    tip->Activate(TRUE);
    // Setting a width also lets long tips wrap onto several lines.
    tip->SetMaxTipWidth(300);
    m_ToolTip = std::move(tip);
}

void CxShadeButton::RelayEvent(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!m_ToolTip || !m_ToolTip->m_hWnd)
        return;
    // The casts to short keep coordinates negative when a captured mouse is left of or above the
    // button.
    MSG msg{m_hWnd, message, wParam,
            lParam, 0,       {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))}};
    m_ToolTip->RelayEvent(&msg);
}

bool CxShadeButton::IsUnderCursor(POINT screenPoint) const
{
    return ::WindowFromPoint(screenPoint) == m_hWnd;
}

void CxShadeButton::DrawEdgeFor(CDC* dc, CRect rect, bool sunken, bool defaultButton)
{
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), shadow = GetSysColor(COLOR_BTNSHADOW);
    // A default button gets two frames, a sunken one outside and a raised one a pixel further in.
    if (defaultButton && !sunken) {
        dc->DrawEdge(&rect, EDGE_SUNKEN, BF_RECT);
        rect.DeflateRect(1, 1);
        dc->DrawEdge(&rect, EDGE_RAISED, BF_RECT);
        return;
    }
    if (m_Flags & kFlat)
        dc->Draw3dRect(&rect, sunken ? shadow : light, sunken ? light : shadow);
    else
        dc->DrawEdge(&rect, sunken ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
}

void CxShadeButton::DrawItem(LPDRAWITEMSTRUCT lpDIS)
{
    CDC* dc = CDC::FromHandle(lpDIS->hDC);
    CRect r = lpDIS->rcItem;
    CRect t = r;
    CString text;
    GetWindowText(text);
    dc->SetBkMode(TRANSPARENT);
    const int m = m_FocusRectMargin;

    // While the press is held, the pushed state has to follow the cursor. SetState makes the
    // button draw itself again in the new state, so this pass ends there.
    if ((m_Flags & kPressed) && ::GetCapture() == m_hWnd) {
        POINT cursor;
        if (::GetCursorPos(&cursor)) {
            const bool over = IsUnderCursor(cursor);
            const bool pushed = (GetState() & BST_PUSHED) != 0;
            if (over && !pushed) {
                SetState(TRUE);
                return;
            }
            if (!over && pushed) {
                SetState(FALSE);
                return;
            }
        }
    }

    if (m_Icon) {
        const int iw = m_IconBox.Width(), ih = m_IconBox.Height();
        // The text gives up the icon's width and a gap of 4 pixels on the icon's side and keeps
        // clear of the focus margin on the other. With a centred icon it may use the full width.
        switch (m_IconAlign & 0x300) {
        case BS_LEFT:
            t.left += iw + 4;
            t.right -= m + 1;
            break;
        case BS_RIGHT:
            t.right -= iw + 4;
            t.left += m + 1;
            break;
        default:
            break;
        }
        switch (m_IconAlign & 0xC00) {
        case BS_TOP:
            t.top += ih + 4;
            t.bottom -= m + 1;
            break;
        case BS_BOTTOM:
            t.bottom -= ih + 4;
            t.top += m + 1;
            break;
        default:
            break;
        }
    }
    const bool selected = (lpDIS->itemState & ODS_SELECTED) != 0;
    // A ticked button looks like one held down, with the pressed face and icon.
    const bool down = selected || IsTicked();
    const bool hot = (m_Flags & kHot) != 0;
    // This flag marks a button that sends its command on the press; it is drawn without border and
    // focus frame.
    const bool actOnPress = (m_dwFlags & 1) != 0;
    const COLORREF faceColour = GetSysColor(COLOR_BTNFACE);
    auto drawIcon = [&](HICON icon, bool disabled, int shift) {
        if (!icon)
            return;
        const CPoint at(m_IconBox.left + shift, m_IconBox.top + shift);
        if (disabled)
            dc->DrawState(at, CSize(m_IconBox.Width(), m_IconBox.Height()), icon, DST_ICON | DSS_DISABLED,
                          static_cast<HBRUSH>(nullptr));
        else
            DrawIconEx(lpDIS->hDC, at.x, at.y, icon, 0, 0, 0, nullptr, DI_NORMAL);
    };

    if (lpDIS->itemState & ODS_DISABLED) {
        if (m_dDisabled.IsValid())
            m_dDisabled.Draw(lpDIS->hDC, 0, 0);
        else
            dc->FillSolidRect(&r, faceColour);
        if (!down) {
            drawIcon(m_Icon, true, 0);
            if (m_Border && (hot || !(m_Flags & kFlat)) && !actOnPress)
                DrawEdgeFor(dc, r, false, false);
        } else {
            drawIcon(m_IconDown, true, 0);
            if (m_Border && !actOnPress)
                DrawEdgeFor(dc, r, true, false);
        }
        // The text is drawn twice, light first and then grey one pixel up and to the left, which
        // makes it look engraved.
        dc->SetTextColor(GetSysColor(COLOR_BTNHIGHLIGHT));
        dc->DrawText(text, &t, m_TextAlign);
        t.OffsetRect(-1, -1);
        dc->SetTextColor(GetSysColor(COLOR_GRAYTEXT));
        dc->DrawText(text, &t, m_TextAlign);
        return;
    }

    if (!down) {
        if (m_dNormal.IsValid())
            ((hot && m_dOver.IsValid()) ? m_dOver : m_dNormal).Draw(lpDIS->hDC, 0, 0);
        else
            dc->FillSolidRect(&r, faceColour);
        drawIcon((hot && m_IconHighLight) ? m_IconHighLight : m_Icon, false, 0);
        if (m_Border && (hot || !(m_Flags & kFlat)) && !actOnPress) {
            if (lpDIS->itemState & ODS_DEFAULT) {
                DrawEdgeFor(dc, r, false, true);
                // The second frame takes a pixel more, so the dotted focus frame moves in by one
                // as well.
                r.DeflateRect(1, 1);
            } else {
                DrawEdgeFor(dc, r, false, false);
            }
        }
    } else {
        // Face and icon shift so that the button seems to sink. A check or radio icon without the
        // push look stays in place.
        if (m_dDown.IsValid())
            m_dDown.Draw(lpDIS->hDC, m_Border, m_Border);
        else
            dc->FillSolidRect(&r, faceColour);
        drawIcon(m_IconDown, false, (m_Flags & kPushLike) ? 1 : 0);
        if (m_Border && !actOnPress)
            DrawEdgeFor(dc, r, true, false);
    }

    if ((lpDIS->itemState & ODS_FOCUS) && m >= 0 && !actOnPress) {
        // For W = 80 and m = 3 the frame's columns are 3 and 77, and the 73-pixel horizontal lines
        // fill 4 to 76 between them.
        r.DeflateRect(m, m);
        if (m_dh.IsValid() && m_dv.IsValid()) {
            m_dh.Draw(lpDIS->hDC, r.left + 1, r.top);
            m_dh.Draw(lpDIS->hDC, r.left + 1, r.bottom);
            m_dv.Draw(lpDIS->hDC, r.left, r.top + 1);
            m_dv.Draw(lpDIS->hDC, r.right, r.top + 1);
        } else {
            CRect focus = lpDIS->rcItem;
            focus.DeflateRect(m, m);
            dc->DrawFocusRect(&focus);
        }
    }

    dc->SetTextColor(TranslateOleColor(m_TextColor));
    // DT_LEFT is 0, so left alignment shows only by the absence of the others. Such text may run
    // on to the right edge of r.
    if (!(m_TextAlign & (DT_CENTER | DT_RIGHT)))
        t.right = r.right;
    dc->DrawText(text, &t, m_TextAlign);
}

BOOL CxShadeButton::OnEraseBkgnd(CDC*)
{
    // DrawItem covers the whole area itself, so erasing first would only flicker.
    return TRUE;
}

void CxShadeButton::OnLButtonDown(UINT nFlags, CPoint point)
{
    RelayEvent(WM_LBUTTONDOWN, nFlags, MAKELPARAM(point.x, point.y));
    // The command goes out on the press, and the base class is left out, so no capture begins.
    // OnLButtonUp ignores the matching release.
    if (m_dwFlags & 1) {
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID()), 0);
        return;
    }
    // Hot tracking is cancelled for the press. The flag goes only if the cancel succeeded, and a
    // later mouse move can set it again.
    if (m_Flags & kHot) {
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_CANCEL | TME_LEAVE, m_hWnd, 0};
        if (::TrackMouseEvent(&track))
            m_Flags &= ~kHot;
    }
    CButton::OnLButtonDown(nFlags, point);
    m_Flags |= kPressed;
}

void CxShadeButton::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (m_dwFlags & 1)
        return;
    // The press was on the button and the mouse is captured: a release inside its rectangle is the
    // click the button itself sends BN_CLICKED for, also a click sent to a button that another window
    // covers.
    CRect client;
    GetClientRect(&client);
    // The tick changes before the base class sends BN_CLICKED, so the parent's handler already
    // reads the new state. A check box toggles, while a radio button can only be set by a click.
    if ((m_Style == 2 || m_Style == 4) && (m_Flags & kPressed) && client.PtInRect(point))
        SendMessage(BM_SETCHECK, m_Style == 2 ? !IsTicked() : TRUE);
    RelayEvent(WM_LBUTTONUP, nFlags, MAKELPARAM(point.x, point.y));
    m_Flags &= ~kPressed;
    CButton::OnLButtonUp(nFlags, point);
}

void CxShadeButton::OnMouseMove(UINT nFlags, CPoint point)
{
    RelayEvent(WM_MOUSEMOVE, nFlags, MAKELPARAM(point.x, point.y));
    if ((m_Flags & kPressed) && ::GetCapture() == m_hWnd) {
        POINT screen = point;
        ::ClientToScreen(m_hWnd, &screen);
        const bool over = IsUnderCursor(screen);
        // Acting only on a change avoids a repaint for every mouse move.
        if (over != ((GetState() & BST_PUSHED) != 0)) {
            SetState(over);
            Invalidate(TRUE);
        }
        CButton::OnMouseMove(nFlags, point);
        return;
    }
    if (!(m_Flags & kHot)) {
        // A leave request ends once WM_MOUSELEAVE has come, so it is made again on each entry.
        // kHot is set only if the request succeeded, since otherwise no leave message would clear
        // it.
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
        if (::TrackMouseEvent(&track)) {
            m_Flags |= kHot;
            Invalidate(TRUE);
        }
    }
    CButton::OnMouseMove(nFlags, point);
}

void CxShadeButton::OnMouseLeave()
{
    m_Flags &= ~kHot;
    Invalidate(TRUE);
}

void CxShadeButton::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    // The second press of a double click counts as an ordinary press, so quick clicks are not
    // lost.
    SendMessage(WM_LBUTTONDOWN, nFlags, MAKELPARAM(point.x, point.y));
}

void CxShadeButton::OnKillFocus(CWnd* pNewWnd)
{
    if (::GetCapture() == m_hWnd) {
        ::ReleaseCapture();
        // With the press forgotten, a later release over the button no longer changes the tick.
        m_Flags &= ~kPressed;
    }
    CButton::OnKillFocus(pNewWnd);
}

int CxShadeButton::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    return CButton::OnCreate(lpCreateStruct) == -1 ? -1 : 0;
}

void CxShadeButton::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    // The tick changes on key down, while the base class sends its click on key up, so the parent
    // finds the new state here too.
    if ((m_Style == 2 || m_Style == 4) && nChar == VK_SPACE)
        SendMessage(BM_SETCHECK, m_Style == 2 ? !IsTicked() : TRUE);
    CButton::OnKeyDown(nChar, nRepCnt, nFlags);
}

LRESULT CxShadeButton::OnRadioInfo(WPARAM, LPARAM)
{
    // Clears the tick directly and not through BM_SETCHECK. An already unticked button needs no
    // repaint.
    if (IsTicked()) {
        m_Flags &= ~kTicked;
        if (m_ToolTip && m_ToolTip->m_hWnd)
            m_ToolTip->UpdateTipText(m_ToolTipText, this);
        Invalidate(TRUE);
    }
    return 0;
}

LRESULT CxShadeButton::OnBMSetCheck(WPARAM wParam, LPARAM)
{
    // A push button cannot be ticked, whatever is asked.
    if (wParam && m_Style != 0)
        m_Flags |= kTicked;
    else
        m_Flags &= ~kTicked;
    if (m_Style == 4 && IsTicked() && IsWindowVisible() && ::GetParent(m_hWnd)) {
        const HWND dialog = ::GetParent(m_hWnd);
        // The group walk is circular and ends on coming back to this button. The messages are
        // posted, so the other buttons lose their ticks shortly after this call.
        for (HWND other = ::GetNextDlgGroupItem(dialog, m_hWnd, FALSE); other && other != m_hWnd;
             other = ::GetNextDlgGroupItem(dialog, other, FALSE))
            ::PostMessageA(other, kRadioInfo, 0, 0);
    }
    if (m_ToolTip && m_ToolTip->m_hWnd) {
        // A tip on display may show the text of the former state, so it is hidden before the new
        // text is set.
        m_ToolTip->Pop();
        ApplyTip();
    }
    Invalidate(TRUE);
    return 0;
}

LRESULT CxShadeButton::OnBMGetCheck(WPARAM, LPARAM)
{
    return IsTicked() ? 1 : 0;
}

BOOL CxShadeButton::OnClicked()
{
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    m_Flags &= ~kPressed;
    return FALSE;
}
