#pragma once
// Shared by the colour-scheme server's tests: COM on the test thread, message boxes caught, object
// creation by class identifier and a render request over caller-owned buffers.

#include "Tintset/Tintset.h"

#include "ComTest.h"

#include "com/combstr.h"
#include "com/comptr.h"
#include "com/objbase.h"
#include "win32/debug.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tintset_test
{

class TintsetTest : public lw::test::ComTest
{
  protected:
    TintsetTest() { m_boxCaptions = true; }

    CComPtr<IChannelStretchCollection> Stretches(LONG n)
    {
        CComPtr<IChannelStretchCollection> c =
            Create<IChannelStretchCollection>(CLSID_ChannelStretchCollection);
        c->put_Count(n);
        return c;
    }
    CComPtr<IChannelStretch> Stretch(IChannelStretchCollection* c, LONG i)
    {
        CComPtr<IChannelStretch> s;
        c->get_Item(i, &s);
        return s;
    }
};

// A request over a packed block of channels x width x height samples of T and a 24-bit bitmap.
template <class T> struct Request {
    Request(LONG dataType, LONG bits, LONG channels, LONG width, LONG height, LONG bitmapWidth = 0,
            LONG bitmapHeight = 0)
        : data(size_t(channels) * width * height),
          bitmap(size_t(bitmapWidth ? bitmapWidth : width) * 3 * (bitmapHeight ? bitmapHeight : height))
    {
        LONG bw = bitmapWidth ? bitmapWidth : width, bh = bitmapHeight ? bitmapHeight : height;
        std::memset(&args, 0, sizeof args);
        args.bmiBitsSize[2] = bw;
        args.bmiBitsSize[3] = bh;
        args.bmiBitsIncr[0] = 1;
        args.bmiBitsIncr[1] = 3;
        args.bmiBitsIncr[2] = bw * 3;
        args.bmiBitsMemSize = LONG(bitmap.size());
        args.pBmiBits = bitmap.data();
        args.dataType = dataType;
        args.dataSize[0] = bits;
        args.dataSize[1] = channels;
        args.dataSize[2] = width;
        args.dataSize[3] = height;
        // Channels are planes: channel c, row y, sample x.
        args.dataIncr[0] = LONG(sizeof(T)) * width * height;
        args.dataIncr[1] = LONG(sizeof(T));
        args.dataIncr[2] = LONG(sizeof(T)) * width;
        args.dataMemSize = LONG(data.size() * sizeof(T));
        args.pData = reinterpret_cast<unsigned char*>(data.data());
        args.dataTotalChannelCount = channels;
    }
    T& At(LONG c, LONG x, LONG y) { return data[(size_t(c) * args.dataSize[3] + y) * args.dataSize[2] + x]; }
    // Blue, green, red of pixel (x, y).
    const unsigned char* Pixel(LONG x, LONG y) const
    {
        return bitmap.data() + size_t(y) * args.bmiBitsIncr[2] + x * 3;
    }

    std::vector<T> data;
    std::vector<unsigned char> bitmap;
    sAddToBitmapArgs args;
};

} // namespace tintset_test
