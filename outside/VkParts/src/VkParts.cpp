/*
 * Keeps one process-wide record of the objectives, the nosepiece and its listeners behind a single
 * mutex. The public functions lock it, read or change the record and hand out copies, so no
 * reference into the list leaves the lock. A change of the nosepiece has two steps: the state is
 * written under the lock, then Tell calls the listeners after it is released. The mutex is not
 * recursive: code that holds it must not call a public function, and Visible and VisibleNumber
 * expect it to be held already.
 */
#include "VkParts.h"

#include "win32/error.h"

#include <mutex>
#include <vector>

namespace
{

// Three numberings meet here: current is a list number from 1 (0 for none), position counts from
// 0, and the nosepiece entries index the visible objectives. current never exceeds the list's
// size, because the list only grows or is emptied together with it.
struct Parts {
    std::mutex lock;
    std::vector<lw::Objective> objectives;
    int current = 0;
    std::vector<int> nosepiece;
    int position = 0;
    bool limitControl = false;
    UINT menuCommand = 0;
    std::vector<std::shared_ptr<lw::CObjCallBack::Listener>> listeners;
};

Parts& TheParts()
{
    // Built on first use; the language makes this initialization happen once even when several
    // threads arrive together.
    static Parts parts;
    return parts;
}

// One field read or written under the lock.
template <class T> T Get(T Parts::*field)
{
    Parts& parts = TheParts();
    std::lock_guard<std::mutex> g(parts.lock);
    return parts.*field;
}

template <class T> void Put(T Parts::*field, T value)
{
    Parts& parts = TheParts();
    std::lock_guard<std::mutex> g(parts.lock);
    parts.*field = value;
}

// Tells every listener, outside the lock (a listener may ask the parts again).
void Tell(int position)
{
    Parts& parts = TheParts();
    // The copied pointers keep each Listener alive even if its callback object is destroyed during
    // the loop.
    std::vector<std::shared_ptr<lw::CObjCallBack::Listener>> listeners;
    {
        std::lock_guard<std::mutex> g(parts.lock);
        listeners = parts.listeners;
    }
    // A listener's own lock: once its callback object is gone it is never called again.
    for (const auto& listener : listeners) {
        // Recursive, because a listener may turn the nosepiece from inside its call and so come
        // back here on the same thread.
        std::lock_guard<std::recursive_mutex> hold(listener->lock);
        // Empty when the callback object was destroyed after the list was copied.
        if (listener->changed)
            listener->changed(position);
    }
}

// The index-th visible objective, under the lock.
const lw::Objective* Visible(const Parts& parts, int index)
{
    if (index < 1)
        return nullptr;
    // Follows the last visible entry passed, which makes a too large index end on it. With two
    // visible objectives, index 9 counts down to 7 and the second is returned; with none the
    // result stays null.
    const lw::Objective* found = nullptr;
    for (const lw::Objective& o : parts.objectives) {
        if (o.hidden)
            continue;
        found = &o;
        if (--index == 0)
            break;
    }
    return found;
}

// The list number of the index-th visible objective, 0 for none; under the lock.
int VisibleNumber(const Parts& parts, int index)
{
    const lw::Objective* o = Visible(parts, index);
    // Visible points into the vector's contiguous storage, so the distance from its start is the
    // list index: the third entry gives 2 + 1 = 3, hidden entries included.
    return o ? static_cast<int>(o - parts.objectives.data()) + 1 : 0;
}

} // namespace

void ReleaseVarnokParts()
{
    // Takes the lock itself, so it must run before the lock below. The listeners stay registered
    // and are not told.
    DeleteObjList();
    Parts& parts = TheParts();
    std::lock_guard<std::mutex> g(parts.lock);
    parts.nosepiece.clear();
    parts.position = 0;
    parts.limitControl = false;
    parts.menuCommand = 0;
}

void DeleteObjList()
{
    Parts& parts = TheParts();
    std::lock_guard<std::mutex> g(parts.lock);
    parts.objectives.clear();
    // clear keeps the capacity; this asks for the memory back as well.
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
    // The type stays empty and the objective visible, the defaults of the fields not given.
    parts.objectives.push_back({name, magnification, aperture});
    return static_cast<int>(parts.objectives.size());
}

int AddObjective(const Objective& objective)
{
    if (objective.magnification < 1 || objective.aperture < 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Parts& parts = TheParts();
    std::lock_guard<std::mutex> g(parts.lock);
    parts.objectives.push_back(objective);
    return static_cast<int>(parts.objectives.size());
}

std::vector<Objective> GetObjList()
{
    Parts& parts = TheParts();
    std::lock_guard<std::mutex> g(parts.lock);
    return parts.objectives;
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
    // With two objectives the numbers 0, 1 and 2 pass; hidden ones can be chosen too.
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
    // The index is in range because current is at most the list's size.
    objective = parts.objectives[static_cast<size_t>(parts.current - 1)];
    return TRUE;
}

BOOL SetNosepiece(const std::vector<int>& objectiveIndices)
{
    if (objectiveIndices.size() > static_cast<size_t>(kMaxNosepiecePositions)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Parts& parts = TheParts();
    {
        std::lock_guard<std::mutex> g(parts.lock);
        // The entries are not checked against the list; they are resolved when the nosepiece
        // turns. The current objective stays as it was.
        parts.nosepiece = objectiveIndices;
        parts.position = 0;
    }
    Tell(-1);
    return TRUE;
}

int NosepiecePositionCount()
{
    Parts& parts = TheParts();
    std::lock_guard<std::mutex> g(parts.lock);
    return static_cast<int>(parts.nosepiece.size());
}

int NosepieceObjective(int position)
{
    Parts& parts = TheParts();
    std::lock_guard<std::mutex> g(parts.lock);
    if (position < 0 || static_cast<size_t>(position) >= parts.nosepiece.size())
        return 0;
    return parts.nosepiece[static_cast<size_t>(position)];
}

BOOL VisibleObjective(int index, Objective& objective)
{
    Parts& parts = TheParts();
    std::lock_guard<std::mutex> g(parts.lock);
    const Objective* found = Visible(parts, index);
    if (!found)
        return FALSE;
    objective = *found;
    return TRUE;
}

int GetNosepiecePosition()
{
    return Get(&Parts::position);
}

BOOL SetNosepiecePosition(int position)
{
    Parts& parts = TheParts();
    {
        std::lock_guard<std::mutex> g(parts.lock);
        if (position < 0 || static_cast<size_t>(position) >= parts.nosepiece.size()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        parts.position = position;
        // Changed under the same lock as the position. An empty position gives index 0 and so no
        // current objective. The listeners are told even when the position was already turned in.
        parts.current = VisibleNumber(parts, parts.nosepiece[static_cast<size_t>(position)]);
    }
    Tell(position);
    return TRUE;
}

void SetObjectiveLimitControl(bool on)
{
    Put(&Parts::limitControl, on);
}

bool GetObjectiveLimitControl()
{
    return Get(&Parts::limitControl);
}

void SetObjectiveMenuCommand(UINT command)
{
    Put(&Parts::menuCommand, command);
}

UINT FindObjMenuCommand()
{
    return Get(&Parts::menuCommand);
}

CObjCallBack::CObjCallBack(std::function<void(int)> changed) : m_listener(std::make_shared<Listener>())
{
    // Set before the listener is registered, so another thread's Tell finds it complete. The
    // present position is not reported; only later changes are.
    m_listener->changed = std::move(changed);
    Parts& parts = TheParts();
    std::lock_guard<std::mutex> g(parts.lock);
    parts.listeners.push_back(m_listener);
}

CObjCallBack::~CObjCallBack()
{
    {
        Parts& parts = TheParts();
        std::lock_guard<std::mutex> g(parts.lock);
        // No new Tell finds the listener from here on. The parts' lock is released before the
        // listener's is taken: a listener under way may itself need the parts.
        std::erase(parts.listeners, m_listener);
    }
    // Waits for a call under way on another thread.
    std::lock_guard<std::recursive_mutex> hold(m_listener->lock);
    m_listener->changed = nullptr;
}

} // namespace lw
