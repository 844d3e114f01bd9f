#pragma once
// The running median's vector strip: the exact middle of odd windows of at most 32 x 32 samples
// over a strip of source columns, stepped down one row at a time. Values are 16-bit offsets from
// the plane's lowest value. Each column's window samples sit in one register. Along a row the strip
// keeps, for each of a few stretches, an interval of values holding the middle: how many window
// samples lie below it and, sorted in one register, the (at most 32) samples inside it. A step to
// the right takes out the leaving column's samples and puts in the entering one's. Where the
// values' range allows narrow intervals, the register holds keys that carry each sample's column
// too, so that a step takes the leaving column out by its tag. When the middle leaves the
// interval, the row above's interval at that pixel, moved down a row, mostly holds it; otherwise
// a new one is sought by counting the window's samples against trial intervals. An interval of
// one value may hold any number of samples (they need not be kept).
// AVX-512 (BW, VL, VBMI2): used only where MedianStripAvailable() says so.

#include "LumcoreExport.h"

#include <cstdint>
#include <vector>

namespace lw::filters
{

// Whether the processor has the strip's instructions and the process allows the strip.
bool MedianStripAvailable();

class CMedianStrip
{
  public:
    static constexpr int kStretches = 4;
    static bool Fits(int kw, int kh) { return kw >= 1 && kw <= 32 && kh >= 1 && kh <= 32; }

    // A strip of cols source columns (at least kw) for windows of kw x kh, values at most range.
    void Start(int kw, int kh, int cols, int range);
    // The buffer for the next source row's cols values.
    uint16_t* Row() { return m_row.data(); }
    // Takes the row in as one of the first kh rows.
    void Add();
    // Takes the row in in place of the oldest.
    void Slide();
    // The middles of the cols - kw + 1 windows of the current rows, left to right.
    void Middles(uint16_t* out);

    // A stretch's interval: the window's samples below low, within [low, high], and the width of
    // values that held about a target number of samples when an interval was last sought.
    struct Interval {
        int low = 0, high = 0xFFFF, below = 0, count = 0, span = 0x10000;
    };

  private:
    template <bool Tagged> void Walk(uint16_t* out);

    int m_kw = 0, m_kh = 0, m_cols = 0;
    // Whether the stretches hold their samples with their columns.
    bool m_tagged = false;
    int m_filled = 0, m_oldest = 0;
    // Each stretch's interval at its first pixel on the last row: the next row tries it first.
    Interval m_starts[kStretches];
    // Each column's window samples, 32 slots a column (the first kh used).
    std::vector<uint16_t> m_ring;
    // The row being taken in, and the row it replaced in the window.
    std::vector<uint16_t> m_row, m_left;
    // Each window's interval and held samples on the last row, for the next row to start from.
    std::vector<Interval> m_above;
    std::vector<uint16_t> m_aboveHeld;
    bool m_haveAbove = false;
};

} // namespace lw::filters

namespace lw
{
// The median's vector strip where the processor has it (on by default); false switches it off for
// the process (the column-histogram tiles then run), for tests and benchmarks. Returns the setting
// it replaced.
LUMCORE_API bool SetMedianVectorPath(bool allowed);
LUMCORE_API bool MedianVectorPathSupported();
} // namespace lw
