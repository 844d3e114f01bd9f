/*
 * Tests the walkers that hand image samples to a kernel as lines, planes, contiguous runs or whole
 * blocks, first over plain memory and then over data stores. Most test samples hold a number made
 * from their own position, so a kernel can tell from the value whether the walker reported the
 * right place. The StoreWalk fixture fills one store per kind from the same samples and runs the
 * same tests over each, shifting the expected positions where the store is a window. The remaining
 * tests cover a store that stops giving blocks and the loading of a sparse file's pages before a
 * write.
 */
#include "PixelWalk.h"
#include "StoreTestUtil.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include <cstring>
#include <map>
#include <string>
#include <vector>

using lw::SampleBlock;
using lw::SampleLine;
using lw::StoreRange;
using lw::test::Layout;

namespace
{

constexpr DWORD kReadWrite = LW_ACCESS_READ | LW_ACCESS_WRITE;

// The value a sample holds in the test data: its position, one decimal digit per axis, plus 1 (so a
// sample that was cleared is told from every other).
uint32_t Code(const int64_t* pos)
{
    // Axis 1 gives the lowest digit and axis 6 the highest; axis 0 is left out. Position 2 on axis
    // 1, 1 on axis 2 and 1 on axis 4 give 1012 + 1 = 1013. Codes are distinct only while each
    // position stays below 10.
    uint32_t v = 0;
    for (int a = 6; a >= 1; --a)
        v = v * 10 + uint32_t(pos[a]);
    return v + 1;
}

uint32_t Read32(const BYTE* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Every sample of each visited line holds the code of its position; counts the visits per code.
struct LineCheck {
    explicit LineCheck(int lineAxis) : axis(lineAxis) {}
    int axis;
    // A map rather than a set, so a sample visited twice shows as 2 and fails against Expected,
    // where each count is 1.
    std::map<uint32_t, int> seen;
    int64_t shift[LW_MAX_AXES] = {}; // where position 0 of the walked data lies in the codes
    void operator()(const SampleLine& line)
    {
        int64_t pos[LW_MAX_AXES];
        std::memcpy(pos, line.pos, sizeof pos);
        for (int64_t i = 0; i < line.count; ++i, pos[axis]++) {
            int64_t at[LW_MAX_AXES];
            for (int a = 0; a < LW_MAX_AXES; ++a)
                at[a] = pos[a] + shift[a];
            EXPECT_EQ(Read32(line.data + i * line.step), Code(at));
            ++seen[Code(at)];
        }
    }
};

// The codes of every position in first .. first + count (axes 1..6, shifted).
std::map<uint32_t, int> Expected(const int64_t* first, const int64_t* count, const int64_t* shift = nullptr)
{
    // Positions are those the walker reports; shift moves them to where the codes were laid down.
    // A count of 0 on any of axes 1 to 6 gives an empty map, so unused axes must be passed as 1.
    std::map<uint32_t, int> all;
    int64_t p[LW_MAX_AXES] = {};
    for (p[6] = first[6]; p[6] < first[6] + count[6]; ++p[6])
        for (p[5] = first[5]; p[5] < first[5] + count[5]; ++p[5])
            for (p[4] = first[4]; p[4] < first[4] + count[4]; ++p[4])
                for (p[3] = first[3]; p[3] < first[3] + count[3]; ++p[3])
                    for (p[2] = first[2]; p[2] < first[2] + count[2]; ++p[2])
                        for (p[1] = first[1]; p[1] < first[1] + count[1]; ++p[1]) {
                            int64_t at[LW_MAX_AXES];
                            for (int a = 0; a < LW_MAX_AXES; ++a)
                                at[a] = p[a] + (shift ? shift[a] : 0);
                            ++all[Code(at)];
                        }
    return all;
}

// 32-bit samples over the given sizes (axes 1..), each holding its code.
std::vector<uint32_t> CodedBuffer(std::initializer_list<int64_t> sizes)
{
    // Axes not given stay at 1, so all six loops run. Axis 1 is the innermost loop, which makes
    // neighbours on it adjacent in memory; at most six sizes fit.
    int64_t n[LW_MAX_AXES] = {1, 1, 1, 1, 1, 1, 1};
    int a = 1;
    for (int64_t size : sizes)
        n[a++] = size;
    std::vector<uint32_t> data;
    int64_t p[LW_MAX_AXES] = {};
    for (p[6] = 0; p[6] < n[6]; ++p[6])
        for (p[5] = 0; p[5] < n[5]; ++p[5])
            for (p[4] = 0; p[4] < n[4]; ++p[4])
                for (p[3] = 0; p[3] < n[3]; ++p[3])
                    for (p[2] = 0; p[2] < n[2]; ++p[2])
                        for (p[1] = 0; p[1] < n[1]; ++p[1])
                            data.push_back(Code(p));
    return data;
}

TEST(PixelWalk, LinesOfMemoryVisitEverySampleOnceWithItsPosition)
{
    // Axes 1..4 of 3, 1, 4, 2 samples: a size-1 axis among them.
    std::vector<uint32_t> data = CodedBuffer({3, 1, 4, 2});
    SampleBlock b;
    b.data = reinterpret_cast<BYTE*>(data.data());
    const int64_t counts[] = {1, 3, 1, 4, 2, 1, 1};
    // Steps build up from the sample size: 4, 12, 12, 48 for axes 1 to 4. Axis 2 has one sample,
    // so axis 3 gets the same step as axis 2.
    int64_t step = 4;
    b.step[0] = 4;
    for (int a = 1; a < LW_MAX_AXES; ++a) {
        b.count[a] = counts[a];
        b.step[a] = step;
        step *= counts[a];
    }
    const int64_t zero[LW_MAX_AXES] = {};
    for (int axis : {1, 2, 3, 4}) {
        SCOPED_TRACE(axis);
        LineCheck check(axis);
        int lines = 0;
        EXPECT_TRUE(lw::WalkLines(b, axis, [&](const SampleLine& line) {
            ++lines;
            EXPECT_EQ(line.count, counts[axis]);
            EXPECT_EQ(line.step, b.step[axis]);
            check(line);
        }));
        // The buffer has 3 * 1 * 4 * 2 = 24 samples, so walking axis 1 gives 8 lines and axis 2,
        // with its single sample, gives 24.
        EXPECT_EQ(lines, 24 / counts[axis]);
        EXPECT_EQ(check.seen, Expected(zero, counts));
    }

    // Planes of axes 1 by 3: one per position on axis 4.
    std::vector<int64_t> planes;
    EXPECT_TRUE(lw::WalkPlanes(b, 1, 3, [&](const lw::SamplePlane& plane) {
        EXPECT_EQ(plane.width, 3);
        EXPECT_EQ(plane.height, 4);
        EXPECT_EQ(plane.rowStep, 12);
        // The far corner is 2 along axis 1 and 3 along axis 3, which add 2 and 300 to the code of
        // the plane's first sample.
        EXPECT_EQ(Read32(plane.data + 2 * plane.sampleStep + 3 * plane.rowStep), Code(plane.pos) + 2 + 300);
        planes.push_back(plane.pos[4]);
    }));
    EXPECT_EQ(planes, (std::vector<int64_t>{0, 1}));
    EXPECT_FALSE(lw::WalkLines(b, 0, [](const SampleLine&) { ADD_FAILURE(); }));
    EXPECT_FALSE(lw::WalkPlanes(b, 2, 2, [](const lw::SamplePlane&) { ADD_FAILURE(); }));
}

TEST(PixelWalk, BottomUpRowsAndAWindowOfMemory)
{
    // Rows of 5 samples, 4 rows, walked from the last row up as a bottom-up bitmap is.
    std::vector<uint32_t> data = CodedBuffer({5, 4});
    // Starts at sample 15, the first of the last row, with a row step of -20 bytes, so the rows
    // begin with 31, 21, 11 and 1.
    SampleBlock up = SampleBlock::Rows(data.data() + 3 * 5, 4, 5, 4, 4, -20);
    std::vector<uint32_t> firsts;
    lw::WalkLines(up, 1, [&](const SampleLine& row) {
        firsts.push_back(Read32(row.data));
        EXPECT_EQ(Read32(row.data + 4 * row.step), Read32(row.data) + 4);
    });
    EXPECT_EQ(firsts, (std::vector<uint32_t>{31, 21, 11, 1}));

    // A window of 2 x 3 from (1, 1): positions count from the window's first.
    SampleBlock window = SampleBlock::Rows(data.data() + 1 + 5, 4, 2, 4, 3, 20);
    // This only sets the positions reported; the data pointer already stands at sample (1, 1) and
    // is not moved again.
    window.first[1] = window.first[2] = 1;
    LineCheck check(1);
    lw::WalkLines(window, 1, check);
    const int64_t first[] = {0, 1, 1, 0, 0, 0, 0}, count[] = {1, 2, 3, 1, 1, 1, 1};
    EXPECT_EQ(check.seen, Expected(first, count));

    // Runs: the window's rows one by one; the whole buffer in one run.
    std::vector<int64_t> runs;
    // A window row is 2 * 4 = 8 bytes but rows lie 20 apart, so no two join. Over the full width 5
    // * 4 = 20 equals the row step, and the four rows join into 80 bytes.
    lw::WalkRuns(window, [&](BYTE*, int64_t bytes) { runs.push_back(bytes); });
    EXPECT_EQ(runs, (std::vector<int64_t>{8, 8, 8}));
    runs.clear();
    lw::WalkRuns(SampleBlock::Rows(data.data(), 4, 5, 4, 4, 20),
                 [&](BYTE*, int64_t bytes) { runs.push_back(bytes); });
    EXPECT_EQ(runs, (std::vector<int64_t>{80}));
}

TEST(PixelWalk, EmptyBlocksVisitNothingAndAKernelMayStop)
{
    std::vector<uint32_t> data = CodedBuffer({5, 4});
    SampleBlock none = SampleBlock::Rows(data.data(), 4, 5, 4, 0, 20);
    EXPECT_TRUE(lw::WalkLines(none, 1, [](const SampleLine&) { ADD_FAILURE(); }));
    EXPECT_TRUE(lw::WalkRuns(none, [](BYTE*, int64_t) { ADD_FAILURE(); }));
    int lines = 0;
    // A kernel that returns bool can stop the walk, which then gives false: 1 < 2 goes on, 2 < 2
    // ends it at the second line. A kernel returning nothing runs to the end.
    EXPECT_FALSE(lw::WalkLines(SampleBlock::Rows(data.data(), 4, 5, 4, 4, 20), 1,
                               [&](const SampleLine&) { return ++lines < 2; }));
    EXPECT_EQ(lines, 2);
}

TEST(PixelWalk, PairsCopyBetweenLayouts)
{
    // Channel-first 2 x 3 x 2 into channel-last order, by lines and by runs.
    std::vector<uint32_t> from = CodedBuffer({2, 3, 2});
    SampleBlock src;
    src.data = reinterpret_cast<BYTE*>(from.data());
    src.step[0] = 4;
    const int64_t count[] = {1, 2, 3, 2, 1, 1, 1};
    std::memcpy(src.count, count, sizeof count);
    src.step[1] = 4, src.step[2] = 8, src.step[3] = 24;
    for (int form = 0; form < 2; ++form) {
        std::vector<uint32_t> to(12, 0);
        SampleBlock dst = src;
        dst.data = reinterpret_cast<BYTE*>(to.data());
        // In the target a channel is a block of 6 samples (24 bytes), with x adjacent and rows 12
        // bytes apart. No two samples follow each other in both buffers, so the run form can copy
        // only 4 bytes at a time; both forms must give the same result.
        dst.step[1] = 24, dst.step[2] = 4, dst.step[3] = 12;
        if (form == 0)
            lw::WalkLinePairs(src, dst, 2, [](const SampleLine& s, const SampleLine& d) {
                for (int64_t i = 0; i < s.count; ++i)
                    std::memcpy(d.data + i * d.step, s.data + i * s.step, 4);
            });
        else
            lw::WalkRunPairs(src, dst,
                             [](BYTE* s, BYTE* d, int64_t bytes) { std::memcpy(d, s, size_t(bytes)); });
        for (int c = 0; c < 2; ++c)
            for (int x = 0; x < 3; ++x)
                for (int y = 0; y < 2; ++y)
                    EXPECT_EQ(to[size_t(c * 6 + y * 3 + x)], uint32_t(c + 10 * x + 100 * y + 1)) << form;
    }
}

// The store kinds a walk goes over, each holding coded samples over axes 1..4 of 3 x 5 x 4 x 2.
enum class Kind { Memory, File, MultiFile, Window };

class StoreWalk : public ::testing::TestWithParam<Kind>
{
  protected:
    void SetUp() override
    {
        m_data = CodedBuffer({3, 5, 4, 2});
        CComPtr<ISimpleMemDataHolder> mem;
        SDataLayout l = Layout({32, 3, 5, 4, 2}, LW_ACCESS_READ, m_data.data());
        ASSERT_EQ(CreateSimpleMemDataHolder(&mem.p, &l, nullptr), S_OK);
        m_mem = mem.p;
        switch (GetParam()) {
        case Kind::Memory:
            m_store = m_mem;
            break;
        case Kind::File:
        case Kind::MultiFile: {
            m_path = m_dir.file("walk.ids");
            CComPtr<ISimpleFileDataHolder> file;
            SDataLayout f = Layout({32, 3, 5, 4, 2}, kReadWrite, const_cast<char*>(m_path.c_str()));
            ASSERT_EQ(GetParam() == Kind::File ? CreateSimpleFileDataHolder(&file.p, &f, nullptr)
                                               : CreateFakeMultiDataHolder(&file.p, &f, nullptr),
                      S_OK);
            SDataLayout* own = nullptr;
            file->GetLayout(&own);
            // GetLayout hands out a pointer to the store's layout, so a copy is changed and used
            // as the request for one block over everything.
            SDataLayout whole = *own;
            CComPtr<IDataBlock> block;
            whole.dwAccess = kReadWrite;
            ASSERT_EQ(file->GetBlock(&whole, &block.p, 0), S_OK);
            std::memcpy(lw::test::BlockData(block), m_data.data(), m_data.size() * 4);
            m_store = file.p;
            break;
        }
        case Kind::Window: {
            // A window narrower than its store on axis 1 (its blocks are copies), from (1, 1, 0, 1).
            CComPtr<ISimpleRefDataHolder> ref;
            // pData carries the source store rather than samples. The window covers 1..2 on axis
            // 1, 1..4 on axis 2 and 1 on axis 4, so it holds 2 * 4 * 4 = 32 samples.
            SDataLayout w = Layout({32, 2, 4, 4, 1}, kReadWrite, static_cast<IDataHolder*>(m_mem));
            w.axes[1].nFirst = 1, w.axes[2].nFirst = 1, w.axes[4].nFirst = 1;
            ASSERT_EQ(CreateSimpleRefDataHolder(&ref.p, &w, nullptr), S_OK);
            m_store = ref.p;
            // The window counts its positions from 0, so the checks add these to find a sample's
            // code; the window's first sample has code 1012.
            m_shift[1] = 1, m_shift[2] = 1, m_shift[4] = 1;
            break;
        }
        }
        SDataLayout* own = nullptr;
        ASSERT_EQ(m_store->GetLayout(&own), S_OK);
        // Axis 0 is skipped: its count is the 32 bits of a sample, not a range of positions.
        for (int a = 1; a < LW_MAX_AXES; ++a)
            m_size[a] = own->axes[a].nCount;
    }

    // Members are destroyed in reverse order, so the fixture lets go of the stores before the
    // samples and the directory, and of a window before its source. Keep this order.
    lw::test::TempDir m_dir;
    std::string m_path;
    std::vector<uint32_t> m_data;
    CComPtr<IDataHolder> m_mem, m_store;
    int64_t m_shift[LW_MAX_AXES] = {};
    int64_t m_size[LW_MAX_AXES] = {1, 1, 1, 1, 1, 1, 1};
};

TEST_P(StoreWalk, LinesOfTheWholeStoreAndOfRanges)
{
    const int64_t zero[LW_MAX_AXES] = {};
    // The result must not depend on how the store is cut: 40 bytes is less than one 60-byte row of
    // the full store, and 1 byte is less than a single sample.
    for (int64_t blockBytes : {lw::kWalkBlockBytes, int64_t(40), int64_t(1)}) {
        for (int axis : {1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << "axis " << axis << " block " << blockBytes);
            LineCheck whole(axis);
            std::memcpy(whole.shift, m_shift, sizeof m_shift);
            EXPECT_EQ(lw::WalkStoreLines(m_store, StoreRange{}, LW_ACCESS_READ, axis, whole, blockBytes),
                      S_OK);
            EXPECT_EQ(whole.seen, Expected(zero, m_size, m_shift));

            // From (1, 1, 2, 0) one channel by the rest of x by one row by both planes.
            StoreRange range;
            // Axes 2 and 4 get no count and so run to the end of the store, which the count array
            // below has to spell out for Expected. The range is in the store's own positions,
            // without the shift.
            range.first[1] = 1, range.first[2] = 1, range.first[3] = 2;
            range.count[1] = 1, range.count[3] = 1;
            int64_t count[LW_MAX_AXES] = {1, 1, m_size[2] - 1, 1, m_size[4], 1, 1};
            LineCheck part(axis);
            std::memcpy(part.shift, m_shift, sizeof m_shift);
            EXPECT_EQ(lw::WalkStoreLines(m_store, range, LW_ACCESS_READ, axis, part, blockBytes), S_OK);
            EXPECT_EQ(part.seen, Expected(range.first, count, m_shift));
        }
    }
}

TEST_P(StoreWalk, PlanesAndRuns)
{
    // One plane is due for each position on the other axes: 3 * 2 = 6 in the full store, 2 * 1 = 2
    // in the window. Planes must come whole, although one spans 240 bytes in the full store and
    // the block limit is 64.
    int planes = 0;
    EXPECT_EQ(lw::WalkStorePlanes(
                  m_store, StoreRange{}, LW_ACCESS_READ, 2, 3,
                  [&](const lw::SamplePlane& p) {
                      ++planes;
                      EXPECT_EQ(p.width, m_size[2]);
                      EXPECT_EQ(p.height, m_size[3]);
                  },
                  64),
              S_OK);
    EXPECT_EQ(planes, m_size[1] * m_size[4]);

    // Runs give the store's bytes in order: as many as the store holds, each contiguous.
    std::vector<uint32_t> bytes;
    EXPECT_EQ(lw::WalkStoreRuns(m_store, StoreRange{}, LW_ACCESS_READ,
                                [&](BYTE* p, int64_t n) {
                                    for (int64_t i = 0; i < n; i += 4)
                                        bytes.push_back(Read32(p + i));
                                }),
              S_OK);
    ASSERT_EQ(int64_t(bytes.size()), m_size[1] * m_size[2] * m_size[3] * m_size[4]);
    int64_t p[LW_MAX_AXES] = {};
    // The second sample is the neighbour on axis 1: code 2 in the full store, and 1013 in the
    // window, where it is (2, 1, 0, 1) of the source.
    p[1] = m_shift[1] + 1, p[2] = m_shift[2], p[4] = m_shift[4];
    EXPECT_EQ(bytes[1], Code(p));
}

TEST_P(StoreWalk, WritesReachTheStore)
{
    StoreRange range;
    range.first[2] = 2;
    range.count[2] = 2;
    EXPECT_EQ(lw::WalkStoreLines(
                  m_store, range, kReadWrite, 1,
                  [](const SampleLine& line) {
                      for (int64_t i = 0; i < line.count; ++i)
                          std::memset(line.data + i * line.step, 0, 4);
                  },
                  32),
              S_OK);
    // Read back through the store the data lives in: zero exactly in the range.
    CComPtr<IDataHolder> back = GetParam() == Kind::Window ? m_mem : m_store;
    auto inside = [&](int a, int64_t at, int64_t low, int64_t count) {
        return at >= low + m_shift[a] && at < low + m_shift[a] + count;
    };
    int zeros = 0;
    lw::WalkStoreLines(back, StoreRange{}, LW_ACCESS_READ, 1, [&](const SampleLine& line) {
        for (int64_t i = 0; i < line.count; ++i) {
            const bool written = inside(1, i, 0, m_size[1]) && inside(2, line.pos[2], 2, 2) &&
                                 inside(3, line.pos[3], 0, m_size[3]) && inside(4, line.pos[4], 0, m_size[4]);
            // Codes start at 1, so a zero can only come from the walk above.
            const uint32_t v = Read32(line.data + i * line.step);
            EXPECT_EQ(v == 0, written) << i << " " << line.pos[2] << " " << line.pos[3] << " " << line.pos[4];
            zeros += v == 0;
        }
    });
    EXPECT_EQ(zeros, m_size[1] * 2 * m_size[3] * m_size[4]);

    // Without write access a copy is not written back; a store without write access refuses.
    if (GetParam() == Kind::Window) {
        // The kernel clears only the copy. The range written before began at 2 on axis 2, so the
        // window's first sample must still hold its code, 1012.
        lw::WalkStoreRuns(m_store, StoreRange{}, LW_ACCESS_READ,
                          [](BYTE* p, int64_t n) { std::memset(p, 0, size_t(n)); });
        // The window's first sample, (1, 1, 0, 1) in its store.
        EXPECT_EQ(m_data[1 + 3 * 1 + 15 * 0 + 60 * 1], 1u + 1 + 10 + 1000);
    }
    if (GetParam() == Kind::File) {
        m_store.Release();
        CComPtr<ISimpleFileDataHolder> readOnly;
        SDataLayout f = Layout({32, 3, 5, 4, 2}, LW_ACCESS_READ, const_cast<char*>(m_path.c_str()));
        ASSERT_EQ(CreateSimpleFileDataHolder(&readOnly.p, &f, nullptr), S_OK);
        EXPECT_EQ(
            lw::WalkStoreRuns(readOnly, StoreRange{}, kReadWrite, [](BYTE*, int64_t) { ADD_FAILURE(); }),
            E_ACCESSDENIED);
    }
}

TEST_P(StoreWalk, EmptyAndBadRanges)
{
    StoreRange empty;
    empty.count[3] = 0;
    EXPECT_EQ(lw::WalkStoreLines(m_store, empty, LW_ACCESS_READ, 1, [](const SampleLine&) { ADD_FAILURE(); }),
              S_FALSE);
    StoreRange outside;
    // Position 1 plus the full size ends one past the last position, which is refused rather than
    // cut short.
    outside.first[2] = 1;
    outside.count[2] = m_size[2];
    EXPECT_EQ(lw::WalkStoreRuns(m_store, outside, LW_ACCESS_READ, [](BYTE*, int64_t) { ADD_FAILURE(); }),
              E_INVALIDARG);
    StoreRange negative;
    negative.first[4] = -1;
    EXPECT_EQ(lw::WalkStoreRuns(m_store, negative, LW_ACCESS_READ, [](BYTE*, int64_t) { ADD_FAILURE(); }),
              E_INVALIDARG);
    EXPECT_EQ(lw::WalkStoreLines(m_store, StoreRange{}, LW_ACCESS_READ, 7, [](const SampleLine&) {}),
              E_INVALIDARG);
    int lines = 0;
    // The third call returns false (3 < 3). The 1-byte limit asks for the smallest blocks, so the
    // stop has to end the walk over blocks too, and it comes back as E_ABORT.
    EXPECT_EQ(
        lw::WalkStoreLines(
            m_store, StoreRange{}, LW_ACCESS_READ, 1, [&](const SampleLine&) { return ++lines < 3; }, 1),
        E_ABORT);
    EXPECT_EQ(lines, 3);
}

std::string KindName(const testing::TestParamInfo<Kind>& info)
{
    // In the order of Kind, as the value is the index; a new kind needs its name at the same
    // place.
    const char* const names[] = {"Memory", "File", "MultiFile", "Window"};
    return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EachKind, StoreWalk,
                         ::testing::Values(Kind::Memory, Kind::File, Kind::MultiFile, Kind::Window),
                         KindName);

// A store that gives blocks up to a number of requests, then refuses (or answers with no block).
class RefusingStore final : public IDataHolder
{
  public:
    // The inner store is held as a bare pointer without a reference, so it must outlive this
    // object.
    RefusingStore(IDataHolder* inner, int grant, HRESULT refusal)
        : m_inner(inner), m_grant(grant), m_refusal(refusal)
    {
    }
    STDMETHODIMP QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed counts: the object lives on the test's stack, so a Release must not delete it.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Init(SDataLayout*, IProgress*) override { return E_NOTIMPL; }
    STDMETHODIMP GetLayout(SDataLayout** layout) override { return m_inner->GetLayout(layout); }
    STDMETHODIMP GetBlock(SDataLayout* request, IDataBlock** block, DWORD flags) override
    {
        // Tested before the decrement: a grant of 2 lets requests one and two through and refuses
        // the third.
        if (m_grant-- > 0)
            return m_inner->GetBlock(request, block, flags);
        *block = nullptr;
        return m_refusal;
    }
    STDMETHODIMP Flush(DWORD) override { return S_OK; }
    STDMETHODIMP Clear(IProgress*, int) override { return E_NOTIMPL; }
    STDMETHODIMP GetDataSize(int64_t* bytes) override { return m_inner->GetDataSize(bytes); }
    STDMETHODIMP GetFileName(const char** path) override { return m_inner->GetFileName(path); }
    STDMETHODIMP IsTemporaryFile(BOOL* temporary) override { return m_inner->IsTemporaryFile(temporary); }

  private:
    IDataHolder* m_inner;
    int m_grant;
    HRESULT m_refusal;
};

TEST(PixelWalk, AStoreThatGivesNoBlockIsReported)
{
    std::vector<uint32_t> data = CodedBuffer({3, 5, 4});
    CComPtr<ISimpleMemDataHolder> mem;
    SDataLayout l = Layout({32, 3, 5, 4}, LW_ACCESS_READ, data.data());
    ASSERT_EQ(CreateSimpleMemDataHolder(&mem.p, &l, nullptr), S_OK);
    // Blocks of one row (60 bytes): the third is refused, after two rows were visited.
    for (HRESULT refusal : {E_OUTOFMEMORY, S_OK, S_FALSE}) {
        RefusingStore store(mem, 2, refusal);
        int lines = 0;
        const HRESULT hr = lw::WalkStoreLines(
            &store, StoreRange{}, LW_ACCESS_READ, 1, [&](const SampleLine&) { ++lines; }, 60);
        // A failure code is passed on as it is; a success code without a block becomes
        // E_UNEXPECTED. Each 60-byte block has 5 lines, so two granted blocks make 10.
        EXPECT_EQ(hr, refusal == E_OUTOFMEMORY ? E_OUTOFMEMORY : E_UNEXPECTED);
        EXPECT_EQ(lines, 10);
    }
    EXPECT_EQ(lw::WalkStoreRuns(nullptr, StoreRange{}, LW_ACCESS_READ, [](BYTE*, int64_t) {}), E_POINTER);
}

} // namespace

// A block about to be written whole gets its pages in one call: a file store's sparse pages are
// in memory after it, and every sample, written before or not, is as it was.
TEST(PrepareBlockForWriting, BringsAFileStoresPagesInAndKeepsItsSamples)
{
    lw::test::TempDir dir;
    const std::string path = dir.file("prepared.ids");
    const long page = sysconf(_SC_PAGESIZE);
    constexpr int64_t kWidth = 1024, kHeight = 256;
    {
        // A sparse file with one written page.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        const std::string mark(size_t(page), '\x5a');
        // With 4096-byte pages this marks bytes 12288 to 16383; the file is then extended to
        // 262144 bytes, 64 pages, of which the others are never written.
        ASSERT_EQ(::pwrite(fd, mark.data(), mark.size(), 3 * page), ssize_t(mark.size()));
        ASSERT_EQ(::ftruncate(fd, kWidth * kHeight), 0);
        ::close(fd);
    }
    CComPtr<ISimpleFileDataHolder> store;
    SDataLayout l = lw::test::Layout({8, 1, kWidth, kHeight}, LW_ACCESS_READ | LW_ACCESS_WRITE,
                                     const_cast<char*>(path.c_str()));
    ASSERT_EQ(CreateSimpleFileDataHolder(&store.p, &l, nullptr), S_OK);
    auto resident = [&](const BYTE* data) {
        // mincore needs a page-aligned address and fills one byte per page, whose lowest bit tells
        // whether the page is in memory.
        const uintptr_t from = reinterpret_cast<uintptr_t>(data) & ~uintptr_t(page - 1);
        std::vector<unsigned char> in(size_t((kWidth * kHeight + page - 1) / page));
        EXPECT_EQ(::mincore(reinterpret_cast<void*>(from), size_t(kWidth * kHeight), in.data()), 0);
        return size_t(std::count_if(in.begin(), in.end(), [](unsigned char c) { return (c & 1) != 0; }));
    };
    int blocks = 0;
    ASSERT_EQ(lw::WalkStoreBlocks(store, lw::StoreRange{}, LW_ACCESS_READ | LW_ACCESS_WRITE, 3,
                                  [&](const lw::SampleBlock& b) {
                                      ++blocks;
                                      const size_t pages = size_t(kWidth * kHeight / page);
                                      // Without this the next check would prove nothing, as the
                                      // pages could all have been in memory already.
                                      EXPECT_LT(resident(b.data), pages);
                                      lw::PrepareBlockForWriting(b);
                                      EXPECT_EQ(resident(b.data), pages);
                                      // The samples are read only after the pages are counted,
                                      // since reading a page brings it in.
                                      for (int64_t i = 0; i < kWidth * kHeight; ++i)
                                          ASSERT_EQ(int(b.data[i]), i / page == 3 ? 0x5a : 0) << i;
                                  }),
              S_OK);
    EXPECT_EQ(blocks, 1);
}
