#pragma once
// CAnnColScale: a colour legend drawn into an image view. For a view shown through a
// single-channel scheme: a bar of the scheme's 256 colours with a value axis in the document's
// intensity units and the channel's title under it; for a multi-channel or true-colour scheme one
// colour cell per channel with an axis naming the channels. What it shows is read at every paint,
// so it follows any change of scheme, stretch or calibration. It is its own page ("Color Legend",
// one channel number that the drawing does not use).
//
// THREAD-SAFETY: GUI thread only.

#include "Annotation.h"
#include "LogScrollEdit.h"
#include "VkPropPage.h"
#include "mfc/CArray.h"

class LUMCORE_API CAnnColScale : public CLwPropPage, public CAnnotation
{
    DECLARE_DYNCREATE(CAnnColScale)
  public:
    static constexpr const char* g_szRoiType = "ColorScale";

    CAnnColScale();
    CAnnColScale(CLumwiseView* view, CPoint point);
    // From the fields of a "ColorLegend" line (channel, left, top, right, bottom).
    CAnnColScale(CLumwiseView* view, const char* fields);
    ~CAnnColScale() override;

    // Grows the rectangle (never shrinks it) to the axis' room plus 20 pixels.
    void AdjustSize();
    // Grows it further to what the texts need: the axis title along the axis with room for some
    // labels, and the title line across; for a legend placed at a point or dragged.
    void FitTexts();
    // The legend at a scale (1.0 on the screen).
    void DrawLegend(CDC* dc, double scale);
    // The single-channel legend's title of channel c ("%s %s %s").
    CString ChannelTitle(int c) const;
    // The multi-channel axis texts: positions or names, one per channel.
    void ChannelTicks(CArray<double, double>& positions, CStringArray& names, CString& title,
                      CString& unit) const;

    BOOL OnTrack(CWnd* wnd, POINT point, BOOL allowInvert, CWnd* clip) override;
    void OnDraw(CDC* dc) override;
    void OnViewPrint(CDC* dc, CPrintInfo* info) override;
    void OnViewLButtonDlbClk(UINT, POINT) override {}
    long OnViewRButtonDown(UINT flags, POINT point) override;
    CString GetInfo() override;

    CLogScrollEdit m_editChannel;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;

  private:
    void InitChannel();
    bool DrawSingle(CDC* dc, double scale, const CRect& r, struct IColorScheme* scheme);
    bool DrawMulti(CDC* dc, double scale, const CRect& r, struct IColorScheme* scheme);
};
