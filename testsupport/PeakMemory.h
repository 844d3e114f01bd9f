#pragma once
// The process's peak resident memory over a piece of work, for the tests that hold a reader to the
// memory its data need (Linux: VmHWM of /proc/self/status, reset through /proc/self/clear_refs).

#include <cstdint>
#include <fstream>
#include <string>

namespace lw::test
{

// One field of /proc/self/status in bytes; -1 when it cannot be read.
inline int64_t ProcStatusBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stoll(line.substr(key.size())) * 1024;
    return -1;
}

// From construction, the growth of the resident memory at its peak; Available() is false where the
// peak cannot be reset.
class PeakMemory
{
  public:
    PeakMemory()
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
        reset.flush();
        m_available = bool(reset) && ProcStatusBytes("VmHWM") >= 0;
        m_base = ProcStatusBytes("VmRSS");
    }
    bool Available() const { return m_available; }
    int64_t Growth() const { return ProcStatusBytes("VmHWM") - m_base; }

  private:
    bool m_available = false;
    int64_t m_base = 0;
};

} // namespace lw::test
