#pragma once
// The channel map a view keeps of its document. A plain value: the view guards it.

#include "LumcoreExport.h"
#include "TypedArrays.h"

class CLumwiseDoc;

namespace lw
{

// What the channel map reads of its document.
struct DocChannelFacts {
    int nChannels = 0;    // size of axis 1
    int nSigChannels = 0; // significant size of axis 1
    int nPixelType = 0;
    double dLimitMin = 0.0; // display limits
    double dLimitMax = 255.0;
};

} // namespace lw

class LUMCORE_API CDocMap
{
  public:
    CDocMap() = default;
    CDocMap(const CDocMap&) = delete;

    // Sizes the map for count entries and the bounds for the document's channels; entries that name
    // no channel of the document become -1 (below count) or -(channel + 1) (hidden entries).
    // Reads the document's channel counts, type and display limits (none without a document).
    void SetNChannels(CLumwiseDoc* document, int count);
    // The same with the document's facts given.
    void SetNChannels(CLumwiseDoc* document, int count, const lw::DocChannelFacts& facts);

    // Copies the other map into this document's channels; the document is not copied.
    CDocMap& operator=(const CDocMap& other);

    CLumwiseDoc* m_pDoc = nullptr; // not owned
    int m_nMapSize = 0;            // entries of m_aRgbChannel in use
    int m_nChannel = 0;            // the current (single) channel, below the channel count
    CArrayInt m_aRgbChannel;       // channel per entry (blue, green, red); -1 none
    CArrayFloat m_aBlackLevel;     // per document channel: lower display bound
    CArrayFloat m_aSaturation;     // upper display bound
    CArrayFloat m_aGamma;          // 1.0 after every update

  private:
    // The document's facts at the last SetNChannels; operator= needs its channel count.
    lw::DocChannelFacts m_facts;
};
