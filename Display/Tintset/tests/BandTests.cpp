// The render in bands of rows on the thread pool: the same bytes whatever the number of threads.
#include "TintsetTest.h"

#include "win32/threadpool.h"

#include <cstdint>
#include <limits>

using namespace tintset_test;

namespace
{

// Picture renders fixed pseudo-random data on a given number of threads, and SameOnAnyThreads
// compares its one-thread result with those of several threads for each scheme and bitmap shape.
class BandTest : public TintsetTest
{
  protected:
    CComPtr<IColorScheme> MultiScheme(bool indicators)
    {
        CComPtr<IMultiColorScheme> s = Create<IMultiColorScheme>(CLSID_MultiColorScheme);
        CComPtr<IMultiChannelColorMapCollection> maps;
        // The maps are added to the scheme's own collection, one for each of the three channels.
        s->get_Maps(&maps);
        for (COLORREF c : {0x0000FFu, 0x00FF00u, 0xFF8000u}) {
            CComPtr<IMultiChannelColorMap> map = Create<IMultiChannelColorMap>(CLSID_MultiChannelColorMap);
            map->put_Color(c);
            maps->AddItem(map);
        }
        s->put_ChannelCount(3);
        s->put_ViewCount(1);
        s->put_OverloadIndicator(indicators ? VARIANT_TRUE : VARIANT_FALSE);
        s->put_DarkLevelIndicator(indicators ? VARIANT_TRUE : VARIANT_FALSE);
        return CComPtr<IColorScheme>(s.p);
    }
    CComPtr<IColorScheme> LutScheme()
    {
        CComPtr<IColorScheme> s = Create<IColorScheme>(CLSID_SingleColorScheme);
        s->put_ChannelCount(3);
        s->put_ViewCount(1);
        return s;
    }

    // The bitmap of one render of random data, on the given number of threads; a bottom-up bitmap
    // over a grey background when bottomUp.
    template <class T>
    std::vector<unsigned char> Picture(IColorScheme* scheme, LONG type, LONG bits, LONG bw, LONG bh,
                                       LONG pixelBytes, bool bottomUp, unsigned threads)
    {
        // Declared before the render so that the forced thread count is in place for all of it.
        lw::ScopedParallelThreadCount force(threads);
        // The height 203 is not divisible by 2, 3 or 8, so the threads cannot get equal shares of
        // the rows, and the width 301 is not a multiple of 4.
        const LONG w = 301, h = 203;
        Request<T> r(type, bits, 3, w, h, bw, bh);
        // The fixed start value gives every call the same samples; otherwise two pictures could
        // not be compared.
        uint32_t state = 99;
        for (auto& v : r.data) {
            state = state * 1664525u + 1013904223u;
            // The shift drops the lowest bits, which repeat after short periods in a generator of
            // this kind.
            v = static_cast<T>(state >> 7);
        }
        std::vector<unsigned char> dib(size_t(bw) * pixelBytes * bh, 40);
        r.args.bmiBitsIncr[1] = pixelBytes;
        r.args.bmiBitsIncr[2] = bottomUp ? -bw * pixelBytes : bw * pixelBytes;
        // For a bottom-up bitmap the first row is the last one in memory, and the negative row
        // increment walks back from there.
        r.args.pBmiBits = dib.data() + (bottomUp ? size_t(bh - 1) * bw * pixelBytes : 0);
        r.args.bmiBitsMemSize = LONG(dib.size());
        if constexpr (std::is_integral_v<T>) {
            // Half the type's range puts samples outside the limits too: for int8_t they are -64
            // and 63.5, for uint16_t 0 and 32767.5.
            r.args.dataLower = double(std::numeric_limits<T>::lowest()) / 2;
            r.args.dataHigher = double(std::numeric_limits<T>::max()) / 2;
        } else {
            r.args.dataLower = 0;
            r.args.dataHigher = 1e6;
        }
        r.args.bAllowLimitIndicators = 1;
        CComPtr<IChannelStretchCollection> stretches =
            Create<IChannelStretchCollection>(CLSID_ChannelStretchCollection);
        stretches->put_Count(3);
        r.args.pStretches = stretches;
        EXPECT_EQ(S_OK, scheme->AddToBitmap(&r.args));
        return dib;
    }

    template <class T> void SameOnAnyThreads(LONG type, LONG bits)
    {
        // The shapes cover equal, larger and smaller bitmaps than the data, both pixel sizes and
        // both row directions.
        struct Shape {
            LONG bw, bh, pixelBytes;
            bool bottomUp;
        } shapes[] = {{301, 203, 4, false}, {301, 203, 3, true}, {517, 409, 3, false}, {150, 90, 4, true}};
        for (bool lut : {false, true})
            for (bool indicators : {false, true}) {
                // LutScheme takes no indicator setting, so this combination would only repeat a
                // case.
                if (lut && indicators)
                    continue;
                CComPtr<IColorScheme> scheme = lut ? LutScheme() : MultiScheme(indicators);
                for (const Shape& s : shapes) {
                    const std::vector<unsigned char> one =
                        Picture<T>(scheme, type, bits, s.bw, s.bh, s.pixelBytes, s.bottomUp, 1);
                    for (unsigned threads : {2u, 3u, 8u})
                        ASSERT_EQ(one, Picture<T>(scheme, type, bits, s.bw, s.bh, s.pixelBytes, s.bottomUp,
                                                  threads))
                            << "type " << type << " lut " << lut << " indicators " << indicators << " bitmap "
                            << s.bw << "x" << s.bh << "x" << s.pixelBytes << " threads " << threads;
                }
            }
    }
};

TEST_F(BandTest, OneThreadAndManyGiveTheSameBytes)
{
    // Types 4 and 2 run at full width with unsigned data and at 12 and 7 bits with signed data,
    // which brings in negative samples.
    SameOnAnyThreads<uint16_t>(4, 16);
    SameOnAnyThreads<int16_t>(4, 12);
    SameOnAnyThreads<uint8_t>(2, 8);
    SameOnAnyThreads<int8_t>(2, 7);
    SameOnAnyThreads<int32_t>(7, 32);
    SameOnAnyThreads<float>(8, 32);
}

} // namespace
