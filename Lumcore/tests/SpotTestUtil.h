#pragma once
// The spot tests' documents and rectangle spots, made through the image template (so each
// document has its view and, with its first spot, its spots manager).

#include "AnnRect.h"
#include "DocTestUtil.h"
#include "IdsDoc.h"
#include "LumwiseView.h"
#include "Rois.h"

#include <gtest/gtest.h>

#include <vector>

namespace lw::test
{

// A filled document of the template of the given axis sizes (value bits first), with its view.
inline CLumwiseDoc* NewSpotDoc(const char* name, int type, std::vector<int> sizes)
{
    int s[6] = {1, 1, 1, 1, 1, 1};
    for (size_t i = 0; i < sizes.size() && i < 6; ++i)
        s[i] = sizes[i];
    CLumwiseDoc* doc = IdsDocCreateDocument(name, type, static_cast<int>(sizes.size()), s, nullptr, nullptr,
                                            0, 0, 1, nullptr);
    if (doc)
        Fill(doc);
    return doc;
}

inline CLumwiseView* FirstViewOf(CLumwiseDoc* doc)
{
    return dynamic_cast<CLumwiseView*>(doc->GetFirstView());
}

// A rectangle spot over data x0..x1, y0..y1 in the view, in its manager's list, named.
inline CAnnRect* AddRectSpot(CLumwiseView* view, int x0, int y0, int x1, int y1, const char* name)
{
    auto* spot = new CAnnRect(view, CPoint(1, 1), 9);
    spot->m_range.m_begin[2] = x0;
    spot->m_range.m_begin[3] = y0;
    spot->m_range.m_end[2] = x1;
    spot->m_range.m_end[3] = y1;
    spot->AddToList(-1);
    spot->SetName(name);
    return spot;
}

// One measurement of the manager's spots, waited for.
inline void MeasureSpots(CRois* rois)
{
    rois->SetInvalid();
    ASSERT_TRUE(rois->WaitForDone(20000));
}

} // namespace lw::test
