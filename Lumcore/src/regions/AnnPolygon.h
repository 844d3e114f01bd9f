#pragma once
// CAnnPolygon: the spot whose outline is a closed polygon of corners placed one by one with the
// mouse; the last stored corner repeats the first (a triangle holds four).

#include "AnnCorners.h"

class LUMCORE_API CAnnPolygon : public lw::CCornerSpot
{
  public:
    CAnnPolygon(CLumwiseView* view, int x, int y, UINT style);
    ~CAnnPolygon() override;

    static const char* const g_szRoiType;

    // A corner, else N inside the polygon or on its label, else -1.
    int OnHitTest(POINT point) const override;
    // The first edge within 4 pixels, else N on the label, else -1.
    int OnSelTest(POINT point) const override;
    BOOL AnnotationTypeAndPositionSameAs(CAnnotation* other) override;
    CRoiIterator* GetIterator(const CIndexRange& range) override;
    // The corner with the largest x (the first of equal ones).
    CPoint GetLabelPoint() const override;
    void RemoveCorner(int index) override;

  protected:
    const char16_t* CreationStatement() const override;
};
