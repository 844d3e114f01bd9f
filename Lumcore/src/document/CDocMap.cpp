/*
 * Keeps a view's choice of channels and its display bounds in step with a document whose channel
 * count, pixel type or limits may change. SetNChannels stores the document's facts and then
 * repairs the entries, the current channel and the bounds against them. Assignment fits another
 * map's values to the facts stored here, so SetNChannels has to run first; before that the map
 * counts no channels. Arrays grow but do not shrink.
 */
#include "CDocMap.h"

#include "LumwiseDoc.h"
#include "PixelTypes.h"

#include <algorithm>

namespace
{

int ReduceChannel(int channel, int channels)
{
    // Also guards the remainder below against a division by zero. Channel 5 of 3 becomes 2; a
    // negative channel passes unchanged.
    if (channels <= 0)
        return 0;
    return channel >= channels ? channel % channels : channel;
}

void GrowTo(CArrayFloat& array, int size, double value)
{
    INT_PTR old = array.GetSize();
    if (old >= size)
        return;
    array.SetSize(size);
    for (INT_PTR i = old; i < size; ++i)
        array[i] = value;
}

} // namespace

void CDocMap::SetNChannels(CLumwiseDoc* document, int count)
{
    // Without a document nothing names a channel.
    lw::DocChannelFacts facts;
    if (document) {
        facts.nChannels = document->m_aSize[1];
        facts.nSigChannels = document->m_aSigSize[1];
        facts.nPixelType = document->m_nDataType;
        facts.dLimitMin = document->m_dLimitMin;
        facts.dLimitMax = document->m_dLimitMax;
    }
    SetNChannels(document, count, facts);
}

void CDocMap::SetNChannels(CLumwiseDoc* document, int count, const lw::DocChannelFacts& facts)
{
    count = std::max(count, 0);
    const int channels = std::max(facts.nChannels, 0);
    m_pDoc = document;
    m_nMapSize = count;
    m_facts = facts;

    INT_PTR old = m_aRgbChannel.GetSize();
    if (old < count) {
        m_aRgbChannel.SetSize(count);
        // New entries map straight to the significant channels: 3 entries with 2 such channels
        // give 0, 1, -1.
        for (INT_PTR i = old; i < count; ++i)
            m_aRgbChannel[i] = i < facts.nSigChannels ? static_cast<int>(i) : -1;
    }
    for (INT_PTR i = 0; i < m_aRgbChannel.GetSize(); ++i) {
        int& entry = m_aRgbChannel[i];
        // Entries from count on are left over from a larger map. With 3 channels, a hidden 5
        // becomes -6, which still tells the channel; negative entries are not changed again.
        if (entry >= channels)
            entry = i < count ? -1 : -(entry + 1);
    }

    m_nChannel = ReduceChannel(m_nChannel, channels);

    const bool unsignedType = lw::IsPixelTypeIn(lw::PixelTypes::Unsigned, facts.nPixelType);
    GrowTo(m_aBlackLevel, channels, unsignedType ? 0.0 : -128.0);
    GrowTo(m_aSaturation, channels, unsignedType ? 255.0 : 127.0);
    GrowTo(m_aGamma, channels, 1.0);
    for (int i = 0; i < channels; ++i) {
        // Bounds only move inwards here: a saturation of 255 under a limit of 100 becomes 100, and
        // a higher limit later does not raise it.
        m_aBlackLevel[i] = std::max(m_aBlackLevel[i], facts.dLimitMin);
        m_aSaturation[i] = std::min(m_aSaturation[i], facts.dLimitMax);
        m_aGamma[i] = 1.0;
    }
}

CDocMap& CDocMap::operator=(const CDocMap& other)
{
    const int channels = std::max(m_facts.nChannels, 0);
    m_nMapSize = other.m_nMapSize;
    if (m_aRgbChannel.GetSize() < other.m_aRgbChannel.GetSize())
        m_aRgbChannel.SetSize(other.m_aRgbChannel.GetSize());
    for (INT_PTR i = 0; i < other.m_aRgbChannel.GetSize(); ++i)
        m_aRgbChannel[i] = other.m_aRgbChannel[i];
    for (INT_PTR i = 0; i < m_aRgbChannel.GetSize(); ++i) {
        // Unlike in SetNChannels, hidden entries become -1 as well.
        if (m_aRgbChannel[i] >= channels)
            m_aRgbChannel[i] = -1;
    }
    m_nChannel = ReduceChannel(other.m_nChannel, channels);

    // The smallest of the six sizes keeps every access in range; channels beyond it keep their own
    // bounds.
    INT_PTR common =
        std::min({m_aBlackLevel.GetSize(), m_aSaturation.GetSize(), m_aGamma.GetSize(),
                  other.m_aBlackLevel.GetSize(), other.m_aSaturation.GetSize(), other.m_aGamma.GetSize()});
    for (INT_PTR i = 0; i < common; ++i) {
        m_aBlackLevel[i] = other.m_aBlackLevel[i];
        m_aSaturation[i] = other.m_aSaturation[i];
        m_aGamma[i] = other.m_aGamma[i];
    }
    return *this;
}
