// One measuring pass of the spots worker: 200 rectangle spots of 32 x 32 pixels on a 1024 x 1024
// two-channel 16-bit series of 100 frames, graphed along the frames (every spot measured on every
// frame), against a plain sum of the same pixels in C++ straight from the store's memory, timed in
// the same run.
//
// MaskedSpotPass: the same series with 200 ellipse and 50 polygon spots of about 32 x 32 pixels,
// against a plain masked sum of the same pixels with the masks made beforehand.
//
// The pass is checked once before timing: the manager's table (the frame the view shows) against
// the plain sums. Counters: "baseline_ms" the median plain sum, "median_ms" the median pass,
// "x_baseline" their ratio. Aim: at most 1.5.
#include "AnnEllipse.h"
#include "AnnPolygon.h"
#include "AnnRect.h"
#include "DocBlock.h"
#include "LumwiseView.h"
#include "Rois.h"
#include "SpotMask.h"

#include "com/objbase.h"

#include "BenchTiming.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace
{

// kSide and kFrames shape the series of both passes, while kSpots and kSpotSide serve SpotPass
// only; the masked pass has its own count of 250. At two channels of 2 bytes, 1024 x 1024 x 100
// gives 419,430,400 bytes, so a larger side or frame count soon costs much memory.
constexpr int kSide = 1024, kFrames = 100, kSpots = 200, kSpotSide = 32;
using Clock = std::chrono::steady_clock;

// A view without a window: the spots only need its document.
class CBenchView : public CLumwiseView
{
  public:
    // Stands in for the window's client area with a fixed rectangle as large as one plane.
    void GetClientRect(RECT* rect) override { ::SetRect(rect, 0, 0, kSide, kSide); }
};

// Takes its vector by value, so that sorting leaves the caller's samples in order. For an even
// count it returns the upper of the two middle values: {1, 2, 3, 4} gives v[2] = 3. With no
// samples, as after a skipped run, it returns 0.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The top left pixel of a rectangle spot; its width and height are kSpotSide.
struct Spot {
    int x, y;
};

// The plain sum: per spot, frame and channel, every pixel added from the store's memory.
double PlainSums(const BYTE* data, const int64_t* step, const std::vector<Spot>& spots,
                 std::vector<double>& out)
{
    // The total takes in every frame, whereas out keeps the means of frame 0 only. Callers pass
    // the total to DoNotOptimize, so the compiler can't drop the work on the later frames.
    double total = 0;
    out.assign(spots.size() * 2, 0.0);
    for (size_t s = 0; s < spots.size(); ++s) {
        for (int z = 0; z < kFrames; ++z) {
            double sum0 = 0, sum1 = 0;
            for (int y = spots[s].y; y < spots[s].y + kSpotSide; ++y) {
                // The steps are in bytes, hence the sum on a BYTE pointer before the cast. The
                // inner loop then relies on the two channels lying side by side: sample 2 * x is
                // channel 0 and 2 * x + 1 channel 1. Nothing checks bounds here, so spots must lie
                // inside the plane.
                const auto* row = reinterpret_cast<const uint16_t*>(data + step[4] * z + step[3] * y +
                                                                    step[2] * spots[s].x);
                for (int x = 0; x < kSpotSide; ++x) {
                    sum0 += row[2 * x];
                    sum1 += row[2 * x + 1];
                }
            }
            // Frame 0 is the frame SpotPass makes the view show, and so the one whose means can be
            // held against the manager's table.
            if (z == 0) {
                out[2 * s] = sum0 / (kSpotSide * kSpotSide);
                out[2 * s + 1] = sum1 / (kSpotSide * kSpotSide);
            }
            total += sum0 + sum1;
        }
    }
    return total;
}

void SpotPass(benchmark::State& state)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        auto* doc = new CLumwiseDoc;
        // The function deletes the document itself, after the view; the document must not delete
        // itself when its last view goes.
        doc->m_bAutoDelete = FALSE;
        // Entries 1 to 4 are channels, width, height and frames. The same axis numbers return in
        // the block's steps, the spots' m_range and SetDimOption.
        int sizes[6] = {16, 2, kSide, kSide, kFrames, 1};
        doc->Resize(ptWord, 5, sizes, nullptr, 0, nullptr, 0);
        int64_t first[7] = {}, count[7] = {0, 2, kSide, kSide, kFrames, 1, 1};
        lw::CDocBlock block(doc->m_pDataHolder, first, count, true);
        // The fixed seed gives every run the same pixels. The fill treats the block as one
        // unbroken run of 209,715,200 samples and takes the upper 16 bits of each random number.
        std::mt19937 random(11);
        auto* p = reinterpret_cast<uint16_t*>(block.Data());
        for (size_t i = 0; i < size_t(2) * kSide * kSide * kFrames; ++i)
            p[i] = static_cast<uint16_t>(random() >> 16);
        // Entry 0 is only a filler, so that step[n] belongs to axis n.
        const int64_t step[5] = {0, block.Step(1), block.Step(2), block.Step(3), block.Step(4)};

        auto* view = new CBenchView;
        doc->AddView(view);
        view->m_current.Clear(0);
        std::vector<Spot> spots;
        for (int s = 0; s < kSpots; ++s) {
            // A grid of 20 spots a row. The last one, s = 199, starts at x = 19 * 50 + 5 = 955 and
            // y = 9 * 100 + 10 = 910 and ends before 987 and 942, inside the plane. The spacing of
            // 50 and 100 keeps spots of 32 pixels from overlapping.
            const Spot at{(s % 20) * 50 + 5, (s / 20) * 100 + 10};
            spots.push_back(at);
            auto* spot = new CAnnRect(view, CPoint(0, 0), 9);
            // Only axes 2 and 3 get bounds; the others stay at -1. The ends are one past the last
            // pixel, to match the 32 columns and rows that PlainSums adds.
            spot->m_range.Clear(-1);
            spot->m_range.m_begin[2] = at.x;
            spot->m_range.m_begin[3] = at.y;
            spot->m_range.m_end[2] = at.x + kSpotSide;
            spot->m_range.m_end[3] = at.y + kSpotSide;
            // The order of adding matters: the check below pairs m_Results[s] with spots[s].
            spot->AddToList(-1);
        }
        CRois* rois = FindRois(doc);
        if (!rois) {
            state.SkipWithError("no spots manager");
        } else {
            // The pass runs here, timed alone: the manager's own thread stays out.
            rois->StopThread();
            rois->m_bStop = FALSE;
            rois->m_bAbort = FALSE;
            // Axis 4 is the frames. With this option the pass is expected to measure each spot on
            // all 100 frames, which the count of passes below confirms.
            rois->SetDimOption(4, vkCreateGraph);
            rois->SnapshotPositions();
            // Held until ReleaseBuffer after the last round, so taking the lock is not part of any
            // measured time.
            doc->LockBuffer(INFINITE);
            rois->ThreadCalculateAverage();
            std::vector<double> expected;
            PlainSums(block.Data(), step, spots, expected);
            for (int s = 0; s < kSpots; ++s)
                for (int c = 0; c < 2; ++c)
                    if (std::fabs((*rois->m_Results[s])[c] - expected[2 * s + c]) > 1e-6) {
                        state.SkipWithError("the pass's means differ from the plain sums");
                        // The break leaves only the channel loop; setting s ends the spot loop
                        // too. The function still runs on to its cleanup, and the benchmark loop
                        // makes no rounds after SkipWithError.
                        s = kSpots;
                        break;
                    }
            // One pass should count 200 * 100 = 20,000 measurements. This must be read before the
            // timed rounds run further passes.
            if (rois->m_nPassesDone.load() != kSpots * kFrames)
                state.SkipWithError("the pass did not measure every spot on every frame");
            std::vector<double> baseline;
            const Clock::time_point end = Clock::now() + std::chrono::milliseconds(1000);
            // Runs for at least a second and at least five rounds, so that a slow machine still
            // gives a usable median.
            while (Clock::now() < end || baseline.size() < 5) {
                const Clock::time_point t0 = Clock::now();
                benchmark::DoNotOptimize(PlainSums(block.Data(), step, spots, expected));
                baseline.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
            }
            std::vector<double> times;
            for (auto _ : state) {
                const Clock::time_point t0 = Clock::now();
                rois->m_bAbort = FALSE;
                rois->ThreadCalculateAverage();
                benchmark::ClobberMemory();
                const double t = std::chrono::duration<double>(Clock::now() - t0).count();
                state.SetIterationTime(t);
                times.push_back(t);
            }
            doc->ReleaseBuffer();
            const double base = Median(baseline), median = Median(times);
            state.counters["baseline_ms"] = base * 1e3;
            state.counters["median_ms"] = median * 1e3;
            // A ratio of medians in seconds: 0.056 over 0.040 gives 1.4. The guard avoids a
            // division by zero.
            state.counters["x_baseline"] = base > 0 ? median / base : 0;
            state.counters["load_average"] = benchtiming::LoadAverage();
        }
        // The spots go with the view's trackers; the document then takes its manager along.
        while (!view->m_trackers.IsEmpty())
            delete view->m_trackers.GetHead();
        delete view;
        delete doc;
    }
    CoUninitialize();
}

// With manual time, the three seconds are counted from the times given to SetIterationTime, so the
// fill, the check and the baseline don't use them up.
BENCHMARK(SpotPass)->UseManualTime()->MinTime(3.0)->Unit(benchmark::kMillisecond);

// A spot's pixels as a byte mask of its bounding box.
struct MaskedSpot {
    // The box's corner in the plane and its size. The mask holds w * h bytes row by row, each
    // exactly 0 or 1, because PlainMaskedSums adds them up to count the pixels.
    int x0 = 0, y0 = 0, w = 0, h = 0;
    std::vector<BYTE> inside;
};

double PlainMaskedSums(const BYTE* data, const int64_t* step, const std::vector<MaskedSpot>& spots,
                       std::vector<double>& out)
{
    double total = 0;
    out.assign(spots.size() * 2, 0.0);
    for (size_t s = 0; s < spots.size(); ++s) {
        const MaskedSpot& m = spots[s];
        int64_t n = 0;
        for (BYTE b : m.inside)
            n += b;
        for (int z = 0; z < kFrames; ++z) {
            double sum0 = 0, sum1 = 0;
            for (int y = 0; y < m.h; ++y) {
                const auto* row = reinterpret_cast<const uint16_t*>(data + step[4] * z +
                                                                    step[3] * (m.y0 + y) + step[2] * m.x0);
                const BYTE* in = m.inside.data() + static_cast<size_t>(y) * m.w;
                for (int x = 0; x < m.w; ++x) {
                    if (in[x]) {
                        sum0 += row[2 * x];
                        sum1 += row[2 * x + 1];
                    }
                }
            }
            // An empty mask leaves the means at the 0 set by assign, instead of dividing by zero.
            if (z == 0 && n) {
                out[2 * s] = sum0 / n;
                out[2 * s + 1] = sum1 / n;
            }
            total += sum0 + sum1;
        }
    }
    return total;
}

void MaskedSpotPass(benchmark::State& state)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        auto* doc = new CLumwiseDoc;
        doc->m_bAutoDelete = FALSE;
        int sizes[6] = {16, 2, kSide, kSide, kFrames, 1};
        doc->Resize(ptWord, 5, sizes, nullptr, 0, nullptr, 0);
        int64_t first[7] = {}, count[7] = {0, 2, kSide, kSide, kFrames, 1, 1};
        lw::CDocBlock block(doc->m_pDataHolder, first, count, true);
        std::mt19937 random(13);
        auto* p = reinterpret_cast<uint16_t*>(block.Data());
        for (size_t i = 0; i < size_t(2) * kSide * kSide * kFrames; ++i)
            p[i] = static_cast<uint16_t>(random() >> 16);
        const int64_t step[5] = {0, block.Step(1), block.Step(2), block.Step(3), block.Step(4)};

        auto* view = new CBenchView;
        doc->AddView(view);
        view->m_current.Clear(0);
        std::vector<MaskedSpot> masks;
        for (int s = 0; s < 250; ++s) {
            // Thirteen rows are needed for 250 spots, hence the row spacing of 80: the last row
            // starts at 12 * 80 + 10 = 970, where a spacing of 100 would leave the plane.
            const int x = (s % 20) * 50 + 5, y = (s / 20) * 80 + 10;
            const int cx = x + 16, cy = y + 16;
            lw::spots::CSpotMask mask(kSide, kSide);
            char line[256];
            if (s < 200) {
                // Each ellipse is turned 0.1 radian further than the one before. The line holds
                // its centre and the ends of two perpendicular half axes of 15 and 12 pixels: s =
                // 0 gives 21, 26, then 36, 26, then 21, 38.
                const double a = 0.1 * s;
                std::snprintf(line, sizeof line, "%d\t%d\t%d\t%d\t%d\t%d", cx, cy,
                              cx + static_cast<int>(std::lround(15 * std::cos(a))),
                              cy + static_cast<int>(std::lround(15 * std::sin(a))),
                              cx - static_cast<int>(std::lround(12 * std::sin(a))),
                              cy + static_cast<int>(std::lround(12 * std::cos(a))));
                auto* spot = new CAnnEllipse(view, CPoint(0, 0), 9);
                spot->ReadInfo(line);
                spot->AddToList(-1);
                // The ellipse fills the mask itself, so the plain sum covers the pixels its own
                // shape code chooses.
                spot->FillMask(mask);
            } else {
                // A hexagon of 32 pixels across, closed by its repeated first corner.
                std::snprintf(line, sizeof line, "7\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d",
                              x + 8, y, x + 24, y, x + 32, y + 16, x + 24, y + 32, x + 8, y + 32, x, y + 16,
                              x + 8, y);
                auto* spot = new CAnnPolygon(view, 0, 0, 9);
                spot->ReadInfo(line);
                spot->AddToList(-1);
                std::vector<lw::spots::MaskPoint> corners;
                // The corners are read back from the spot rather than taken from the text, so the
                // mask follows what the polygon holds.
                for (const POINT& c : spot->CopyCorners())
                    corners.push_back({double(c.x), double(c.y)});
                mask.FillPolygon(corners);
            }
            MaskedSpot m;
            // A margin around the shape: the box covers x - 2 to x + 35, while the hexagon reaches
            // from x to x + 32 and the ellipse stays within 15 pixels of its centre. Pixels
            // outside the box would be missing from the plain sum and fail the check.
            m.x0 = x - 2, m.y0 = y - 2, m.w = 38, m.h = 38;
            m.inside.resize(static_cast<size_t>(m.w) * m.h);
            for (int j = 0; j < m.h; ++j)
                for (int i = 0; i < m.w; ++i)
                    m.inside[static_cast<size_t>(j) * m.w + i] = mask.Test(m.x0 + i, m.y0 + j) ? 1 : 0;
            masks.push_back(std::move(m));
        }
        CRois* rois = FindRois(doc);
        if (!rois) {
            state.SkipWithError("no spots manager");
        } else {
            rois->StopThread();
            rois->m_bStop = FALSE;
            rois->m_bAbort = FALSE;
            rois->SetDimOption(4, vkCreateGraph);
            rois->SnapshotPositions();
            doc->LockBuffer(INFINITE);
            rois->ThreadCalculateAverage();
            std::vector<double> expected;
            PlainMaskedSums(block.Data(), step, masks, expected);
            // Masks and spots were added in the same order, so one index serves both.
            for (size_t s = 0; s < masks.size(); ++s)
                for (int c = 0; c < 2; ++c)
                    if (std::fabs((*rois->m_Results[static_cast<INT_PTR>(s)])[c] - expected[2 * s + c]) >
                        1e-6) {
                        state.SkipWithError("the pass's means differ from the plain masked sums");
                        // Ends the outer loop as well; the ++s that follows gives 251, still past
                        // the end.
                        s = masks.size();
                        break;
                    }
            std::vector<double> baseline;
            const Clock::time_point end = Clock::now() + std::chrono::milliseconds(1000);
            while (Clock::now() < end || baseline.size() < 5) {
                const Clock::time_point t0 = Clock::now();
                benchmark::DoNotOptimize(PlainMaskedSums(block.Data(), step, masks, expected));
                baseline.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
            }
            std::vector<double> times;
            for (auto _ : state) {
                const Clock::time_point t0 = Clock::now();
                // Cleared before every direct call, as it was before the checked pass.
                rois->m_bAbort = FALSE;
                rois->ThreadCalculateAverage();
                benchmark::ClobberMemory();
                const double t = std::chrono::duration<double>(Clock::now() - t0).count();
                state.SetIterationTime(t);
                times.push_back(t);
            }
            doc->ReleaseBuffer();
            const double base = Median(baseline), median = Median(times);
            state.counters["baseline_ms"] = base * 1e3;
            state.counters["median_ms"] = median * 1e3;
            state.counters["x_baseline"] = base > 0 ? median / base : 0;
            state.counters["load_average"] = benchtiming::LoadAverage();
        }
        // Relies on each spot taking itself off the list when deleted; otherwise the loop would
        // not end. The spots go before their view, and the view before the document.
        while (!view->m_trackers.IsEmpty())
            delete view->m_trackers.GetHead();
        delete view;
        delete doc;
    }
    CoUninitialize();
}

BENCHMARK(MaskedSpotPass)->UseManualTime()->MinTime(3.0)->Unit(benchmark::kMillisecond);

} // namespace
