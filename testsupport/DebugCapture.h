#pragma once
// Collects what OutputDebugStringA says while the object lives (from any thread). Header-only: the
// test program links QzWin32 itself.

#include "win32/debug.h"

#include <mutex>
#include <string>
#include <vector>

namespace lw::test
{

class DebugCapture
{
  public:
    DebugCapture() { m_previous = lw::SetDebugOutputHandler(&DebugCapture::Take, this); }
    ~DebugCapture() { lw::SetDebugOutputHandler(m_previous, nullptr); }
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    std::vector<std::string> lines() const
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_lines;
    }
    // How many outputs contain the text.
    size_t Count(const std::string& part) const
    {
        std::lock_guard<std::mutex> g(m_lock);
        size_t n = 0;
        for (const std::string& line : m_lines)
            n += line.find(part) != std::string::npos;
        return n;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_lines.clear();
    }

  private:
    static void Take(const char* text, void* self)
    {
        auto* capture = static_cast<DebugCapture*>(self);
        std::lock_guard<std::mutex> g(capture->m_lock);
        capture->m_lines.emplace_back(text);
    }

    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
    lw::DebugOutputHandler m_previous = nullptr;
};

} // namespace lw::test
