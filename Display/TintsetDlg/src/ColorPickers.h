#pragma once
// The colour pickers: three property pages that edit one HSB value their caller owns, from a
// palette of seven colours (CSelectPaletteColor), by hue (CSelectColorDlg, with a saturation row the
// template hides) and by wavelength from 430 to 625 nm (CSelectWavelength); the strip button
// CLutButton they draw their colour strips with; and PickColor, the "Select New Color" sheet of all
// three.
//
// THREAD-SAFETY: GUI thread only.

#include "WavelengthScale.h"

#include "QzColor.h"
#include "VkPropPage.h"
#include "gdi/dib.h"
#include "mfc/afxcmn.h"

#include <array>

namespace lw::tintsetdlg
{

// An owner-drawn button that shows a bitmap its owner fills and a marker at a position from 0 to
// its maxima; a press or a drag with the left button sets the position and tells the parent
// (WM_COMMAND, notification kNotifyPosition, sent).
class TINTSETDLG_API CLutButton : public CButton
{
  public:
    static constexpr UINT kNotifyPosition = 100;
    CLutButton(int xMax, int yMax);
    ~CLutButton() override;

    int m_xPos = 0;
    int m_yPos = 0;
    int m_xMax;
    int m_yMax;
    CxDib m_Dib;

    // The positions of a client point (limited to the client area).
    void PositionAt(CPoint point);
    // The marker's place in a rectangle of the size.
    CPoint MarkerAt(CSize size) const;

  protected:
    void DrawItem(LPDRAWITEMSTRUCT item) override;
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

  private:
    void Track(CPoint point);
};

// Hue and saturation wrapped into 0 to 240: below 0 up by whole turns, above 240 down to 1 or more.
TINTSETDLG_API int WrapHue(int value);

class TINTSETDLG_API CSelectColorDlg : public CVkPropertyPage
{
  public:
    explicit CSelectColorDlg(HSB* shared);
    ~CSelectColorDlg() override;

    CButton m_Sample;
    CLutButton m_HueStrip{240, 1};
    CLutButton m_SaturationStrip{240, 1};
    CSpinButtonCtrl m_SaturationSpin;
    CSpinButtonCtrl m_HueSpin;
    CEdit m_SaturationEdit;
    CEdit m_HueEdit;
    HSB* m_pHsb;
    COLORREF m_crSample = 0;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnHueChange();
    afx_msg void OnHueKillFocus();
    afx_msg void OnSaturationChange();
    afx_msg void OnSaturationKillFocus();
    afx_msg void OnHueSpin(NMHDR* header, LRESULT* result);
    afx_msg void OnSaturationSpin(NMHDR* header, LRESULT* result);
    afx_msg void OnHueStrip();
    afx_msg void OnSaturationStrip();
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
    DECLARE_MESSAGE_MAP()

  private:
    void HueUpdate();
    void SaturationUpdate();
    void ColourUpdate();
    void ApplyHue();
    void ApplySaturation();
};

class TINTSETDLG_API CSelectPaletteColor : public CVkPropertyPage
{
  public:
    explicit CSelectPaletteColor(HSB* shared);
    ~CSelectPaletteColor() override;

    static constexpr std::array<COLORREF, 7> kPalette = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF,
                                                         0xFF00FF, 0xFFFF00, 0xFFFFFF};
    CButton m_Sample;
    HSB* m_pHsb;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnSwatch(UINT id);
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
    DECLARE_MESSAGE_MAP()
};

class TINTSETDLG_API CSelectWavelength : public CVkPropertyPage
{
  public:
    static constexpr int kFirst = 430;
    static constexpr int kCount = 196; // 430 to 625 nm
    explicit CSelectWavelength(HSB* shared);
    ~CSelectWavelength() override;

    CButton m_Sample;
    CEdit m_Edit;
    CSpinButtonCtrl m_Spin;
    CLutButton m_Strip{kCount - 1, 1};
    CWavelengthScale m_Scale;
    HSB* m_pHsb;
    COLORREF m_crSample = 0;
    int m_iIndex = 0;
    std::array<HSB, kCount> m_aTable;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnEditChange();
    afx_msg void OnEditKillFocus();
    afx_msg void OnSpin(NMHDR* header, LRESULT* result);
    afx_msg void OnStrip();
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
    DECLARE_MESSAGE_MAP()

  private:
    void IndexUpdate();
    void ColourUpdate();
    void Apply();
};

// The modal "Select New Color" sheet with the palette, hue and wavelength pages on one value; true
// after OK, when value holds the choice.
TINTSETDLG_API bool PickColor(HSB& value, CWnd* parent = nullptr);

} // namespace lw::tintsetdlg
