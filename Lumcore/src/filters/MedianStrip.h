#pragma once
// The running median's vector strip: the exact middle of odd windows of at most 32 x 32 samples
// over a strip of source columns, stepped down one row at a time. Values are 16-bit offsets from
// the plane's lowest value; a coarse bin is value >> shift (at most 256 bins). Per bin b and column
// the strip keeps how many of the column's window samples lie in bins below b (bytes, bin-major),
// so the count below b in a window is one byte sum across its columns; inside the middle's bin
// only the columns holding samples of that bin are looked at, from a ring of each column's samples.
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

    // A strip of cols source columns (at least kw) for windows of kw x kh, bins of 1 << shift values.
    void Start(int kw, int kh, int cols, int shift);
    // The buffer for the next source row's cols values.
    uint16_t* Row() { return m_row.data(); }
    // Takes the row in as one of the first kh rows.
    void Add();
    // Takes the row in in place of the oldest.
    void Slide();
    // The middles of the cols - kw + 1 windows of the current rows, left to right.
    void Middles(uint16_t* out);

  private:
    void Update(bool slide);

    int m_kw = 0, m_kh = 0, m_cols = 0, m_shift = 0, m_stride = 0;
    int m_filled = 0, m_oldest = 0;
    // The middles' bins at the starts of the row's stretches (see Middles).
    int m_bins[kStretches] = {128, 128, 128, 128};
    // 257 rows of m_stride bytes: row b, column j: column j's window samples in bins below b.
    std::vector<uint8_t> m_below;
    // Each column's window samples, 32 slots a column (the first kh used).
    std::vector<uint16_t> m_ring;
    std::vector<uint8_t> m_newBins, m_oldBins;
    std::vector<uint16_t> m_row, m_found;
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
