#pragma once
// Test windows that record what they get, and pumping the GUI thread until something happened.

#include "PumpUntil.h"
#include "mfc/winuser.h"
#include "win32/thread.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lw::test
{

struct Received {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD thread;
};

// The behaviour and the record of a test window (lpCreateParams of CreateWindowExA).
// THREAD-SAFETY: the record may be read from any thread.
struct Probe {
    // An answer ends the message there; no answer hands it to DefWindowProcA.
    std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> handler;

    void Add(const Received& r)
    {
        std::lock_guard<std::mutex> g(lock);
        log.push_back(r);
    }
    std::vector<Received> Log()
    {
        std::lock_guard<std::mutex> g(lock);
        return log;
    }
    // The messages of these kinds, in order.
    std::vector<Received> Only(std::initializer_list<UINT> kinds)
    {
        std::vector<Received> out;
        for (const Received& r : Log()) {
            for (UINT k : kinds) {
                if (r.message == k)
                    out.push_back(r);
            }
        }
        return out;
    }
    size_t Count(UINT message) { return Only({message}).size(); }
    void Clear()
    {
        std::lock_guard<std::mutex> g(lock);
        log.clear();
    }

    std::mutex lock;
    std::vector<Received> log;
};

// The class "QzProbe" (CS_DBLCLKS unless plain) whose procedure feeds the window's Probe.
const char* ProbeClass(bool doubleClicks = true);

HWND CreateProbe(Probe* probe, DWORD style, int x, int y, int cx, int cy, HWND parent = nullptr, int id = 0,
                 DWORD exStyle = 0, bool doubleClicks = true);

using uitest::PumpFor;
using uitest::PumpUntil;
using uitest::Settled;

// A resource script compiled at run time; its resources belong to the program while the object lives.
class ScriptResources
{
  public:
    explicit ScriptResources(const std::string& path);
    ~ScriptResources();
    ScriptResources(const ScriptResources&) = delete;
    ScriptResources& operator=(const ScriptResources&) = delete;

  private:
    const unsigned char* Bytes() const { return reinterpret_cast<const unsigned char*>(m_data.data()); }
    std::string m_data;
};

} // namespace lw::test
