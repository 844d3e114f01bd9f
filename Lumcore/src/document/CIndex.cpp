/*
 * Does the arithmetic on six-axis positions and on ranges made of two of them. Range growth treats
 * axis 5 as the most significant, so it suits ranges that arrive in ascending order.
 */
#include "CIndex.h"

#include <algorithm>
#include <climits>

void CIndex::Clear(int value)
{
    std::fill(m_aIndex, m_aIndex + 6, value);
}

void CIndex::Clip(const int* limit, int inclusive)
{
    if (!limit)
        return;
    for (int i = 0; i < 6; ++i) {
        // Widened because INT_MIN - 1 would overflow an int.
        long long bound = inclusive ? limit[i] : static_cast<long long>(limit[i]) - 1;
        if (m_aIndex[i] > bound)
            m_aIndex[i] = static_cast<int>(std::max<long long>(bound, INT_MIN));
        else if (m_aIndex[i] < 0)
            m_aIndex[i] = 0;
    }
}

CIndex& CIndex::operator=(const int* values)
{
    if (values && values != m_aIndex)
        std::copy(values, values + 6, m_aIndex);
    return *this;
}

int CIndex::IsSameIndex(const int* a, const int* b)
{
    return std::equal(a, a + 6, b) ? 1 : 0;
}

void CIndexRange::SetAll(const int* sizes)
{
    if (!sizes)
        return;
    m_begin.Clear(0);
    m_end = sizes;
}

int CIndexRange::IndexInRange(const CIndex& index, int firstAxis) const
{
    for (int i = 5; i >= std::max(firstAxis, 0); --i) {
        // An axis with begin 0 and end 0 restricts nothing and is passed over.
        if (m_begin[i] < m_end[i] && (index[i] < m_begin[i] || index[i] >= m_end[i]))
            return 0;
    }
    return 1;
}

void CIndexRange::AddRange(const CIndexRange& other, const int*)
{
    int i = 5;
    // Finds the highest axis on which other ends later; the axes above it stay as they are. With
    // ends 5, 1 here and 3, 2 in other on axes 0 and 1, axis 1 is chosen: its end becomes 2 and
    // axis 0 keeps 5.
    while (i >= 0 && other.m_end[i] <= m_end[i])
        --i;
    if (i < 0)
        return;
    if (m_begin[i] == m_end[i])
        m_begin[i] = other.m_begin[i];
    m_end[i] = other.m_end[i];
    for (int j = i - 1; j >= 0; --j) {
        m_begin[j] = std::min(m_begin[j], other.m_begin[j]);
        m_end[j] = std::max(m_end[j], other.m_end[j]);
    }
}
