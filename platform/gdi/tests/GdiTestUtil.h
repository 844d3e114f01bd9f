#pragma once
// A 32-bit DIB section in a memory DC to draw on and read back, for the conformance tests. With
// QZ_GDI_DUMP=<folder> each canvas is written there as <test>[_n].png when it goes
// (QZ_GDI_DUMP_SCALE=<n> enlarges the pictures n times, pixel by pixel).

#include "gdi/gdi.h"
#include "gdi/qt_bridge.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtGui/QPainter>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace lw::test
{

// A 0x00RRGGBB value as the DIB stores it (blue in the low byte) from a COLORREF.
inline uint32_t Dib(COLORREF c)
{
    return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) |
           GetBValue(c);
}

inline HBITMAP MakeDib32(int w, int h, bool topDown, void** bits)
{
    BITMAPINFO bi = lw::Dib32Info(w, topDown ? -h : h);
    return CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, bits, nullptr, 0);
}

class Canvas
{
  public:
    Canvas(int w, int h, COLORREF fill = RGB(255, 255, 255), bool topDown = true, const char* tag = "")
        : m_w(w), m_h(h), m_topDown(topDown), m_tag(tag)
    {
        void* bits = nullptr;
        m_bitmap = MakeDib32(w, h, topDown, &bits);
        m_bits = static_cast<uint32_t*>(bits);
        m_dc = CreateCompatibleDC(nullptr);
        m_old = SelectObject(m_dc, m_bitmap);
        for (int i = 0; i < w * h; ++i)
            m_bits[i] = Dib(fill);
    }
    ~Canvas()
    {
        Dump();
        SelectObject(m_dc, m_old);
        DeleteDC(m_dc);
        DeleteObject(m_bitmap);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC dc() const { return m_dc; }
    HBITMAP bitmap() const { return m_bitmap; }
    uint32_t* bits() const { return m_bits; }
    int width() const { return m_w; }
    int height() const { return m_h; }

    // The pixel (x, y) counted from the top, as 0x00RRGGBB (the fourth byte left out).
    uint32_t At(int x, int y) const { return Raw(x, y) & 0xFFFFFF; }
    uint32_t Raw(int x, int y) const { return m_bits[(m_topDown ? y : m_h - 1 - y) * m_w + x]; }
    // Number of pixels of the colour.
    int Count(COLORREF c) const
    {
        int n = 0;
        for (int y = 0; y < m_h; ++y)
            for (int x = 0; x < m_w; ++x)
                n += At(x, y) == Dib(c);
        return n;
    }
    // Bounds (right and bottom excluded) of the pixels that differ from the background.
    RECT Ink(COLORREF background) const
    {
        RECT r{m_w, m_h, 0, 0};
        for (int y = 0; y < m_h; ++y)
            for (int x = 0; x < m_w; ++x)
                if (At(x, y) != Dib(background)) {
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    r.right = std::max<LONG>(r.right, x + 1);
                    r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        return r;
    }

    void Dump() const
    {
        const char* dir = std::getenv("QZ_GDI_DUMP");
        if (!dir || !*dir)
            return;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = info ? std::string(info->test_suite_name()) + "_" + info->name() : "canvas";
        for (char& c : name)
            if (c == '/')
                c = '_';
        if (*m_tag)
            name += std::string("_") + m_tag;
        QDir().mkpath(QString::fromUtf8(dir));
        QString path = QString::fromUtf8(dir) + "/" + QString::fromStdString(name);
        for (int n = 2; QFile::exists(path + ".png"); ++n)
            path = QString::fromUtf8(dir) + "/" + QString::fromStdString(name) + "_" + QString::number(n);
        QImage img = ImageCopyOfBitmap(m_bitmap);
        const char* scale = std::getenv("QZ_GDI_DUMP_SCALE");
        if (scale && std::atoi(scale) > 1)
            img = img.scaled(img.size() * std::atoi(scale), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        img.save(path + ".png");
    }

  private:
    int m_w, m_h;
    bool m_topDown;
    const char* m_tag;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    HDC m_dc = nullptr;
    uint32_t* m_bits = nullptr;
};

} // namespace lw::test
