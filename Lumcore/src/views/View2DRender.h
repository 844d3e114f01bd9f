#pragma once
// The stretch mapping of a channel value to a display byte that every port family with a bitmap
// shares: dark level D, saturation S and gamma G, the exponent 1/G applied to the value's fraction
// of the range, truncation toward zero, 256-entry tables built once per channel and call.

#include "PixelTypes.h"
#include "View2DPort.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace lw
{

template <class T> class ChannelStretchMap
{
  public:
    ChannelStretchMap(int pixelType, double dark, double saturation, double gamma)
        : m_dark(ToElement(dark)), m_sat(ToElement(saturation)), m_gamma(gamma)
    {
        if (pixelType == ptByte && std::is_same_v<T, uint8_t>) {
            if (gamma == 1.0 && m_dark == T(0) && m_sat == T(255)) {
                m_way = kIdentity;
                return;
            }
            m_way = kByteTable;
            const int d = int(m_dark), s = int(m_sat);
            int i = 0;
            for (; i < d && i < 256; ++i)
                m_table[i] = 0;
            for (; i < s && i < 256; ++i) {
                const double fraction = double(i - d) / double(s - d);
                m_table[i] = gamma == 1.0 ? Byte(double(i - d) * (255.0 / double(s - d)))
                                          : Byte(255.0 * std::pow(fraction, 1.0 / gamma));
            }
            for (; i < 256; ++i)
                m_table[i] = 255;
            return;
        }
        if (gamma == 1.0) {
            m_way = kLinear;
            const double range = Difference(m_sat, m_dark);
            m_factor = range > 0 ? 255.0 / range : 0.0;
        } else {
            m_way = kGamma;
            const double inv255 = 1.0 / 255.0;
            for (int k = 0; k < 256; ++k)
                m_table[k] = Byte(255.0 * std::pow(k * inv255, 1.0 / gamma));
            const double step = Difference(m_sat, m_dark) * inv255;
            m_factor = step > 0 ? 1.0 / step : 0.0;
            m_step = step;
        }
    }

    BYTE Map(T v) const
    {
        switch (m_way) {
        case kIdentity:
            return static_cast<BYTE>(v);
        case kByteTable:
            return m_table[static_cast<BYTE>(v)];
        default:
            break;
        }
        if (!(v > m_dark))
            return 0;
        if (v >= m_sat)
            return 255;
        if (m_way == kLinear)
            return Byte(Difference(v, m_dark) * m_factor);
        const double i = Difference(v, m_dark) / m_step;
        return m_table[static_cast<uint32_t>(static_cast<int64_t>(i)) & 0xFF];
    }

    // count samples from data, step bytes apart, into every pixelBytes-th byte of out.
    void MapLine(const BYTE* data, int64_t count, int64_t step, BYTE* out, int pixelBytes) const
    {
        if (m_way == kIdentity) {
            for (int64_t i = 0; i < count; ++i, data += step, out += pixelBytes)
                *out = *data;
            return;
        }
        if (m_way == kByteTable) {
            for (int64_t i = 0; i < count; ++i, data += step, out += pixelBytes)
                *out = m_table[*data];
            return;
        }
        for (int64_t i = 0; i < count; ++i, data += step, out += pixelBytes) {
            T v;
            std::memcpy(&v, data, sizeof v);
            *out = Map(v);
        }
    }

    T Dark() const { return m_dark; }
    T Saturation() const { return m_sat; }

  private:
    enum Way { kIdentity, kByteTable, kLinear, kGamma };

    // Integer types truncate toward zero, kept inside the type's range; float rounds to single.
    static T ToElement(double v)
    {
        if constexpr (std::is_integral_v<T>) {
            if (!(v == v))
                return T(0);
            const double lo = double(std::numeric_limits<T>::lowest()),
                         hi = double(std::numeric_limits<T>::max());
            return static_cast<T>(std::trunc(std::fmin(std::fmax(v, lo), hi)));
        } else {
            return static_cast<T>(v);
        }
    }
    // a - b for a > b in the type's arithmetic: 32-bit signed for the narrow integers, unsigned for
    // doubleword; signed long through 64 bits so that a wide range cannot overflow.
    static double Difference(T a, T b)
    {
        if constexpr (std::is_same_v<T, uint32_t>)
            return double(uint32_t(a - b));
        else if constexpr (std::is_same_v<T, int32_t>)
            return double(int64_t(a) - int64_t(b));
        else if constexpr (std::is_integral_v<T>)
            return double(int32_t(a) - int32_t(b));
        else
            return double(a) - double(b);
    }
    static BYTE Byte(double v)
    {
        if (!(v > 0))
            return 0;
        return v >= 255 ? 255 : static_cast<BYTE>(v);
    }

    T m_dark;
    T m_sat;
    double m_gamma;
    Way m_way = kLinear;
    double m_factor = 0.0;
    double m_step = 1.0;
    BYTE m_table[256] = {};
};

} // namespace lw
