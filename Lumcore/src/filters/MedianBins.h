#pragma once
// The running median of values that span at most 256 (8-bit samples, or any plane whose range is
// that narrow) over a strip of source columns, stepped down one row at a time, in time that does
// not grow with the window. Each source column keeps a histogram of its window's samples: 16 coarse
// bins of 16 values and the 256 single values. Along a row the window's coarse histogram takes the
// entering column in and the leaving one out (16 counts each); the middle's coarse bin is found in
// it, and only that bin's 16 single counts are brought up to date, from the columns that entered
// and left since they were last used (or summed afresh when that is older than half the window).
// AVX2 where the processor has it and the vector cap allows it, the same arithmetic otherwise.

#include <cstdint>
#include <vector>

namespace lw::filters
{

class CMedianBins
{
  public:
    // Windows whose sample counts fit the 16-bit histograms.
    static bool Fits(int kw, int kh) { return kw >= 1 && kh >= 1 && static_cast<int64_t>(kw) * kh <= 65535; }

    // A strip of cols source columns (at least kw) for windows of kw x kh.
    void Start(int kw, int kh, int cols);
    // The buffer for the next source row's cols values.
    uint8_t* Row() { return m_row.data(); }
    // The buffer for the values of the row that leaves the window when Row() comes in.
    uint8_t* Gone() { return m_gone.data(); }
    // Takes Row() in as one of the first kh rows.
    void Add();
    // Takes Row() in and Gone() out.
    void Slide();
    // The middles of the cols - kw + 1 windows of the current rows, left to right.
    void Middles(uint8_t* out);

    static constexpr int kCoarse = 16;

  private:
    void MiddlesPlain(uint8_t* out);
    void MiddlesAvx2(uint8_t* out);

    int m_kw = 0, m_kh = 0, m_cols = 0;
    // Each column's 16 coarse counts; the single counts, by coarse bin, then column.
    std::vector<uint16_t> m_coarse, m_fine;
    std::vector<uint8_t> m_row, m_gone;
};

} // namespace lw::filters
