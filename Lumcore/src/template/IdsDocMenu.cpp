// The command router of the Data menu: its own commands, then the point operations, the filters
// and the active view.

#include "IdsDoc.h"

#include "mfc/CCmdTarget.h"
#include "mfc/CView.h"
#include "mfc/winuser.h"
#include "win32/hooks.h"

namespace
{

// The menu's own commands: what each opens, and whether that is there (a command without it is
// greyed, not silent).
struct Command {
    int id;
    void (*run)();
    bool (*ready)();
};

void Call(void (*lw::DataMenuHooks::*member)(), const char* name)
{
    if (auto f = lw::CheckedHook(lw::GetDataMenuHooks().*member, name))
        f();
}

template <auto Member> bool Installed()
{
    return lw::GetDataMenuHooks().*Member != nullptr;
}

const Command kCommands[] = {
    {32770, [] { Call(&lw::DataMenuHooks::openHistogram, "DataMenuHooks::openHistogram"); },
     &Installed<&lw::DataMenuHooks::openHistogram>},
    {32772, [] { Call(&lw::DataMenuHooks::createCroppingArea, "DataMenuHooks::createCroppingArea"); },
     &Installed<&lw::DataMenuHooks::createCroppingArea>},
    {32778,
     [] {
         if (auto f = lw::CheckedHook(lw::GetLumcoreViewHooks().mergeViewCompilation,
                                      "LumcoreViewHooks::mergeViewCompilation"))
             f();
     },
     [] { return lw::GetLumcoreViewHooks().mergeViewCompilation != nullptr; }},
    {32780, [] { Call(&lw::DataMenuHooks::addDistanceCrossHairs, "DataMenuHooks::addDistanceCrossHairs"); },
     &Installed<&lw::DataMenuHooks::addDistanceCrossHairs>},
    {32781, [] { Call(&lw::DataMenuHooks::openStatistics, "DataMenuHooks::openStatistics"); },
     &Installed<&lw::DataMenuHooks::openStatistics>},
    {32782, [] { Call(&lw::DataMenuHooks::openBinning, "DataMenuHooks::openBinning"); },
     &Installed<&lw::DataMenuHooks::openBinning>},
    {32794,
     [] {
         if (auto f = lw::CheckedHook(lw::GetSaveFormatHooks().saveCompilation,
                                      "SaveFormatHooks::saveCompilation"))
             f(0);
     },
     [] { return lw::GetSaveFormatHooks().saveCompilation != nullptr; }},
    {32927, [] { Call(&lw::DataMenuHooks::openPhotonCounting, "DataMenuHooks::openPhotonCounting"); },
     &Installed<&lw::DataMenuHooks::openPhotonCounting>},
    {32953, [] { Call(&lw::DataMenuHooks::openFlatField, "DataMenuHooks::openFlatField"); },
     &Installed<&lw::DataMenuHooks::openFlatField>},
    // The menu's and the data bar's "Flat Field" open the same page as the tool's own command.
    {32784, [] { Call(&lw::DataMenuHooks::openFlatField, "DataMenuHooks::openFlatField"); },
     &Installed<&lw::DataMenuHooks::openFlatField>},
};

const Command* FindCommand(int id)
{
    for (const Command& c : kCommands) {
        if (c.id == id)
            return &c;
    }
    return nullptr;
}

int PpOp(int id, CCmdUI* update)
{
    auto f = lw::CheckedHook(lw::GetDataMenuHooks().ppOpOnMenuCommand, "DataMenuHooks::ppOpOnMenuCommand");
    return f ? f(id, update) : 0;
}

int Filter(int id, CCmdUI* update)
{
    auto f = lw::CheckedHook(lw::GetDataMenuHooks().filterMenuFunc, "DataMenuHooks::filterMenuFunc");
    return f ? f(id, update) : 0;
}

} // namespace

namespace lw
{

int DataMenuTake(int id, CCmdUI* update)
{
    try {
        const Command* command = FindCommand(id);
        if (update) {
            if (command) {
                update->Enable(command->ready() && ActiveImageView() != nullptr);
                return 1;
            }
            if (PpOp(id, update) || Filter(id, update))
                return 1;
            if (id >= 32803 && id <= 32816) {
                if (auto f = CheckedHook(GetDataMenuHooks().updateAnnotateTool,
                                         "DataMenuHooks::updateAnnotateTool"))
                    f(update);
                return 1;
            }
            return 0;
        }
        if (command) {
            command->run();
            return 1;
        }
        return PpOp(id, nullptr) || Filter(id, nullptr) ? 1 : 0;
    }
    LUMDOC_CATCH_BOX("IdsDoc")
    return 0;
}

int DataMenuFunc(int id, CCmdUI* update)
{
    if (DataMenuTake(id, update))
        return 1;
    // What no tool takes belongs to the active view, which never hands it back here; without a
    // view, or where the view has no handler either, the entry is greyed.
    CView* view = ActiveImageView();
    if (update) {
        // The view's own update, else enabled exactly when the view has a handler.
        if (view)
            update->DoUpdate(view, TRUE);
        else
            update->Enable(FALSE);
        return 1;
    }
    if (view && view->m_hWnd) {
        ::SendMessageA(view->m_hWnd, WM_COMMAND, static_cast<WPARAM>(id), 0);
        return 1;
    }
    return 0;
}

} // namespace lw
