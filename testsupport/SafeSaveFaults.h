#pragma once
// Failing each step of a writer's safe saves in turn: a save is run once to count its steps (every
// create, write, sync, close and rename of every lw::CSafeSave it makes), then once for each step
// with that step failing, and the caller checks after each run that the old files are intact and
// nothing is left behind.

#include "win32/error.h"
#include "win32/safesave.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace lw::test
{

// The names and contents of the files of a folder (the folder's own subfolders are left out).
inline std::map<std::string, std::string> FolderContents(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        if (!e.is_regular_file())
            continue;
        std::string text;
        if (FILE* f = std::fopen(e.path().c_str(), "rb")) {
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
                text.append(buf, n);
            std::fclose(f);
        }
        files[e.path().filename().string()] = text;
    }
    return files;
}

// Makes the folder hold exactly these files.
inline void SetFolderContents(const std::string& folder, const std::map<std::string, std::string>& files)
{
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        if (e.is_regular_file() || e.is_symlink())
            std::filesystem::remove(e.path());
    }
    for (const auto& [name, text] : files) {
        if (FILE* f = std::fopen((folder + "/" + name).c_str(), "wb")) {
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
    }
}

class SafeSaveFaults
{
  public:
    // Runs prepare and save with no fault and answers the number of steps the save took; then for
    // each step runs prepare and save again with that step failing and calls check with a
    // description of the step.
    static int ForEachStep(const std::function<void()>& prepare, const std::function<void()>& save,
                           const std::function<void(const std::string&)>& check)
    {
        SafeSaveFaults faults;
        prepare();
        faults.m_seen = 0;
        save();
        const int steps = faults.m_seen;
        for (int k = 0; k < steps; ++k) {
            prepare();
            faults.m_seen = 0;
            faults.m_failAt = k;
            faults.m_what.clear();
            save();
            faults.m_failAt = -1;
            check(faults.m_what.empty() ? "step " + std::to_string(k) + " (not reached)" : faults.m_what);
        }
        return steps;
    }

  private:
    SafeSaveFaults() { lw::SetSafeSaveFaultHook(&SafeSaveFaults::Hook, this); }
    ~SafeSaveFaults() { lw::SetSafeSaveFaultHook(nullptr, nullptr); }

    static DWORD Hook(lw::SafeSaveStep step, const char* target, void* context)
    {
        auto* self = static_cast<SafeSaveFaults*>(context);
        if (self->m_seen++ != self->m_failAt)
            return ERROR_SUCCESS;
        static const char* const names[] = {"create", "write", "sync", "close", "rename"};
        self->m_what = std::string(names[static_cast<int>(step)]) + " of " + target;
        // Writes and syncs fail as on a full disk, the others as refused.
        return step == lw::SafeSaveStep::Write || step == lw::SafeSaveStep::Sync ? ERROR_DISK_FULL
                                                                                 : ERROR_ACCESS_DENIED;
    }

    int m_seen = 0;
    int m_failAt = -1;
    std::string m_what;
};

} // namespace lw::test
