#pragma once
// CViewColor, the view's colour-range page "Color": colour mode, the 8-bit channel and palette or
// the channels shown as red, green and blue, and per channel the dark level, saturation and gamma
// the ports render with; its transfer curve with a strip of the resulting colours. Also the value
// range of a document's pixel type and the screen's colour depth.
//
// THREAD-SAFETY: GUI thread only.

#include "LumcoreExport.h"
#include "PixelType.h"

#include "LogScrollEdit.h"
#include "LwButton.h"
#include "VkIcon.h"
#include "VkPropPage.h"
#include "gdi/dib.h"
#include "mfc/afxctrls.h"

class CLumwiseDoc;
class CLumwiseView;

// Lower limit, upper limit and step of each pixel type 0 to 10 (the pixel-type range table).
extern LUMCORE_API const lw::PixelRange (&PixelTypeLimits)[lw::kPixelTypeRangeCount];

// The screen's bits per pixel, asked once per process from the view's window; -1 until a view with
// a window could be asked.
LUMCORE_API int GetScreenBitsPerPixel(CLumwiseView* view);

class CViewColor;

// The transfer curve's button, owner-drawn: the page draws it.
class LUMCORE_API CCurveButton : public CButton
{
  public:
    CViewColor* m_pPage = nullptr;
    void DrawItem(LPDRAWITEMSTRUCT item) override;
};

class LUMCORE_API CViewColor : public CLwPropPage
{
  public:
    explicit CViewColor(CLumwiseView* view);
    ~CViewColor() override;

    // The edits' controls and what they show.
    CLwButton m_sync;
    CIconButton m_icons[12];
    CComboBox m_colorMode;
    CComboBox m_palette;
    CLogScrollEdit m_saturation;
    CLogScrollEdit m_gamma;
    CLogScrollEdit m_dark;
    CComboBox m_channel;
    CComboBox m_red, m_green, m_blue;
    CCurveButton m_curve;
    CLumwiseView* m_pView;
    HDIB m_hCurve = nullptr;  // 256 x 1, 8 bits: the curve's colours in 8-bit display
    HDIB m_hColors = nullptr; // 256 x 3, 24 bits: the three curves' colours
    int m_nSelected = 1150;   // "All", "Red" (1155), "Green" (1153) or "Blue" (1157)

    // Reads the view's colour state into the controls.
    void Update();
    // The channel of a display position (the single channel in 8-bit display).
    int DispToData(int position);
    void SetDark(int channel);
    void SetSat(int channel);
    void SetGamma(int channel);
    // Copies the channel's levels to the document's other views while "Sync Other Views" is ticked.
    void Sync(int channel);
    // Shows the levels of the selected button's channel in the edits.
    void OnUpdateAnalog();
    void DrawLut(DRAWITEMSTRUCT* item, int channel, int position);

    afx_msg void OnCommandDark();
    afx_msg void OnCommandSat();
    afx_msg void OnCommandGamma();
    afx_msg void OnBestFit();
    afx_msg void OnNormalColor();
    afx_msg void OnButtonMorebottom();
    afx_msg void OnButtonMoretop();
    afx_msg void OnCheckSync();
    afx_msg void OnSelendokComboLut();
    afx_msg void OnSelendokComboColor();
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT item);

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // The channel of the selected button where one is needed ("All" is the green entry).
    int SelectedChannel();
    // Runs the level handlers after the edits got a fitted range.
    void ApplyRange(double low, double high, double step);
    void ShowLimits(double low, double high);

    bool m_bFirstExchange = true;

    DECLARE_MESSAGE_MAP()
};
