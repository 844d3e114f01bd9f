#pragma once
// Dark-room mode: a black, partly transparent, click-through overlay over every screen with holes
// where the image views show and where scripts asked for bright rectangles; its options dialog.
// The overlay needs a compositing manager to be translucent: without one the mode says so and
// stays off.
//
// THREAD-SAFETY: GUI thread.

#include "ScreenPoints.h"
#include "VkDialog.h"

#include "mfc/CFrameWnd.h"
#include "mfc/afxcmn.h"
#include "mfc/afxctrls.h"

#include <vector>

class CMainFrame;

namespace qz
{

// "Windows"/"DarkRoomTransparancy" is kept between these (and the brightness is 100 - it).
inline constexpr int kDarkRoomMinTransparency = 10;
inline constexpr int kDarkRoomMaxTransparency = 90;
inline constexpr int kDarkRoomDefaultTransparency = 50;
// The overlay reaches a few pixels past every edge of the virtual screen.
inline constexpr int kOverlayMargin = 5;

// The layered opacity of an alpha in percent.
inline BYTE OverlayOpacity(int percent)
{
    return static_cast<BYTE>(percent * 255 / 100);
}
// The brightness stored as its transparency: clamped to 10 .. 90.
int TransparencyOfBrightness(int brightness);

// A script's bright rectangle: as given in points and in screen pixels.
struct CCustomBrightRect {
    int inUse = 0;
    double left = 0, top = 0, right = 0, bottom = 0;
    int pixLeft = 0, pixTop = 0, pixRight = 0, pixBottom = 0;
};

// The bright rectangles; an index is the script's identifier, freed slots are taken again first.
class CCustomBrightRects
{
  public:
    // Whether the rectangle's edges are numbers that screen pixels hold.
    static bool Fits(double left, double top, double right, double bottom, int dpiX, int dpiY);
    // The slot's index; -1 (nothing taken) for a rectangle that does not fit.
    int Add(double left, double top, double right, double bottom, int dpiX, int dpiY);
    // FALSE for an index out of range, a free slot or a rectangle that does not fit.
    BOOL Set(int index, double left, double top, double right, double bottom, int dpiX, int dpiY);
    BOOL Remove(int index);
    BOOL Get(int index, double* left, double* top, double* right, double* bottom) const;
    const std::vector<CCustomBrightRect>& Rects() const { return m_rects; }

  private:
    std::vector<CCustomBrightRect> m_rects;
};

// The overlay's region (window coordinates, the overlay at (-5, -5)): the full rectangle of the
// virtual screen less the holes, which are given on the screen. The caller owns the region.
HRGN MakeOverlayRegion(const RECT& virtualScreen, const std::vector<RECT>& screenHoles);

} // namespace qz

class CTransparantLayer : public CFrameWnd
{
  public:
    explicit CTransparantLayer(CMainFrame* owner);
    ~CTransparantLayer() override;

    BOOL Create();
    void SetAlpha(int percent);
    // Cuts the holes again (the views that show, the bright rectangles); with the main frame
    // disabled (a modal dialog) the overlay covers everything evenly.
    void RefreshHoles();

    int m_nAlpha = 50;
    HRGN m_hRegion = nullptr;
    BOOL m_bFoundDisabled = FALSE;

  protected:
    void PostNcDestroy() override;
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

  private:
    CMainFrame* m_pOwner;
};

class CTransparantDialog : public CLwDialog
{
  public:
    explicit CTransparantDialog(CMainFrame* frame);

    int m_nStartBrightness = 50;
    BOOL m_bStartEnabled = FALSE;

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnEnable();
    DECLARE_MESSAGE_MAP()

  private:
    CMainFrame* m_pFrame;
    CSliderCtrl m_slider;
};
