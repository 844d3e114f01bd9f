#include "VkParts.h"

#include "win32/error.h"

#include <mutex>
#include <vector>

namespace
{

struct Parts {
    std::mutex lock;
    std::vector<lw::Objective> objectives;
    int current = 0;
};

Parts& TheParts()
{
    static Parts parts;
    return parts;
}

} // namespace

void ReleaseVarnokParts()
{
    DeleteObjList();
}

void DeleteObjList()
{
    Parts& parts = TheParts();
    std::lock_guard<std::mutex> g(parts.lock);
    parts.objectives.clear();
    parts.objectives.shrink_to_fit();
    parts.current = 0;
}

namespace lw
{

int AddObjective(const char* name, LONG magnification, LONG aperture)
{
    if (!name || magnification < 1 || aperture < 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Parts& parts = TheParts();
    std::lock_guard<std::mutex> g(parts.lock);
    parts.objectives.push_back({name, magnification, aperture});
    return static_cast<int>(parts.objectives.size());
}

int ObjectiveCount()
{
    Parts& parts = TheParts();
    std::lock_guard<std::mutex> g(parts.lock);
    return static_cast<int>(parts.objectives.size());
}

BOOL SetCurrentObjective(int number)
{
    Parts& parts = TheParts();
    std::lock_guard<std::mutex> g(parts.lock);
    if (number < 0 || static_cast<size_t>(number) > parts.objectives.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    parts.current = number;
    return TRUE;
}

int GetCurrentObjective()
{
    Parts& parts = TheParts();
    std::lock_guard<std::mutex> g(parts.lock);
    return parts.current;
}

BOOL GetCurrentObjective(Objective& objective)
{
    Parts& parts = TheParts();
    std::lock_guard<std::mutex> g(parts.lock);
    if (parts.current < 1)
        return FALSE;
    objective = parts.objectives[static_cast<size_t>(parts.current - 1)];
    return TRUE;
}

} // namespace lw
