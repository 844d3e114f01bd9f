#pragma once
// A position on the six document axes and a half-open range of positions. Plain values without
// locking: whoever holds one guards it.

#include "LumcoreExport.h"

// Six 32-bit positions, axis 0 first.
class LUMCORE_API CIndex
{
  public:
    CIndex() { Clear(0); }
    explicit CIndex(int value) { Clear(value); }

    void Clear(int value);
    // Keeps each element at or below limit[i] (inclusive) or limit[i] - 1, and otherwise at or
    // above 0. The upper bound comes first, so a limit of 0 without inclusive gives -1.
    void Clip(const int* limit, int inclusive);

    int& operator[](int axis) { return m_aIndex[axis]; }
    int operator[](int axis) const { return m_aIndex[axis]; }
    operator int*() { return m_aIndex; }
    operator const int*() const { return m_aIndex; }

    CIndex& operator=(const CIndex& other) = default;
    // Copies six values; null leaves the position as it is.
    CIndex& operator=(const int* values);

    bool operator==(const CIndex& other) const { return IsSameIndex(m_aIndex, other.m_aIndex) != 0; }

    // 1 when all six elements are equal, else 0.
    static int IsSameIndex(const int* a, const int* b);

  private:
    int m_aIndex[6];
};

// Begin and end positions. Every axis is half-open, begin to end - 1; an axis whose begin is not
// below its end is unrestricted in containment tests.
class LUMCORE_API CIndexRange
{
  public:
    CIndexRange() : m_begin(0), m_end(0) {}
    CIndexRange& operator=(const CIndexRange& other) = default;

    void Clear(int value)
    {
        m_begin.Clear(value);
        m_end.Clear(value);
    }
    // The whole buffer: begin 0, end the sizes. Null sizes leave the range as it is.
    void SetAll(const int* sizes);
    // Tests the axes from 5 down to firstAxis (at least 0): 1 when the index lies in every
    // restricted one.
    int IndexInRange(const CIndex& index, int firstAxis = 0) const;
    // Grows this range by a later one: from the highest axis on which other ends beyond this
    // range, downwards. A range that ends nowhere beyond this one changes nothing. The sizes are
    // not used.
    void AddRange(const CIndexRange& other, const int* sizes = nullptr);

    CIndex m_begin;
    CIndex m_end;
};
