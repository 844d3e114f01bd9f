#pragma once
// The microscope's parts: a list of objectives and the current one, and the microscope's
// nosepiece: its positions (at most 7), the objective each holds, the position turned in, and the
// objective limit control. The device framework (or a test) fills them; the workbench reads the
// current objective's magnification and numerical aperture, turns the nosepiece from the objective
// selector, and frees the list at close-down. Objectives are numbered from 1 in the order they were
// added; nosepiece positions count from 0.
// THREAD-SAFETY: every function may be called from any thread.

#include "win32/types.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#define VKPARTS_API __attribute__((visibility("default")))

// Frees the objective list and forgets the current objective and the nosepiece; the application
// calls it once when it closes. Calling it again, or on an empty list, does nothing.
VKPARTS_API void ReleaseVarnokParts();
// Frees the objective list (and with it the current objective), as ReleaseVarnokParts.
VKPARTS_API void DeleteObjList();

namespace lw
{

struct Objective {
    std::string name;
    LONG magnification = 0; // in tenths: 600 is 60x
    LONG aperture = 0;      // numerical aperture in thousandths: 1400 is 1.4
    std::string type;       // "Plan-Apo", "Oil" ...; may be empty
    bool hidden = false;    // not offered to the user; not counted by the nosepiece's indices
};

// Appends an objective; its number (from 1), or 0 with ERROR_INVALID_PARAMETER for a null name or a
// magnification or aperture below 1.
VKPARTS_API int AddObjective(const char* name, LONG magnification, LONG aperture);
// Appends an objective with all its values; its number, or 0 as above.
VKPARTS_API int AddObjective(const Objective& objective);
// The number of objectives in the list.
VKPARTS_API int ObjectiveCount();
// A copy of the list, in order (GetObjList).
VKPARTS_API std::vector<Objective> GetObjList();
// Makes objective number (from 1) the current one; 0 leaves none current. FALSE with
// ERROR_INVALID_PARAMETER for a number outside the list (the current objective stays).
VKPARTS_API BOOL SetCurrentObjective(int number);
// The number of the current objective, 0 when there is none.
VKPARTS_API int GetCurrentObjective();
// The current objective's values; FALSE when there is none (objective unchanged).
VKPARTS_API BOOL GetCurrentObjective(Objective& objective);

// --- The nosepiece ---
constexpr int kMaxNosepiecePositions = 7;
// Sets the positions: for each the index of its objective among the visible objectives of the list
// (from 1; 0 an empty position); at most kMaxNosepiecePositions, FALSE with ERROR_INVALID_PARAMETER
// otherwise. The position turned in becomes 0; listeners are told -1 (the positions changed).
VKPARTS_API BOOL SetNosepiece(const std::vector<int>& objectiveIndices);
VKPARTS_API int NosepiecePositionCount();
// The objective index of the position (0 empty or no such position).
VKPARTS_API int NosepieceObjective(int position);
// The visible objective an index names: the index-th visible entry (from 1), the last visible one
// when the list is shorter; FALSE for 0 or without visible entries.
VKPARTS_API BOOL VisibleObjective(int index, Objective& objective);
VKPARTS_API int GetNosepiecePosition();
// Turns the nosepiece to the position and makes its objective the current one (none for an empty
// position); FALSE for a position outside it. Listeners are told the new position. Any thread.
VKPARTS_API BOOL SetNosepiecePosition(int position);
// Whether the limit control forbids turning to an empty position.
VKPARTS_API void SetObjectiveLimitControl(bool on);
VKPARTS_API bool GetObjectiveLimitControl();
// The main-window command that opens the objective settings; 0 for none (FindObjMenuCommand).
VKPARTS_API void SetObjectiveMenuCommand(UINT command);
VKPARTS_API UINT FindObjMenuCommand();

// Ties a listener to the nosepiece while it lives: it is told each new position (-1 when the
// positions changed), on the thread that changed it, with no lock of the parts held, and never
// after its destructor returned. GetCheck and SetCheck read and turn the nosepiece.
class VKPARTS_API CObjCallBack
{
  public:
    explicit CObjCallBack(std::function<void(int position)> changed);
    ~CObjCallBack();
    CObjCallBack(const CObjCallBack&) = delete;
    CObjCallBack& operator=(const CObjCallBack&) = delete;
    int GetCheck() const { return GetNosepiecePosition(); }
    BOOL SetCheck(int position) { return SetNosepiecePosition(position); }

    struct Listener {
        std::recursive_mutex lock;
        std::function<void(int)> changed;
    };

  private:
    std::shared_ptr<Listener> m_listener;
};

} // namespace lw
