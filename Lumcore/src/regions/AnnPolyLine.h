#pragma once
// CAnnPolyLine: the spot of an open poly-line of corners whose pixels are those a line of its
// border width covers; its line profile (the intensity along it, averaged across its width) is
// sampled by the spots worker into the profile document. The label can show its length.

#include "AnnCorners.h"

#include <algorithm>

class LUMCORE_API CAnnPolyLine : public lw::CCornerSpot
{
  public:
    CAnnPolyLine(CLumwiseView* view, int x, int y, UINT style);
    ~CAnnPolyLine() override;

    static const char* const g_szRoiType;
    // The border width of new poly-lines; the page stores every width applied.
    static int g_nPolyLineWidth;

    int OnHitTest(POINT point) const override;
    int OnSelTest(POINT point) const override;
    int MinCornersToRemove() const override { return 2; }
    bool LocksConversions() const override { return true; }
    BOOL AnnotationTypeAndPositionSameAs(CAnnotation* other) override;
    CRoiIterator* GetIterator(const CIndexRange& range) override;
    CString GetLabelText() const override;
    void DrawMask(CDC* dc) override;
    CPoint GetLabelPoint() const override;
    int GetOutlineWidth() const override { return std::max(GetPenWidth(), 0); }
    BOOL TrackCorner(int index, CWnd* wnd, int x, int y, CWnd* clip) override;
    // The line's own page "Poly-Line" in the sheet "Spot Properties".
    void OnViewLButtonDlbClk(UINT flags, POINT point) override;
    void InsertCorner(int index, int x, int y) override;
    void RemoveCorner(int index) override;

    // The border width in view pixels, -1 without a port.
    int GetPenWidth() const;
    CString GetLengthText() const;
    CString GetLengthTextUnits() const;
    CString GetLengthTextPixels() const;
    // The number of samples of the line's profile; -1 for fewer than two corners, E_FAIL
    // without a document.
    int GetProfileLength() const;
    BOOL GetLineExtent(int* dx, int* dy) const;
    // The line's profile into one row of the profile document (samples of all channels, rowBytes
    // long at most) from the plane at (the view's current position without one); S_OK, or E_FAIL
    // with the row untouched when the source plane cannot be read.
    HRESULT SampleProfile(BYTE* row, int64_t rowBytes, int samples, const CIndex* at = nullptr);

    int m_bShowLength = 1;

  protected:
    const char16_t* CreationStatement() const override;
    void AppendInfoExtra(CString& line) const override;
    void ReadInfoExtra(lw::spots::CFieldReader& reader) override;
};
