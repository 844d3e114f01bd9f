#pragma once
// Icons: CLwIcon holds one icon with its size and draws it at the left of a text rectangle;
// CVkIconDC is a canvas for making icons (a 32-bit colour bitmap and a monochrome mask, each in a
// memory DC) that also paints a shaded elliptical button face; CIconButton shows one large icon.

#include "VkExport.h"
#include "gdi/CDC.h"
#include "mfc/CRect.h"
#include "mfc/afxctrls.h"
#include "win32/types.h"

class VKMFCUTILS_API CLwIcon
{
  public:
    CLwIcon();
    // The module's icon in its natural size, owned; empty for id 0 or an icon that does not load.
    CLwIcon(HINSTANCE module, UINT id, int unused = 0);
    // Not owned; the size from the icon.
    explicit CLwIcon(HICON icon, int unused = 0);
    // A copy of an owned icon owns a copy of the icon, so each holder destroys its own.
    CLwIcon(const CLwIcon& other);
    CLwIcon& operator=(const CLwIcon& other);
    // A moved holder takes the icon and its ownership; the source is left empty.
    CLwIcon(CLwIcon&& other) noexcept;
    CLwIcon& operator=(CLwIcon&& other) noexcept;
    ~CLwIcon();

    // Replaces the icon when the id is not 0 and the icon loads; otherwise nothing changes.
    void SetIcon(HINSTANCE module, UINT id);
    // The old icon is destroyed if owned; the size comes from a non-null icon.
    void SetIcon(HICON icon, int owned);
    void DestroyIcon();
    // Draws the icon at (left + 2, middle - height / 2) and moves rect.left past it (width + 6).
    void DrawState(HDC hdc, CRect& rect) const;
    CSize GetSize() const { return CSize(m_cx, m_cy); }
    operator HICON() const { return m_hIcon; }

    HICON m_hIcon;
    int m_cx; // twice the hot spot, as GetIconInfo gives it
    int m_cy;
    BOOL m_bOwned;

  private:
    void TakeSize();
};

class VKMFCUTILS_API CVkIconDC
{
  public:
    explicit CVkIconDC(int width = 16, int height = 16);
    ~CVkIconDC();
    CVkIconDC(const CVkIconDC&) = delete;
    CVkIconDC& operator=(const CVkIconDC&) = delete;

    // The icon description (as ICONINFO): is icon, hot spot, mask and colour bitmap.
    BOOL m_bIcon;
    DWORD m_xHotspot;
    DWORD m_yHotspot;
    HBITMAP m_hbmMask;
    HBITMAP m_hbmColor;
    HDC m_hImageDC;
    HDC m_hMaskDC;
    HDC m_hCurrentDC;
    HGDIOBJ m_hOldImageBitmap;
    HGDIOBJ m_hOldMaskBitmap;
    CDC* m_pDC;
    HGDIOBJ m_hOldBrush;
    HGDIOBJ m_hOldFont;
    HGDIOBJ m_hOldPen;
    HGDIOBJ m_hOldRgn;

    // Both bitmaps cleared to black (the mask all opaque); drawing goes to the image. Returns 1.
    int CreateDCA(int width, int height);
    void DrawImage();
    void DrawMask();
    operator HDC() const { return m_hCurrentDC; }
    operator CDC*();
    CDC* operator->();
    // Into the current DC; the first object of each kind displaced is put back by DrawImage/DrawMask.
    HGDIOBJ SelectObject(HBRUSH brush);
    HGDIOBJ SelectObject(HFONT font);
    HGDIOBJ SelectObject(HPEN pen);
    int SelectObject(HRGN region);
    // A new icon of the canvas (the caller owns it); null when the system cannot make one.
    HICON CreateIcon();
    int DeleteDC();
    int ReleaseDC();
    // A shaded elliptical button face in the colour bitmap: a diagonal gradient from..to, a rim of
    // three rings of width pixels, light to the upper left (raised) or lower right (edge 10, sunken).
    // The rectangle must lie inside the bitmap. TRUE.
    BOOL Draw3DShadedEllipseButton(RECT* rect, COLORREF from, COLORREF to, UINT edge, double width);

  private:
    void UndoSelections();
    BYTE* m_pBits = nullptr;
    int m_cx = 0;
    int m_cy = 0;
};

// A button showing one large icon: owner-drawn with an edge (raised, sunken while pressed), or with
// BS_ICON the system's icon button.
class VKMFCUTILS_API CIconButton : public CButton
{
  public:
    CIconButton(HINSTANCE module, DWORD flags);
    explicit CIconButton(DWORD iconId = 0, HINSTANCE module = nullptr, DWORD flags = 0);
    ~CIconButton() override;

    // Replaces the icon: id 0 means the control id (once the window exists); loaded at 48 by 48
    // from the module, or the system's icon without a module.
    void SetIcon(DWORD iconId, HINSTANCE module);
    void DestroyIcon();
    // The icon scaled to the item's shorter side less 8, centred (without an icon the window text,
    // when it fits); the edge unless flags bit 0, sunken while pressed or ticked.
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

    static constexpr DWORD kNoEdge = 0x1;

    HICON m_hIcon;
    HINSTANCE m_hModule; // null: the system's icons
    DWORD m_dwIconId;    // 0: the control id
    DWORD m_dwFlags;

  protected:
    // Owner-drawn without BS_ICON; with it the icon of 16, 32 or 48 pixels as the button's image.
    void PreSubclassWindow() override;
    DECLARE_MESSAGE_MAP()

  private:
    bool m_bSharedIcon = false; // the system's icons are shared and never destroyed
};
